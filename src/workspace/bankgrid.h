// The transaction grid's model: the DnlBanks rows of the view (the connector's transaction
// query), in its order, read a page at a time as the view asks for them, with the grid's
// display rules (dates, amounts, computed cells, colours, fonts, what may be edited). Edits go
// to TBankGridEditor, which validates them through the connector and writes the row.
#pragma once

#include "core/records.h"
#include "workspace/gridcolumns.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

namespace tillora {

class TfdmdbBase;
class TBankGridEditor;

// What every row carries beside its cells.
struct TBankRowRec {
    int64_t WRecordNo = 0;
    QString STransID;
    int32_t BExported = 0;
    int32_t BSubTransact = 0;
    int32_t WAMTSGN = 0;
    int32_t WSplited = 0;
    int32_t WLineID = 0;
    int32_t BDeposits = 0;
    int32_t WDaylineid = 0;
    int32_t WTRANSTYPEID = 0;
    int32_t WTCTRANSID = 0;
    bool Ledger = true; // the GCS is neither C nor S
    TCents FOriginAmt = 0;
};

// One loaded row: its record and the values of the fields the grid uses (the columns' fields
// and those a row write needs), in the model's field order.
struct TBankRow {
    TBankRowRec Rec;
    std::vector<QVariant> Fields;
    // The same fields as the books held them when the row was last read: a row write sends
    // only what differs, so a stale copy never overwrites what others changed since.
    std::vector<QVariant> Stored;
};

// The upper-cased first letter of a GCS cell; G when empty.
QString GcsLetter(const QString &cell);

class TBankGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TBankGridModel(TfdmdbBase &connector, std::vector<TGridColumn> columns, QObject *parent = nullptr);
    ~TBankGridModel() override;

    // Reopens the view: the connector's transaction query with the sort field, then the number
    // of its rows and the keys of the first page in order (all the keys at once where the books
    // cannot limit a query). Rows themselves, and the keys past the first page, are read when
    // first shown.
    void Refresh();
    // Rows read per page.
    static constexpr int PageSize = 200;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // A click on a column title: every column but "Export" and "Rec" flips the direction and
    // sorts by its field.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const std::vector<TGridColumn> &Columns() const { return FColumns; }
    int ColumnOf(const QString &field) const { return ColumnOfField(FColumns, field); }
    TfdmdbBase &Connector() { return FConnector; }
    TBankGridEditor &Editor() { return *FEditor; }

    // The loaded row (read now when it was not); null outside the view.
    TBankRow *Row(int row);
    const TBankRow *Row(int row) const { return const_cast<TBankGridModel *>(this)->Row(row); }
    // A cell's value as the editor sees it: text for text and numbers, "0"/"1" for flags.
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString &text);
    // The row's value of a field, whether or not a column shows it.
    QVariant FieldValue(int row, const QString &field) const;
    // A field's text as the editor sees it (amounts in the display format, flags "0"/"1"),
    // whether or not a column shows it; and setting it from such a text.
    QString FieldText(int row, const QString &field) const;
    void SetFieldText(int row, const QString &field, const QString &text);
    // An amount field of the row in cents, from its value (never through display text).
    TCents FieldCents(int row, const QString &field) const;
    void SetFieldCents(int row, const QString &field, TCents cents);
    // The fields whose value differs from what the books held when the row was last read.
    std::vector<QString> ChangedFields(int row) const;
    // Reads the row again from the books, so the screen shows what they hold.
    void ReloadRow(int row);
    // Tells the views that a row changed.
    void RowChanged(int row);
    // The sort field of the view ("DPostedDate" at first).
    const QString &SortField() const { return FSortField; }
    // Pages read so far (for tests and the benchmark).
    int PagesRead() const { return FPagesRead; }
    // Have the keys of every row of the view been read (for tests)?
    bool AllKeysRead() const { return FKeysComplete; }

    // The check-box menu of "Export" and "Rec": every row of the view at once. A line that was
    // exported is never marked for export again (it would be posted twice).
    void SetExportForView(bool value);
    void SetReconciledForView(bool value);
    // "Export" ticked on the rows of the view that have an account, cleared on the others.
    void SetExportForAllocated();
    // The amounts of the view's lines marked for export, deposits and withdrawals apart,
    // summed by the books (the view may hold far more rows than were ever shown).
    void ExportTotals(TCents &deposits, TCents &withdrawals);
    // The sum of the amounts of the lines that share the row's transaction id (a split).
    TCents SplitTotal(int row) const;
    bool IsSplitRow(int row) const;

    // The display texts of the grid.
    QString DisplayText(int row, int column) const;
    // The cell's colours and font, as the grid draws them.
    QColor TextColor(int row, int column) const;
    std::optional<QColor> BackgroundColor(int row, int column) const;
    bool Bold(int row) const;
    // May the user edit the cell (read-only columns and the per-row rules)?
    bool CanEdit(int row, int column) const;
    // May a value be typed or pasted into the column? "Unlinked Amt" opens its editor only
    // for the ellipsis: the open-items window sets it.
    bool CanType(int column) const;

private:
    void ReadPage(int page);
    // Reads every key of the view, once a row past the first page is wanted.
    void ReadAllKeys();
    // Reads the rows at these positions of the view (their keys) in one query.
    void ReadRows(const std::vector<size_t> &rows);

    TfdmdbBase &FConnector;
    std::vector<TGridColumn> FColumns;
    std::unique_ptr<TBankGridEditor> FEditor;
    // The view's keys query (in a total order, so that its first page and the whole agree), the
    // keys read so far (the first rows of the view) and the rows.
    QString FKeySql;
    QVariantList FKeyParams;
    std::vector<int64_t> FKeys;
    bool FKeysComplete = false;
    std::vector<std::optional<TBankRow>> FRows;
    QString FSortField = QStringLiteral("DPostedDate");
    int FPagesRead = 0;
    int FieldIndex(const QString &field) const;
    // The fields rows carry (lower-cased name -> position) and each column's field position
    // (-1 for the computed "Journal Ref").
    QStringList FFieldNames;
    QHash<QString, int> FFieldIndex;
    std::vector<int> FColumnField;
};

} // namespace tillora

// The lists behind the lookup window: which rows each kind of lookup shows (accounts,
// customers, suppliers, bank accounts, tax codes, budgets, abbreviations, projects), how typing
// filters them, how a header click sorts them, and what a pick writes into the caller's
// record. The window only shows a TLookupList and forwards the user's actions.
#pragma once

#include "core/records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tillora {

class TfdmdbBase;

struct TLookupColumn {
    QString Title;
    int Field = 0; // position of the query field shown
    int Width = 0; // pixels; 0 hides the column
    bool RightAligned = false;
    bool Percent = false; // a rate shown with two decimals
    QString FieldName;    // when set, the field is found by this name instead of its position
};

struct TLookupKindInfo {
    QString Caption;
    std::vector<TLookupColumn> Columns;
    int WindowWidth = 0;    // 0: the window's own width
    int LastSortColumn = 1; // the sort column is kept within 0..LastSortColumn
};

// The caption, columns and sort range of a lookup kind for the open package; any kind the
// lookup does not know is a ledger account lookup.
TLookupKindInfo LookupKindInfo(int kind, int module);

class TLookupList {
public:
    // A list for `kind` over the connector's lists; nothing is read before Open.
    TLookupList(TfdmdbBase &connector, int kind);

    // Keeps the shared sort column within the kind's range and loads the list.
    void Open();
    // Reads the kind's query again with the current sort order and filter.
    void Load();

    // The search box's text changed to `typed`: a non-blank text (or clearing a filter that
    // was on) filters the list again on the sort column.
    void SetSearchText(const QString &typed);
    const QString &SearchText() const { return FSearch; }
    bool Filtering() const { return FFiltering; }

    // A click on the header of column `column` (an index into the kind's columns): the same
    // column flips the direction, another one is sorted in the window's current direction.
    void HeaderClicked(int column);
    // The column (an index into the kind's columns) the list is sorted on, -1 when none shown;
    // and its direction.
    int SortedColumn() const;
    bool Ascending() const;

    const TLookupKindInfo &Info() const { return FInfo; }
    int Kind() const { return FKind; }
    int RowCount() const { return int(FRows.size()); }
    // The text of column `column` (an index into the kind's columns) of row `row`.
    QString Text(int row, int column) const;
    // The row's code (the first column's field) and its hidden number (WAccountID or 0).
    QString Key(int row) const;
    int32_t RowData(int row) const;
    // The row whose key is `code`, or -1.
    int FindCode(const QString &code) const;
    // For kinds 1 and 2: the cell shows a bank account among the ledger accounts.
    bool IsBankCell(int row, int column) const;

    // Fills the account part of `bank` from `row` as a pick does; false (and the record
    // unchanged) when there is no such row or its code is blank.
    bool Pick(int row, TBankRecord &bank) const;

private:
    struct TRow {
        QStringList Fields;
        int32_t Data = 0;
    };
    int FieldOf(int column) const;

    TfdmdbBase &FConnector;
    int FKind;
    TLookupKindInfo FInfo;
    QStringList FFieldNames;
    std::vector<TRow> FRows;
    QString FSearch;
    bool FFiltering = false;
    bool FAscending = false; // the window's direction flag
};

// The one-character abbreviations that expand into ledger descriptions, as the abbreviation
// list edits them: rows keep the key they were stored under, so a changed key updates the row
// it came from.
class TAbbreviationList {
public:
    struct TRow {
        QString StoredKey; // the key the row is stored under; empty for a row not yet written
        QString Key;
        QString Text;
    };

    explicit TAbbreviationList(TfdmdbBase &connector);

    // Finds the table and its key and text fields, and loads the rows ordered by key.
    void Open();
    void Load();
    const std::vector<TRow> &Rows() const { return FRows; }
    const QString &KeyField() const { return FKeyField; }
    const QString &TextField() const { return FTextField; }

    // Appends an empty row and answers its index.
    int Add();
    // The user finished editing a cell: `keyColumn` true for the key cell. A new row is written
    // once its text cell was edited; a stored row is updated where it is stored.
    void SetCell(int row, bool keyColumn, const QString &value);
    // Deletes the stored row and loads the list again.
    void Delete(int row);

private:
    TfdmdbBase &FConnector;
    QString FTable;
    QString FKeyField;
    QString FTextField;
    std::vector<TRow> FRows;
};

// Reads an amount as the user typed it, in the display number format (where "," may be the
// decimal separator and "." the thousands separator): false when it is not a number.
bool ParseTypedAmount(const QString &text, TCents &cents);
// An amount in the display number format with two decimals ("%.2n").
QString DisplayAmount(TCents cents);

} // namespace tillora

// What happens when the bookkeeper edits the transaction grid: each committed cell is
// validated through the connector (accounts, tax codes and their periods, discounts), the
// cells that follow from it are set, and the row is written back with one bound UPDATE of the
// columns the edit changed. An edit that fails validation (or a text longer than its column)
// shows the error, writes nothing and reads the row back, so the screen shows the books.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace tillora {

class TBankGridModel;

class TBankGridEditor {
public:
    explicit TBankGridEditor(TBankGridModel &model);

    // A committed edit of a cell (typed, picked from a list or pasted).
    void CommitEdit(int row, int column, const QString &text);
    // The cursor leaves a cell for `nextColumn`: tax codes and accounts are checked, a
    // one-character ledger description becomes its abbreviation.
    void LeaveCell(int row, int column, int nextColumn);
    // A check box was clicked; with Ctrl, the rows from the last plain click's row take its
    // value.
    void CheckBoxClicked(int row, int column, bool checked, bool ctrl);
    // Copy and paste of a cell's text; pasting is an edit like typing.
    QString CopyCell(int row, int column);
    bool PasteCell(int row, int column, const QString &text);

    // Writes the columns of the row that differ from the books, then reads it back; the full
    // write includes the allocation columns. False when a text was too long for its column
    // (nothing written, the refusal shown).
    bool WriteRow(int row, bool full);

    // Row writes so far (each edit is one write of one row).
    int RowWrites() const { return FRowWrites; }

    static QString InvalidAccountText() { return QStringLiteral("Invalid account code, Please use the lookup box"); }
    static QString InvalidTaxText() { return QStringLiteral("Invalid Tax account code, Please use the lookup box"); }
    // A tax code that is not valid on the line's date, with the period it is valid in.
    static QString InvalidTaxDateText(const QString &code, const QDate &start, const QDate &end);

private:
    // Validates the edit and sets the cells that follow; false when it is refused.
    bool ApplyEdit(int row, int column, const QString &text);
    bool ValidateAccountCell(int row);
    bool ValidateTaxCell(int row, const QString &field);
    bool CheckTaxDate(int row, bool report = true);
    // False when the discount tax code is refused.
    bool ApplyDiscount(int row);
    void Unlink(int row);
    QString Cell(int row, const QString &field) const;
    void SetCell(int row, const QString &field, const QString &text);

    TBankGridModel &FModel;
    bool FCommitting = false;
    bool FDiscounting = false;
    int FRowWrites = 0;
    struct TAnchor {
        int Row;
        int Column;
        bool Value;
    };
    std::optional<TAnchor> FAnchor;
    QString FCopiedGcs;
    QString FCopiedDescription;
};

} // namespace tillora

/*
 * Turns what the user does in the bank grid into checked changes of one row and writes them to the
 * books. A typed or pasted value goes through CommitEdit to ApplyEdit, which changes the model's
 * copy and runs the account, tax and discount checks, and then to WriteRow, which updates the
 * changed columns and reloads the row. LeaveCell repeats some checks when the cursor moves on, and
 * CheckBoxClicked writes flags without them. The checks read their input from the model, so a new
 * value must be set there before they run. FCommitting keeps CommitEdit and LeaveCell from running
 * inside each other.
 */
#include "workspace/gridedit.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/globals.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"
#include "store/textwidths.h"
#include "workspace/gridcolumns.h"
#include "workspace/bankgrid.h"
#include "workspace/lookups.h"
#include "workspace/openitems.h"

#include <algorithm>

namespace tillora {

namespace {

bool Is(const QString &field, const char *name) { return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

// Clears a flag when the scope ends, whatever happens inside it.
class TGuard {
public:
    // The destructor sets the flag to false, not to its earlier value, so guards on one flag must
    // not nest. That is why the callers test the flag before making a guard.
    explicit TGuard(bool &flag) : FFlag(flag) { FFlag = true; }
    ~TGuard() { FFlag = false; }

private:
    bool &FFlag;
};

} // namespace

TBankGridEditor::TBankGridEditor(TBankGridModel &model) : FModel(model) {}

QString TBankGridEditor::Cell(int row, const QString &field) const { return FModel.FieldText(row, field); }

// Changes just the model's copy; the books follow when WriteRow finds the field among the changed
// ones.
void TBankGridEditor::SetCell(int row, const QString &field, const QString &text)
{
    FModel.SetFieldText(row, field, text);
}

// With its links gone, the whole line is open again: a line of 500.00 gets an unlinked amount of
// 500.00.
void TBankGridEditor::Unlink(int row)
{
    const TBankRow *r = FModel.Row(row);
    if (!r)
        return;
    UnlinkOpenItems(FModel.Connector(), r->Rec.WRecordNo);
    FModel.SetFieldCents(row, QStringLiteral("FUnlinkedAmt"), r->Rec.FOriginAmt);
}

void TBankGridEditor::CommitEdit(int row, int column, const QString &textIn)
{
    // The flag test drops a commit that arrives while another commit or LeaveCell is still at
    // work, for example from a message box taking the focus.
    if (FCommitting || column < 0 || column >= int(FModel.Columns().size()) || !FModel.Row(row))
        return;
    if (!FModel.CanType(column))
        return;
    TGuard guard(FCommitting);
    try {
        if (ApplyEdit(row, column, textIn))
            WriteRow(row, true);
        else
            FModel.ReloadRow(row); // refused: the screen shows what the books still hold
    } catch (const TTilloraError &e) {
        ShowErrorMsg(HtmlEscape(e.Message()), 0);
        FModel.ReloadRow(row);
    }
    FModel.RowChanged(row);
}

// Returns false when the edit is refused. Cells may have changed by then, so the caller must
// reload the row, as CommitEdit does.
bool TBankGridEditor::ApplyEdit(int row, int column, const QString &textIn)
{
    TfdmdbBase &c = FModel.Connector();
    const TGridColumn &col = FModel.Columns()[size_t(column)];
    const QString field = col.Field;
    QString text = textIn;
    if (col.RightAligned && !text.trimmed().isEmpty()) {
        // Amounts are read in the display number format; anything else is refused.
        TCents cents = 0;
        if (!ParseTypedAmount(text, cents)) {
            ShowErrorMsg(QStringLiteral("'%1' is not an amount").arg(HtmlEscape(text)), 0);
            return false;
        }
        // From here on the text is in the display format, however it was typed. An empty amount
        // skips the parsing and goes on as empty.
        text = DisplayAmount(cents);
    }
    // A GCS is cut to its letter by the row write; every other text must fit its column.
    if (const QString tooLong = Is(field, "SAcc") ? QString() : CheckTextWidth(field, col.Title, text);
        !tooLong.isEmpty()) {
        ShowErrorMsg(tooLong, 0);
        return false;
    }
    if (Is(field, "SAcc")) {
        // Must be read before the new text is set, or the comparison below would see no change.
        const QString before = GcsLetter(Cell(row, QStringLiteral("SAcc")));
        text = text.trimmed().toUpper();
        FModel.SetCellText(row, column, text);
        // An account, its tax code and its links belong to one type, so a new letter clears them
        // all. A text that gives the same letter keeps them.
        if (GcsLetter(text) != before) {
            SetCell(row, QStringLiteral("SALLOCATE"), QString());
            SetCell(row, QStringLiteral("STaxAccount"), QString());
            SetCell(row, QStringLiteral("SAccountDesc"), QString());
            Unlink(row);
            if (GcsLetter(text) == QLatin1String("V") && IsLocalMasterFamily(c.ModuleType)) {
                SetCell(row, QStringLiteral("SALLOCATE"), QStringLiteral("15"));
                SetCell(row, QStringLiteral("SAccountDesc"),
                        c.GetAccountDescription(QStringLiteral("V"), QStringLiteral("15")));
            }
        }
    } else if (Is(field, "SALLOCATE")) {
        FModel.SetCellText(row, column, text);
        // ValidateAccountCell fills in the description only when it is empty, so the old account's
        // text has to go first.
        SetCell(row, QStringLiteral("SAccountDesc"), QString());
        if (!ValidateAccountCell(row))
            return false;
        // Called for its effect: it empties the tax code when the line is not G or the date is
        // outside the code's period. The edit goes on either way.
        CheckTaxDate(row);
        // Open items were linked under the previous customer or supplier account, so a newly typed
        // one starts unlinked.
        const QString gcs = GcsLetter(Cell(row, QStringLiteral("SAcc")));
        if (gcs == QLatin1String("C") || gcs == QLatin1String("S"))
            Unlink(row);
    } else if (Is(field, "STaxAccount")) {
        FModel.SetCellText(row, column, text);
        if (!ValidateTaxCell(row, field))
            return false;
        const TBankRow *r = FModel.Row(row);
        // The tax is worked out on the full line amount. On a line that is not G, CheckTaxDate
        // empties the code just typed, and the tax amount is emptied with it; the edit still
        // counts as accepted.
        if (CheckTaxDate(row))
            FModel.SetFieldCents(row, QStringLiteral("FTaxAmount"),
                                 c.GetTaxAmount(Cell(row, QStringLiteral("STaxAccount")), r->Rec.FOriginAmt));
        else
            SetCell(row, QStringLiteral("FTaxAmount"), QString());
    } else if (Is(field, "SDiscTaxCode") || Is(field, "FDiscountAmount")) {
        FModel.SetCellText(row, column, text);
        // A bad discount tax code refuses the edit only if the code itself was typed. If the
        // amount was typed, the edit stands, and ValidateTaxCell has already emptied the code.
        if (!ApplyDiscount(row) && Is(field, "SDiscTaxCode"))
            return false;
    } else {
        FModel.SetCellText(row, column, text);
    }
    return true;
}

// Checks the account in the row against the row's current type, so SAcc must be right before the
// call. An empty account is valid. On success the cell may hold a completed code instead of the
// typed one.
bool TBankGridEditor::ValidateAccountCell(int row)
{
    TfdmdbBase &c = FModel.Connector();
    QString account = Cell(row, QStringLiteral("SALLOCATE")).trimmed();
    if (account.isEmpty())
        return true;
    const QString gcs = GcsLetter(Cell(row, QStringLiteral("SAcc")));
    // Only G and T codes no longer than the main account part are completed; a longer one is taken
    // as typed. If no completion is found, the trimmed text goes on to the check.
    if ((gcs == QLatin1String("G") || gcs == QLatin1String("T")) && account.size() <= c.MainAccLen) {
        QString description, code;
        c.CompleteAccountCode(account, description, code);
        if (!code.isEmpty())
            account = code;
        SetCell(row, QStringLiteral("SALLOCATE"), account);
    }
    QString description;
    // In this module family a V line holds a tax code in its account cell, so it is checked as the
    // same kind as in ValidateTaxCell and gets the tax message.
    const bool taxAccount = IsLocalMasterFamily(c.ModuleType) && gcs == QLatin1String("V");
    const bool valid = c.ValidateAccount(
        QStringLiteral("ACCOUNT"), taxAccount ? int(akVatPayRefund) : GcsToAccountKind(gcs), account, description);
    if (!valid) {
        // Cleared here for the cursor leaving a stored code the package no longer knows; a
        // refused edit is read back from the books instead.
        SetCell(row, QStringLiteral("SALLOCATE"), QString());
        SetCell(row, QStringLiteral("SAccountDesc"), QString());
        ShowErrorMsg(taxAccount ? InvalidTaxText() : InvalidAccountText(), 0);
        return false;
    }
    // A description already in the row is kept, and then the payee is left alone too.
    if (Cell(row, QStringLiteral("SAccountDesc")).isEmpty()) {
        SetCell(row, QStringLiteral("SAccountDesc"), description);
        if (!taxAccount && IsLocalMasterFamily(c.ModuleType)
            && (gcs == QLatin1String("C") || gcs == QLatin1String("S")))
            SetCell(row, QStringLiteral("SPayee"), description);
    }
    return true;
}

// Serves both STaxAccount and SDiscTaxCode. The formatted code replaces the typed one before the
// check, and an empty code is valid. A code that fails is emptied here, also for callers that do
// not reload the row.
bool TBankGridEditor::ValidateTaxCell(int row, const QString &field)
{
    TfdmdbBase &c = FModel.Connector();
    const QString typed = Cell(row, field);
    const QString code = c.FormatTaxCode(typed.trimmed());
    if (code != typed)
        SetCell(row, field, code);
    if (code.isEmpty())
        return true;
    QString description;
    if (c.ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, code, description))
        return true;
    SetCell(row, field, QString());
    ShowErrorMsg(InvalidTaxText(), 0);
    return false;
}

// True only for a G line with a tax code whose period covers the posting date. An empty code gives
// false without a message, and so does a line of another type, which also loses its code.
bool TBankGridEditor::CheckTaxDate(int row, bool report)
{
    TfdmdbBase &c = FModel.Connector();
    if (GcsLetter(Cell(row, QStringLiteral("SAcc"))) != QLatin1String("G")) {
        SetCell(row, QStringLiteral("STaxAccount"), QString());
        return false;
    }
    const QString code = Cell(row, QStringLiteral("STaxAccount")).trimmed();
    if (code.isEmpty())
        return false;
    // The value may be text or a date. Text is cut to its first 10 characters, enough for a date
    // such as 2024-03-05, which drops a time after it.
    const QVariant posted = FModel.FieldValue(row, QStringLiteral("DPostedDate"));
    const QDate date = posted.typeId() == QMetaType::QString ? c.GetFieldDate(QVariant(posted.toString().left(10)))
                                                             : c.GetFieldDate(posted);
    // Both start as valid dates because the message below prints them whatever GetTaxPeriod does
    // with them.
    QDate start(1999, 1, 1), end(1999, 1, 1);
    if (c.GetTaxPeriod(code, start, date, end))
        return true;
    SetCell(row, QStringLiteral("STaxAccount"), QString());
    if (report)
        ShowErrorMsg(InvalidTaxDateText(code, start, end), 0);
    return false;
}

// The text is shown as HTML, hence the line break tag and the escaped code.
QString TBankGridEditor::InvalidTaxDateText(const QString &code, const QDate &start, const QDate &end)
{
    const QString format = ProcessFormat().ShortDateFormat();
    return QStringLiteral("Invalid tax date range for [") + HtmlEscape(code) + QStringLiteral("]<br>[")
        + start.toString(format) + QStringLiteral("] - [") + end.toString(format) + QLatin1Char(']');
}

// Returns false only when the discount tax code fails its check. A discount that the line may not
// have is cleared and still returns true, so the cleared values get saved.
bool TBankGridEditor::ApplyDiscount(int row)
{
    if (FDiscounting)
        return true;
    TGuard guard(FDiscounting);
    TfdmdbBase &c = FModel.Connector();
    const QString gcs = GcsLetter(Cell(row, QStringLiteral("SAcc")));
    const TCents discount = FModel.FieldCents(row, QStringLiteral("FDiscountAmount"));
    // G and T lines take no discount; S takes none above zero and C none below. So 5.00 stays on a
    // C line but is cleared on an S line, and -5.00 the other way round.
    const bool allowed = gcs != QLatin1String("G") && gcs != QLatin1String("T")
        && !(gcs == QLatin1String("S") && discount > 0) && !(gcs == QLatin1String("C") && discount < 0);
    if (!allowed) {
        FModel.SetFieldCents(row, QStringLiteral("FDiscTaxAmount"), 0);
        SetCell(row, QStringLiteral("SDiscTaxCode"), QString());
        FModel.SetFieldCents(row, QStringLiteral("FDiscountAmount"), 0);
        return true;
    }
    if (!ValidateTaxCell(row, QStringLiteral("SDiscTaxCode")))
        return false;
    // The line cannot be G at this point, so this call empties STaxAccount: a discounted line
    // keeps its discount tax code only.
    CheckTaxDate(row);
    // Read again because ValidateTaxCell may have reformatted the code.
    const QString code = Cell(row, QStringLiteral("SDiscTaxCode")).trimmed();
    FModel.SetFieldCents(row, QStringLiteral("FDiscTaxAmount"), code.isEmpty() ? 0 : c.GetTaxAmount(code, discount));
    return true;
}

// Handles a cursor move without a typed edit, so it checks what is already stored, such as a code
// that has since become invalid.
void TBankGridEditor::LeaveCell(int row, int column, int nextColumn)
{
    if (FCommitting || column < 0 || column >= int(FModel.Columns().size()) || !FModel.Row(row))
        return;
    TGuard guard(FCommitting);
    const QString field = FModel.Columns()[size_t(column)].Field;
    // The three texts are joined so that one comparison shows whether the checks changed
    // something; without a difference nothing is written.
    const QString before = Cell(row, QStringLiteral("STaxAccount")) + QLatin1Char('|')
        + Cell(row, QStringLiteral("SALLOCATE")) + QLatin1Char('|') + Cell(row, QStringLiteral("SDescription"));
    try {
        if (Is(field, "STaxAccount")) {
            if (ValidateTaxCell(row, field))
                CheckTaxDate(row);
        } else if (Is(field, "SALLOCATE")) {
            if (ValidateAccountCell(row))
                CheckTaxDate(row);
        } else if (Is(field, "SDescription")) {
            // A nextColumn outside the grid counts as not going to the memo, so the abbreviation
            // is expanded.
            const bool intoMemo = nextColumn >= 0 && nextColumn < int(FModel.Columns().size())
                && Is(FModel.Columns()[size_t(nextColumn)].Field, "SMemo");
            const QString text = Cell(row, field);
            // Just a single character is looked up as an abbreviation; if it is unknown, the text
            // stays as typed.
            if (text.size() == 1 && !intoMemo) {
                const QString expanded = FModel.Connector().LookupAbbreviation(text.at(0));
                if (!expanded.isEmpty())
                    SetCell(row, field, expanded);
            }
        }
        const QString after = Cell(row, QStringLiteral("STaxAccount")) + QLatin1Char('|')
            + Cell(row, QStringLiteral("SALLOCATE")) + QLatin1Char('|') + Cell(row, QStringLiteral("SDescription"));
        if (after != before)
            WriteRow(row, true);
    } catch (const TTilloraError &e) {
        ShowErrorMsg(HtmlEscape(e.Message()), 0);
    }
    FModel.RowChanged(row);
}

// A plain click sets its own line and becomes the anchor. A Ctrl click in the same column then
// gives every line between the two the anchor's value, not its own: after ticking row 3, a Ctrl
// click on row 7 ticks 3 to 7.
void TBankGridEditor::CheckBoxClicked(int row, int column, bool checked, bool ctrl)
{
    if (column < 0 || column >= int(FModel.Columns().size()) || !FModel.Row(row))
        return;
    const QString field = FModel.Columns()[size_t(column)].Field;
    auto set = [&](int r, bool value, bool range) {
        // A range never marks a line that was exported already: it would be posted twice.
        if (range && Is(field, "BCanExport") && value && FModel.Row(r)->Rec.BExported == 1)
            return;
        FModel.SetCellText(r, column, value ? QStringLiteral("1") : QStringLiteral("0"));
        // Not a full write: the allocation columns are neither normalised nor saved by a tick.
        WriteRow(r, false);
        FModel.RowChanged(r);
    };
    if (ctrl && FAnchor && FAnchor->Column == column) {
        const TAnchor anchor = *FAnchor;
        // An anchor serves one range. The next Ctrl click finds none, acts as a plain click and
        // sets a new one.
        FAnchor.reset();
        // The Ctrl click may lie above or below the anchor; both ends are included.
        const int from = std::min(anchor.Row, row), to = std::max(anchor.Row, row);
        for (int r = from; r <= to; ++r)
            set(r, anchor.Value, true);
        return;
    }
    set(row, checked, false);
    FAnchor = TAnchor{row, column, checked};
}

QString TBankGridEditor::CopyCell(int row, int column)
{
    if (column < 0 || column >= int(FModel.Columns().size()))
        return QString();
    if (Is(FModel.Columns()[size_t(column)].Field, "SALLOCATE")) {
        // Remembered next to the copied text, because an account code means little without its
        // type. Copying another column leaves the remembered type as it is.
        FCopiedGcs = Cell(row, QStringLiteral("SAcc"));
        FCopiedDescription = Cell(row, QStringLiteral("SAccountDesc"));
    }
    return FModel.CellText(row, column);
}

// True means the text was handed to CommitEdit, not that it was accepted; a refused paste has
// shown its own message by then.
bool TBankGridEditor::PasteCell(int row, int column, const QString &text)
{
    if (column < 0 || column >= int(FModel.Columns().size()) || text.isEmpty())
        return false;
    const TGridColumn &c = FModel.Columns()[size_t(column)];
    if (Is(c.Field, "SMemo") || !FModel.CanEdit(row, column) || !FModel.CanType(column))
        return false;
    // The type is set directly, not through an edit of SAcc, so the clearing that goes with a new
    // type does not run. It must come before CommitEdit, which checks the account against it.
    if (Is(c.Field, "SALLOCATE") && FCopiedGcs.trimmed().size() == 1) {
        // The copied account comes with its type; it is checked like a typed one.
        SetCell(row, QStringLiteral("SAcc"), FCopiedGcs.trimmed().toUpper());
    }
    CommitEdit(row, column, Is(c.Field, "SAcc") ? text.toUpper() : text);
    return true;
}

// A full write also normalises the type and covers the allocation columns. True is returned when
// there was nothing to write as well.
bool TBankGridEditor::WriteRow(int row, bool full)
{
    TBankRow *r = FModel.Row(row);
    if (!r)
        return false;
    TfdmdbBase &c = FModel.Connector();
    if (full) {
        QString gcs = GcsLetter(Cell(row, QStringLiteral("SAcc")));
        // An unknown letter becomes G, for example X. An empty string passes the test, since
        // contains finds it in any text, and stays empty.
        if (!QStringLiteral("CGSTV").contains(gcs))
            gcs = QStringLiteral("G");
        SetCell(row, QStringLiteral("SAcc"), gcs);
        if (gcs == QLatin1String("C") || gcs == QLatin1String("S"))
            SetCell(row, QStringLiteral("STaxAccount"), QString());
    }
    // Only what this action changed: the page copy may be older than the books (an export
    // marks lines exported, a split or a re-import repairs line numbers), and writing it back
    // whole would undo that. BExported, BUSEFORBATCH, BSubTransact and WLineID are never the
    // grid's to write.
    static const char *const allocation[] = {"SAcc", "SAllocate", "STaxAccount", "SDescription", "SAccountDesc"};
    static const char *const always[] = {"SReference",   "SCostCode",       "BReconciled",  "BCanExport",
                                         "FTaxAmount",   "FDiscountAmount", "SDiscTaxCode", "FDiscTaxAmount",
                                         "FUnlinkedAmt", "SPayee"};
    const bool payee = c.ModuleType == mtSageOne || c.ModuleType == mtXero;
    std::vector<QString> columns;
    if (full)
        for (const char *name : allocation)
            columns.push_back(QString::fromLatin1(name));
    for (const char *name : always)
        if (payee || qstrcmp(name, "SPayee") != 0)
            columns.push_back(QString::fromLatin1(name));
    // Asked for after the normalising above, so that a corrected type or an emptied tax code is
    // among the changes.
    const std::vector<QString> changed = FModel.ChangedFields(row);
    QString sets;
    QVariantList params;
    for (const QString &field : columns) {
        if (std::none_of(changed.begin(), changed.end(),
                         [&](const QString &f) { return f.compare(field, Qt::CaseInsensitive) == 0; }))
            continue;
        const bool flag = field.startsWith(QLatin1Char('B'));
        if (!flag && !IsAmountField(field)) {
            const int column = FModel.ColumnOf(field);
            const QString caption = column >= 0 ? FModel.Columns()[size_t(column)].Title : field;
            // One text that is too long gives up the whole write, including columns already
            // collected, as no SQL has run yet.
            if (const QString tooLong = CheckTextWidth(field, caption, Cell(row, field)); !tooLong.isEmpty()) {
                ShowErrorMsg(tooLong, 0);
                FModel.ReloadRow(row);
                return false;
            }
        }
        // Names and values are added in step: changes to SAcc and SDescription give
        // "SAcc=?,SDescription=?" with their values in that order.
        sets += (sets.isEmpty() ? QString() : QStringLiteral(",")) + field + QStringLiteral("=?");
        if (flag)
            params << (FModel.FieldValue(row, field).toInt() != 0 ? 1 : 0);
        else if (IsAmountField(field))
            params << CentsToSqlText(FModel.FieldCents(row, field));
        else
            params << Cell(row, field);
    }
    if (sets.isEmpty())
        return true;
    // A table name cannot be bound as a parameter, so it is checked before it is joined into the
    // statement.
    CheckSqlIdentifier(c.DnlTable);
    // Added last to match the final placeholder, the one in the WHERE clause.
    params << qlonglong(r->Rec.WRecordNo);
    ++FRowWrites;
    c.ExecSQL(QStringLiteral("UPDATE ") + c.DnlTable + QStringLiteral(" SET ") + sets
                  + QStringLiteral(" WHERE WRecordNo=?"),
              params);
    // Brings the page copy in line with the books, including columns that something else changed
    // meanwhile.
    FModel.ReloadRow(row);
    return true;
}

} // namespace tillora

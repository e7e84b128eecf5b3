// The workbook readers: FNB's and Discovery Bank's sheets and the Zambian CSV read as a sheet.
#include "import/sheetstreams.h"

#include "core/errors.h"
#include "core/globals.h"
#include "import/csvfields.h"
#include "import/spreadsheet.h"
#include "import/strhelpers.h"

#include <QFileInfo>

namespace tillora {

namespace {

using L = QLatin1StringView;

// A worksheet's date-time as a statement date: the same wall-clock time, without a zone.
QDateTime StatementDateTime(const QDateTime &value)
{
    // The clock reading is kept and only relabelled as UTC, so 14:30 in the sheet stays 14:30 and
    // is not shifted by the local zone. An invalid value becomes ZeroDateTime, which the readers
    // use as their mark for "no date".
    return value.isValid() ? QDateTime(value.date(), value.time(), Qt::UTC) : ZeroDateTime();
}

// A thin view that the layout readers put over the open sheet, with rows and columns counted from
// 0. It holds a reference, so the workbook must outlive it; the readers create it as a local while
// FWorkbook owns the sheet.
class TCells {
public:
    explicit TCells(const TSpreadsheet &sheet) : FSheet(sheet) {}
    QString Text(int row, int col) const { return FSheet.CellText(row, col); }
    QString Trimmed(int row, int col) const { return Text(row, col).trimmed(); }
    // Numbers, dates and booleans as stored; text read as a number; anything else 0.
    long double Number(int row, int col) const
    {
        // CellNumber gives no value for a text cell, so without this branch an amount stored as
        // text would count as 0.
        if (FSheet.CellKind(row, col) == TCellKind::Text)
            return PlainNumber(Text(row, col));
        return FSheet.CellNumber(row, col).value_or(0);
    }
    // True only for a cell stored as a date that converts to a valid one. A plain number answers
    // false here, although DateValue would still turn it into a date.
    bool HoldsDate(int row, int col) const { return FSheet.CellDateTime(row, col).has_value(); }
    // The cell as a date-time whether or not it holds one: a number is a day serial.
    QDateTime DateValue(int row, int col) const
    {
        // A real date cell is tried first, then a plain number as a day serial. Text is not parsed
        // here and gives ZeroDateTime, so layouts with textual dates have to parse CellText
        // themselves.
        if (const auto value = FSheet.CellDateTime(row, col))
            return StatementDateTime(*value);
        if (const auto serial = FSheet.CellNumber(row, col))
            return StatementDateTime(TSpreadsheet::SerialToDateTime(*serial));
        return ZeroDateTime();
    }

private:
    const TSpreadsheet &FSheet;
};

} // namespace

// ---- TFnbXlsxStream -------------------------------------------------------------------------

TFnbXlsxStream::TFnbXlsxStream() = default;
// Defined here rather than in the header, where TSpreadsheet is only declared: the unique_ptr
// needs the complete type to delete the workbook.
TFnbXlsxStream::~TFnbXlsxStream() = default;

// Checks the format code, opens the workbook, resets the statement's totals and hands over to the
// reader for that layout. The reset has to come before the switch, because the readers add to
// ClosingBalance and set the account number themselves. False means the format belongs to another
// reader; an unreadable workbook raises TImportError instead.
bool TFnbXlsxStream::LoadFromFile(const QString &fileName, QIODevice *stream)
{
    FileName = fileName;
    const int32_t code = GetFormat();
    if (code != 32 && code != 33 && code != 46 && code != 47 && code != 56 && code != 58 && code != 59)
        return false;
    try {
        // Code 59 is the one layout here parsed as CSV; the others are opened by their content.
        // Both 58 and 59 end up in ReadDiscovery58, since the cells look the same once loaded.
        FWorkbook = OpenStatementWorkbook(fileName, stream, code == 59);
    } catch (const TImportError &e) {
        // Named like a statement workbook but not one: say so rather than show an empty statement.
        throw TImportError(QStringLiteral("Cannot read the workbook: %1").arg(e.Message()), fileName);
    }
    // A plain pointer into FWorkbook, valid only until FWorkbook is replaced or destroyed.
    FWorksheet = FWorkbook.get();
    Encoding = FWorkbook->TextEncoding();
    FLastRow = FWorksheet->LastRow();
    FLastColumn = FWorksheet->LastColumn();
    // The period starts inverted, with the start far in the future and the end far in the past, so
    // that the first real date can replace both ends.
    StartDate = DateAt(9999, 1, 1);
    EndDate = DateAt(1800, 1, 1);
    ClosingBalance = 0;
    OpeningBalance = 0;
    // Cleared so that a number from an earlier load cannot remain when this layout finds none.
    SetAccountNumber(QString());
    FSequence = TDaySequence();

    switch (code) {
    case 32:
        ReadList32();
        break;
    case 33:
        ReadTransactions33();
        break;
    case 46:
    case 47:
        ReadEnquiry46(code);
        break;
    case 56:
        ReadCollections56();
        break;
    // Only 58 and 59 can arrive here, because the check at the top has turned away the codes
    // without a case. A new code needs both an entry in that check and a case of its own.
    default:
        ReadDiscovery58();
        break;
    }
    return true;
}

// Creates the line but does not finish it: the caller fills in the layout's own fields and then
// passes the record to RegisterRecord. Callers update their balances only when the result is not
// null, so a header-only read leaves the totals alone.
TBnkStrRecord *TFnbXlsxStream::AddRecord(int row, const QDateTime &date, const QString &description, long double amount,
                                         bool widenPeriod)
{
    if (HeaderOnly)
        return nullptr;
    TBnkStrRecord &record = AddLine(FSequence, date, description, amount);
    record.SourceLine = row + 1;
    if (widenPeriod)
        WidenPeriod(date);
    return &record;
}

// The account number comes from the file name and the lines from the rows below the captions. No
// balance column is read, so ClosingBalance is the sum of the amounts, starting from 0.
void TFnbXlsxStream::ReadList32()
{
    // "Account 62512345678 transaction list 2021.xlsx"
    const QString name = QFileInfo(FileName).fileName();
    // The 8 is the length of "Account " with its space. In the name above, from is 0 and to is 19,
    // so mid(8, 11) gives "62512345678". If either marker is missing, to is -1 and the account
    // stays empty.
    const qsizetype from = name.indexOf(QLatin1String("Account "), 0, Qt::CaseInsensitive);
    const qsizetype to =
        from < 0 ? -1 : name.indexOf(QLatin1String(" transaction list "), from + 8, Qt::CaseInsensitive);
    if (to >= 0)
        SetAccountNumber(name.mid(from + 8, to - from - 8).trimmed());
    if (HeaderOnly)
        return;
    const TCells cells(*FWorksheet);
    bool captions = false;
    for (int row = 0; row <= FLastRow; ++row) {
        if (!captions) {
            // Rows are ignored until the captions are found in columns 0, 2 and 11, and the
            // caption row itself is skipped too. If the captions never appear, the statement has
            // no lines.
            captions = cells.Text(row, 2) == L("Effective Date") && cells.Text(row, 11) == L("CR")
                && cells.Text(row, 0).toLower().startsWith(L("account"));
            continue;
        }
        if (cells.Text(row, 0).isEmpty())
            continue;
        // Column 10 is taken as it stands, but a positive value in the CR column replaces it with
        // the sign turned: 250 under CR becomes -250.
        long double amount = cells.Number(row, 10);
        if (cells.Number(row, 11) > 0)
            amount = -cells.Number(row, 11);
        if (TBnkStrRecord *record = AddRecord(row, cells.DateValue(row, 2), cells.Text(row, 3), amount, true)) {
            ClosingBalance += amount;
            Records.RegisterRecord(*record);
        }
    }
}

// Unlike the transaction list, this layout has a balance column, so the closing balance is that of
// the last line read and not a sum. No account number is read from the sheet or from the file
// name.
void TFnbXlsxStream::ReadTransactions33()
{
    if (HeaderOnly)
        return;
    const TCells cells(*FWorksheet);
    bool captions = false;
    bool first = true;
    for (int row = 0; row <= FLastRow; ++row) {
        if (!captions) {
            captions = SameText(cells.Trimmed(row, 1), L("Transaction")) && SameText(cells.Trimmed(row, 3), L("Debit"))
                && SameText(cells.Trimmed(row, 4), L("Credit")) && SameText(cells.Trimmed(row, 5), L("Balance"));
            continue;
        }
        if (cells.Text(row, 0).isEmpty())
            continue;
        // A positive credit in column 4 overrides the debit in column 3 and is stored as a
        // negative amount.
        long double amount = cells.Number(row, 3);
        if (cells.Number(row, 4) > 0)
            amount = -cells.Number(row, 4);
        if (TBnkStrRecord *record = AddRecord(row, cells.DateValue(row, 0), cells.Text(row, 1), amount, true)) {
            ClosingBalance = cells.Number(row, 5);
            record->Balance = ClosingBalance;
            // Number gives 0 for an empty cell, so this flag tells a missing balance from a real
            // balance of zero.
            record->HasBalance = !cells.Trimmed(row, 5).isEmpty();
            if (first)
                OpeningBalance = ClosingBalance - amount;
            first = false;
            Records.RegisterRecord(*record);
        }
    }
}

// Reads both enquiry layouts, which differ only in the label that ends the heading block. Amounts
// carry their own sign in column 2, and the balances come from column 3.
void TFnbXlsxStream::ReadEnquiry46(int32_t code)
{
    const TCells cells(*FWorksheet);
    const QLatin1StringView captionText = code == 46 ? L("Statement Number :") : L("Account Description :");
    bool captions = false;
    bool first = true;
    for (int row = 0; row <= FLastRow; ++row) {
        if (!captions) {
            if (SameText(cells.Trimmed(row, 0), L("Account Number :"))) {
                if (!cells.Trimmed(row, 1).isEmpty())
                    SetAccountNumber(cells.Trimmed(row, 1));
                // A header-only read stops at the account row, even when its value is empty.
                // Without such a row the walk goes on, but AddRecord then creates nothing.
                if (HeaderOnly)
                    return;
            }
            captions = SameText(cells.Trimmed(row, 0), captionText);
            continue;
        }
        if (cells.Text(row, 0).isEmpty())
            continue;
        const QString narrative = cells.Trimmed(row, 1);
        // These rows carry a balance from one page or period to another; taken as lines they would
        // add movements that did not happen.
        if (ContainsText(narrative, L("BROUGHT FORWARD")) || ContainsText(narrative, L("CARRIED FORWARD")))
            continue;
        // A row without a real date is kept under today's date rather than dropped, and Problem
        // below records the cell's text for the user. A plain number counts as no date here,
        // because HoldsDate accepts date cells only.
        const QDateTime date = cells.HoldsDate(row, 0) ? cells.DateValue(row, 0)
                                                       : StatementDateTime(QDateTime(Today(), QTime::currentTime()));
        const long double amount = cells.Number(row, 2);
        if (TBnkStrRecord *record = AddRecord(row, date, QLatin1Char(' ') + cells.Text(row, 1), amount, false)) {
            record->Balance = cells.Number(row, 3);
            record->HasBalance = !cells.Trimmed(row, 3).isEmpty();
            if (!cells.HoldsDate(row, 0))
                record->Problem = QStringLiteral("its date cell \"%1\" holds no date, so it would be stored as today")
                                      .arg(cells.Trimmed(row, 0));
            ClosingBalance = record->Balance;
            // The opening balance is worked back from the first line: a balance of 900 after an
            // amount of -100 gives 1000.
            if (first)
                OpeningBalance = ClosingBalance - amount;
            first = false;
            Records.RegisterRecord(*record);
        }
    }
}

// The heading block supplies the account and up to two dates; the rows below the captions are the
// collections. They have no date of their own, so they share one statement date. ClosingBalance is
// the sum of the amounts.
void TFnbXlsxStream::ReadCollections56()
{
    const TCells cells(*FWorksheet);
    bool captions = false;
    QDateTime actionDate = ZeroDateTime();
    QDateTime authorisedDate = ZeroDateTime();
    QDateTime statementDate = ZeroDateTime();
    // The last occupied row is the sheet's total, not a collection.
    for (int row = 0; row < FLastRow; ++row) {
        if (!captions) {
            // The label stands in column 7 and its date in column 9. The same rows may also hold
            // the account number, which is why the account check below looks at column 7 again.
            const QString column7 = cells.Trimmed(row, 7);
            if (SameText(column7, L("Action date")))
                actionDate = cells.DateValue(row, 9);
            else if (SameText(column7, L("Authorised date")))
                authorisedDate = cells.DateValue(row, 9);
            // As detection reads it: "Account" and " number" in two cells.
            if (SameText(cells.Trimmed(row, 2) + cells.Text(row, 3), L("Account number"))
                && (SameText(column7, L("Action date")) || SameText(column7, L("Authorised date")))) {
                SetAccountNumber(cells.Text(row, 5));
                if (HeaderOnly)
                    return;
            }
            captions = SameText(cells.Trimmed(row, 1), L("Account reference"))
                && SameText(cells.Trimmed(row, 10), L("Transaction ID"))
                && SameText(cells.Trimmed(row, 6), L("Unpaid codes"));
            continue;
        }
        if (cells.Text(row, 1).isEmpty())
            continue;
        // Settled at the first collection, when the heading has been read. The action date wins,
        // the authorised date stands in for it, and with neither the date remains ZeroDateTime.
        if (statementDate == ZeroDateTime())
            statementDate = actionDate != ZeroDateTime() ? actionDate : authorisedDate;
        const QString reference = cells.Text(row, 1);
        const long double amount = cells.Number(row, 12);
        const QString description = reference + QLatin1Char(' ') + cells.Text(row, 2) + cells.Text(row, 3);
        if (TBnkStrRecord *record = AddRecord(row, statementDate, description, amount, false)) {
            record->ExtraText = reference;
            // Only the first ten characters are used as the account: "ABC1234567890" becomes
            // "ABC1234567". The full reference remains in ExtraText.
            record->AllocAccount = reference.left(10);
            record->AllocGcs = reference.left(10).isEmpty() ? QStringLiteral("G") : QStringLiteral("C");
            // The bank's transaction id, when the row has one; otherwise the id made from the line.
            if (!cells.Trimmed(row, 10).isEmpty()) {
                record->TransId = cells.Trimmed(row, 10);
                record->BankId = true;
            }
            ClosingBalance += amount;
            Records.RegisterRecord(*record);
        }
    }
}

// The account comes from the file name and the amounts are used with the sign they have in column
// 4. No balance is read from the sheet, so each line's balance is a running total that starts from
// 0.
void TFnbXlsxStream::ReadDiscovery58()
{
    // "DiscoveryBank_1234567890_2023.csv": the account is between the first two underscores.
    const QString name = QFileInfo(FileName).fileName();
    // In the name above the underscores are at 13 and 24, so mid(14, 10) gives "1234567890". With
    // fewer than two underscores second is -1 and the account stays empty.
    const qsizetype first = name.indexOf(u'_');
    const qsizetype second = first < 0 ? -1 : name.indexOf(u'_', first + 1);
    if (second > first)
        SetAccountNumber(name.mid(first + 1, second - first - 1).trimmed());
    if (HeaderOnly)
        return;
    const TCells cells(*FWorksheet);
    // The caption row is row 0, or the one detection recognised when a title stands above it.
    int captionRow = 0;
    // When no row has the caption, captionRow stays 0 and reading starts at row 1.
    for (int row = 0; row <= FLastRow; ++row)
        if (SameText(cells.Trimmed(row, 0), L("Value Date Time"))) {
            captionRow = row;
            break;
        }
    for (int row = captionRow + 1; row <= FLastRow; ++row) {
        if (cells.Text(row, 0).isEmpty())
            continue;
        const long double amount = cells.Number(row, 4);
        const QString party = cells.Text(row, 2);
        // The date is parsed from the cell's text, since a sheet loaded from CSV holds only
        // numbers and text, not date cells.
        if (TBnkStrRecord *record = AddRecord(row, ParseStatementDate(cells.Text(row, 0), 2022, false),
                                              party + QLatin1Char(' ') + cells.Text(row, 1), amount, false)) {
            record->ExtraText = party;
            // Amounts of 100 and then -30 give line balances of 100 and 70.
            record->Balance = ClosingBalance + amount;
            ClosingBalance += amount;
            Records.RegisterRecord(*record);
        }
    }
}

// ---- TZambiaXlsStream -----------------------------------------------------------------------

TZambiaXlsStream::TZambiaXlsStream() = default;
TZambiaXlsStream::~TZambiaXlsStream() = default;

// Accepts format 57 only and parses the file as CSV. Rows are recognised by a date in column 0,
// not by a caption row, so titles and captions may stand anywhere.
bool TZambiaXlsStream::LoadFromFile(const QString &fileName, QIODevice *stream)
{
    FileName = fileName;
    if (GetFormat() != 57)
        return false;
    try {
        FWorkbook = OpenStatementWorkbook(fileName, stream, true);
    } catch (const TImportError &e) {
        throw TImportError(QStringLiteral("Cannot read the statement: %1").arg(e.Message()), fileName);
    }
    FWorksheet = FWorkbook.get();
    Encoding = FWorkbook->TextEncoding();
    FLastRow = FWorksheet->LastRow();
    StartDate = DateAt(9999, 1, 1);
    EndDate = DateAt(1800, 1, 1);
    ClosingBalance = 0;
    OpeningBalance = 0;
    SetAccountNumber(QString());
    // This layout reads no account number, so a header-only load ends with the encoding set, an
    // empty account and no lines.
    if (HeaderOnly)
        return true;

    const TCells cells(*FWorksheet);
    TDaySequence sequence;
    for (int row = 0; row <= FLastRow; ++row) {
        const QString dateText = cells.Text(row, 0);
        if (dateText.isEmpty())
            continue;
        // "15/03/2021": a row without digits where the day, month and year stand (a caption
        // row) is not a transaction.
        bool dayOk = false, monthOk = false, yearOk = false;
        // Day, month and year are taken by position: 0-1, 3-4 and 6-9. The separators are not
        // compared, so "15-03-2021" reads the same as "15/03/2021", while a caption such as "Date"
        // fails at "Da".
        const int day = dateText.mid(0, 2).toInt(&dayOk);
        const int month = dateText.mid(3, 2).toInt(&monthOk);
        const int year = dateText.mid(6, 4).toInt(&yearOk);
        if (!dayOk || !monthOk || !yearOk)
            continue;
        const QDateTime date = DateAt(year, month, day);
        const long double column3 = cells.Number(row, 3);
        TBnkStrRecord &record =
            AddLine(sequence, date, cells.Text(row, 1), column3 != 0 ? column3 : cells.Number(row, 4));
        record.SourceLine = row + 1;
        WidenPeriod(date);
        ClosingBalance += record.Amount;
        Records.RegisterRecord(record);
    }
    return true;
}

} // namespace tillora

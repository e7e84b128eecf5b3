/*
 * Walks the lines of a statement file and turns its body lines into records. Walk hands each line
 * to the layout's header step until BeginBody sets Body, and from then on hands the non-blank
 * lines to its row step. The row step calls Emit, may call KeepBalance, and then calls one of the
 * Register methods, which differ only in how they set the reader's opening and closing balance.
 * When only the header is wanted Emit gives null, and the methods that take the record ignore a
 * null.
 */
#include "import/csvstreams.h"

#include "import/textdecode.h"

namespace tillora {

// ---- TCsvParse ------------------------------------------------------------------------------

void TCsvParse::Walk(const TLineStep &header, const TLineStep &row)
{
    // The index is a member, not a local, because TakeNextLine moves it from inside a step, and
    // the loop then goes on after the line taken.
    for (LineIndex = 0; LineIndex < Lines.size(); ++LineIndex) {
        const QString line = Lines.at(LineIndex);
        if (!Body) {
            if (header(line) == TStep::Stop)
                return;
        } else if (!line.trimmed().isEmpty()) {
            if (row(line) == TStep::Stop)
                return;
        }
    }
}

QString TCsvParse::TakeNextLine()
{
    if (LineIndex + 1 >= Lines.size())
        return QString();
    return Lines.at(++LineIndex);
}

TBnkStrRecord *TCsvParse::Emit(const QDateTime &date, const QString &description, long double amount,
                               long double charges, long double balance)
{
    return EmitWithIdText(date, description, QString(), amount, charges, balance);
}

TBnkStrRecord *TCsvParse::EmitWithIdText(const QDateTime &date, const QString &description, const QString &idText,
                                         long double amount, long double charges, long double balance)
{
    if (Reader.HeaderOnly)
        return nullptr;
    TBnkStrRecord &record = Reader.AddLine(Sequence, date, description, amount, idText);
    record.Charges = charges;
    record.Balance = balance;
    // Counted from 1. If the layout calls TakeNextLine before Emit, this is the number of the
    // taken line, and SourceText comes from that line too.
    record.SourceLine = LineIndex + 1;
    // The line's own text goes into the warning of a line whose date or amount did not read.
    if (DateDidNotRead(date) || (amount == 0 && charges == 0))
        record.SourceText = Lines.at(LineIndex).trimmed();
    Reader.WidenPeriod(date);
    return &record;
}

void TCsvParse::Register(TBnkStrRecord *record)
{
    if (!record)
        return;
    Reader.Records.RegisterRecord(*record);
    FirstRow = false;
}

void TCsvParse::RegisterMoving(TBnkStrRecord *record)
{
    if (!record)
        return;
    // Only the amount moves the balance; the record's charges are left out of the sum.
    Reader.ClosingBalance += record->Amount;
    Register(record);
}

void TCsvParse::RegisterClosing(TBnkStrRecord *record, long double balance)
{
    if (!record)
        return;
    Reader.ClosingBalance = balance;
    Register(record);
}

void TCsvParse::RegisterOpeningClosing(TBnkStrRecord *record, long double balance)
{
    if (!record)
        return;
    // The balance column holds the balance after the line.
    if (FirstRow)
        Reader.OpeningBalance = balance - record->Amount - record->Charges;
    // Last, because Register clears FirstRow, which the opening balance above depends on. A first
    // line with amount -50, charges -5 and balance 945 opens at 945 + 50 + 5 = 1000.
    RegisterClosing(record, balance);
}

void TCsvParse::KeepBalance(TBnkStrRecord *record, const QString &text)
{
    if (!record)
        return;
    long double balance = 0;
    const bool readable = ReadPlainNumber(text, &balance);
    KeepBalance(record, readable ? balance : 0, readable);
}

void TCsvParse::KeepBalance(TBnkStrRecord *record, long double balance, bool readable)
{
    if (!record)
        return;
    record->Balance = balance;
    record->HasBalance = readable;
}

TCsvParse::TStep TCsvParse::BeginBody()
{
    Body = true;
    // The header step must return this value, since it is what ends Walk when only the header is
    // loaded.
    return Reader.HeaderOnly ? TStep::Stop : TStep::Next;
}

// ---- TCsvStreamBase -------------------------------------------------------------------------

TCsvStreamBase::TCsvStreamBase()
{
    ColumnCaptions = {QStringLiteral("Txn date"),    QStringLiteral("Effective"), QStringLiteral("Description"),
                      QStringLiteral("Card number"), QStringLiteral("Amount"),    QStringLiteral("Charges"),
                      QStringLiteral("Balance")};
    OpeningBalance = 0;
}

bool TCsvStreamBase::IsRecognised() const { return Valid; }

bool TCsvStreamBase::LoadFromFile(const QString &fileName, QIODevice *stream)
{
    FileName = fileName;
    const int32_t code = GetFormat();
    Parse(code, ReadStatementLines(fileName, stream, &Encoding));
    return true;
}

bool TCsvStreamBase::Begin(bool setValid)
{
    if (setValid)
        Valid = true;
    if (setValid && !IsRecognised())
        return false;
    // The first record sets both ends of the statement period.
    StartDate = DateAt(9999, 1, 1);
    EndDate = DateAt(1800, 1, 1);
    return true;
}

} // namespace tillora

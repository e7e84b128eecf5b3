// Investec's CSV exports, read through the row walk of TExcelStream.
#include "import/sheetstreams.h"

#include "core/errors.h"
#include "import/csvfields.h"
#include "import/strhelpers.h"

namespace tillora {

// ---- TInvestecXlsStream ---------------------------------------------------------------------

void TInvestecXlsStream::SelectRoutine()
{
    FDateColumn = 0;
    FFirstRow = true;
    Kind = TExcelTypes::expCsv;
    switch (GetFormat()) {
    case 42:
    case 43:
        Routine = [this] { RoutineA(); };
        break;
    case 44:
        Routine = [this] { RoutineB(); };
        break;
    default:
        Routine = nullptr;
        break;
    }
}

void TInvestecXlsStream::ReadAccountLine(const QString &firstField)
{
    // "Account Name: Current Account 1234567": the number is the last word.
    const QString text = firstField.trimmed();
    const qsizetype label = text.indexOf(QLatin1String("Account Name:"), 0, Qt::CaseInsensitive);
    // The label alone (the name in the next column) carries no number.
    if (label < 0 || text.mid(label + 13).trimmed().isEmpty())
        return;
    SetAccountNumber(text.mid(text.lastIndexOf(u' ')).left(32).trimmed());
    if (HeaderOnly)
        Stop = true;
}

void TInvestecXlsStream::RoutineA()
{
    if (!HeaderFound) {
        // The TAB-separated form of the export is recognised by its caption row as well.
        if (Csv->Fields.size() == 1 && Csv->CurrentLine().contains(u'\t')
            && StartsText(SqueezeSeparators(Csv->CurrentLine(), u'\t'),
                          QLatin1StringView("Transaction Date\tPosting Date\tDescription")))
            Csv->Resplit(u'\t');
        const QString c0 = Csv->Field(0).AsText().toLower();
        const QString c1 = Csv->Field(1).AsText();
        const QString c2 = Csv->Field(2).AsText();
        if (SameText(c2, QLatin1StringView("Description"))
            && (SameText(c0, QLatin1StringView("Transaction Date"))
                || SameText(c1, QLatin1StringView("Transaction Date")))) {
            // Whatever the first column is called ("Posting Date", "Posted Date"), the
            // transaction date is the column of that name.
            if (SameText(c1, QLatin1StringView("Transaction Date")))
                FDateColumn = 1;
            HeaderFound = true;
            return;
        }
        ReadAccountLine(Csv->Field(0).Value);
        return;
    }
    AddRow(Csv->Field(FDateColumn).AsText(), Csv->Field(2).AsText(), Csv->Field(3).AsText(), Csv->Field(4).AsText(), 5);
}

void TInvestecXlsStream::RoutineB()
{
    if (!HeaderFound) {
        const QString c0 = Csv->Field(0).AsText();
        const QString c1 = Csv->Field(1).AsText();
        const QString c2 = Csv->Field(2).AsText();
        if (SameText(c2, QLatin1StringView("Debits"))
            && (SameText(c0, QLatin1StringView("Date")) || SameText(c1, QLatin1StringView("Description")))) {
            HeaderFound = true;
            return;
        }
        ReadAccountLine(Csv->Field(0).Value);
        return;
    }
    AddRow(Csv->Field(0).AsText(), Csv->Field(1).AsText(), Csv->Field(2).AsText(), Csv->Field(3).AsText(), 4);
}

void TInvestecXlsStream::AddRow(const QString &dateText, const QString &description, const QString &debit,
                                const QString &credit, int balanceColumn)
{
    if (dateText.isEmpty() || HeaderOnly)
        return;
    const QDateTime date = ParseDate(dateText);
    TBnkStrRecord &record =
        AddLine(Sequence, date, description, debit.isEmpty() ? PlainNumber(credit) : -PlainNumber(debit));
    CurrentRecord = &record;
    WidenPeriod(date);
    record.SourceLine = Csv->CurrentRow + 1;
    if (DateDidNotRead(date) || record.Amount == 0)
        record.SourceText = Csv->CurrentLine().trimmed();

    // The balance column holds the balance after the line.
    const long double balance = CellNumber(balanceColumn);
    record.Balance = balance;
    record.HasBalance = !Csv->Field(balanceColumn).AsText().trimmed().isEmpty();
    if (FFirstRow)
        OpeningBalance = balance - record.Amount;
    FFirstRow = false;
    ClosingBalance = balance;
    Records.RegisterRecord(record);
}

} // namespace tillora

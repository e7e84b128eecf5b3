// Capitec's exports: the journal export (49) and the sequence-numbered export (50), which comes
// with commas or with semicolons.
#include "import/csvstreams.h"

namespace tillora {

namespace {

using TStep = TCsvParse::TStep;
using L = QLatin1StringView;

// Credit and debit stand in two columns, both positive.
long double CreditOrDebit(const QString &credit, const QString &debit)
{
    // An empty, unreadable or zero credit reads as 0 and hands over to the debit, which is
    // negated: credit "" with debit "125.50" gives -125.50.
    const long double value = PlainNumber(credit);
    return value != 0 ? value : -PlainNumber(debit);
}

} // namespace

// With true the month may also be a number, so "15/03/2024" is read as well as "15 Mar 2024".
QDateTime TQvCapitecCsvStream::ParseDate(const QString &text) { return DateDayMonthNameYear(text, true); }

bool TQvCapitecCsvStream::Parse(int32_t code, const QStringList &lines)
{
    if (code != 49 && code != 50)
        return false;
    // From here on the result is true even when Begin() declines: it says that the code is one of
    // this class's, not that records were read.
    if (!Begin())
        return true;
    TCsvParse p(*this, lines);
    if (code == 49)
        Parse49(p);
    else
        Parse50(p);
    return true;
}

void TQvCapitecCsvStream::Parse49(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            if (HeaderStarts(line, L("Account,Transaction Date,Journal Number,")))
                p.Body = true;
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            SetAccountNumber(TrimLeadingZeros(f(1)));
            const long double amount = CreditOrDebit(f(8), f(7));
            // Fields count from 1. Emit's result is tested for null below, so a line without a
            // record registers a balance of 0.
            TBnkStrRecord *record = p.Emit(ParseDate(f(2)), CollapseBlanks(f(6)) + u' ' + CollapseBlanks(f(9)), amount);
            p.KeepBalance(record, f(10));
            p.RegisterOpeningClosing(record, record ? record->Balance : 0);
            return TStep::Next;
        });
}

void TQvCapitecCsvStream::Parse50(TCsvParse &p)
{
    // Shared by both lambdas by reference: the header line picks the separator and the body lines
    // are split with it. A fresh comma on each call keeps one file's semicolon out of the next.
    QChar separator = QLatin1Char(',');
    p.Walk(
        [&](const QString &line) {
            if (HeaderStarts(line,
                             L("Sequence Number,Account,Posting Date,Transaction Date,Statement Description,"
                               "Long Description,Parent "))) {
                p.Body = true;
            } else if (HeaderStarts(line,
                                    L("Sequence Number;Account;Posting Date;Transaction Date;"
                                      "Statement Description;Long Description"))) {
                separator = QLatin1Char(';');
                p.Body = true;
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line, separator);
            SetAccountNumber(TrimLeadingZeros(f(2)));
            // When only the header is wanted, the first line that gives an account number ends the
            // walk, before a record is emitted.
            if (HeaderOnly && !AccountNumber().isEmpty())
                return TStep::Stop;
            const long double amount = CreditOrDebit(f(10), f(9));
            TBnkStrRecord *record = p.Emit(ParseDate(f(4)), CollapseBlanks(f(5)) + u' ' + CollapseBlanks(f(6)), amount);
            p.KeepBalance(record, f(11));
            p.RegisterOpeningClosing(record, record ? record->Balance : 0);
            return TStep::Next;
        });
}

} // namespace tillora

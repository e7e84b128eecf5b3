// Standard Bank's CSV statements: the typed-line exports (10, 11, 14) whose field 3 says what
// a line is, the business online export (13), the current-account export (15) and the
// debit/credit export (17).
#include "import/csvstreams.h"

#include "import/strhelpers.h"

namespace tillora {

namespace {

using TStep = TCsvParse::TStep;
using L = QLatin1StringView;

bool IsAccountType(const QString &type) { return SameText(type, L("ACC-NO")) || SameText(type, L("ACC NO")); }

// A line that is not a transaction: no date in field 2 and nothing in field 4.
bool IsEmptyTypedLine(const TCsvFields &f) { return !IsPlainNumber(f(2)) && PlainNumber(f(4)) == 0; }

} // namespace

QDateTime TSdtZaCsvStream::ParseDate(const QString &text) { return DateYmd8Exact(text); }

bool TSdtZaCsvStream::Parse(int32_t code, const QStringList &lines)
{
    if (code != 10 && code != 11 && code != 13 && code != 14 && code != 15 && code != 17)
        return false;
    if (!Begin())
        return true;
    TCsvParse p(*this, lines);
    switch (code) {
    case 10:
        Parse10(p);
        break;
    case 11:
        Parse11(p, false);
        break;
    case 13:
        Parse13(p);
        break;
    case 14:
        Parse11(p, true);
        break;
    case 15:
        Parse15(p);
        break;
    case 17:
        Parse17(p);
        break;
    }
    return true;
}

void TSdtZaCsvStream::Parse10(TCsvParse &p)
{
    // Every line is typed, so every line goes to the row step.
    p.Body = true;
    p.Walk(nullptr, [&](const QString &line) {
        const TCsvFields f(line);
        const QString type = TypeText(f(3));
        if (IsAccountType(type)) {
            SetAccountNumber(f(2).trimmed());
        } else if (SameText(type, L("OPEN"))) {
            OpeningBalance = SignedAmount(f(4));
        } else if (SameText(type, L("CLOSE")) || SameText(type, L("BRANCH"))) {
            ClosingBalance = PlainNumber(f(4));
        } else if (!IsEmptyTypedLine(f)) {
            p.Register(p.Emit(DateYmd8(f(2)), f(5) + u' ' + f(6), PlainNumber(f(4))));
        }
        return TStep::Next;
    });
}

// Layouts 11 and 14: the same typed lines, with the balance on the OPEN line. In 14 a CLOSE
// line with 0 in field 2 ends the statement and dates are always 8 digits.
void TSdtZaCsvStream::Parse11(TCsvParse &p, bool layout14)
{
    const auto headerDone = [&] { return HeaderOnly && p.Body && !AccountNumber().isEmpty(); };
    p.Walk(
        [&](const QString &line) {
            const TCsvFields f(line);
            if (!layout14 && f.Count() < 3)
                return TStep::Next;
            const QString type = TypeText(f(3));
            if (IsAccountType(type)) {
                SetAccountNumber(TrimLeadingZeros(f(2)));
            } else if (SameText(type, L("OPEN"))) {
                ClosingBalance = PlainNumber(f(4));
                OpeningBalance = ClosingBalance;
                p.Body = true;
            }
            return !layout14 && headerDone() ? TStep::Stop : TStep::Next;
        },
        [&](const QString &line) {
            if (!layout14 && headerDone())
                return TStep::Stop;
            const TCsvFields f(line);
            if (f.Count() < 3)
                return TStep::Next;
            const QString type = TypeText(f(3));
            if (layout14 && SameText(type, L("CLOSE")) && f(2) == L("0"))
                return TStep::Stop;
            if (SameText(type, L("CLOSE")) || SameText(type, L("OPEN")) || IsEmptyTypedLine(f))
                return TStep::Next;
            const QDateTime date = layout14 ? DateYmd8(f(2)) : DateYmd8z(f(2));
            p.RegisterMoving(p.Emit(date, f(5) + u' ' + f(6), PlainNumber(f(4))));
            return TStep::Next;
        });
}

void TSdtZaCsvStream::Parse13(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            const TCsvFields f(line);
            if (HeaderStarts(line, L("Opening Balance"))) {
                // The closing balance is the opening balance plus the lines, not their sum alone.
                OpeningBalance = DigitsToAmount(f(5));
                ClosingBalance = OpeningBalance;
            } else if (HeaderStarts(line, L("Account Number"))) {
                // "Current 0001234567": the number follows the account's kind.
                const QString text = f(5).trimmed();
                SetAccountNumber(TrimLeadingZeros(text.mid(text.indexOf(QLatin1Char(' ')) + 1)));
                if (HeaderOnly && !AccountNumber().isEmpty())
                    return TStep::Stop;
            } else if (HeaderStarts(line, L(",Sl No,Date,Description,"))) {
                p.Body = true;
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            const long double amount = f(8).isEmpty() ? DigitsToAmount(f(7)) : DigitsToAmount(u'-' + f(8));
            TBnkStrRecord *record = p.Emit(DateDmy10(f(3)), CollapseBlanks(f(4)), amount);
            p.KeepBalance(record, DigitsToAmount(f(9)), !f(9).trimmed().isEmpty());
            p.RegisterMoving(record);
            return TStep::Next;
        });
}

void TSdtZaCsvStream::Parse15(TCsvParse &p)
{
    static const QLatin1StringView accountPrefix("BUSINESSCURRENTACCOUNT,AccountNumber");
    p.Walk(
        [&](const QString &line) {
            static const QLatin1StringView columns("Date,Description,ServiceFee,Amount,Balance");
            for (const QString &form : {line, CleanCsvLine(line)}) {
                const QString bare = QString(form).remove(QLatin1Char(' '));
                if (StartsText(bare, accountPrefix)) {
                    SetAccountNumber(bare.mid(accountPrefix.size()));
                    break;
                }
                // Further columns after these five do not make it another layout.
                if (StartsText(bare, columns) && (bare.size() == columns.size() || bare.at(columns.size()) == u',')) {
                    p.Body = true;
                    break;
                }
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            if (SameText(f(2), L("BALANCE BROUGHT FORWARD"))) {
                OpeningBalance = PlainNumber(f(5));
                return TStep::Next;
            }
            // The service fee column is kept as the line's charges: the balance moves by both.
            TBnkStrRecord *record =
                p.Emit(ParseStatementDate(f(1), 2022, false), f(2), PlainNumber(f(4)), PlainNumber(f(3)));
            p.KeepBalance(record, f(5));
            p.RegisterClosing(record, record ? record->Balance : 0);
            return TStep::Next;
        });
}

void TSdtZaCsvStream::Parse17(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            if (HeaderEquals(line, L(",Date,Description,Debit,Credit,Balance"))) {
                return p.BeginBody();
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            TBnkStrRecord *record = p.Emit(DateDmy10(f(2)), f(3), PlainNumber(f(4)) - PlainNumber(f(5)));
            p.KeepBalance(record, f(6));
            p.RegisterOpeningClosing(record, record ? record->Balance : 0);
            return TStep::Next;
        });
}

} // namespace tillora

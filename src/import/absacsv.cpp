// ABSA's CSV statements: the online export with a header line (34), the exports that start
// with a balance brought forward line (35 to 37) and the export with six-digit dates (39).
#include "import/csvstreams.h"

namespace tillora {

namespace {

using TStep = TCsvParse::TStep;
using L = QLatin1StringView;

// Takes the quotes off before reading the number; Parse37 hands its line amounts to PlainNumber as
// they stand.
long double UnquotedNumber(const QString &field) { return PlainNumber(Unquoted(field)); }

} // namespace

QDateTime TAbsaZaCsvStream::ParseDate(const QString &text) { return DateYmd8Exact(text); }

// False means that this reader doesn't take the layout. True means it was taken on, even when
// Begin ends the work before a line is read.
bool TAbsaZaCsvStream::Parse(int32_t code, const QStringList &lines)
{
    if (code != 34 && code != 35 && code != 36 && code != 37 && code != 39)
        return false;
    if (!Begin())
        return true;
    TCsvParse p(*this, lines);
    switch (code) {
    case 34:
        Parse34(p);
        break;
    case 35:
    case 36:
        Parse35(p);
        break;
    case 37:
        Parse37(p);
        break;
    case 39:
        Parse39(p);
        break;
    }
    return true;
}

// The balance isn't passed to Emit: KeepBalance gets field 4, and only after that is
// record->Balance taken for the opening and closing. Emit can give no record, hence the 0.
void TAbsaZaCsvStream::Parse34(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            if (HeaderStarts(line, L("Date,Description,")))
                p.Body = true;
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            TBnkStrRecord *record = p.Emit(ParseDate(Unquoted(f(1))), Unquoted(f(2)), UnquotedNumber(f(3)));
            p.KeepBalance(record, Unquoted(f(4)));
            p.RegisterOpeningClosing(record, record ? record->Balance : 0);
            return TStep::Next;
        });
}

// The balance brought forward opens the body but isn't read for the opening balance here, unlike
// in Parse37. The account number is set from each line, which costs little, as SetAccountNumber
// passes over a number it already holds. The description is fields 8 and 9 with a blank between.
void TAbsaZaCsvStream::Parse35(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            if (HeaderContains(line, L(",BALANCE B/FORWARD,")))
                p.Body = true;
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            SetAccountNumber(TrimLeadingZeros(f(2)));
            TBnkStrRecord *record =
                p.Emit(ParseDate(Unquoted(f(3))), Unquoted(f(8)) + u' ' + Unquoted(f(9)), UnquotedNumber(f(7)));
            p.KeepBalance(record, Unquoted(f(4)));
            p.RegisterOpeningClosing(record, record ? record->Balance : 0);
            return TStep::Next;
        });
}

// The line brought forward is known by field 9 alone, and its field 13 sets the opening balance,
// so the body registers only the closing one.
void TAbsaZaCsvStream::Parse37(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            const TCsvFields f(line);
            if (TypeText(f(9)) == L("BALANCE B/FORWARD")) {
                OpeningBalance = UnquotedNumber(f(13));
                p.Body = true;
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            SetAccountNumber(TrimLeadingZeros(f(2)));
            if (auto *r = p.Emit(ParseDate(f(3)), CollapseBlanks(f(8) + u' ' + f(9)), PlainNumber(f(7)), 0,
                                 PlainNumber(f(13)))) {
                p.KeepBalance(r, f(13));
                p.RegisterClosing(r, r->Balance);
            }
            return TStep::Next;
        });
}

void TAbsaZaCsvStream::Parse39(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            if (HeaderContains(line, L(",BALANCE B/FORWARD,"))) {
                const TCsvFields f(line);
                SetAccountNumber(f(1));
                OpeningBalance = UnquotedNumber(f(8));
                // A statement without further lines closes at the balance it opened with.
                ClosingBalance = OpeningBalance;
                p.Body = true;
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            // Two lines "FEE" with references 001 and 002 get the id texts "FEE001" and "FEE002",
            // while the description passed for both stays "FEE". The date goes through DateYmd6,
            // not through ParseDate as in the other layouts.
            const QString description = Unquoted(f(5));
            // The reference in field 4 keeps apart lines whose description and amount agree.
            if (auto *r = p.EmitWithIdText(DateYmd6(Unquoted(f(3))), description, description + f(4),
                                           UnquotedNumber(f(7)), 0, UnquotedNumber(f(8)))) {
                p.KeepBalance(r, Unquoted(f(8)));
                p.RegisterClosing(r, r->Balance);
            }
            return TStep::Next;
        });
}

} // namespace tillora

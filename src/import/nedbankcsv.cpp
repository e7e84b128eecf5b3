// Nedbank's statement enquiry exports (18 to 20) and Nedbank Namibia's export (45).
#include "import/csvstreams.h"

#include "import/strhelpers.h"

namespace tillora {

namespace {

using TStep = TCsvParse::TStep;
using L = QLatin1StringView;

} // namespace

QDateTime TNedBankZACsvStream::ParseDate(const QString &text) { return ParseStatementDate(text, 2022, false); }

bool TNedBankZACsvStream::Parse(int32_t code, const QStringList &lines)
{
    if (code != 18 && code != 19 && code != 20)
        return false;
    // These files count as recognised once their account line is found, which comes after the
    // first lines; the file is read either way.
    Valid = false;
    Begin(false);
    TCsvParse p(*this, lines);
    ParseEnquiry(p, code);
    return true;
}

// Works in two stages: the first callback looks for the account line and the line that ends the
// header, the second turns each body line into a record.
void TNedBankZACsvStream::ParseEnquiry(TCsvParse &p, int32_t code)
{
    const QLatin1StringView bodyMark = code == 18 ? L("Statement Number") : L("Account Description");
    bool accountFound = false;
    p.Walk(
        [&](const QString &line) {
            const TCsvFields f(line);
            // Only the first such line sets the account, so a later mention of the label cannot
            // replace it.
            if (!accountFound && ContainsText(f(1), L("Account Number"))) {
                SetAccountNumber(f(2));
                accountFound = true;
                Valid = true;
            } else if (HeaderContains(line, bodyMark)) {
                return p.BeginBody();
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            // Layouts 18 and 19 have date, description and amount in fields 1 to 3, and no balance
            // is read; layout 20 has them one field further on, with the balance in field 5.
            if (code != 20) {
                p.Register(p.Emit(ParseDate(f(1)), f(2), PlainNumber(f(3))));
                return TStep::Next;
            }
            if (ContainsText(line, L("BROUGHT FORWARD")) || ContainsText(line, L("CARRIED FORWARD")))
                return TStep::Next;
            // Without an opening line the statement opens with the balance before its first line.
            TBnkStrRecord *record = p.Emit(ParseDate(f(2)), f(3), PlainNumber(f(4)));
            p.KeepBalance(record, f(5));
            // Emit can give no record, so the balance is taken from it only after a test.
            p.RegisterOpeningClosing(record, record ? record->Balance : 0);
            return TStep::Next;
        });
}

QDateTime TNedNamCsvStream::ParseDate(const QString &text) { return DateDayMonthNameYear(text, false); }

bool TNedNamCsvStream::Parse(int32_t code, const QStringList &lines)
{
    if (code != 45)
        return false;
    // True without reading a line: layout 45 belongs to this reader even when Begin declines.
    if (!Begin())
        return true;
    TCsvParse p(*this, lines);
    p.Walk(
        [&](const QString &line) {
            if (HeaderStarts(line, L("Account Number :,")))
                SetAccountNumber(TCsvFields(line)(2));
            else if (HeaderStarts(line, L("Payment date ,Reference nr,")))
                p.Body = true;
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            // Fields 5 to 8 are joined by blanks, then come a hyphen and the reference in field 2:
            // "A", "B", two empty fields and "77" give "A B  -77". The cut at 80 characters takes
            // the end first, so a long text loses its reference.
            const QString description = (QStringList{f(5), f(6), f(7), f(8)}.join(u' ') + u'-' + f(2)).left(80);
            TBnkStrRecord *record = p.Emit(ParseDate(f(1)), description, PlainNumber(f(3)));
            p.KeepBalance(record, f(4));
            p.RegisterOpeningClosing(record, record ? record->Balance : 0);
            return TStep::Next;
        });
    return true;
}

} // namespace tillora

// FNB's CSV statements: the online banking exports (24 to 27, 29), the numbered statements with
// a record type in field 1 (28, 30) and the export with fee, debit and credit columns (54).
// Layout 41 is the program's own statement, which its statement export writes.
#include "import/csvstreams.h"

#include "core/globals.h"
#include "import/strhelpers.h"

namespace tillora {

namespace {

using TStep = TCsvParse::TStep;
using L = QLatin1StringView;

// The year argument is fixed at 2022 here; layout 30 passes the statement's own year instead.
QDateTime Psd(const QString &text) { return ParseStatementDate(text, 2022, false); }

// The numbered statements quote some lines whole and every field in single quotes.
QString UnwrapNumberedLine(const QString &line)
{
    // The size test keeps a line of one lone quote from counting as both its ends. A line not
    // quoted at both ends comes back unchanged.
    if (line.size() >= 2 && line.front() == u'"' && line.back() == u'"')
        return line.mid(1, line.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return line;
}

// The program's own statement: commas outside quotes split, enclosing quotes go (a doubled
// quote stands for one), and commas left inside a field go too ("1,234.50" is 1234.50).
QStringList OwnStatementFields(const QString &line)
{
    // With `x,"1,234.50",` the comma inside the quotes does not split, so the fields are `x`,
    // `1234.50` and an empty one. The commas go from text fields as well: "Shop, Main" is read as
    // "Shop Main".
    QStringList fields;
    const auto finish = [&](QString field) {
        if (field.size() >= 2 && field.front() == u'"' && field.back() == u'"')
            field = field.mid(1, field.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        fields.append(field.remove(u','));
    };
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            finish(line.mid(start, i - start));
            start = i + 1;
        }
    }
    // The last field has no comma after it to finish it. An empty line therefore still gives one
    // empty field.
    finish(line.mid(start));
    return fields;
}

QString SingleUnquoted(const QString &field)
{
    if (field.size() >= 2 && field.front() == u'\'' && field.back() == u'\'')
        return field.mid(1, field.size() - 2);
    return field;
}

} // namespace

// False means the code is not one of this class's layouts. True means only that it is, even when
// Begin() ends the run before a line has been read.
bool TFnbZaCsvStream::Parse(int32_t code, const QStringList &lines)
{
    // The routine is picked before Begin() is called, so a foreign code is turned away without
    // starting a run.
    void (TFnbZaCsvStream::*routine)(TCsvParse &) = nullptr;
    switch (code) {
    case 24:
        routine = &TFnbZaCsvStream::Parse24;
        break;
    case 25:
        routine = &TFnbZaCsvStream::Parse25;
        break;
    case 26:
        routine = &TFnbZaCsvStream::Parse26;
        break;
    case 27:
        routine = &TFnbZaCsvStream::Parse27;
        break;
    case 28:
        routine = &TFnbZaCsvStream::Parse28;
        break;
    case 29:
        routine = &TFnbZaCsvStream::Parse29;
        break;
    case 30:
        routine = &TFnbZaCsvStream::Parse30;
        break;
    case 41:
        routine = &TFnbZaCsvStream::Parse41;
        break;
    case 54:
        routine = &TFnbZaCsvStream::Parse54;
        break;
    default:
        return false;
    }
    if (!Begin())
        return true;
    TCsvParse p(*this, lines);
    (this->*routine)(p);
    return true;
}

// The header gives just the closing balance, so the opening one is worked backwards. With a
// closing balance of 500 and lines of -100 and +50, it goes from 500 to 600 and then to 550.
void TFnbZaCsvStream::Parse24(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            if (HeaderStarts(line, L("Selected Account"))) {
                // The caption line holds only labels; the account number and the balance are
                // fields 1 and 4 of the line after it. Taking that line here also keeps the walk
                // from testing it as a header line. Fields count from 1.
                const TCsvFields f(p.TakeNextLine());
                SetAccountNumber(f(1).trimmed());
                // The account's balance when the history was taken, after its last line: the
                // statement closes with it and opens with it less the lines.
                ClosingBalance = f.Count() > 3 ? PlainNumber(f(4)) : 0;
                OpeningBalance = ClosingBalance;
            } else if (HeaderStarts(line, L("Effective Date"))) {
                p.Body = true;
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            TBnkStrRecord *record = p.Emit(Psd(f(1)), f(3).trimmed() + u' ' + f(4).trimmed(), PlainNumber(f(6)));
            if (record)
                OpeningBalance -= record->Amount;
            p.KeepBalance(record, f(7));
            p.Register(record);
            return TStep::Next;
        });
}

// Both balances stand in the header under their own labels, so the body does not work either of
// them out from the amounts, as layouts 24 and 26 do.
void TFnbZaCsvStream::Parse25(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            const TCsvFields f(line);
            if (HeaderStarts(line, L("Account Number")))
                SetAccountNumber(f(2));
            else if (HeaderStarts(line, L("Closing Balance")))
                ClosingBalance = PlainNumber(f(2));
            else if (HeaderStarts(line, L("Opening Balance")))
                OpeningBalance = PlainNumber(f(2));
            else if (HeaderStarts(line, L("Effective Date")))
                p.Body = true;
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            TBnkStrRecord *record = p.Emit(Psd(f(1)), f(2) + u' ' + f(3), PlainNumber(f(5)));
            p.KeepBalance(record, f(6));
            p.Register(record);
            return TStep::Next;
        });
}

// The columns run date, amount, balance, description, so the text comes from field 4. The opening
// balance starts at the header's balance and loses each emitted amount: 200 with lines of +30 and
// -10 ends at 180.
void TFnbZaCsvStream::Parse26(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            const TCsvFields f(line);
            // The label is matched with its comma, which makes the value field 2.
            if (HeaderStarts(line, L("Account:,"))) {
                SetAccountNumber(f(2));
            } else if (HeaderStarts(line, L("Balance:,"))) {
                // The account's balance when the history was taken: after its newest line, which
                // this export lists first. The balance column, where it reads, tells the rest.
                ClosingBalance = PlainNumber(f(2));
                OpeningBalance = ClosingBalance;
            } else if (HeaderStarts(line, L("Date, Amount,"))) {
                return p.BeginBody();
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            TBnkStrRecord *record = p.Emit(Psd(f(1)), f(4), PlainNumber(f(2)));
            if (record)
                OpeningBalance -= record->Amount;
            p.KeepBalance(record, f(3));
            p.Register(record);
            return TStep::Next;
        });
}

void TFnbZaCsvStream::Parse27(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            if (HeaderStarts(line, L("FOR ACCOUNT NUMBER"))) {
                // The label is 18 characters long, so position 19 skips it and the one character
                // after it. A line with nothing more gives an empty number.
                SetAccountNumber(line.mid(19).trimmed());
            } else if (HeaderStarts(line, L("Effective Date,SERVICE FEE,"))
                       || HeaderStarts(line, L("Date,SERVICE FEE,Amount"))) {
                return p.BeginBody();
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            // The service fee column is kept as the line's charges: the balance moves by both.
            if (auto *r = p.Emit(Psd(f(1)), f(4), PlainNumber(f(3)), PlainNumber(f(2)), PlainNumber(f(6)))) {
                p.KeepBalance(r, f(6));
                // No balance is read from this layout's header, so the line's own balance is
                // passed on for both ends of the statement. Layouts 28 to 30 read an opening
                // balance and register only the closing one.
                p.RegisterOpeningClosing(r, r->Balance);
            }
            return TStep::Next;
        });
}

void TFnbZaCsvStream::Parse28(TCsvParse &p)
{
    // One date reader serves both the header and the lines. It starts with this year, and the year
    // of the From Date replaces that before the lines are reached, so an old statement is not
    // dated by the day it is imported.
    TFnbStatementDates dates(Today().year());
    // The single quotes go after the split, field by field. The captions below are matched on the
    // line before this step, which is why their texts still contain the quotes.
    const auto fieldsOf = [](const QString &line) {
        const TCsvFields raw(line);
        QStringList fields;
        for (int i = 1; i <= raw.Count(); ++i)
            fields.append(SingleUnquoted(raw(i)));
        return TCsvFields(fields);
    };
    p.Walk(
        [&](const QString &rawLine) {
            const QString line = UnwrapNumberedLine(rawLine);
            if (HeaderStarts(line, L("2,"))) {
                SetAccountNumber(fieldsOf(line)(2));
            } else if (HeaderStarts(line, L("3,'Statement Number','From Date',"))) {
                // The type 3 caption is followed by its values: field 3 is the From Date and field
                // 5 the opening balance. That line may be quoted whole too, so it is unwrapped
                // before the split.
                const TCsvFields next = fieldsOf(UnwrapNumberedLine(p.TakeNextLine()));
                OpeningBalance = PlainNumber(next(5));
                dates.SetYear(dates.Read(next(3)).date().year());
            } else if (HeaderStarts(line, L("5,'Number','Date','Description1','Description2',"))) {
                return p.BeginBody();
            }
            return TStep::Next;
        },
        [&](const QString &rawLine) {
            const TCsvFields f = fieldsOf(UnwrapNumberedLine(rawLine));
            // Lines of record type 6 stand among the transactions but are passed over, so they add
            // neither an amount nor a balance.
            if (f(1) == L("6"))
                return TStep::Next;
            // Description2 (field 5) comes before Description1 (field 4), then field 6. The trim
            // removes the joining blanks left at the ends when an outer part is empty.
            const QString description = (f(5) + u' ' + f(4) + u' ' + f(6)).trimmed();
            if (auto *r = p.Emit(dates.Read(f(3)), description, PlainNumber(f(7)), 0, PlainNumber(f(8)))) {
                p.KeepBalance(r, f(8));
                p.RegisterClosing(r, r->Balance);
            }
            return TStep::Next;
        });
}

void TFnbZaCsvStream::Parse29(TCsvParse &p)
{
    p.Walk(
        [&](const QString &rawLine) {
            // The captions are compared with the normalised line; the transaction lines below are
            // split as they come.
            const QString line = tillora::NormaliseLine(rawLine);
            const TCsvFields f(line);
            if (HeaderStarts(line, L("Opening Balance"))) {
                OpeningBalance = LocaleAmount(f(2));
            } else if (HeaderStarts(line, L("Account Number"))) {
                SetAccountNumber(f(2));
            } else if (HeaderStarts(line, L("Effective Date,Description,Reference,Service Fee,Amount,Balance"))) {
                return p.BeginBody();
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            // The service fee in field 4 is passed as the line's charges, apart from the amount in
            // field 5, so neither figure hides the other.
            if (auto *r = p.Emit(Psd(f(1)), CollapseBlanks(f(2)) + f(3).trimmed(), PlainNumber(f(5)),
                                 LocaleAmount(f(4)), PlainNumber(f(6)))) {
                p.KeepBalance(r, f(6));
                p.RegisterClosing(r, r->Balance);
            }
            return TStep::Next;
        });
}

void TFnbZaCsvStream::Parse30(TCsvParse &p)
{
    // Stands in until the type 3 line has been read; from then on the lines are dated with the
    // year the statement starts in.
    int statementYear = Today().year();
    p.Walk(
        [&](const QString &line) {
            const TCsvFields f(line);
            if (HeaderStarts(line, L("2,"))) {
                SetAccountNumber(f(2));
            } else if ((f.Joined(3) + u',').startsWith(L("3,Statement Number,From Date,"))
                       || HeaderStarts(line, L("3,Statement Number,From Date,"))) {
                const TCsvFields next(p.TakeNextLine());
                // Fields 3 and 5 of the values line are the From Date and the opening balance, as
                // in layout 28, but here without single quotes to strip.
                OpeningBalance = PlainNumber(next(5));
                StartDate = ParseDate(next(3));
                statementYear = StartDate.date().year();
            } else if ((f.Joined(5) + u',').startsWith(L("5,Number,Date,Description,Reference,"))
                       || HeaderStarts(line, L("5,Number,Date,Description,Reference,"))) {
                return p.BeginBody();
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            // Type 6 lines are no transactions in this layout either.
            if (f(1) == L("6"))
                return TStep::Next;
            // The reference (field 5) goes before the description (field 4), and the trim drops
            // the blank when either is empty.
            if (auto *r = p.Emit(ParseStatementDate(f(3), statementYear, false), (f(5) + u' ' + f(4)).trimmed(),
                                 PlainNumber(f(6)), 0, PlainNumber(f(7)))) {
                p.KeepBalance(r, f(7));
                p.RegisterClosing(r, r->Balance);
            }
            return TStep::Next;
        });
}

// This layout has its own loop instead of Walk(). It counts on p.LineIndex itself, so the parse
// state stays at the line being read while records are emitted.
void TFnbZaCsvStream::Parse41(TCsvParse &p)
{
    bool header = false;
    for (p.LineIndex = 0; p.LineIndex < p.Lines.size(); ++p.LineIndex) {
        const QString &line = p.Lines.at(p.LineIndex);
        // Both spellings of the label are accepted. The test comes before the one for the body, so
        // such a line is not taken for a transaction even below the caption row.
        if (HeaderStarts(line, L("Bank Account Number")) || HeaderStarts(line, L("Bank Accunt Number"))) {
            SetAccountNumber(OwnStatementFields(line).value(1).trimmed());
        } else if (!header && HeaderStarts(line, L("Date,Description,Amount,Balance"))) {
            header = true;
        } else if (header) {
            if (line.trimmed().isEmpty())
                continue;
            // A header-only read ends at the first filled line below the caption, when the account
            // lines above it have already been read.
            if (HeaderOnly)
                return;
            const TCsvFields f(OwnStatementFields(line));
            TBnkStrRecord *r = p.Emit(Psd(f(1)), f(2).trimmed(), PlainNumber(f(3)));
            // The printed balance is used while FirstRow holds; after that the closing balance is
            // summed from the amounts. A first line of -100 with balance 900 gives opening 1000
            // and closing 900, and a next line of +50 makes it 950.
            if (p.FirstRow) {
                // The balance column holds the balance after the line.
                OpeningBalance = PlainNumber(f(4)) - r->Amount;
                ClosingBalance = PlainNumber(f(4));
            } else {
                ClosingBalance += r->Amount;
            }
            r->Balance = ClosingBalance;
            // The allocation columns are read only when all three are there, so a plain
            // four-column statement leaves them untouched.
            if (f.Count() >= 7) {
                const QString gcs = f(5).trimmed();
                // A blank column is stored as one space, not as empty text; otherwise only the
                // first letter is kept, in upper case.
                r->AllocGcs = gcs.isEmpty() ? QStringLiteral(" ") : gcs.left(1).toUpper();
                r->AllocAccount = f(6).trimmed().left(10);
                r->AllocTax = f(7).trimmed().left(10);
            }
            // The longer form adds fields 8 to 12. Texts are cut to fixed lengths, 15 for the
            // reference and 10 for the codes, so longer values lose their end.
            if (f.Count() >= 12) {
                r->Reference = f(8).trimmed().left(15);
                r->DiscountAmount = PlainNumber(f(9));
                r->DiscountTax = f(10).trimmed().left(10);
                r->CostCode = f(11).trimmed().left(10);
                // An exported statement carries its stored ids, so importing it again finds them.
                if (!f(12).trimmed().isEmpty()) {
                    r->TransId = f(12).trimmed().left(50);
                    r->BankId = true;
                }
            }
            // Registered last, when the balance, the allocation and any stored id are already in
            // the record.
            p.Register(r);
        }
    }
}

void TFnbZaCsvStream::Parse54(TCsvParse &p)
{
    p.Walk(
        [&](const QString &line) {
            if (HeaderStarts(line,
                             L("Transaction Date,Effective Date,Transaction Description and Reference,Fee,"
                               "Debit,Credit,Balance"))) {
                return p.BeginBody();
            }
            return TStep::Next;
        },
        [&](const QString &line) {
            const TCsvFields f(line);
            // This row carries the opening balance in its balance column and is no transaction, so
            // no record is made of it.
            if (f(3) == L("BALANCE BROUGHT FORWARD")) {
                OpeningBalance = LocaleAmount(f(7));
                return TStep::Next;
            }
            // Each column is a number of its own: read together, a debit of 100.00 beside a
            // credit of 0.00 would become 100000.
            const QString debit = f(5).trimmed();
            const QString credit = f(6).trimmed();
            // Money out counts as negative: a debit of 100.00 beside a credit of 0.00 gives -100.
            // With an empty debit the credit alone is the amount.
            const long double amount =
                debit.isEmpty() ? LocaleAmount(credit) : LocaleAmount(credit) - LocaleAmount(debit);
            const long double charges = LocaleAmount(f(4));
            // The line is dated by its effective date, field 2, not by the transaction date in
            // field 1. The balance is passed on less the fee: 900.00 with a fee of 5.00 goes in as
            // 895.00.
            if (auto *r = p.Emit(Psd(f(2)), CollapseBlanks(f(3)), amount, charges, PlainNumber(f(7)) - charges))
                p.RegisterClosing(r, r->Balance);
            return TStep::Next;
        });
}

} // namespace tillora

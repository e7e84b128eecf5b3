// What every statement load ends with. Readers follow their layouts to the letter, and a value
// that does not read becomes 1 January 1990 or 0.00 there; here such lines are named, a file
// whose dates or amounts mostly do not read is refused (it is not of the layout it was taken
// for), and the statement's opening and closing balances are worked out of the balance column in
// whichever order the bank listed the lines, then checked against the amounts.
#include "import/bnkstream.h"

#include "core/errors.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tillora {

namespace {

using TCents = int64_t;

TCents Cents(long double value) { return TCents(std::llroundl(value * 100.0L)); }

QString CentsText(TCents cents)
{
    const TCents whole = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'));
}

// The form the dates of a layout take, for the message that refuses a file of another form.
QString DateForm(int32_t layout)
{
    switch (layout) {
    case 0:
    case 1:
    case 10:
    case 11:
    case 14:
    case 34:
    case 35:
    case 36:
    case 37:
        return QStringLiteral("YYYYMMDD");
    case 39:
        return QStringLiteral("YYMMDD");
    case 7:
        return QStringLiteral("YYYY-MM-DD");
    case 13:
    case 17:
    case 57:
        return QStringLiteral("DD/MM/YYYY");
    case 28:
    case 30:
        return QStringLiteral("DD Mon");
    case 45:
    case 49:
    case 50:
        return QStringLiteral("DD-Mon-YYYY");
    case 32:
    case 33:
    case 46:
    case 47:
    case 56:
        return QStringLiteral("spreadsheet dates");
    default:
        return QStringLiteral("a date such as 15 Mar 2021, 2021/03/15 or 15/03/2021");
    }
}

// "line 7" for the text formats, "transaction 7" (its place in the file) for the others.
QString LineName(const TBnkStrRecord &record, int ordinal)
{
    return record.SourceLine > 0 ? QStringLiteral("line %1").arg(record.SourceLine)
                                 : QStringLiteral("transaction %1").arg(ordinal + 1);
}

QString Capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

QString Shown(const TBnkStrRecord &record)
{
    const QString text = record.SourceText.isEmpty() ? record.Description.Text() : record.SourceText;
    return QStringLiteral("\"%1\"").arg(text.simplified().left(100));
}

// The warnings name this many lines each; a file with more says how many there were.
constexpr int kNamedLines = 50;

// The dates a failed conversion gives.
bool DateUnread(const QDateTime &date)
{
    return !date.isValid() || date.date() == QDate(1990, 1, 1) || date.date() == QDate(1899, 12, 30);
}

struct TUnreadLines {
    int Dates = 0, Amounts = 0;
    int FirstDate = -1, FirstAmount = -1;
};

// The books keep amounts as NUMERIC(12,2): from ten thousand million on a figure cannot be
// stored, and no line of a bank statement comes near it. Below it the sums over a whole file
// (a few million lines at most within the size cap) stay well inside 64-bit cents.
constexpr long double kLargestFigure = 1e10L;

bool Storable(long double figure) { return std::isfinite(figure) && std::fabs(figure) < kLargestFigure; }

// Clears the figures of a line the books could not hold, and says which they were.
QStringList ClearUnstorableFigures(TBnkStrRecord &r)
{
    QStringList why;
    auto clear = [&why](long double &figure, const char *name) {
        if (Storable(figure))
            return false;
        why.append(QStringLiteral("its %1 %2 is beyond what the books hold")
                       .arg(QLatin1String(name), QString::number(double(figure), 'g', 6)));
        figure = 0;
        return true;
    };
    clear(r.Amount, "amount");
    clear(r.Charges, "fee");
    if (clear(r.Balance, "balance"))
        r.HasBalance = false;
    return why;
}

// Gives each line whose date or amount did not read its Problem and a warning.
TUnreadLines NameUnreadLines(TBankStreamBase &reader)
{
    TUnreadLines unread;
    const int count = reader.Records.Count();
    for (int i = 0; i < count; ++i) {
        TBnkStrRecord &r = reader.Records.Item(i);
        const QStringList beyond = ClearUnstorableFigures(r);
        const bool badDate = DateUnread(r.TransDate);
        const bool badAmount = Cents(r.Amount) == 0 && Cents(r.Charges) == 0;
        if (!badDate && !badAmount && r.Problem.isEmpty() && beyond.isEmpty())
            continue;
        QStringList why;
        if (!r.Problem.isEmpty())
            why.append(r.Problem);
        why.append(beyond);
        if (badDate) {
            if (++unread.Dates == 1)
                unread.FirstDate = i;
            why.append(
                QStringLiteral("its date did not read and would be stored as %1")
                    .arg(r.TransDate.isValid() ? r.TransDate.date().toString(Qt::ISODate) : QStringLiteral("no date")));
        }
        if (badAmount) {
            if (++unread.Amounts == 1)
                unread.FirstAmount = i;
            why.append(QStringLiteral("it has no amount (it would be stored as 0.00)"));
        }
        r.Problem = why.join(QStringLiteral("; "));
        if (++reader.ProblemLines <= kNamedLines)
            reader.Warnings.append(QStringLiteral("%1 %2: %3.").arg(Capitalised(LineName(r, i)), Shown(r), r.Problem));
    }
    if (reader.ProblemLines > kNamedLines)
        reader.Warnings.append(QStringLiteral("%1 lines in all have a date or an amount that did not read; the first "
                                              "%2 are named above.")
                                   .arg(reader.ProblemLines)
                                   .arg(kNamedLines));
    return unread;
}

// A default is for an odd line. When most lines have one, the layout is not the file's.
void RefuseForeignLayout(const TBankStreamBase &reader, const TUnreadLines &unread)
{
    const int count = reader.Records.Count();
    if (unread.Dates * 2 > count) {
        const TBnkStrRecord &r = reader.Records.Item(unread.FirstDate);
        throw TImportError(QStringLiteral("This file looks like layout %1, but its dates are not in the form %2: %3 of "
                                          "its %4 lines have a date that does not read (the first is %5 %6). Nothing "
                                          "was read from it.")
                               .arg(reader.LayoutCode)
                               .arg(DateForm(reader.LayoutCode))
                               .arg(unread.Dates)
                               .arg(count)
                               .arg(LineName(r, unread.FirstDate), Shown(r)),
                           reader.FileName, r.SourceLine);
    }
    if (unread.Amounts * 2 > count) {
        const TBnkStrRecord &r = reader.Records.Item(unread.FirstAmount);
        throw TImportError(QStringLiteral("This file looks like layout %1, but its amounts are not where that layout "
                                          "has them: %2 of its %3 lines have no amount (the first is %4 %5). Nothing "
                                          "was read from it.")
                               .arg(reader.LayoutCode)
                               .arg(unread.Amounts)
                               .arg(count)
                               .arg(LineName(r, unread.FirstAmount), Shown(r)),
                           reader.FileName, r.SourceLine);
    }
}

// A period widened to a date that did not read runs from the lines that did.
void NarrowPeriodToReadDates(TBankStreamBase &reader)
{
    if (!DateUnread(reader.StartDate) && !DateUnread(reader.EndDate))
        return;
    QDateTime first, last;
    for (int i = 0; i < reader.Records.Count(); ++i) {
        const QDateTime &date = reader.Records.Item(i).TransDate;
        if (DateUnread(date))
            continue;
        if (!first.isValid() || date < first)
            first = date;
        if (!last.isValid() || date > last)
            last = date;
    }
    if (DateUnread(reader.StartDate))
        reader.StartDate = first;
    if (DateUnread(reader.EndDate))
        reader.EndDate = last;
}

// The lines' figures in cents, in file order.
struct TLineCents {
    std::vector<TCents> Amount, Charges, Balance;
    std::vector<bool> HasBalance;
    std::vector<int> WithBalance; // the lines that carry one
    TCents Moved(size_t i, int fee) const { return Amount[i] + fee * Charges[i]; }
};

TLineCents LineCents(const TBankStreamBase &reader)
{
    const size_t count = size_t(reader.Records.Count());
    TLineCents c;
    c.Amount.resize(count);
    c.Charges.resize(count);
    c.Balance.resize(count);
    c.HasBalance.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const TBnkStrRecord &r = reader.Records.Item(int(i));
        c.Amount[i] = Cents(r.Amount);
        c.Charges[i] = Cents(r.Charges);
        c.Balance[i] = Cents(r.Balance);
        c.HasBalance[i] = r.HasBalance;
        if (r.HasBalance)
            c.WithBalance.push_back(int(i));
    }
    return c;
}

// Balances the file states elsewhere (a header, a brought-forward line) must add up with the
// lines, their fee column counted either way; a file that states none leaves both at 0.
void CheckStatedBalances(TBankStreamBase &reader, const TLineCents &c)
{
    const TCents opening = Cents(reader.OpeningBalance), closing = Cents(reader.ClosingBalance);
    if (opening == 0 && closing == 0)
        return;
    TCents total[3] = {0, 0, 0};
    for (size_t i = 0; i < c.Amount.size(); ++i)
        for (int fee = -1; fee <= 1; ++fee)
            total[fee + 1] += c.Moved(i, fee);
    const TCents stated = closing - opening;
    if (stated == total[0] || stated == total[1] || stated == total[2])
        return;
    reader.BalanceMismatch = true;
    reader.Warnings.append(
        QStringLiteral("The statement's opening balance %1 and its lines (%2 in all) do not give its "
                       "closing balance %3.")
            .arg(CentsText(opening), CentsText(total[1]), CentsText(closing)));
}

// A file that holds several statements states the balances of each: every statement must add
// up by itself, and each must open where the one before it closed. The balances stay as the
// file states them; a statement that does not add up is the bank's to explain.
void CheckStatementSpans(TBankStreamBase &reader, const TLineCents &c)
{
    const std::vector<TStatementSpan> &spans = reader.StatementSpans;
    std::vector<TCents> moved(spans.size(), 0);
    std::vector<int> lines(spans.size(), 0);
    for (size_t i = 0; i < c.Amount.size(); ++i) {
        const size_t k = size_t(reader.Records.Item(int(i)).Statement);
        if (k < spans.size()) {
            moved[k] += c.Moved(i, 1);
            ++lines[k];
        }
    }
    const auto named = [&](size_t k) {
        return spans[k].Name.isEmpty() ? QStringLiteral("%1 of the file").arg(spans[k].Ordinal + 1) : spans[k].Name;
    };
    for (size_t k = 0; k < spans.size(); ++k) {
        const TStatementSpan &span = spans[k];
        if (k > 0 && spans[k - 1].HasClosing && span.HasOpening && Cents(spans[k - 1].Closing) != Cents(span.Opening))
            reader.Warnings.append(QStringLiteral("Statement %1 opens at %2, but statement %3 before it closed at %4.")
                                       .arg(named(k), CentsText(Cents(span.Opening)), named(k - 1),
                                            CentsText(Cents(spans[k - 1].Closing))));
        if (!span.HasOpening || !span.HasClosing || Cents(span.Closing) - Cents(span.Opening) == moved[k])
            continue;
        reader.BalanceMismatch = true;
        reader.Warnings.append(
            QStringLiteral("Statement %1: its opening balance %2 and its %3 (%4 in all) do not give its closing "
                           "balance %5; the balances are kept as the file states them.")
                .arg(named(k), CentsText(Cents(span.Opening)),
                     lines[k] == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(lines[k]))
                .arg(CentsText(moved[k]), CentsText(Cents(span.Closing))));
    }
}

// How many neighbouring lines with a balance agree when the lines run that way and the fee
// column moves the balance so (+1 with its sign, 0 not at all, -1 taken off). Lines without a
// balance between two move it too.
int AgreeingPairs(const TLineCents &c, bool newestFirst, int fee)
{
    int n = 0;
    for (size_t k = 1; k < c.WithBalance.size(); ++k) {
        const int earlier = newestFirst ? c.WithBalance[k] : c.WithBalance[k - 1];
        const int later = newestFirst ? c.WithBalance[k - 1] : c.WithBalance[k];
        TCents moved = c.Moved(size_t(later), fee);
        for (int j = std::min(earlier, later) + 1; j < std::max(earlier, later); ++j)
            moved += c.Moved(size_t(j), fee);
        n += c.Balance[size_t(later)] - c.Balance[size_t(earlier)] == moved ? 1 : 0;
    }
    return n;
}

// The balance column tells the order of the lines and the statement's balances: the balance
// of a line is that of the line before it in time plus its movement. Which way the lines run,
// and whether the fee column moves the balance, is whatever makes the most neighbouring lines
// agree; a tie goes by the dates, then to oldest first, and to a fee column that moves the
// balance with its sign (the banks' usual way).
void SettleBalances(TBankStreamBase &reader, const TLineCents &c)
{
    const int count = reader.Records.Count();
    int best = -1, fee = 0;
    bool newestFirst = false;
    const bool datesDescend = reader.Records.Item(0).TransDate > reader.Records.Item(count - 1).TransDate;
    for (const bool descending : {datesDescend, !datesDescend})
        for (const int f : {1, 0, -1}) {
            const int n = AgreeingPairs(c, descending, f);
            if (n > best) {
                best = n;
                fee = f;
                newestFirst = descending;
            }
        }

    // In time order: the opening is the first balance less its line and the lines before it,
    // the closing the last balance with the lines after it.
    TCents opening = 0, running = 0, before = 0, after = 0;
    bool seen = false;
    int mismatches = 0;
    QString firstMismatch;
    for (int k = 0; k < count; ++k) {
        const int i = newestFirst ? count - 1 - k : k;
        const TCents moved = c.Moved(size_t(i), fee);
        if (!c.HasBalance[size_t(i)]) {
            (seen ? after : before) += moved;
            continue;
        }
        const TCents balance = c.Balance[size_t(i)];
        if (!seen) {
            opening = balance - moved - before;
            seen = true;
        } else if (running + after + moved != balance && ++mismatches == 1) {
            const TBnkStrRecord &r = reader.Records.Item(i);
            firstMismatch = QStringLiteral("%1 %2 shows %3, but the balance before it and its amount give %4")
                                .arg(LineName(r, i), Shown(r), CentsText(balance), CentsText(running + after + moved));
        }
        running = balance;
        after = 0;
    }
    const TCents closing = running + after;
    reader.OpeningBalance = static_cast<long double>(opening) / 100.0L;
    reader.ClosingBalance = static_cast<long double>(closing) / 100.0L;
    if (mismatches == 0)
        return;
    reader.BalanceMismatch = true;
    reader.Warnings.append(
        QStringLiteral("The balance column disagrees with the amounts at %1 of the file's lines: %2. "
                       "The opening balance %3 and the closing balance %4 are taken from the "
                       "balance column; check the statement against the bank's.")
            .arg(mismatches)
            .arg(firstMismatch, CentsText(opening), CentsText(closing)));
}

} // namespace

bool DateDidNotRead(const QDateTime &date) { return DateUnread(date); }

void TBankStreamBase::CheckStatement()
{
    ProblemLines = 0;
    BalanceMismatch = false;
    if (Records.Count() == 0)
        return;
    const TUnreadLines unread = NameUnreadLines(*this);
    RefuseForeignLayout(*this, unread);
    if (unread.Dates > 0)
        NarrowPeriodToReadDates(*this);
    for (long double *stated : {&OpeningBalance, &ClosingBalance}) {
        if (!Storable(*stated)) {
            Warnings.append(QStringLiteral("The statement's balance %1 is beyond what the books hold and is not taken.")
                                .arg(QString::number(double(*stated), 'g', 6)));
            *stated = 0;
        }
    }
    const TLineCents cents = LineCents(*this);
    if (!StatementSpans.empty())
        CheckStatementSpans(*this, cents);
    else if (cents.WithBalance.empty())
        CheckStatedBalances(*this, cents);
    else
        SettleBalances(*this, cents);
}

} // namespace tillora

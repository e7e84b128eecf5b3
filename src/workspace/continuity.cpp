/*
 * Holds an account's statements against each other and against the lines stored between them.
 * ReadContinuity loads all statements and daily sums of an account and walks them in order of
 * period; CheckNewStatement does the like for one statement not yet stored, reading only the few
 * days it needs. Both end in BooksBalanceAt, which carries a statement's opening or closing to
 * another day by adding or taking off the lines between. Amounts are compared in cents, so a
 * difference of one cent counts. Warnings written by KeepContinuityWarnings come back through
 * ReadAccountBooks under the same setting name.
 */
#include "workspace/continuity.h"

#include "store/dbquery.h"
#include "store/fdatabase.h"

#include <algorithm>

namespace tillora {

namespace {

// A date column as the books give it back: a date, or text that starts "YYYY-MM-DD".
QDate ColumnDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return value.toDate();
    // Only the first ten characters are parsed, so "2021-02-28 00:00:00" gives 28 February. Text
    // that is no date gives an invalid QDate, which the callers test for and leave out.
    return QDate::fromString(value.toString().trimmed().left(10), Qt::ISODate);
}

// A statement that states no balance (a file without one stores 0 and 0) says nothing of the
// books' balance: its lines count, its figures do not.
bool HasBalances(const TStoredStatement &s) { return s.Opening != 0 || s.Closing != 0; }

// What the check of one account works on, read once. LineDays holds the same days as Lines but
// sorted and without doubles, because LinesBetween searches it by halves.
struct TAccountBooks {
    std::vector<TStoredStatement> Statements;
    TDailyMovements Lines;
    std::vector<QDate> LineDays;
};

// The order by start, end and batch matters: ReadContinuity takes the statements as they come and
// compares each with those before it. Lines and Warning stay at their defaults here;
// ReadAccountBooks fills them.
std::vector<TStoredStatement> ReadStatements(TfdmdbBase &connector, const QString &account)
{
    std::vector<TStoredStatement> statements;
    TQueryPtr q = connector.OpenQuery(QStringLiteral("SELECT WBatch, DStartDate, DEnddate, FOpen, FClose FROM %1 WHERE "
                                                     "SBankAccount=? ORDER BY DStartDate, DEnddate, WBatch")
                                          .arg(connector.BalanceTable),
                                      {account});
    while (q->Next()) {
        TStoredStatement s;
        s.Batch = q->Value(0).toInt();
        s.From = ColumnDate(q->Value(1));
        s.To = ColumnDate(q->Value(2));
        s.Opening = AmountToCents(q->Value(3));
        s.Closing = AmountToCents(q->Value(4));
        // A statement without a readable period is left out, since the balance and gap sums all
        // start from its first or last day.
        if (s.From.isValid() && s.To.isValid())
            statements.push_back(s);
    }
    return statements;
}

// The account's lines summed per day, of the days from `from` to `to` (all days when invalid).
void ReadDailyMovements(TfdmdbBase &connector, const QString &account, const QDate &from, const QDate &to,
                        TDailyMovements &lines, std::vector<QDate> *days = nullptr)
{
    TSqlText where{QStringLiteral("SAccountCode=?"), {account}};
    if (from.isValid() && to.isValid()) {
        // A reversed range means no day lies between; `lines` stays as it was and no query is run.
        // BooksBalanceFrom relies on this when the day asked for is the statement's own last day
        // or the day before its first.
        if (to < from)
            return;
        where.Join(QStringLiteral(" AND "),
                   connector.DateCondition(QStringLiteral("DTransDate"), QStringLiteral(">="), from));
        where.Join(QStringLiteral(" AND "),
                   connector.DateCondition(QStringLiteral("DTransDate"), QStringLiteral("<="), to));
    }
    TQueryPtr q = connector.OpenQuery(QStringLiteral("SELECT DTransDate, SUM(FOriginAmt) FROM %1 WHERE %2 GROUP BY "
                                                     "DTransDate")
                                          .arg(connector.DnlTable, where.Text),
                                      where.Params);
    while (q->Next()) {
        const QDate day = ColumnDate(q->Value(0));
        if (!day.isValid())
            continue;
        // Add sums into the day, so groups that differ only in a time of day, which ColumnDate
        // drops, still end up as one daily figure.
        lines.Add(day, AmountToCents(q->Value(1)));
        if (days)
            days->push_back(day);
    }
    // The query states no order, and several groups may fall on one day, so the list is sorted and
    // its doubles removed before LinesBetween may use it.
    if (days) {
        std::sort(days->begin(), days->end());
        days->erase(std::unique(days->begin(), days->end()), days->end());
    }
}

// The balance the books hold at the end of `day` from statement `s`, reading only the lines of
// the days between the two.
TCents BooksBalanceFrom(TfdmdbBase &connector, const QString &account, const TStoredStatement &s, const QDate &day)
{
    TDailyMovements lines;
    // For a statement of 10 to 20 March: day 7 reads the lines of 8 and 9 March, day 25 those of
    // 21 to 25, and day 15 those of 16 to 20. The ranges must cover the days BooksBalanceAt sums,
    // or the balance would silently miss lines.
    if (day < s.From)
        ReadDailyMovements(connector, account, day.addDays(1), s.From.addDays(-1), lines);
    else
        ReadDailyMovements(connector, account, std::min(s.To, day).addDays(1), std::max(s.To, day), lines);
    return BooksBalanceAt(s, lines, day);
}

// Everything the books keep of the account, for the check of all its statements.
TAccountBooks ReadAccountBooks(TfdmdbBase &connector, const QString &account)
{
    TAccountBooks books;
    books.Statements = ReadStatements(connector, account);
    TQueryPtr q = connector.OpenQuery(QStringLiteral("SELECT WBatchID, COUNT(*) FROM %1 WHERE SAccountCode=? AND "
                                                     "(BSubTransact IS NULL OR BSubTransact=0) GROUP BY WBatchID")
                                          .arg(connector.DnlTable),
                                      {account});
    std::map<int32_t, int> linesOfBatch;
    while (q->Next())
        linesOfBatch[q->Value(0).toInt()] = q->Value(1).toInt();
    for (TStoredStatement &s : books.Statements) {
        // A batch without bank lines is missing from the map, and the lookup then gives 0.
        s.Lines = linesOfBatch[s.Batch];
        // The count of warnings is the setting's value, their text its words.
        if (!connector.ReadSetting(1, ContinuityWarningSetting(s.Batch)).isEmpty())
            s.Warning = connector.LastWords;
    }
    // Invalid dates lift the limits, so the lines of all days are read; the gap check needs the
    // days outside the statements too.
    ReadDailyMovements(connector, account, QDate(), QDate(), books.Lines, &books.LineDays);
    return books;
}

// Whether a line lies strictly between the two days, both ends left out. `days` must be sorted:
// with lines on the 3rd and 12th, after the 3rd and before the 10th, the search lands on the 12th
// and answers false.
bool LinesBetween(const std::vector<QDate> &days, const QDate &after, const QDate &before)
{
    const auto it = std::upper_bound(days.begin(), days.end(), after);
    return it != days.end() && *it < before;
}

QString Apart(TCents a, TCents b) { return ContinuityAmount(a > b ? a - b : b - a); }

} // namespace

// The earlier day is left out and the later one included in both directions, so going there and
// back cancels out. From the 20th to the 15th it sums the 16th to the 20th and turns the sign,
// which takes those lines off a closing balance of the 20th.
TCents TDailyMovements::Between(const QDate &from, const QDate &to) const
{
    if (to == from)
        return 0;
    const bool forward = to > from;
    const qint64 low = (forward ? from : to).toJulianDay(), high = (forward ? to : from).toJulianDay();
    TCents sum = 0;
    for (auto it = FByDay.upper_bound(low); it != FByDay.end() && it->first <= high; ++it)
        sum += it->second;
    return forward ? sum : -sum;
}

// Before the start it goes back from the opening: opening 100.00 on 10 March with 20.00 of lines
// on the 8th and 9th gives 80.00 for the 7th, and the opening itself for the 9th. From the first
// day on it starts at the closing, also for a day inside the period, so there the stored lines
// decide the figure.
TCents BooksBalanceAt(const TStoredStatement &s, const TDailyMovements &lines, const QDate &day)
{
    if (day < s.From)
        return s.Opening - lines.Between(day, s.From.addDays(-1));
    return s.Closing + lines.Between(s.To, day);
}

// Writer and reader both take the name from here, "Continuity_Batch42" for batch 42. Changing its
// form would cut the warnings already stored off from their batches.
QString ContinuityWarningSetting(int32_t batch) { return QStringLiteral("Continuity_Batch%1").arg(batch); }

// Nothing is written for an empty list. The joined text is cut at 254 characters, but the value
// still gives the full count of warnings.
void KeepContinuityWarnings(TfdmdbBase &connector, int32_t batch, const QStringList &warnings)
{
    if (!warnings.isEmpty())
        connector.WriteSetting(1, ContinuityWarningSetting(batch), QString::number(warnings.size()),
                               warnings.join(QLatin1Char(' ')).left(254));
}

QString ContinuityAmount(TCents cents)
{
    const bool negative = cents < 0;
    // The smallest 64-bit number has no positive counterpart, so one is added before the sign is
    // turned and again after it: -5 becomes 4, then 5.
    const uint64_t abs = negative ? uint64_t(-(cents + 1)) + 1 : uint64_t(cents);
    QString whole = QString::number(abs / 100);
    // Blanks go in from the right, so the places still to come do not shift: "12470" gets one at
    // 2, and the next place, -1, ends the loop.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(' '));
    // The sign is put on apart because a whole part of 0 cannot carry it: -5 cents gives "-0.05",
    // with the cents padded to two digits.
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.')
        + QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

QString ContinuityDate(const QDate &date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

std::vector<TAccountContinuity> ReadContinuity(TfdmdbBase &connector, const QString &account)
{
    QStringList accounts;
    if (!account.trimmed().isEmpty()) {
        accounts << account.trimmed();
    } else {
        TQueryPtr q = connector.OpenQuery(
            QStringLiteral("SELECT DISTINCT SBankAccount FROM %1 ORDER BY SBankAccount").arg(connector.BalanceTable));
        while (q->Next())
            if (!q->Value(0).toString().trimmed().isEmpty())
                accounts << q->Value(0).toString().trimmed();
    }
    std::vector<TAccountContinuity> result;
    for (const QString &number : accounts) {
        TAccountBooks books = ReadAccountBooks(connector, number);
        TAccountContinuity c;
        c.Account = number;
        // Each statement against the furthest-reaching one before it that states balances.
        const TStoredStatement *anchor = nullptr;
        QDate reach; // the last day a statement before covers
        for (const TStoredStatement &s : books.Statements) {
            // With five days allowed and cover up to 31 March, a start on 5 April is no gap and
            // one on 6 April is. A single stored line in between is enough to keep the gap from
            // being reported.
            if (reach.isValid() && s.From > reach.addDays(MissingStatementDays)
                && !LinesBetween(books.LineDays, reach, s.From)) {
                TContinuityBreak gap;
                gap.Kind = TContinuityBreak::Gap;
                gap.After = reach;
                gap.Before = s.From;
                gap.Text = QStringLiteral("No statement and no line from %1 to %2.")
                               .arg(ContinuityDate(reach.addDays(1)), ContinuityDate(s.From.addDays(-1)));
                c.Breaks.push_back(gap);
            }
            // The anchor is still an earlier statement here, as it moves only after the
            // comparison. Where the two overlap, the day before lies inside the anchor's period
            // and its balance is worked back from its closing.
            if (anchor && HasBalances(s)) {
                const QDate dayBefore = s.From.addDays(-1);
                const TCents held = BooksBalanceAt(*anchor, books.Lines, dayBefore);
                if (held != s.Opening) {
                    TContinuityBreak b;
                    b.After = dayBefore;
                    b.Before = s.From;
                    b.BooksBalance = held;
                    b.StatementOpening = s.Opening;
                    b.Text = QStringLiteral("The books close at %1 on %2; the statement of %3 to %4 opens at %5 (%6 "
                                            "apart). A statement may be missing between them.")
                                 .arg(ContinuityAmount(held), ContinuityDate(dayBefore), ContinuityDate(s.From),
                                      ContinuityDate(s.To), ContinuityAmount(s.Opening), Apart(held, s.Opening));
                    c.Breaks.push_back(b);
                }
            }
            // Of two statements ending on the same day the later in order takes over, while a
            // shorter one inside the anchor's period does not. The pointer leads into
            // books.Statements, which must not change until this loop is done.
            if (HasBalances(s) && (!anchor || s.To >= anchor->To))
                anchor = &s;
            // Statements without balances move the reach too, as their period is covered even
            // though their figures say nothing.
            if (!reach.isValid() || s.To > reach)
                reach = s.To;
        }
        c.Statements = std::move(books.Statements);
        result.push_back(std::move(c));
    }
    return result;
}

// Must run before the statement is stored: its own row would otherwise be read back and could
// serve as the later statement its closing is held against.
QStringList CheckNewStatement(TfdmdbBase &connector, const QString &account, const QDate &from, const QDate &to,
                              TCents opening, TCents closing)
{
    QStringList warnings;
    const QString number = account.trimmed();
    if (number.isEmpty() || !from.isValid() || !to.isValid())
        return warnings;
    const std::vector<TStoredStatement> statements = ReadStatements(connector, number);
    const QDate dayBefore = from.addDays(-1);
    // The statement that tells the books' balance the day before: of those begun by then, the
    // one that reaches furthest; else the first after. And the one that tells it on the last
    // day: the first that reaches that far.
    const TStoredStatement *before = nullptr, *after = nullptr;
    for (const TStoredStatement &s : statements) {
        if (!HasBalances(s))
            continue;
        if (s.From <= dayBefore && (!before || s.To > before->To))
            before = &s;
        if (s.To >= to && (!after || s.From < after->From))
            after = &s;
    }
    if (!before)
        for (const TStoredStatement &s : statements)
            if (HasBalances(s) && (!before || s.From < before->From))
                before = &s;
    if (after == before)
        after = nullptr;

    // The last day before this statement that anything covers: a statement, or a line.
    QDate last;
    for (const TStoredStatement &s : statements) {
        // A statement that runs into the new one is cut at the day before it, so an overlap counts
        // as cover right up to the start and gives no gap.
        const QDate covered = std::min(s.To, dayBefore);
        if (s.From < from && (!last.isValid() || covered > last))
            last = covered;
    }
    TSqlText where{QStringLiteral("SAccountCode=?"), {number}};
    where.Join(QStringLiteral(" AND "),
               connector.DateCondition(QStringLiteral("DTransDate"), QStringLiteral("<"), from));
    TQueryPtr q = connector.OpenQuery(
        QStringLiteral("SELECT MAX(DTransDate) FROM %1 WHERE %2").arg(connector.DnlTable, where.Text), where.Params);
    // Without lines MAX still gives a row, holding null; ColumnDate makes an invalid date of it
    // and `last` stays as the statements left it.
    const QDate lastLine = q->First() ? ColumnDate(q->Value(0)) : QDate();
    if (lastLine.isValid() && (!last.isValid() || lastLine > last))
        last = lastLine;
    if (!before && !after && !last.isValid())
        return warnings; // the account's first statement

    // Only the lines of the days between those statements and this one are read, so that an
    // import into books of many years reads a few days of lines, not all of them.
    if (before) {
        const TCents held = BooksBalanceFrom(connector, number, *before, dayBefore);
        if (held != opening)
            warnings << QStringLiteral("The books close at %1 on %2; this statement opens at %3 on %4 (%5 apart). A "
                                       "statement may be missing between them.")
                            .arg(ContinuityAmount(held), ContinuityDate(dayBefore), ContinuityAmount(opening),
                                 ContinuityDate(from), Apart(held, opening));
    }
    // A statement stored for a later period (or one this one overlaps) must agree with where
    // this one ends.
    if (after) {
        const TCents held = BooksBalanceFrom(connector, number, *after, to);
        if (held != closing)
            warnings << QStringLiteral("The statement of %1 to %2 in the books gives %3 on %4; this statement closes "
                                       "at %5 (%6 apart).")
                            .arg(ContinuityDate(after->From), ContinuityDate(after->To), ContinuityAmount(held),
                                 ContinuityDate(to), ContinuityAmount(closing), Apart(held, closing));
    }
    // The same limit as in ReadContinuity. Stored lines need no test of their own here, since
    // `last` already takes in the latest line before the start.
    if (last.isValid() && from > last.addDays(MissingStatementDays))
        warnings << QStringLiteral("Nothing is stored from %1 to %2, the day before this statement starts. A statement "
                                   "may be missing between them.")
                        .arg(ContinuityDate(last.addDays(1)), ContinuityDate(dayBefore));
    return warnings;
}

} // namespace tillora

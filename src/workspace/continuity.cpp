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
    return QDate::fromString(value.toString().trimmed().left(10), Qt::ISODate);
}

// A statement that states no balance (a file without one stores 0 and 0) says nothing of the
// books' balance: its lines count, its figures do not.
bool HasBalances(const TStoredStatement &s) { return s.Opening != 0 || s.Closing != 0; }

struct TAccountBooks {
    std::vector<TStoredStatement> Statements;
    TDailyMovements Lines;
    QDate LastLine; // of all the account's lines
    std::vector<QDate> LineDays;
};

TAccountBooks ReadAccountBooks(TfdmdbBase &connector, const QString &account, bool withWarnings)
{
    TAccountBooks books;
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
        if (s.From.isValid() && s.To.isValid())
            books.Statements.push_back(s);
    }
    q = connector.OpenQuery(QStringLiteral("SELECT WBatchID, COUNT(*) FROM %1 WHERE SAccountCode=? AND "
                                           "(BSubTransact IS NULL OR BSubTransact=0) GROUP BY WBatchID")
                                .arg(connector.DnlTable),
                            {account});
    std::map<int32_t, int> linesOfBatch;
    while (q->Next())
        linesOfBatch[q->Value(0).toInt()] = q->Value(1).toInt();
    for (TStoredStatement &s : books.Statements) {
        s.Lines = linesOfBatch[s.Batch];
        // The count of warnings is the setting's value, their text its words.
        if (withWarnings && !connector.ReadSetting(1, ContinuityWarningSetting(s.Batch)).isEmpty())
            s.Warning = connector.LastWords;
    }
    q = connector.OpenQuery(
        QStringLiteral("SELECT DTransDate, SUM(FOriginAmt) FROM %1 WHERE SAccountCode=? GROUP BY DTransDate")
            .arg(connector.DnlTable),
        {account});
    while (q->Next()) {
        const QDate day = ColumnDate(q->Value(0));
        if (!day.isValid())
            continue;
        books.Lines.Add(day, AmountToCents(q->Value(1)));
        books.LineDays.push_back(day);
    }
    std::sort(books.LineDays.begin(), books.LineDays.end());
    books.LineDays.erase(std::unique(books.LineDays.begin(), books.LineDays.end()), books.LineDays.end());
    return books;
}

// The last day before `day` that has a stored line; invalid when none has.
QDate LastLineBefore(const std::vector<QDate> &days, const QDate &day)
{
    const auto it = std::lower_bound(days.begin(), days.end(), day);
    return it == days.begin() ? QDate() : *std::prev(it);
}

bool LinesBetween(const std::vector<QDate> &days, const QDate &after, const QDate &before)
{
    const auto it = std::upper_bound(days.begin(), days.end(), after);
    return it != days.end() && *it < before;
}

QString Apart(TCents a, TCents b) { return ContinuityAmount(a > b ? a - b : b - a); }

} // namespace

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

TCents BooksBalanceAt(const TStoredStatement &s, const TDailyMovements &lines, const QDate &day)
{
    if (day < s.From)
        return s.Opening - lines.Between(day, s.From.addDays(-1));
    return s.Closing + lines.Between(s.To, day);
}

QString ContinuityWarningSetting(int32_t batch) { return QStringLiteral("Continuity_Batch%1").arg(batch); }

void KeepContinuityWarnings(TfdmdbBase &connector, int32_t batch, const QStringList &warnings)
{
    if (!warnings.isEmpty())
        connector.WriteSetting(1, ContinuityWarningSetting(batch), QString::number(warnings.size()),
                               warnings.join(QLatin1Char(' ')).left(254));
}

QString ContinuityAmount(TCents cents)
{
    const bool negative = cents < 0;
    const uint64_t abs = negative ? uint64_t(-(cents + 1)) + 1 : uint64_t(cents);
    QString whole = QString::number(abs / 100);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(' '));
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
        TAccountBooks books = ReadAccountBooks(connector, number, true);
        TAccountContinuity c;
        c.Account = number;
        // Each statement against the furthest-reaching one before it that states balances.
        const TStoredStatement *anchor = nullptr;
        QDate reach; // the last day a statement before covers
        for (const TStoredStatement &s : books.Statements) {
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
            if (HasBalances(s) && (!anchor || s.To >= anchor->To))
                anchor = &s;
            if (!reach.isValid() || s.To > reach)
                reach = s.To;
        }
        c.Statements = std::move(books.Statements);
        result.push_back(std::move(c));
    }
    return result;
}

QStringList CheckNewStatement(TfdmdbBase &connector, const QString &account, const QDate &from, const QDate &to,
                              TCents opening, TCents closing)
{
    QStringList warnings;
    if (account.trimmed().isEmpty() || !from.isValid() || !to.isValid())
        return warnings;
    const TAccountBooks books = ReadAccountBooks(connector, account.trimmed(), false);
    if (books.Statements.empty() && books.LineDays.empty())
        return warnings;

    const QDate dayBefore = from.addDays(-1);
    // The statement that tells the books' balance the day before: of those begun by then, the
    // one that reaches furthest; else the first after.
    const TStoredStatement *before = nullptr, *after = nullptr;
    for (const TStoredStatement &s : books.Statements) {
        if (!HasBalances(s))
            continue;
        if (s.From <= dayBefore && (!before || s.To > before->To))
            before = &s;
        if (s.To >= to && (!after || s.From < after->From))
            after = &s;
    }
    if (!before)
        for (const TStoredStatement &s : books.Statements)
            if (HasBalances(s) && (!before || s.From < before->From))
                before = &s;
    if (before) {
        const TCents held = BooksBalanceAt(*before, books.Lines, dayBefore);
        if (held != opening)
            warnings << QStringLiteral("The books close at %1 on %2; this statement opens at %3 on %4 (%5 apart). A "
                                       "statement may be missing between them.")
                            .arg(ContinuityAmount(held), ContinuityDate(dayBefore), ContinuityAmount(opening),
                                 ContinuityDate(from), Apart(held, opening));
    }
    // A statement stored for a later period (or one this one overlaps) must agree with where
    // this one ends.
    if (after && after != before) {
        const TCents held = BooksBalanceAt(*after, books.Lines, to);
        if (held != closing)
            warnings << QStringLiteral("The statement of %1 to %2 in the books gives %3 on %4; this statement closes "
                                       "at %5 (%6 apart).")
                            .arg(ContinuityDate(after->From), ContinuityDate(after->To), ContinuityAmount(held),
                                 ContinuityDate(to), ContinuityAmount(closing), Apart(held, closing));
    }
    // Days before this statement that nothing in the books covers: no line, no statement.
    QDate last = LastLineBefore(books.LineDays, from);
    for (const TStoredStatement &s : books.Statements) {
        const QDate covered = std::min(s.To, dayBefore);
        if (s.From < from && (!last.isValid() || covered > last))
            last = covered;
    }
    if (last.isValid() && from > last.addDays(MissingStatementDays))
        warnings << QStringLiteral("Nothing is stored from %1 to %2, the day before this statement starts. A statement "
                                   "may be missing between them.")
                        .arg(ContinuityDate(last.addDays(1)), ContinuityDate(dayBefore));
    return warnings;
}

} // namespace tillora

/*
 * Reads the books into TReportData: rows of named values, variables for the report's head and
 * totals, and a template name and title. ReadReport picks the reader for a kind; each reader
 * queries the connector, builds its rows and totals in one place and hands back a finished result.
 * Amounts travel as whole cents in qint64, and MoneyFields lists the names whose values have two
 * implied decimals. The bank shown in the head comes from GlobalVars.CurrentBank when it fits. The
 * load and save functions at the end keep the chosen periods in the books' settings between
 * reports.
 */
#include "report/reportdata.h"

#include "core/globals.h"
#include "store/fdatabase.h"
#include "workspace/continuity.h"

#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace tillora {

namespace {

// Names of the values ReadTransactionReport computes for each row; they are inserted after the
// stored columns and replace a column of the same name.
const QString kAmount = QStringLiteral("Amount");
const QString kDeposit = QStringLiteral("Deposit");
const QString kWithdrawal = QStringLiteral("Withdrawal");
const QString kBalance = QStringLiteral("Balance");

QString DateText(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// A row of the books as a template reads it: amounts (F...) as cents, dates (D...) as days,
// texts without the padding of fixed-width columns. The columns are looked at once, when the
// first row is read; a listing of many thousand rows then only converts the values.
class TRowReader {
public:
    // `money` may be null; otherwise the names of the amount columns are added to it, without
    // repeating one that differs only in case.
    TRowReader(const TDbQuery &query, QStringList *money)
    {
        const QSqlRecord rec = query.Record();
        for (int i = 0; i < rec.count(); ++i) {
            const QString name = rec.fieldName(i);
            const QChar prefix = name.isEmpty() ? QChar() : name.at(0).toUpper();
            // The capital second letter tells a type prefix from an ordinary word: "FAmount" is
            // money and "DPostedDate" a date, while "From" and "Description" stay as they are.
            const bool typed = name.size() > 1 && name.at(1).isUpper();
            TKind kind = TKind::Other;
            if (prefix == QLatin1Char('F') && typed) {
                kind = TKind::Money;
                if (money && !money->contains(name, Qt::CaseInsensitive))
                    money->append(name);
            } else if (prefix == QLatin1Char('D') && typed) {
                kind = TKind::Date;
            }
            FColumns.push_back({name, i, kind});
        }
        // In the map's order, so each row's map is built from the front without searching; of
        // two columns of one name the later one counts, as it would when inserted in turn.
        std::stable_sort(FColumns.begin(), FColumns.end(),
                         [](const TColumn &a, const TColumn &b) { return a.Name < b.Name; });
        // Equal names are neighbours after the sort, and the stable sort left them in query order,
        // so erasing the front one keeps the last. The index stays put after an erase, so three of
        // a name also shrink to one.
        for (size_t c = 0; c + 1 < FColumns.size();)
            if (FColumns[c].Name == FColumns[c + 1].Name)
                FColumns.erase(FColumns.begin() + qsizetype(c));
            else
                ++c;
    }

    // The column's name as the driver spells it (drivers differ in case); `name` when none.
    QString Name(const QString &name) const
    {
        // An exact match is looked for over all columns first, so a column that differs only in
        // case can't win over it.
        for (const TColumn &c : FColumns)
            if (c.Name == name)
                return name;
        for (const TColumn &c : FColumns)
            if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
                return c.Name;
        return name;
    }

    QVariantMap Read(const TDbQuery &query) const
    {
        // A QMap can take over a std::map by move, so the row is built once. The hint at the end
        // is right only because FColumns is sorted and free of duplicates.
        std::map<QString, QVariant> row;
        for (const TColumn &c : FColumns) {
            const QVariant value = query.Value(c.Index);
            QVariant read;
            switch (c.Kind) {
            case TKind::Money:
                // Converted here once, so later code reads the value as whole cents and must not
                // convert it again.
                read = qint64(AmountToCents(value));
                break;
            case TKind::Date: {
                // A driver may give the date as text with a time behind it; the first ten
                // characters then hold the day, as in "2024-03-05 00:00:00". If that fails too,
                // the row carries an invalid date.
                QDate d = value.toDate();
                if (!d.isValid())
                    d = QDate::fromString(value.toString().left(10), Qt::ISODate);
                read = d;
                break;
            }
            case TKind::Other:
                // Only texts are trimmed; numbers and other types keep the driver's own type.
                read = value.typeId() == QMetaType::QString ? QVariant(value.toString().trimmed()) : value;
                break;
            }
            row.emplace_hint(row.end(), c.Name, std::move(read));
        }
        return QVariantMap(std::move(row));
    }

private:
    enum class TKind { Money, Date, Other };
    struct TColumn {
        QString Name;
        int Index;
        TKind Kind;
    };
    std::vector<TColumn> FColumns;
};

} // namespace

// Looks for the exact name first, which is a quick map search, and walks the whole row only when
// that fails, because drivers spell column names in different case. An unknown name gives an
// invalid QVariant, not an error.
QVariant ReportField(const QVariantMap &row, const QString &name)
{
    const auto it = row.constFind(name);
    if (it != row.constEnd())
        return *it;
    for (auto i = row.constBegin(); i != row.constEnd(); ++i)
        if (i.key().compare(name, Qt::CaseInsensitive) == 0)
            return i.value();
    return {};
}

namespace {

void SetBankVariables(TfdmdbBase &connector, const QString &account, QVariantMap &vars)
{
    // A copy, so looking up another account below leaves the current bank of the program
    // unchanged.
    TBankRecord bank = GlobalVars.CurrentBank;
    if (bank.StatementAccount != account) {
        // Cleared first, so no name of the current bank shows under another account. For an empty
        // account nothing is looked up and the names stay blank.
        bank = {};
        bank.StatementAccount = account;
        if (!account.isEmpty())
            connector.LookupBankLedger(bank);
    }
    vars.insert(QStringLiteral("BankAccount"), account);
    vars.insert(QStringLiteral("BankName"), account + QStringLiteral("  ") + bank.BankName);
    vars.insert(QStringLiteral("CashBook"), bank.Account.Code + QStringLiteral("  ") + bank.Account.Description);
}

void SetCommonVariables(const TReportInfo &info, QVariantMap &vars)
{
    vars.insert(QStringLiteral("ReportTitle"), QString::fromLatin1(info.Title));
    vars.insert(QStringLiteral("PrintedAt"), Now().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

} // namespace

// The one table of reports, built on first use and kept until the program ends, so the pointers
// and references that FindReport and ReportInfo give out stay valid. Its first entry is also what
// ReportInfo falls back to.
const QList<TReportInfo> &ReportInfos()
{
    static const QList<TReportInfo> infos = {
        {TReportKind::TransactionListing, "listing", "Transaction Listing", "obsimplelist"},
        {TReportKind::SplitTransactions, "splits", "Split Transaction Report", "obSplitlist"},
        {TReportKind::BalancePerAccount, "account-balance", "Balance Per Account", "obAccBalance"},
        {TReportKind::BalancePerDay, "daily-balance", "Balance Per Day", "obDailyBalance"},
        {TReportKind::ExpensesAnalysis, "expenses", "Expenses Analysis", "obExpenses"},
        {TReportKind::CashFlow, "cashflow", "CashFlow", "obcashfperf"},
        {TReportKind::StatementContinuity, "continuity", "Statement Continuity", "obContinuity"},
    };
    return infos;
}

// Accepts the short name, the template's name or the title, in any case: "splits", "obSplitlist"
// and "Split Transaction Report" all find the same entry. Null when none fits, so callers must
// check.
const TReportInfo *FindReport(const QString &name)
{
    for (const TReportInfo &info : ReportInfos())
        if (name.compare(QLatin1String(info.Name), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String(info.Template), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String(info.Title), Qt::CaseInsensitive) == 0)
            return &info;
    return nullptr;
}

const TReportInfo &ReportInfo(TReportKind kind)
{
    for (const TReportInfo &info : ReportInfos())
        if (info.Kind == kind)
            return info;
    // A kind without an entry gets the transaction listing, so the result is always a usable
    // reference.
    return ReportInfos().first();
}

// English names whatever the system's language, January at index 0, so a calendar month needs 1
// taken off.
const QStringList &MonthNames()
{
    static const QStringList names = {
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    return names;
}

// The sort columns that stand for a named index. Every order ends in the transaction id, so lines
// of one day keep a fixed sequence and their running balances don't change from one run to the
// next. An unknown name sorts by date.
QString IndexOrder(const QString &indexName)
{
    if (indexName.compare(QLatin1String("idxAccount"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("SACC,SAllocate,DPOSTEDDATE,STransID");
    if (indexName.compare(QLatin1String("idxMemo"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("SMEMO,DPOSTEDDATE,STransID");
    return QStringLiteral("DPOSTEDDATE,STransID");
}

// Builds the WHERE text and its parameters together. Each placeholder's value must be added in the
// order the placeholders appear in the text, since they are bound by position. `options` is a copy
// and may be changed here.
TSqlText StatementFilter(TfdmdbBase &connector, TReportKind kind, TStatementOptions options)
{
    // With both sides switched off the report would be empty, so this counts as both on. After it
    // at most one of the two BDeposits conditions below is added.
    if (!options.ShowWithdraws && !options.ShowDeposits)
        options.ShowWithdraws = options.ShowDeposits = true;
    // A condition that is there in every case lets all later ones start with "And".
    TSqlText filter{QStringLiteral("WlineTypeID>=0 "), {}};
    // Either mark is enough, so the first line of a split and its further lines both appear.
    if (kind == TReportKind::SplitTransactions)
        filter.Text += QStringLiteral(" AND ((WSPLITED=1) OR (BSUBTRANSACT=1))");
    if (!options.Account.isEmpty()) {
        filter.Text += QStringLiteral(" And SAccountCode=?");
        filter.Params << options.Account;
    }
    if (!options.ShowDeposits)
        filter.Text += QStringLiteral(" And BDeposits=0");
    if (!options.ShowWithdraws)
        filter.Text += QStringLiteral(" And BDeposits=1");
    // Both ends belong to the period: lines dated on From or on To are included.
    filter.Join(QStringLiteral(" and "),
                connector.DateCondition(QStringLiteral("DPostedDate"), QStringLiteral(">="), options.From));
    filter.Join(QStringLiteral(" and  "),
                connector.DateCondition(QStringLiteral("DPostedDate"), QStringLiteral("<="), options.To));
    return filter;
}

// Reads the lines of a period with a running balance. The listing, split and balance reports share
// it and differ only in filter, order and template.
TReportData ReadTransactionReport(TfdmdbBase &connector, TReportKind kind, TStatementOptions options)
{
    const TReportInfo &info = ReportInfo(kind);
    TReportData data;
    data.Template = QString::fromLatin1(info.Template);
    data.Title = QString::fromLatin1(info.Title);
    const QString index =
        kind == TReportKind::BalancePerAccount ? QStringLiteral("idxaccount") : QStringLiteral("idxdate");
    const QString order =
        kind == TReportKind::SplitTransactions ? QStringLiteral("DPOSTEDDATE,STransID") : IndexOrder(index);
    // Filter and opening balance get the same account and start date, so the running balance
    // carries on from where the earlier lines end.
    const TSqlText filter = StatementFilter(connector, kind, options);
    // A placeholder can't stand for a table, so the name is joined into the SQL as text and has to
    // be checked before that.
    CheckSqlIdentifier(connector.DnlTable);
    // Before the lines are opened: a forward cursor may be the connection's only open one.
    const TCents opening = options.Account.isEmpty() ? 0 : connector.GetOpeningBalance(options.Account, options.From);
    TQueryPtr q =
        connector.CreateQuery(QStringLiteral("SELECT * FROM ") + connector.DnlTable + QStringLiteral(" WHERE ")
                                  + filter.Text + QStringLiteral(" ORDER BY ") + order,
                              filter.Params);
    // Read once, front to back: the driver keeps no copy of rows already read.
    q->Query().setForwardOnly(true);
    // The forward-only mode has to be set before the query runs, which is why creating and opening
    // are separate steps here.
    q->Open();
    // Without an account the balance starts at 0 and so shows the net movement over all accounts
    // from the start of the period.
    TCents balance = opening, deposits = 0, withdrawals = 0;
    data.MoneyFields = {kAmount, kDeposit, kWithdrawal, kBalance};
    std::optional<TRowReader> reader;
    QString amountKey = QStringLiteral("FAmount"), signKey = QStringLiteral("WAmtSgn");
    while (q->Next()) {
        // The columns are known once a row is there. The two keys are changed to the driver's
        // spelling because the row map is searched by exact case; a driver that says "FAMOUNT"
        // would otherwise give 0 for every amount.
        if (!reader) {
            reader.emplace(*q, &data.MoneyFields);
            amountKey = reader->Name(amountKey);
            signKey = reader->Name(signKey);
        }
        QVariantMap row = reader->Read(*q);
        const TCents magnitude = row.value(amountKey).toLongLong();
        // The direction comes from WAmtSgn alone and the stored amount's own sign is dropped. A
        // stored 12.30 with sign -1 becomes -1230: Withdrawal 1230, Deposit 0, and the balance
        // falls by 1230. A sign of 0 counts as a deposit.
        const TCents amount = row.value(signKey).toInt() < 0 ? -std::abs(magnitude) : std::abs(magnitude);
        balance += amount;
        (amount < 0 ? withdrawals : deposits) += std::abs(amount);
        row.insert(kAmount, qint64(amount));
        row.insert(kDeposit, qint64(amount > 0 ? amount : 0));
        row.insert(kWithdrawal, qint64(amount < 0 ? -amount : 0));
        row.insert(kBalance, qint64(balance));
        data.Rows.append(std::move(row));
    }
    // Done with the cursor before the bank's names are looked up on the same connection.
    q->Close();
    QVariantMap &v = data.Variables;
    SetCommonVariables(info, v);
    SetBankVariables(connector, options.Account, v);
    v.insert(QStringLiteral("fdate"), DateText(options.From));
    v.insert(QStringLiteral("tdate"), DateText(options.To));
    // The figures close on each other: opening plus net movement is the closing balance, so 10000
    // with deposits of 5000 and withdrawals of 2000 ends at 13000.
    v.insert(QStringLiteral("OpenBalance"), qint64(opening));
    v.insert(QStringLiteral("TotalDeposits"), qint64(deposits));
    v.insert(QStringLiteral("TotalWithdrawals"), qint64(withdrawals));
    v.insert(QStringLiteral("NetMovement"), qint64(deposits - withdrawals));
    v.insert(QStringLiteral("ClosingBalance"), qint64(balance));
    v.insert(QStringLiteral("LineCount"), qint64(data.Rows.size()));
    data.MoneyFields << QStringLiteral("OpenBalance") << QStringLiteral("TotalDeposits")
                     << QStringLiteral("TotalWithdrawals") << QStringLiteral("NetMovement")
                     << QStringLiteral("ClosingBalance");
    return data;
}

// Sums the money going out by description and account, and sets each sum against the period's
// whole expense. Neither query asks for a bank account, so the sums cover all of them; the current
// bank only gives its names to the head.
TReportData ReadExpensesAnalysis(TfdmdbBase &connector, const QDate &from, const QDate &to)
{
    const TReportInfo &info = ReportInfo(TReportKind::ExpensesAnalysis);
    TReportData data;
    data.Template = QString::fromLatin1(info.Template);
    data.Title = QString::fromLatin1(info.Title);
    CheckSqlIdentifier(connector.DnlTable);
    TSqlText period{QString(), {}};
    // The first condition is joined without a separator because each query puts its own "and" in
    // front of the text. Both queries use the same text and parameters.
    period.Join(QString(), connector.DateCondition(QStringLiteral("DPostedDate"), QStringLiteral(">="), from));
    period.Join(QStringLiteral(" and  "),
                connector.DateCondition(QStringLiteral("DPostedDate"), QStringLiteral("<="), to));

    const TCents income = connector.QueryAmount(QStringLiteral("SELECT Sum(FAmount*WAmtSgn) FROM ") + connector.DnlTable
                                                    + QStringLiteral(" WHERE WAmtSgn>0 and ") + period.Text,
                                                period.Params);
    // The columns are read by position below, so the order of this select list and the numbers 0
    // to 3 must change together.
    TQueryPtr q = connector.OpenQuery(
        QStringLiteral("SELECT Sum(FAmount*WAmtSgn) As Balance,SDescription,SAllocate,SAccountDesc FROM ")
            + connector.DnlTable + QStringLiteral(" WHERE WAmtSgn<0 and ") + period.Text
            + QStringLiteral(" GROUP BY SDescription,SAllocate,SAccountDesc ORDER BY SAllocate,SAccountDesc,Balance"),
        period.Params);
    // Adds up signed amounts, so with ordinary expenses the total is negative, as each row's
    // balance is.
    TCents expense = 0;
    while (q->Next()) {
        QVariantMap row;
        const TCents balance = AmountToCents(q->Value(0));
        row.insert(QStringLiteral("Balance"), qint64(balance));
        row.insert(QStringLiteral("SDescription"), q->Value(1).toString().trimmed());
        row.insert(QStringLiteral("SAllocate"), q->Value(2).toString().trimmed());
        row.insert(QStringLiteral("SAccountDesc"), q->Value(3).toString().trimmed());
        expense += balance;
        data.Rows.append(row);
    }
    // Templates divide by the total; a period without expenses divides by one.
    const TCents divisor = expense == 0 ? 100 : expense;
    // A second pass, because a share needs the total of all rows. The result is in hundredths of a
    // percent: -2500 of -10000 gives 2500, which reads as 25.00. The signs cancel out, and the
    // 128-bit product leaves room for large sums.
    for (QVariantMap &row : data.Rows)
        row.insert(
            QStringLiteral("Percent"),
            qint64(RoundDivHalfAway(__int128(row.value(QStringLiteral("Balance")).toLongLong()) * 10000, divisor)));
    // Percent stands among the money fields because it has the same two implied decimals.
    data.MoneyFields = {QStringLiteral("Balance"), QStringLiteral("Percent"), QStringLiteral("totalincome"),
                        QStringLiteral("totalexpense")};
    QVariantMap &v = data.Variables;
    SetCommonVariables(info, v);
    SetBankVariables(connector, GlobalVars.CurrentBank.StatementAccount, v);
    v.insert(QStringLiteral("fdate"), DateText(from));
    v.insert(QStringLiteral("tdate"), DateText(to));
    v.insert(QStringLiteral("totalincome"), qint64(income));
    // The divisor is handed over rather than the plain sum, so a template's own division never
    // meets a zero.
    v.insert(QStringLiteral("totalexpense"), qint64(divisor));
    v.insert(QStringLiteral("LineCount"), qint64(data.Rows.size()));
    return data;
}

// Lays stored statements and the breaks between them out as one table, account by account. Rows of
// the two sorts carry different names: only statement rows have Opening and Closing, so a template
// must look at Kind first.
TReportData ReadContinuityReport(TfdmdbBase &connector, const QString &account)
{
    const TReportInfo &info = ReportInfo(TReportKind::StatementContinuity);
    TReportData data;
    data.Template = QString::fromLatin1(info.Template);
    data.Title = QString::fromLatin1(info.Title);
    QDate first, last;
    qint64 statements = 0, breaks = 0;
    for (const TAccountContinuity &books : ReadContinuity(connector, account)) {
        // Statements and breaks in date order: a break stands before the statement it opens.
        size_t next = 0;
        for (const TStoredStatement &s : books.Statements) {
            // `next` keeps its place from one statement to the next, so each break is written at
            // most once. This works as a merge only while statements and breaks are both in date
            // order.
            for (; next < books.Breaks.size() && books.Breaks[next].Before <= s.From; ++next) {
                const TContinuityBreak &b = books.Breaks[next];
                QVariantMap row;
                row.insert(QStringLiteral("Kind"),
                           b.Kind == TContinuityBreak::Gap ? QStringLiteral("gap") : QStringLiteral("break"));
                row.insert(QStringLiteral("Account"), books.Account);
                // A gap runs over the days nothing covers; a balance break stands between the day
                // the books close and the day the statement opens. The table's note is short.
                const bool gap = b.Kind == TContinuityBreak::Gap;
                // A gap leaves out the covered days at both ends: After 31 January and Before 10
                // February show as 1 to 9 February.
                row.insert(QStringLiteral("From"), gap ? b.After.addDays(1) : b.After);
                row.insert(QStringLiteral("To"), gap ? b.Before.addDays(-1) : b.Before);
                row.insert(QStringLiteral("Note"),
                           gap ? QStringLiteral("No statement, no line")
                               : QStringLiteral("Books %1, statement %2")
                                     .arg(ContinuityAmount(b.BooksBalance), ContinuityAmount(b.StatementOpening)));
                row.insert(QStringLiteral("Text"), b.Text);
                data.Rows.append(row);
                ++breaks;
            }
            QVariantMap row;
            row.insert(QStringLiteral("Kind"), QStringLiteral("statement"));
            row.insert(QStringLiteral("Account"), books.Account);
            row.insert(QStringLiteral("From"), s.From);
            row.insert(QStringLiteral("To"), s.To);
            // Each amount is given twice, as cents for calculating and as ready text for showing.
            row.insert(QStringLiteral("Opening"), qint64(s.Opening));
            row.insert(QStringLiteral("Closing"), qint64(s.Closing));
            row.insert(QStringLiteral("OpeningText"), ContinuityAmount(s.Opening));
            row.insert(QStringLiteral("ClosingText"), ContinuityAmount(s.Closing));
            row.insert(QStringLiteral("Lines"), qint64(s.Lines));
            row.insert(QStringLiteral("Batch"), qint64(s.Batch));
            row.insert(QStringLiteral("Note"), s.Warning.isEmpty() ? QString() : QStringLiteral("Warned at import"));
            row.insert(QStringLiteral("Text"), s.Warning);
            data.Rows.append(row);
            ++statements;
            // The head's period spans every statement of every account listed. The end is compared
            // as well as the start, because a later statement need not end later.
            first = first.isValid() ? std::min(first, s.From) : s.From;
            last = last.isValid() ? std::max(last, s.To) : s.To;
        }
    }
    data.MoneyFields = {QStringLiteral("Opening"), QStringLiteral("Closing")};
    QVariantMap &v = data.Variables;
    SetCommonVariables(info, v);
    SetBankVariables(connector, account, v);
    // With no statements both dates are still invalid and their texts come out empty.
    v.insert(QStringLiteral("fdate"), DateText(first));
    v.insert(QStringLiteral("tdate"), DateText(last));
    // Counts statements only; the rows of breaks are counted apart, so this can be less than the
    // number of rows.
    v.insert(QStringLiteral("LineCount"), statements);
    v.insert(QStringLiteral("BreakCount"), breaks);
    return data;
}

// Compares actual and budgeted amounts per account over six months. Lines are first gathered by
// account, then given descriptions and budgets, then sorted into income and expenses and totalled.
// `month` counts from 0, so 10 with year 2024 starts at 1 November 2024.
TReportData ReadCashFlow(TfdmdbBase &connector, int year, int month)
{
    const TReportInfo &info = ReportInfo(TReportKind::CashFlow);
    TReportData data;
    data.Template = QString::fromLatin1(info.Template);
    data.Title = QString::fromLatin1(info.Title);
    month = std::clamp(month, 0, 11);
    const QDate first(year, month + 1, 1);
    // The last day is found by stepping back from the month after: 1 November 2024 plus six months
    // is 1 May 2025, less a day is 30 April.
    const QDate last = first.addMonths(6).addDays(-1);
    CheckSqlIdentifier(connector.DnlTable);

    // The six months are a range of days, so a period that runs past December takes the next
    // year's months in their own columns instead of comparing month numbers as text.
    TSqlText period{QString(), {}};
    period.Join(QString(), connector.DateCondition(QStringLiteral("DPostedDate"), QStringLiteral(">="), first));
    period.Join(QStringLiteral(" and "),
                connector.DateCondition(QStringLiteral("DPostedDate"), QStringLiteral("<="), last));
    TQueryPtr q =
        connector.OpenQuery(QStringLiteral("SELECT DPostedDate,SAllocate,FAmount,WAmtSgn,SAccountDesc FROM ")
                                + connector.DnlTable + QStringLiteral(" WHERE WlineTypeID>=0 and ") + period.Text,
                            period.Params);
    struct TLine {
        QString Description;
        TCents Actual[6] = {};
        TCents Budget[6] = {};
    };
    // Keyed by account code, so walking the map later already gives the accounts in order.
    std::map<QString, TLine> lines;
    while (q->Next()) {
        QDate day = q->Value(0).toDate();
        if (!day.isValid())
            day = QDate::fromString(q->Value(0).toString().left(10), Qt::ISODate);
        // The column is the distance in months from the first one: for a start in November 2024,
        // 10 February 2025 gives 12 + 2 - 11 = 3, the fourth column.
        const int p = (day.year() - first.year()) * 12 + day.month() - first.month();
        // Keeps the index inside the arrays. A date that didn't read has year 0, gives a negative
        // column and is passed over.
        if (p < 0 || p > 5)
            continue;
        const QString account = q->Value(1).toString().trimmed();
        const TCents magnitude = std::abs(AmountToCents(q->Value(2)));
        // Creates an entry with all amounts zero when the account is met for the first time.
        TLine &line = lines[account];
        line.Actual[p] += q->Value(3).toInt() < 0 ? -magnitude : magnitude;
        // The first description found in the lines stays until the account list offers another.
        if (line.Description.isEmpty())
            line.Description = q->Value(4).toString().trimmed();
    }

    // Descriptions and budgets come from the books' account list where the books keep one.
    if (connector.TableExists(QStringLiteral("Account"))) {
        TQueryPtr a = connector.OpenQuery(QStringLiteral("SELECT SAccountCode,SDescription FROM Account"));
        while (a->Next()) {
            const auto it = lines.find(a->Value(0).toString().trimmed());
            // Only accounts that already have lines are touched, and a blank entry in the list
            // doesn't wipe out the description taken from the lines.
            if (it != lines.end() && !a->Value(1).toString().trimmed().isEmpty())
                it->second.Description = a->Value(1).toString().trimmed();
        }
    }
    if (connector.TableExists(QStringLiteral("BudgetBal"))) {
        // The period can touch two calendar years, and the budget table is asked for each year
        // apart.
        for (int y = first.year(); y <= last.year(); ++y) {
            TQueryPtr b = connector.OpenQuery(QStringLiteral("SELECT * FROM BudgetBal WHERE WYEAR=?"), {y});
            while (b->Next()) {
                const QString account = b->Value(QStringLiteral("SAccountCode")).toString().trimmed();
                // An account with a budget but no lines gets an entry here, so it still shows in
                // the report.
                TLine &line = lines[account];
                for (int p = 0; p < 6; ++p) {
                    const QDate m = first.addMonths(p);
                    // Each year's row fills only its own months: with a start in November, the
                    // first year gives columns 0 and 1 from FBudget11 and FBudget12, the next year
                    // columns 2 to 5 from FBudget1 to FBudget4.
                    if (m.year() == y)
                        line.Budget[p] +=
                            AmountToCents(b->Value(QStringLiteral("FBudget") + QString::number(m.month())));
                }
            }
        }
        // Accounts that came in through the budget were not there when the list was read above, so
        // their descriptions are looked up one by one.
        if (connector.TableExists(QStringLiteral("Account"))) {
            for (auto &[account, line] : lines)
                if (line.Description.isEmpty())
                    line.Description =
                        connector
                            .QueryString(QStringLiteral("SELECT SDescription FROM Account WHERE SAccountCode=?"),
                                         {account})
                            .trimmed();
        }
    }

    // Income first, then expenses, each by account.
    std::vector<std::pair<QString, const TLine *>> ordered;
    for (const auto &[account, line] : lines)
        ordered.emplace_back(account, &line);
    // The sign of the six months' actual sum decides the section; budgets have no say. A sum of
    // zero counts as income, and so does an account with only a budget.
    auto incexp = [](const TLine &line) {
        TCents sum = 0;
        for (TCents a : line.Actual)
            sum += a;
        return sum >= 0 ? 1 : -1;
    };
    // The sort compares the section alone; being stable, it keeps the account order of the map
    // within each section.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const auto &a, const auto &b) { return incexp(*a.second) > incexp(*b.second); });
    // Row 0 holds the actual amounts and row 1 the budgets; columns 0 to 5 are the months and 6
    // the whole period.
    TCents totals[2][7] = {};
    for (const auto &[account, line] : ordered) {
        QVariantMap row;
        row.insert(QStringLiteral("description"), line->Description.left(80));
        row.insert(QStringLiteral("account"), account.left(10));
        row.insert(QStringLiteral("incexp"), incexp(*line));
        row.insert(QStringLiteral("Section"),
                   incexp(*line) > 0 ? QStringLiteral("Income") : QStringLiteral("Expenses"));
        // These sum the six months shown, not the calendar year.
        TCents aytd = 0, bytd = 0;
        for (int p = 0; p < 6; ++p) {
            row.insert(QStringLiteral("a%1").arg(p + 1), qint64(line->Actual[p]));
            row.insert(QStringLiteral("b%1").arg(p + 1), qint64(line->Budget[p]));
            aytd += line->Actual[p];
            bytd += line->Budget[p];
            totals[0][p] += line->Actual[p];
            totals[1][p] += line->Budget[p];
        }
        // Expenses are negative, so the actual totals over both sections are the net flow.
        totals[0][6] += aytd;
        totals[1][6] += bytd;
        row.insert(QStringLiteral("aytd"), qint64(aytd));
        row.insert(QStringLiteral("bytd"), qint64(bytd));
        data.Rows.append(row);
    }
    QVariantMap &v = data.Variables;
    SetCommonVariables(info, v);
    SetBankVariables(connector, GlobalVars.CurrentBank.StatementAccount, v);
    for (int p = 0; p < 6; ++p) {
        // Taken from the date, not from the start month plus p, so the names run on past December:
        // a start in November gives January as month3.
        v.insert(QStringLiteral("month%1").arg(p + 1), MonthNames().at(first.addMonths(p).month() - 1));
        v.insert(QStringLiteral("ta%1").arg(p + 1), qint64(totals[0][p]));
        v.insert(QStringLiteral("tb%1").arg(p + 1), qint64(totals[1][p]));
        data.MoneyFields << QStringLiteral("a%1").arg(p + 1) << QStringLiteral("b%1").arg(p + 1)
                         << QStringLiteral("ta%1").arg(p + 1) << QStringLiteral("tb%1").arg(p + 1);
    }
    v.insert(QStringLiteral("taytd"), qint64(totals[0][6]));
    v.insert(QStringLiteral("tbytd"), qint64(totals[1][6]));
    data.MoneyFields << QStringLiteral("aytd") << QStringLiteral("bytd") << QStringLiteral("taytd")
                     << QStringLiteral("tbytd");
    v.insert(QStringLiteral("fdate"), DateText(first));
    v.insert(QStringLiteral("tdate"), DateText(last));
    v.insert(QStringLiteral("LineCount"), qint64(data.Rows.size()));
    return data;
}

namespace {

// The period in view for the bank account of the moment (what the grid shows), invalid dates
// when none was kept.
std::pair<QDate, QDate> PeriodInView(TfdmdbBase &connector)
{
    const QString account = GlobalVars.CurrentBank.StatementAccount.trimmed();
    // The settings are kept per account, so without one there is no key to ask for.
    if (account.isEmpty())
        return {};
    const QDate from = connector.ReadDateSetting(1, QStringLiteral("saveAsFROM_") + account, QDate());
    const QDate to = connector.ReadDateSetting(1, QStringLiteral("saveAsTo_") + account, QDate());
    // Both dates or none: a half-kept or reversed period counts as not kept, so callers need to
    // test one date only.
    return from.isValid() && to.isValid() && from <= to ? std::make_pair(from, to) : std::pair<QDate, QDate>();
}

} // namespace

TStatementOptions LoadStatementOptions(TfdmdbBase &connector)
{
    TStatementOptions o;
    // The first report of the books covers the period in view; later ones what was typed last.
    const auto [viewFrom, viewTo] = PeriodInView(connector);
    // The start used when neither a typed date nor a period in view exists: the oldest date known,
    // or today.
    const QDate oldest = GlobalVars.OldestDate.isValid() ? GlobalVars.OldestDate : Today();
    // The third argument is what comes back when the setting was never written, so a typed date
    // goes before the period in view.
    o.From = connector.ReadDateSetting(1, QStringLiteral("rep0_fromdate"), viewFrom.isValid() ? viewFrom : oldest);
    o.To = connector.ReadDateSetting(1, QStringLiteral("rep0_todate"), viewTo.isValid() ? viewTo : Today());
    return o;
}

void SaveStatementOptions(TfdmdbBase &connector, const TStatementOptions &options, int balanceType)
{
    // The shared dates are written by every dialog, so the dates typed last are the ones offered
    // next time in any of them.
    connector.WriteDateSetting(1, QStringLiteral("rep0_fromdate"), options.From);
    connector.WriteDateSetting(1, QStringLiteral("rep0_todate"), options.To);
    // A balance type above 0 also keeps its dates under its own number, such as rep3_fromdate.
    // LoadStatementOptions reads only the shared pair.
    if (balanceType > 0) {
        connector.WriteDateSetting(1, QStringLiteral("rep%1_fromdate").arg(balanceType), options.From);
        connector.WriteDateSetting(1, QStringLiteral("rep%1_todate").arg(balanceType), options.To);
    }
}

TCashFlowOptions LoadCashFlowOptions(TfdmdbBase &connector)
{
    TCashFlowOptions o;
    const QString year = connector.ReadSetting(0, QStringLiteral("rep_Cashf1_year")).trimmed();
    // A kept year goes first, then the year in view; with neither, the year TCashFlowOptions
    // starts with stays.
    if (!year.isEmpty())
        o.Year = year;
    else if (const QDate from = PeriodInView(connector).first; from.isValid())
        o.Year = QString::number(from.year()); // the year in view, before any was chosen
    // The setting is limited to 0 to 11, so the stored number always names a month.
    o.Month = std::clamp(connector.ReadIntSetting(0, QStringLiteral("rep_Cashf1_month"), 0), 0, 11);
    return o;
}

void SaveCashFlowOptions(TfdmdbBase &connector, const TCashFlowOptions &options)
{
    connector.WriteSetting(0, QStringLiteral("rep_Cashf1_year"), options.Year, QString());
    connector.WriteSetting(0, QStringLiteral("rep_Cashf1_month"), QString::number(options.Month), QString());
}

// Moves a typed year by `step` within 1900 to 9999, so 9999 plus 1 stays at 9999. A text that is
// no number counts as 2016 before the step, so stepping it up by one gives 2017.
QString StepCashFlowYear(const QString &year, int step)
{
    bool ok = false;
    int y = year.trimmed().toInt(&ok);
    if (!ok)
        y = 2016;
    return QString::number(std::clamp(y + step, 1900, 9999));
}

// The one entry for all kinds, each taking only what it needs: the expenses use the dates but not
// the account, continuity the account but not the dates, and only the cash flow the year and
// month. A new kind without a case of its own is read as a list of transactions.
TReportData ReadReport(TfdmdbBase &connector, TReportKind kind, const TStatementOptions &options, int cashFlowYear,
                       int cashFlowMonth)
{
    switch (kind) {
    case TReportKind::ExpensesAnalysis:
        return ReadExpensesAnalysis(connector, options.From, options.To);
    case TReportKind::CashFlow:
        return ReadCashFlow(connector, cashFlowYear, cashFlowMonth);
    case TReportKind::StatementContinuity:
        return ReadContinuityReport(connector, options.Account);
    default:
        return ReadTransactionReport(connector, kind, options);
    }
}

} // namespace tillora

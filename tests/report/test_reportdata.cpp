// The rows and totals each report prints, read from personal books: sums to the cent, the
// dialogs' filters, the split report's rows, the cash flow's six columns (also across a year
// end) and the expenses totals; and the options the dialogs offer again.
#include "report/reportdata.h"

#include "core/globals.h"
#include "reportbooks.h"

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

std::string Joined(const QStringList &list) { return list.join(QLatin1Char('|')).toStdString(); }

// Keeps the order of the rows, so comparing its result checks the sorting of a report as well as
// which lines it selected.
QStringList Memos(const TReportData &data)
{
    QStringList out;
    for (const QVariantMap &row : data.Rows)
        out << ReportField(row, QStringLiteral("SMemo")).toString();
    return out;
}

// Reads a total in cents. A name the report did not set comes back as 0, because an invalid
// QVariant converts to 0, so a misspelt name shows as a wrong number and not as an error.
qint64 Var(const TReportData &data, const char *name) { return data.Variables.value(QLatin1String(name)).toLongLong(); }

// One statement of account 111 in October 2021 with amounts that do not add up in binary
// fractions, a line of another account, and a split bank line (a parent and two parts).
class ReportBooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order of these calls matters: DEP A and DEP B share a date, and the tests expect
        // them in the order they were added. Lines without an id are numbered by position, so this
        // one is T1 and OTHER ACC is T7.
        B.Add({"2021-10-01", 10, "4000", "Sales", "Cash sale", "DEP A"});
        B.Add({"2021-10-01", 20, "4000", "Sales", "Cash sale", "DEP B"});
        B.Add({"2021-10-02", -33, "7000", "Bank charges", "Fee", "FEE"});
        B.Add({"2021-10-03", 123456789, "4100", "Interest", "Interest", "BIG"});
        // The two lines of the split share the id SPLIT1; this one has Splited 1 and the next has
        // SubTransact 1. Both amounts count in the totals, 70000 + 29999 = 99999, so neither line
        // repeats the money of the other.
        B.Add({"2021-10-04", -70000, "8000", "Rent", "Rent part", "RENT", "111", 1, 0, "SPLIT1"});
        B.Add({"2021-10-04", -29999, "8100", "Water", "Water part", "RENT", "111", 0, 1, "SPLIT1"});
        B.Add({"2021-10-05", -500, "7000", "Bank charges", "Fee", "OTHER ACC", "222"});
        B.Add({"2021-11-01", 999, "4000", "Sales", "Cash sale", "NOVEMBER"});
        C.SaveBalance(QStringLiteral("111"), 1, B.Day("2021-10-01"), B.Day("2021-10-31"), 100000, 0, 0);
    }
    TStatementOptions October(const char *account = "111") const
    {
        TStatementOptions o;
        o.From = B.Day("2021-10-01");
        o.To = B.Day("2021-10-31");
        o.Account = QString::fromLatin1(account);
        return o;
    }

    TReportBooks B;
    // Refers into B, so B must stay declared above it: members are initialised in declaration
    // order, and this one reads the Connector of a finished B.
    TdmSQL3 &C = *B.Connector;
};

} // namespace

TEST_F(ReportBooks, ListingSumsToTheCent)
{
    const TReportData d = ReadTransactionReport(C, TReportKind::TransactionListing, October());
    EXPECT_EQ(Joined(Memos(d)), "DEP A|DEP B|FEE|BIG|RENT|RENT");
    EXPECT_EQ(Var(d, "OpenBalance"), 100000);
    EXPECT_EQ(Var(d, "TotalDeposits"), 123456819);
    EXPECT_EQ(Var(d, "TotalWithdrawals"), 100032);
    EXPECT_EQ(Var(d, "ClosingBalance"), 100000 + 123456819 - 100032);
    // The running balance of each line, from the opening balance.
    QList<qint64> balances;
    for (const QVariantMap &row : d.Rows)
        balances << row.value(QStringLiteral("Balance")).toLongLong();
    // From the opening 100000: + 10 = 100010, + 20 = 100030, - 33 = 99997, and so on to 123456787,
    // which is also the closing balance checked above. The parentheses around the list keep the
    // macro from splitting it at its commas.
    EXPECT_EQ(balances, (QList<qint64>{100010, 100030, 99997, 123556786, 123486786, 123456787}));
    EXPECT_EQ(d.Variables.value(QStringLiteral("fdate")).toString(), QStringLiteral("2021-10-01"));
    EXPECT_EQ(d.Variables.value(QStringLiteral("tdate")).toString(), QStringLiteral("2021-10-31"));
}

// The choices made in the dialog and the memos expected from them, in printing order. An empty
// Account means no filter by account, and the days From and To both belong to the period.
struct TFilterCase {
    const char *Name;
    TReportKind Kind;
    bool Withdraws;
    bool Deposits;
    const char *Account;
    const char *From;
    const char *To;
    QStringList Memos;
};

// Takes the parameter through WithParamInterface and not TestWithParam, because ReportBooks
// already derives from testing::Test and TestWithParam would bring in that base a second time.
class StatementFilterRows : public ReportBooks, public ::testing::WithParamInterface<TFilterCase> {};

TEST_P(StatementFilterRows, SelectsTheLinesTheDialogAsksFor)
{
    const TFilterCase &c = GetParam();
    TStatementOptions o;
    o.From = B.Day(c.From);
    o.To = B.Day(c.To);
    o.ShowWithdraws = c.Withdraws;
    o.ShowDeposits = c.Deposits;
    o.Account = QString::fromLatin1(c.Account);
    EXPECT_EQ(Joined(Memos(ReadTransactionReport(C, c.Kind, o))), Joined(c.Memos));
}

// Two unticked boxes must select the same lines as two ticked ones, not an empty report. In the
// last case the ledger account sorts before the date: BIG, account 4100 on 3 October, comes ahead
// of FEE, account 7000 on 2 October.
INSTANTIATE_TEST_SUITE_P(Options, StatementFilterRows,
                         ::testing::Values(TFilterCase{"BothBoxesUntickedPrintBoth",
                                                       TReportKind::TransactionListing,
                                                       false,
                                                       false,
                                                       "111",
                                                       "2021-10-01",
                                                       "2021-10-03",
                                                       {"DEP A", "DEP B", "FEE", "BIG"}},
                                           TFilterCase{"DepositsOnly",
                                                       TReportKind::TransactionListing,
                                                       false,
                                                       true,
                                                       "111",
                                                       "2021-10-01",
                                                       "2021-10-31",
                                                       {"DEP A", "DEP B", "BIG"}},
                                           TFilterCase{"WithdrawsOnly",
                                                       TReportKind::TransactionListing,
                                                       true,
                                                       false,
                                                       "111",
                                                       "2021-10-01",
                                                       "2021-10-31",
                                                       {"FEE", "RENT", "RENT"}},
                                           TFilterCase{"BothEndsOfThePeriodCount",
                                                       TReportKind::TransactionListing,
                                                       true,
                                                       true,
                                                       "111",
                                                       "2021-10-02",
                                                       "2021-10-04",
                                                       {"FEE", "BIG", "RENT", "RENT"}},
                                           TFilterCase{"NoAccountTakesEveryAccount",
                                                       TReportKind::TransactionListing,
                                                       true,
                                                       true,
                                                       "",
                                                       "2021-10-04",
                                                       "2021-10-05",
                                                       {"RENT", "RENT", "OTHER ACC"}},
                                           TFilterCase{"SplitReportListsOnlySplitLines",
                                                       TReportKind::SplitTransactions,
                                                       true,
                                                       true,
                                                       "111",
                                                       "2021-10-01",
                                                       "2021-10-31",
                                                       {"RENT", "RENT"}},
                                           TFilterCase{"SplitReportOutsideThePeriod",
                                                       TReportKind::SplitTransactions,
                                                       true,
                                                       true,
                                                       "111",
                                                       "2021-11-01",
                                                       "2021-11-30",
                                                       {}},
                                           TFilterCase{"BalancePerAccountInAccountOrder",
                                                       TReportKind::BalancePerAccount,
                                                       true,
                                                       true,
                                                       "111",
                                                       "2021-10-01",
                                                       "2021-10-31",
                                                       {"DEP A", "DEP B", "BIG", "FEE", "RENT", "RENT"}}),
                         [](const ::testing::TestParamInfo<TFilterCase> &info) {
                             // The name becomes the last part of the test's full name, so it must
                             // be unique within the suite and hold only letters, digits or
                             // underscores.
                             return std::string(info.param.Name);
                         });

TEST_F(ReportBooks, SplitReportKeepsEachBankLineTogether)
{
    // A second split on an earlier day and a later transaction id: date first, then the id.
    B.Add({"2021-10-02", -1000, "8200", "Post", "Stamps", "POST", "111", 1, 0, "ZSPLIT"});
    // ZSPLIT sorts after SPLIT1 as text, but 2 October is before 4 October, so sorting by the id
    // alone would swap the two pairs.
    B.Add({"2021-10-02", -500, "8300", "Paper", "Paper", "POST", "111", 0, 1, "ZSPLIT"});
    const TReportData d = ReadTransactionReport(C, TReportKind::SplitTransactions, October());
    QStringList ids;
    for (const QVariantMap &row : d.Rows)
        ids << ReportField(row, QStringLiteral("STransID")).toString();
    EXPECT_EQ(Joined(ids), "ZSPLIT|ZSPLIT|SPLIT1|SPLIT1");
    // The total covers only the split lines listed, 101499 cents in all; the 33 of FEE falls in
    // the same period and stays out.
    EXPECT_EQ(Var(d, "TotalWithdrawals"), 1000 + 500 + 70000 + 29999);
}

TEST_F(ReportBooks, AnEmptyPeriodHasNoRowsButItsBalance)
{
    TStatementOptions o = October();
    // A single day inside the stored statement but after the last October line of account 111,
    // which is on the 4th. With no line to move the balance, the closing balance must equal the
    // opening one.
    o.From = o.To = B.Day("2021-10-20");
    const TReportData d = ReadTransactionReport(C, TReportKind::BalancePerDay, o);
    EXPECT_TRUE(d.Rows.isEmpty());
    EXPECT_EQ(Var(d, "ClosingBalance"), Var(d, "OpenBalance"));
}

TEST_F(ReportBooks, ExpensesTotalsOverEveryAccount)
{
    const TReportData d = ReadExpensesAnalysis(C, B.Day("2021-10-01"), B.Day("2021-10-31"));
    EXPECT_EQ(Var(d, "totalincome"), 123456819);
    // Expenses keep their minus here, unlike TotalWithdrawals, and add up to -100532. The 500 of
    // account 222 is included because the analysis is given a period but no bank account.
    EXPECT_EQ(Var(d, "totalexpense"), -(33 + 70000 + 29999 + 500));
    // One row per ledger description and account; the two fees of two bank accounts are one.
    QStringList rows;
    for (const QVariantMap &row : d.Rows)
        rows << row.value(QStringLiteral("SAllocate")).toString() + QLatin1Char(' ')
                + QString::number(row.value(QStringLiteral("Balance")).toLongLong()) + QLatin1Char(' ')
                + QString::number(row.value(QStringLiteral("Percent")).toLongLong());
    // Percent is in hundredths of a percent of the total expense: 533 / 100532 is 0.53 percent, so
    // 53, and 70000 / 100532 is 69.63 percent, so 6963. The -533 joins the 33 of account 111 with
    // the 500 of account 222. Sales and Interest are income and get no row.
    EXPECT_EQ(Joined(rows), "7000 -533 53|8000 -70000 6963|8100 -29999 2984");
}

TEST_F(ReportBooks, ExpensesOfAPeriodWithoutExpensesDivideByOne)
{
    const TReportData d = ReadExpensesAnalysis(C, B.Day("2021-11-01"), B.Day("2021-11-30"));
    EXPECT_TRUE(d.Rows.isEmpty());
    EXPECT_EQ(Var(d, "totalincome"), 999);
    // Without expenses the total is 100 cents, one whole unit and positive, in place of 0, so a
    // percentage taken from it never divides by zero. The only line of November, 999 of sales,
    // counts as income alone.
    EXPECT_EQ(Var(d, "totalexpense"), 100);
}

TEST_F(ReportBooks, ReportsFollowTheBooksAfterAnotherImport)
{
    const TReportData before = ReadTransactionReport(C, TReportKind::TransactionListing, October());
    // One cent inside the period, added after the first read. A result kept from that read would
    // show neither the extra row nor the lower closing balance. The opening balance must not move,
    // since the new line falls after it.
    B.Add({"2021-10-06", -1, "7000", "Bank charges", "Fee", "LATE FEE"});
    const TReportData after = ReadTransactionReport(C, TReportKind::TransactionListing, October());
    EXPECT_EQ(after.Rows.size(), before.Rows.size() + 1);
    EXPECT_EQ(Var(after, "ClosingBalance"), Var(before, "ClosingBalance") - 1);
    EXPECT_EQ(Var(after, "OpenBalance"), Var(before, "OpenBalance"));
}

// ---- cash flow ----

namespace {

// Month counts from 0, so 9 is October. An account missing from Budgets is expected to show six
// budget columns of zero.
struct TCashFlowCase {
    const char *Name;
    int Year;
    int Month;
    QStringList Months;
    // account: a1..a6 in cents
    std::map<QString, std::array<qint64, 6>> Actuals;
    std::map<QString, std::array<qint64, 6>> Budgets;
};

class CashFlow : public ::testing::TestWithParam<TCashFlowCase> {
protected:
    void SetUp() override
    {
        // A line in every month of 2021 and in the first months of 2022, on the month's last
        // day, so a period that is a day too long or too short shows.
        static const char *const ends[] = {"2021-01-31", "2021-02-28", "2021-03-31", "2021-04-30",
                                           "2021-05-31", "2021-06-30", "2021-07-31", "2021-08-31",
                                           "2021-09-30", "2021-10-31", "2021-11-30", "2021-12-31",
                                           "2022-01-31", "2022-02-28", "2022-03-31", "2022-04-30"};
        // Numbers the months from January 2021, so each amount tells its month: October 2021 gets
        // 100010 and -1010, January 2022 gets 100013 and -1013. A line that lands in a
        // neighbouring column changes the figures of both.
        int i = 0;
        for (const char *day : ends) {
            ++i;
            B.Add({day, 100000 + i, "4000", "", "Sales"});
            B.Add({day, -(1000 + i), "7000", "", "Fees"});
        }
        // A first-of-month line just after each period must stay out.
        B.Add({"2021-07-01", 5, "4000", "", "Sales"});
        // If the March column took in 1 April, it would read 100020 instead of 100015; in the same
        // way 1 July would turn June 2021 from 100006 into 100011.
        B.Add({"2022-04-01", 5, "4000", "", "Sales"});
        B.AddAccount(QStringLiteral("4000"), QStringLiteral("Sales"));
        B.AddAccount(QStringLiteral("7000"), QStringLiteral("Bank charges"));
        const TCents b2021[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        // Starts at 101 so that a column read from the wrong year shows: after the 12 of December
        // 2021, January must give 101 and not 1.
        const TCents b2022[12] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112};
        B.AddBudget(QStringLiteral("7000"), 2021, b2021);
        B.AddBudget(QStringLiteral("7000"), 2022, b2022);
    }

    TReportBooks B;
};

} // namespace

TEST_P(CashFlow, SixMonthColumnsFromTheChosenMonth)
{
    const TCashFlowCase &c = GetParam();
    const TReportData d = ReadCashFlow(*B.Connector, c.Year, c.Month);
    QStringList months;
    for (int p = 1; p <= 6; ++p)
        months << d.Variables.value(QStringLiteral("month%1").arg(p)).toString();
    EXPECT_EQ(Joined(months), Joined(c.Months));
    // One row for each of the accounts 4000 and 7000. This has to stop the test and not just
    // record a failure, because first() at the end must not be called on an empty list.
    ASSERT_EQ(d.Rows.size(), 2);
    for (const QVariantMap &row : d.Rows) {
        const QString account = row.value(QStringLiteral("account")).toString();
        std::array<qint64, 6> a{}, b{};
        qint64 aytd = 0, bytd = 0;
        for (int p = 0; p < 6; ++p) {
            a[size_t(p)] = row.value(QStringLiteral("a%1").arg(p + 1)).toLongLong();
            b[size_t(p)] = row.value(QStringLiteral("b%1").arg(p + 1)).toLongLong();
            // The totals are checked against the six columns of the same row, so they cover the
            // printed period and not the calendar year. From October, the budget of account 7000
            // adds up to 10 + 11 + 12 + 101 + 102 + 103 = 339.
            aytd += a[size_t(p)];
            bytd += b[size_t(p)];
        }
        EXPECT_EQ(a, c.Actuals.at(account)) << account.toStdString();
        const std::array<qint64, 6> none{};
        EXPECT_EQ(b, c.Budgets.count(account) ? c.Budgets.at(account) : none) << account.toStdString();
        EXPECT_EQ(row.value(QStringLiteral("aytd")).toLongLong(), aytd);
        EXPECT_EQ(row.value(QStringLiteral("bytd")).toLongLong(), bytd);
        // 1 marks the income account and -1 the expense account. The actuals of 7000 are negative
        // while its budget figures are positive, so the sign of a budget column does not tell the
        // two kinds apart.
        EXPECT_EQ(row.value(QStringLiteral("incexp")).toInt(), account == QLatin1String("4000") ? 1 : -1);
    }
    EXPECT_EQ(d.Rows.first().value(QStringLiteral("description")).toString(), QStringLiteral("Sales"));
}

INSTANTIATE_TEST_SUITE_P(
    Periods, CashFlow,
    ::testing::Values(TCashFlowCase{"FromJanuary",
                                    2021,
                                    0,
                                    {"January", "February", "March", "April", "May", "June"},
                                    {{"4000", {100001, 100002, 100003, 100004, 100005, 100006}},
                                     {"7000", {-1001, -1002, -1003, -1004, -1005, -1006}}},
                                    {{"7000", {1, 2, 3, 4, 5, 6}}}},
                      TCashFlowCase{"FromOctoberAcrossTheYearEnd",
                                    2021,
                                    9,
                                    {"October", "November", "December", "January", "February", "March"},
                                    {{"4000", {100010, 100011, 100012, 100013, 100014, 100015}},
                                     {"7000", {-1010, -1011, -1012, -1013, -1014, -1015}}},
                                    {{"7000", {10, 11, 12, 101, 102, 103}}}}),
    [](const ::testing::TestParamInfo<TCashFlowCase> &info) { return std::string(info.param.Name); });

// ---- stored options ----

TEST(ReportOptions, DatesTypedOnceAreOfferedAgainInEveryDialog)
{
    TReportBooks b;
    TdmSQL3 &c = *b.Connector;
    // With nothing stored yet, the dialog offers OldestDate as the start and the provider's day as
    // the end. Both are shared by the whole process, so they are put back at the end of the test;
    // otherwise later tests would inherit them.
    SetTodayProvider([] { return QDate(2022, 3, 15); });
    GlobalVars.OldestDate = QDate(2020, 1, 1);
    TStatementOptions first = LoadStatementOptions(c);
    EXPECT_EQ(first.From, QDate(2020, 1, 1));
    EXPECT_EQ(first.To, QDate(2022, 3, 15));

    first.From = QDate(2021, 10, 1);
    first.To = QDate(2021, 10, 31);
    SaveStatementOptions(c, first);
    EXPECT_EQ(LoadStatementOptions(c).From, QDate(2021, 10, 1));

    // The balance per day keeps its own dates and still leaves them for the next dialog.
    first.From = QDate(2021, 11, 1);
    // The extra 2 leads to the keys rep2_fromdate and rep2_todate, besides the dates shared by the
    // dialogs. Only the start was changed, so the stored end is still 2021-10-31.
    SaveStatementOptions(c, first, 2);
    EXPECT_EQ(LoadStatementOptions(c).From, QDate(2021, 11, 1));
    EXPECT_EQ(c.ReadSetting(1, QStringLiteral("rep2_fromdate")), QStringLiteral("2021-11-01"));
    EXPECT_EQ(c.ReadSetting(1, QStringLiteral("rep2_todate")), QStringLiteral("2021-10-31"));
    SetTodayProvider({});
    GlobalVars.OldestDate = QDate();
}

TEST(ReportOptions, CashFlowOpensOnTheStoredMonth)
{
    TReportBooks b;
    TdmSQL3 &c = *b.Connector;
    const TCashFlowOptions fresh = LoadCashFlowOptions(c);
    // Books with nothing stored open on 2011 and month 0, which is January. The year is kept as
    // text, and the month is the same index from 0 that ReadCashFlow takes.
    EXPECT_EQ(fresh.Year, QStringLiteral("2011"));
    EXPECT_EQ(fresh.Month, 0);
    SaveCashFlowOptions(c, {QStringLiteral("2021"), 9});
    const TCashFlowOptions stored = LoadCashFlowOptions(c);
    EXPECT_EQ(stored.Year, QStringLiteral("2021"));
    EXPECT_EQ(stored.Month, 9);
    EXPECT_EQ(c.ReadSetting(0, QStringLiteral("rep_Cashf1_month")), QStringLiteral("9"));
}

struct TYearStep {
    const char *Name;
    const char *Year;
    int Step;
    const char *Result;
};

class CashFlowYear : public ::testing::TestWithParam<TYearStep> {};

TEST_P(CashFlowYear, Steps)
{
    EXPECT_EQ(StepCashFlowYear(QString::fromLatin1(GetParam().Year), GetParam().Step),
              QString::fromLatin1(GetParam().Result));
}

// Text that is not a number is taken as 2016 before the step is added, so both abc and an empty
// field give 2017 with a step of 1.
INSTANTIATE_TEST_SUITE_P(Buttons, CashFlowYear,
                         ::testing::Values(TYearStep{"Next", "2021", 1, "2022"},
                                           TYearStep{"Previous", "2021", -1, "2020"},
                                           TYearStep{"NotANumberCountsAs2016", "abc", 1, "2017"},
                                           TYearStep{"Blank", "", 1, "2017"}),
                         [](const ::testing::TestParamInfo<TYearStep> &info) { return std::string(info.param.Name); });

// BankName is the text as printed: the account code, two spaces and the name from the register.
// When no entry matches, the code and the spaces remain.
struct TBankNameCase {
    const char *Name;
    const char *RegisterLedger; // the ledger account of the bank's register entry
    bool NumberOnLines;         // the account's lines carry the entry's number
    const char *BankName;
};

class BankName : public ReportBooks, public ::testing::WithParamInterface<TBankNameCase> {};

// The bank's name stands in the register of bank accounts, found through the cash book the
// bank account is linked to, or, for an entry without one, through the number on the lines.
TEST_P(BankName, ComesFromTheRegisterOfBankAccounts)
{
    const TBankNameCase &c = GetParam();
    C.WriteBankLedger(QStringLiteral("111"), QStringLiteral("8400"), QStringLiteral("Current account"));
    C.WriteBankLedger(QStringLiteral("222"), QStringLiteral("8500"), QStringLiteral("Savings"));
    // A second bank under 8500, the cash book of account 222, makes sure that a lookup which
    // simply takes the first entry of the register gives the wrong name.
    const int other = C.AddBankAccount(QStringLiteral("Second Savings Bank"));
    C.UpdateBankAccount(QStringLiteral("Second Savings Bank"), QStringLiteral("8500"), other);
    const int id = C.AddBankAccount(QStringLiteral("First National"));
    C.UpdateBankAccount(QStringLiteral("First National"), QString::fromLatin1(c.RegisterLedger), id);
    // Has to follow AddBankAccount, which returns the number written here. In the case that uses
    // it, the register entry has an empty ledger account, so this number on the lines of account
    // 111 is the only link left to the bank.
    if (c.NumberOnLines)
        C.ExecSQL(QStringLiteral("UPDATE DnlBanks SET WBANKID=? WHERE SACCOUNTCODE=?"), {id, QStringLiteral("111")});

    GlobalVars.CurrentBank = {};
    const TReportData d = ReadTransactionReport(C, TReportKind::TransactionListing, October());
    EXPECT_EQ(d.Variables.value(QStringLiteral("BankName")).toString().toStdString(), c.BankName);
    // The bank chosen in the main window carries the same name.
    GlobalVars.CurrentBank.StatementAccount = QStringLiteral("111");
    C.LookupBankLedger(GlobalVars.CurrentBank);
    EXPECT_EQ((QStringLiteral("111  ") + GlobalVars.CurrentBank.BankName).toStdString(), c.BankName);
    GlobalVars.CurrentBank = {};
}

// In the first case 111 leads to cash book 8400 and from there to First National. In the last,
// 9999 is linked to neither bank account and the lines carry no number, so no name is found.
INSTANTIATE_TEST_SUITE_P(Register, BankName,
                         ::testing::Values(TBankNameCase{"ByTheCashBook", "8400", false, "111  First National"},
                                           TBankNameCase{"ByTheNumberOnTheLines", "", true, "111  First National"},
                                           TBankNameCase{"NotInTheRegister", "9999", false, "111  "}),
                         [](const ::testing::TestParamInfo<TBankNameCase> &info) {
                             return std::string(info.param.Name);
                         });

// The first report of the books offers the period in view of the bank account, and the cash
// flow its year, before anything was typed in a report dialog.
TEST(ReportOptions, TheFirstReportCoversThePeriodInView)
{
    TReportBooks b;
    TdmSQL3 &c = *b.Connector;
    const TBankRecord saved = GlobalVars.CurrentBank;
    GlobalVars.CurrentBank = {};
    GlobalVars.CurrentBank.StatementAccount = QStringLiteral("111");
    c.WriteDateSetting(1, QStringLiteral("saveAsFROM_111"), QDate(2021, 3, 1));
    c.WriteDateSetting(1, QStringLiteral("saveAsTo_111"), QDate(2021, 3, 31));
    const TStatementOptions first = LoadStatementOptions(c);
    EXPECT_EQ(first.From, QDate(2021, 3, 1));
    EXPECT_EQ(first.To, QDate(2021, 3, 31));
    // No cash flow year has been stored in these books, so the year comes from the period in view,
    // March 2021, and not from the 2011 offered when there is no such period.
    EXPECT_EQ(LoadCashFlowOptions(c).Year, QStringLiteral("2021"));
    GlobalVars.CurrentBank = saved;
}

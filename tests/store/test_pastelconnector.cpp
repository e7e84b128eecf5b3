// The Pastel connector on a small Pastel company read through the Btrieve layer: the caches it
// fills in the SQLite books, the checks and answers built on them, and a later session that
// finds the caches already filled.
#include "store/fpasteldatabase.h"

#include "core/companylist.h"
#include "core/globals.h"
#include "support/fakebroker.h"
#include "support/pastelbooks.h"

#include <gtest/gtest.h>

using namespace tillora;
using tillora::test::TPastelBooks;

namespace {

// Gives each parameterised case the Name of its row as suffix, for any row type with a Name
// member. gtest wants these suffixes unique within a suite and made of letters, digits and
// underscores, which is why the rows below are named without blanks or dashes.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row> &info)
{
    return std::string(info.param.Name);
}

// Pins the day that the code takes for today while the guard lives; the destructor hands back an
// empty provider. It must be a named local, because an unnamed temporary would end its effect on
// the same line.
struct TodayGuard {
    explicit TodayGuard(QDate day)
    {
        SetTodayProvider([day] { return day; });
    }
    ~TodayGuard() { SetTodayProvider(nullptr); }
};

// gtest builds this fixture afresh for each test, so a cache filled in one test is not seen by the
// next. Members are constructed in order of declaration: the fake broker stands before the books
// and outlives them.
class PastelBooks : public ::testing::Test {
protected:
    tillora::test::TScopedFakeBroker FBroker;
    TPastelBooks B;
    // Looks the connector up at every call instead of keeping a reference, so tests can go on
    // using C() after B.Reopen().
    TdmPastel &C() { return *B.Connector; }
};

// ---- financial periods ----------------------------------------------------------------------

struct PeriodRow {
    const char *Name;
    QDate Day;
    int Period;
    int CurrentYear;
    QDate Start;
    QDate End;
};
// gtest finds this overload by the type of its argument and prints the row's name in failures
// instead of its raw bytes.
void PrintTo(const PeriodRow &row, std::ostream *os) { *os << row.Name; }

class PastelPeriods : public PastelBooks, public ::testing::WithParamInterface<PeriodRow> {};

TEST_P(PastelPeriods, DateFallsInItsPeriod)
{
    const PeriodRow &row = GetParam();
    TPeriodInfo info;
    // No row expects 99 or 7, so a call that leaves these fields alone shows up, above all in the
    // two rows outside every period, where both must come back as 0.
    info.Period = 99;
    info.CurrentYear = 7;
    EXPECT_EQ(C().GetPeriodOfDate(info, row.Day), row.Period);
    EXPECT_EQ(info.Period, row.Period);
    EXPECT_EQ(info.CurrentYear, row.CurrentYear);
    EXPECT_EQ(info.StartDate, row.Start);
    EXPECT_EQ(info.EndDate, row.End);
}

// The company's current year runs March 2025 to February 2026, the previous one a year earlier.
INSTANTIATE_TEST_SUITE_P(
    MiniCompany, PastelPeriods,
    ::testing::Values(
        PeriodRow{"CurrentYearPeriod3", QDate(2025, 5, 15), 3, 1, QDate(2025, 5, 1), QDate(2025, 5, 31)},
        PeriodRow{"FirstDayOfCurrentYear", QDate(2025, 3, 1), 1, 1, QDate(2025, 3, 1), QDate(2025, 3, 31)},
        PeriodRow{"LastDayOfCurrentYear", QDate(2026, 2, 28), 12, 1, QDate(2026, 2, 1), QDate(2026, 2, 28)},
        PeriodRow{"PreviousYearPeriod12", QDate(2025, 2, 10), 12, 0, QDate(2025, 2, 1), QDate(2025, 2, 28)},
        PeriodRow{"PreviousYearPeriod1", QDate(2024, 3, 31), 1, 0, QDate(2024, 3, 1), QDate(2024, 3, 31)},
        PeriodRow{"BeforeEveryPeriod", QDate(2024, 2, 29), 0, 0, QDate(), QDate()},
        PeriodRow{"AfterEveryPeriod", QDate(2026, 3, 1), 0, 0, QDate(), QDate()}),
    RowName<PeriodRow>);

// ---- tax codes ------------------------------------------------------------------------------

TEST_F(PastelBooks, TaxCodesKeepHundredthsOfAPercentAndTheirNumbers)
{
    // Code 04 ends on 2025-06-01 in the expected rows, which is the pinned day; without the guard
    // the text would change with the calendar.
    TodayGuard today(QDate(2025, 6, 1));
    C().OpenTaxCodes();
    // Code 03 has a rate but no description: no row, and 04 keeps its number.
    EXPECT_EQ(B.Rows(QStringLiteral("SELECT SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate FROM TaxAccount "
                                    "ORDER BY SAccountCode")),
              (QStringList{"01|Standard|1500|2018-04-01|2099-12-31", "02|Zero|0|2000-01-01|2099-12-31",
                           "04|Exempt|0|2000-01-01|2025-06-01"}));
    // The amount includes the tax and the rate is in hundredths of a percent: 11500 * 1500 /
    // (10000 + 1500) = 1500.
    EXPECT_EQ(C().GetTaxAmount(QStringLiteral("01"), 11500), 1500);
    EXPECT_EQ(C().GetTaxAmount(QStringLiteral("02"), 11500), 0);
    // Filling the cache leaves the reload flag at 0, so the next call can answer from the books.
    EXPECT_EQ(C().ReadSetting(0, QStringLiteral("MustReloadTaxTable")), QStringLiteral("0"));

    QString description;
    EXPECT_TRUE(C().ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, QStringLiteral("01"), description));
    EXPECT_EQ(description, QStringLiteral("Standard"));
    EXPECT_FALSE(C().ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, QStringLiteral("03"), description));
}

TEST_F(PastelBooks, TaxReloadFlagEmptiesTheTaxCacheFirst)
{
    C().OpenTaxCodes();
    B.Rows(QStringLiteral("SELECT 1")); // the cache is filled
    // Marks the cached rows so that a reload can be told from a cached answer. The next
    // OpenTaxCodes must leave the mark in place, and DISTINCT folds the three marked rows into
    // one.
    C().ExecSQL(QStringLiteral("UPDATE TaxAccount SET SDescription='stale'"));
    C().OpenTaxCodes();
    EXPECT_EQ(B.Rows(QStringLiteral("SELECT DISTINCT SDescription FROM TaxAccount")), QStringList{"stale"});
    // With the flag at 1 the same call reads the company again. Exactly three rows without the
    // mark show that the old ones were removed and not merely added to.
    C().WriteSetting(0, QStringLiteral("MustReloadTaxTable"), QStringLiteral("1"), QString());
    C().OpenTaxCodes();
    EXPECT_EQ(B.Rows(QStringLiteral("SELECT SDescription FROM TaxAccount ORDER BY SAccountCode")),
              (QStringList{"Standard", "Zero", "Exempt"}));
}

// ---- accounts and their checks --------------------------------------------------------------

struct ValidateRow {
    const char *Name;
    int Kind;
    const char *Code;
    bool Valid;
    const char *Description;
};
void PrintTo(const ValidateRow &row, std::ostream *os) { *os << row.Name; }

class PastelValidate : public PastelBooks, public ::testing::WithParamInterface<ValidateRow> {};

TEST_P(PastelValidate, AgainstWhatTheCompanyHolds)
{
    QString description;
    EXPECT_EQ(C().ValidateAccount(QStringLiteral("ACCOUNT"), GetParam().Kind, QString::fromLatin1(GetParam().Code),
                                  description),
              GetParam().Valid);
    // Rejected codes make no promise about the description, so their rows carry an empty filler.
    // In the row of zeros the empty text is a real expectation, because that code counts as valid.
    if (GetParam().Valid) {
        EXPECT_EQ(description.toStdString(), QString::fromUtf8(GetParam().Description).toStdString());
    }
}

// Several rows come in pairs that differ in one respect: the main account is refused while its
// sub-account passes, and 8410000 passes as a transfer while 2000000, valid as a ledger account,
// does not.
INSTANTIATE_TEST_SUITE_P(
    MiniCompany, PastelValidate,
    ::testing::Values(ValidateRow{"LedgerAccount", akAllAccounts, "2000000", true, "Purchases"},
                      ValidateRow{"MainAccountWithSubAccounts", akAllAccounts, "1000000", false, ""},
                      ValidateRow{"SubAccount", akLedgerAccounts, "1000010", true, "Sales - Cape Town"},
                      ValidateRow{"DescriptionFromCodePage437", akLedger, "3200000", true, "Caf\u00e9"},
                      ValidateRow{"UnknownLedger", akAllAccounts, "7777000", false, ""},
                      ValidateRow{"CustomerIgnoringCase", akCustomer, "abc001", true, "ABC Traders"},
                      ValidateRow{"SupplierIsNoCustomer", akCustomer, "TEL001", false, ""},
                      ValidateRow{"Supplier", akSupplier, "ESK001", true, "Eskom"},
                      ValidateRow{"BankAccountAsTransfer", akBankTransfer, "8410000", true, "Bank Savings"},
                      ValidateRow{"LedgerAccountIsNoTransfer", akBankTransfer, "2000000", false, ""},
                      ValidateRow{"ZerosAloneAreNoCode", akAllAccounts, "000", true, ""}),
    RowName<ValidateRow>);

TEST_F(PastelBooks, TransferGcsMapsToTheBankKind)
{
    QString description;
    EXPECT_TRUE(C().ValidateAccount(QStringLiteral("ACCOUNT"), GcsToAccountKind(QStringLiteral("T")),
                                    QStringLiteral("8400000"), description));
    EXPECT_EQ(description, QStringLiteral("Bank Current"));
    // A successful check also leaves the code it accepted in LastAccountCode.
    EXPECT_EQ(C().LastAccountCode, QStringLiteral("8400000"));
}

TEST_F(PastelBooks, LedgerListsComeFromOneReadOfTheCompanyFile)
{
    TQueryPtr accounts = C().OpenGLAccounts(QString());
    accounts->Open();
    QStringList codes;
    while (accounts->Next())
        codes << accounts->Value(0).toString();
    EXPECT_EQ(codes, (QStringList{"1000010", "2000000", "3200000", "8400000", "8410000"}));
    // The main account is cached with its sub-account flag set, so its absence from the list above
    // comes from the list's selection and not from the import.
    EXPECT_EQ(B.Rows(QStringLiteral("SELECT BSubAccounts FROM Account WHERE SAccountCode='1000000'")),
              QStringList{"1"});

    TQueryPtr banks = C().OpenBankLedgerAccounts();
    banks->Open();
    QStringList bankCodes;
    while (banks->Next())
        bankCodes << banks->Value(0).toString();
    EXPECT_EQ(bankCodes, (QStringList{"8400000", "8410000"}));
    EXPECT_TRUE(C().IsBankAccount(QStringLiteral("8400000")));
    // The account list, the bank list and the single bank check share one cache: three questions,
    // one read of the file.
    EXPECT_EQ(C().FileReads(QStringLiteral("LedgerMaster")), 1);
}

TEST_F(PastelBooks, NextSessionReadsTheCacheNotTheCompanyFiles)
{
    C().OpenGLAccounts(QString());
    C().OpenCustomers();
    C().OpenTaxCodes();
    C().OpenCostCodes();
    // The caches must be filled before this point, since what follows may rely only on what the
    // books kept.
    B.Reopen();
    // The company's files are gone from view; the lists still answer from the books.
    QFile::remove(B.Company + QStringLiteral("/ACCMASTD.DAT"));
    QFile::remove(B.Company + QStringLiteral("/ACCCUST.DAT"));
    TQueryPtr accounts = C().OpenGLAccounts(QString());
    accounts->Open();
    int rows = 0;
    while (accounts->Next())
        ++rows;
    EXPECT_EQ(rows, 5);
    TQueryPtr customers = C().OpenCustomers();
    customers->Open();
    ASSERT_TRUE(customers->First());
    EXPECT_EQ(customers->Value(0).toString(), QStringLiteral("ABC001"));
    // The first session did read these files, so a count of 0 also shows that counting starts anew
    // with the reopened connector.
    EXPECT_EQ(C().FileReads(QStringLiteral("LedgerMaster")), 0);
    EXPECT_EQ(C().FileReads(QStringLiteral("CustomerMaster")), 0);
    EXPECT_EQ(C().FileReads(QStringLiteral("TaxDescription")), 0);
}

TEST_F(PastelBooks, ClearingAListReloadsItFromTheCompany)
{
    C().OpenCustomers();
    // Takes one customer out of the cache only. The next open must not notice: a list that still
    // holds ABC001 counts as filled and is not completed from the company file.
    C().ExecSQL(QStringLiteral("DELETE FROM Account WHERE SAccountCode='ZUL002'"));
    C().OpenCustomers();
    EXPECT_EQ(B.Rows(QStringLiteral("SELECT SAccountCode FROM Account WHERE WAccountTypeID=1")), QStringList{"ABC001"});
    C().ClearMasterList(akCustomer);
    C().OpenCustomers();
    EXPECT_EQ(B.Rows(QStringLiteral("SELECT SAccountCode FROM Account WHERE WAccountTypeID=1 ORDER BY 1")),
              (QStringList{"ABC001", "ZUL002"}));
    // One read for the first open and one after the clearing; the open in between added none.
    EXPECT_EQ(C().FileReads(QStringLiteral("CustomerMaster")), 2);
}

TEST_F(PastelBooks, CostCodes)
{
    TQueryPtr q = C().OpenProjects();
    q->Open();
    QStringList rows;
    while (q->Next())
        rows << q->Value(0).toString().trimmed() + QLatin1Char('|') + q->Value(1).toString();
    EXPECT_EQ(rows, (QStringList{"CPT|Cape Town branch", "JHB|Johannesburg"}));
}

TEST_F(PastelBooks, OpenItemsOfOneAccount)
{
    // This query can be stepped through as returned, while the lists above are opened by the test
    // first.
    TQueryPtr q = C().OpenOpenItems(QStringLiteral("C"), QStringLiteral("ABC001"), QString());
    QStringList rows;
    while (q->Next())
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(q->Value(0).toString(), q->Value(1).toString(), QString::number(AmountToCents(q->Value(2))),
                         QString::number(AmountToCents(q->Value(3))));
    // The payment is kept with its outstanding amount but is no document to link.
    EXPECT_EQ(rows, QStringList{"INV001|2025-04-03|115000|115000"});
    EXPECT_EQ(B.Rows(QStringLiteral("SELECT SDocNo,FDocAmount,FOutStanding FROM ObkTempOi ORDER BY SDocNo")),
              (QStringList{"INV001|1150|1150", "PMT77|0|-150"}));

    // Codes are matched ignoring case, and a second look does not read the file again.
    TQueryPtr zulu = C().OpenOpenItems(QStringLiteral("C"), QStringLiteral("ZUL002"), QString());
    ASSERT_TRUE(zulu->First());
    EXPECT_EQ(zulu->Value(0).toString(), QStringLiteral("INV009"));
    C().OpenOpenItems(QStringLiteral("C"), QStringLiteral("ZUL002"), QString());
    // One read for ABC001 and one for ZUL002; the repeated request for ZUL002 adds none.
    EXPECT_EQ(C().FileReads(QStringLiteral("OpenItem")), 2);

    C().ClearMasterList(13);
    EXPECT_EQ(B.Rows(QStringLiteral("SELECT SDocNo FROM ObkTempOi ORDER BY SDocNo")), (QStringList{"INV001", "PMT77"}));
}

TEST_F(PastelBooks, AccountBalanceFromPeriodMovements)
{
    // Current period 3: the previous year whole and the current year's first three periods.
    EXPECT_EQ(C().GetAccountBalance(QStringLiteral("2000000"), QDate(2025, 5, 15)), 1200000 + 35525);
    // Previous-year period 2: its first two periods only.
    EXPECT_EQ(C().GetAccountBalance(QStringLiteral("8400000"), QDate(2024, 4, 2)), 30000);
    // The earliest period starts on 2024-03-01, so no period covers this date and the balance is 0
    // instead of an error.
    EXPECT_EQ(C().GetAccountBalance(QStringLiteral("8400000"), QDate(2023, 1, 1)), 0);
}

TEST_F(PastelBooks, TheFixtureIsACompanyTheBooksDialogAccepts)
{
    EXPECT_TRUE(IsPastelFolder(B.Company));
    // The directory that B.Dir names is not itself a company, so the check must look for more than
    // an existing folder.
    EXPECT_FALSE(IsPastelFolder(B.Dir.path()));
}

} // namespace

/*
 * Runs the connector base class against a real SQLite file through a minimal subclass, then checks
 * the amount conversions on their own. The fixture opens the file, creates the tables and only
 * then hands the connection to the connector; teardown undoes this in reverse. Failed statements
 * reach the subclass's error handler, which collects their SQL, so a test can tell a swallowed
 * error from an empty result. Settings, the batch counter and the bank ledger entries persist
 * within one test, so later checks in a test often build on earlier writes.
 */
#include "store/fdatabase.h"

#include "support/testenv.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

// The smallest connector over an SQLite file: enough to exercise the shared helpers of the
// contract against a real database.
class TTestConnector : public TfdmdbBase {
public:
    using TfdmdbBase::TfdmdbBase;
    void InitConnector() override { SetBankTypeId(960); }
    QString GetDatabaseName() override { return Connection.databaseName(); }
    bool GetTableNames(QStringList &list) override
    {
        QSqlQuery q(Connection);
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
        while (q.next())
            list << q.value(0).toString().toUpper();
        return true;
    }
    // Deleting before inserting leaves one row for each type and name. The name is lowered on both
    // sides of the comparison, so writing "owner" replaces "Owner". The literal WValue 19 stands
    // in both statements; a row with another WValue is left alone.
    void WriteSetting(int typeId, const QString &name, const QString &value, const QString &words) override
    {
        ExecSQL(QStringLiteral("DELETE FROM ObkParams WHERE WTypeID=? AND lower(SSEARCH)=? AND WValue=19"),
                {typeId, name.toLower()});
        ExecSQL(QStringLiteral("INSERT INTO ObkParams (WTypeID,SSEARCH,SAPPLY,WValue,SWORDS) VALUES (?,?,?,19,?)"),
                {typeId, name, value, words});
    }
    void WriteSettingPair(int typeId, const QString &name, const QString &value, const QString &words) override
    {
        WriteSetting(typeId, name, value, words);
    }
    // Keeps the failed SQL so that tests can count errors. After the false returned here, ExecSQL
    // and QueryInteger carry on without throwing.
    bool HandleDatabaseError(QObject *sender, const TDatabaseError &error) override
    {
        Errors << error.SqlText();
        EXPECT_EQ(sender, this);
        return false;
    }
    QStringList Errors;
};

// One connector over a fresh database file for each test. FDir is declared first and so destroyed
// last, after the connection that uses its file.
class ConnectorBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("base-test"));
        FDb.setDatabaseName(FDir.path() + QStringLiteral("/books.dat"));
        // A fatal assertion in SetUp keeps the test body from running, so C is not used before it
        // is made.
        ASSERT_TRUE(FDb.open());
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE ObkParams (WTypeID Integer, SSEARCH VARCHAR(50), SAPPLY "
                                          "VARCHAR(50), WValue Integer, SWORDS VARCHAR(254))")));
        ASSERT_TRUE(
            q.exec(QStringLiteral("CREATE TABLE DnlBanks (DPostedDate TEXT, WLineTypeID Integer, WBatchID Integer)")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE account (SAccountCode Varchar(7), SDescription Varchar(40), "
                                          "WAccountTypeID INTEGER)")));
        C = std::make_unique<TTestConnector>();
        // The module is set up before it gets the connection, and the tables exist by then.
        C->DataModuleCreate();
        C->SetConnection(FDb);
    }
    void TearDown() override
    {
        // The connector holds a handle to the same connection, so it goes first; then the
        // fixture's own handle is replaced by an empty one. QSqlDatabase::removeDatabase expects
        // no handle to be left, and the name must be free for the next test's addDatabase.
        C.reset();
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("base-test"));
    }
    void AddAccounts(std::initializer_list<std::pair<const char *, const char *>> accounts)
    {
        for (const auto &[code, desc] : accounts)
            C->ExecSQL(QStringLiteral("INSERT INTO account VALUES (?,?,0)"),
                       {QString::fromLatin1(code), QString::fromLatin1(desc)});
    }

    QTemporaryDir FDir;
    QSqlDatabase FDb;
    std::unique_ptr<TTestConnector> C;
};

} // namespace

// A query without a matching row is not an error: it gives the default and leaves Errors empty. A
// statement that fails gives the default too, but is reported exactly once.
TEST_F(ConnectorBase, QueryHelpersSwallowErrorsOnceAndGiveDefaults)
{
    EXPECT_EQ(C->QueryString(QStringLiteral("SELECT SAPPLY FROM ObkParams WHERE WTypeID=99")), QString());
    EXPECT_EQ(C->QueryInteger(QStringLiteral("SELECT WValue FROM ObkParams WHERE WTypeID=99")), 0);
    EXPECT_TRUE(C->Errors.isEmpty());

    EXPECT_EQ(C->QueryInteger(QStringLiteral("SELECT nonsense FROM nowhere")), 0);
    ASSERT_EQ(C->Errors.size(), 1);
    EXPECT_EQ(C->Errors.first(), QStringLiteral("SELECT nonsense FROM nowhere"));
    C->ExecSQL(QStringLiteral("UPDATE nowhere SET x=1"));
    EXPECT_EQ(C->Errors.size(), 2);

    // QueryPair and the list queries let the error through to the caller.
    QString a, b;
    EXPECT_THROW(C->QueryPair(QStringLiteral("SELECT x FROM nowhere"), a, b), TDatabaseError);
    // The query succeeds, but 'x' is not a number, so the caller's default comes back.
    EXPECT_EQ(C->QueryFloat(QStringLiteral("SELECT 'x'"), 2.5), 2.5);
    // In floating point the sum is slightly above 0.3; rounding to cents gives exactly 30.
    EXPECT_EQ(C->QueryAmount(QStringLiteral("SELECT 0.1 + 0.2")), 30);
}

// The apostrophes would end a string literal if the values were pasted into the SQL. Reading the
// same text back, with no errors collected, shows they were bound.
TEST_F(ConnectorBase, SettingsAreBoundNotSpliced)
{
    const QString hostile = QStringLiteral("O'Brien; DROP TABLE x");
    C->WriteSetting(0, QStringLiteral("Owner"), hostile, QStringLiteral("it's words"));
    // Written as "Owner" and read as "OWNER": the case of a setting name does not matter.
    EXPECT_EQ(C->ReadSetting(0, QStringLiteral("OWNER")), hostile);
    // Reading a setting also leaves its words in LastWords, so they are checked before the next
    // read.
    EXPECT_EQ(C->LastWords, QStringLiteral("it's words"));
    // The type is part of the key: the setting written under type 0 is not found under type 1.
    EXPECT_EQ(C->ReadSetting(1, QStringLiteral("Owner")), QString());
    EXPECT_EQ(C->ReadIntSetting(0, QStringLiteral("missing"), 42), 42);
    // Without a stored counter the next batch is 100. Two increments make it 102, so the first one
    // must have been stored.
    EXPECT_EQ(C->NextBatchNumber(), 100);
    C->IncBatchNumber();
    C->IncBatchNumber();
    EXPECT_EQ(C->NextBatchNumber(), 102);
    EXPECT_TRUE(C->Errors.isEmpty()) << C->Errors.join(QLatin1Char('\n')).toStdString();

    C->WriteDateSetting(1, QStringLiteral("saveAsFROM_123"), QDate(2024, 2, 29));
    EXPECT_EQ(C->ReadDateSetting(1, QStringLiteral("saveAsFROM_123"), QDate()), QDate(2024, 2, 29));
    C->WriteSetting(1, QStringLiteral("bad"), QStringLiteral("2024-13-01"), QString());
    // Month 13 is no date, so the caller's default is returned, not an invalid date.
    EXPECT_EQ(C->ReadDateSetting(1, QStringLiteral("bad"), QDate(2000, 1, 1)), QDate(2000, 1, 1));

    TBankRecord bank;
    bank.StatementAccount = QStringLiteral("62012345678");
    // Nothing is stored for this account yet; the same record is looked up again after the write.
    EXPECT_FALSE(C->LookupBankLedger(bank));
    // The ledger code is stored without its surrounding spaces. The following call with a blank
    // statement account must not disturb this entry.
    C->WriteBankLedger(bank.StatementAccount, QStringLiteral(" 8400000 "), QStringLiteral("FNB Cheque"));
    C->WriteBankLedger(QStringLiteral("  "), QStringLiteral("1"), QStringLiteral("ignored"));
    ASSERT_TRUE(C->LookupBankLedger(bank));
    EXPECT_EQ(bank.Account.Code, QStringLiteral("8400000"));
    EXPECT_EQ(bank.Account.Description, QStringLiteral("FNB Cheque"));
}

// Conditions are joined in a fixed order: the user's filter, the batch, then the line type. The
// expected texts are compared exactly, so changed brackets or spacing will fail here.
TEST_F(ConnectorBase, ViewAndPeriodFilters)
{
    C->RefreshTransactions(QString(), 0, true);
    EXPECT_EQ(C->ViewFilter.Text, QStringLiteral("(WLineTypeID<>200)"));

    C->UserFilter = {QStringLiteral(" SACCOUNTCODE=? "), {QStringLiteral("1'2")}};
    // The next batch number is 100 when none is stored, so the last batch is 99.
    C->ShowLastBatchOnly = true;
    C->RefreshTransactions(QString(), 0, true);
    EXPECT_EQ(C->ViewFilter.Text, QStringLiteral("(SACCOUNTCODE=?) AND (WBatchID=99) AND (WLineTypeID<>200)"));
    // The user's value stays a parameter and does not appear in the text; only the condition
    // around it is trimmed.
    EXPECT_EQ(C->ViewFilter.Params, QVariantList{QStringLiteral("1'2")});

    // ShowLastBatchOnly is still on, yet the cleared screen asks for batch -10 in place of 99. The
    // counter starts at 100 and counts up, so it does not hand out that number.
    GlobalVars.ClearScreen = true;
    C->UserFilter = {};
    C->RefreshTransactions(QString(), 0, true);
    EXPECT_EQ(C->ViewFilter.Text, QStringLiteral("(WBatchID=-10) AND (WLineTypeID<>200)"));
    // GlobalVars outlives the test, so the flag is put back. The checks above are EXPECTs, which
    // let this line run even when they fail.
    GlobalVars.ClearScreen = false;

    // Refreshing drops the batch condition first, because the period filter below begins with the
    // view's own condition.
    C->ShowLastBatchOnly = false;
    C->RefreshTransactions(QString(), 0, true);
    // The bank account picks the settings: "123" leads to saveAsFROM_123 and saveAsTo_123, which
    // become the two date limits.
    C->BankAccount = QStringLiteral("123");
    C->WriteDateSetting(1, QStringLiteral("saveAsFROM_123"), QDate(2024, 1, 1));
    C->WriteDateSetting(1, QStringLiteral("saveAsTo_123"), QDate(2024, 1, 31));
    // Option 2 adds the BDeposits=0 condition.
    C->WriteSetting(0, QStringLiteral("Sets_Show_Option"), QStringLiteral("2"), QString());
    const TSqlText period = C->BuildPeriodFilter();
    EXPECT_EQ(period.Text,
              QStringLiteral("(WLineTypeID<>200) AND BClosed<>1 AND DPostedDate>=? AND DPostedDate<=? "
                             "AND (BDeposits=0)"));
    // Only the two dates are bound; the other conditions are fixed text.
    EXPECT_EQ(period.Params.size(), 2);
}

// A path ending in a name with an extension loses that name, while one without an extension is
// taken as the folder itself and gets a closing slash. Backslashes come back as forward slashes.
TEST_F(ConnectorBase, BooksFolderAndTaxCodes)
{
    C->DatabaseName = QStringLiteral("/data/acme/books.fdb");
    EXPECT_EQ(C->GetBooksFolder(), QStringLiteral("/data/acme/"));
    C->DatabaseName = QStringLiteral("/data/acme");
    EXPECT_EQ(C->GetBooksFolder(), QStringLiteral("/data/acme/"));
    C->DatabaseName = QStringLiteral("C:\\data\\x.fdb");
    EXPECT_EQ(C->GetBooksFolder(), QStringLiteral("C:/data/"));

    // For mtPastel leading zeros are dropped and the rest is padded to two digits: "0012" becomes
    // 12, "7" becomes 07. A code of zeros only has nothing left and gives an empty text.
    C->ModuleType = mtPastel;
    const std::pair<const char *, const char *> rows[] = {
        {"1", "01"}, {"001", "01"}, {"015", "15"}, {"0", ""}, {"00", ""}, {"0012", "12"}, {"7", "07"}, {"12", "12"},
    };
    for (const auto &[code, expected] : rows)
        EXPECT_EQ(C->FormatTaxCode(QString::fromLatin1(code)), QString::fromLatin1(expected)) << code;
    // Another module type gets the code back unchanged.
    C->ModuleType = mtosf;
    EXPECT_EQ(C->FormatTaxCode(QStringLiteral("1")), QStringLiteral("1"));
}

// Codes here have six digits, the first three being the main part. The description and the code
// are both output arguments, and the description is written only when an account is found.
TEST_F(ConnectorBase, CompleteAccountCode)
{
    AddAccounts({{"100000", "Sales"},
                 {"100100", "Sales cash"},
                 {"100200", "Sales card"},
                 {"150000", "Stock"},
                 {"200000", "Bank"}});
    QString desc = QStringLiteral("kept");
    QString code;
    // Full length: unchanged, description untouched.
    C->CompleteAccountCode(QStringLiteral("123456"), desc, code);
    EXPECT_EQ(code, QStringLiteral("123456"));
    EXPECT_EQ(desc, QStringLiteral("kept"));
    // One account starts with 15.
    C->CompleteAccountCode(QStringLiteral("15"), desc, code);
    EXPECT_EQ(code, QStringLiteral("150000"));
    EXPECT_EQ(desc, QStringLiteral("Stock"));
    // Several start with 1: main 100, the first sub-account that is not 100000 itself.
    C->CompleteAccountCode(QStringLiteral("1"), desc, code);
    EXPECT_EQ(code, QStringLiteral("100100"));
    EXPECT_EQ(desc, QStringLiteral("Sales cash"));
    // Nothing matches: the padded main part.
    desc = QStringLiteral("kept");
    // The description is reset because the step before overwrote it. With no match the result
    // stays at the three-digit main part and is not filled up to six.
    C->CompleteAccountCode(QStringLiteral("9"), desc, code);
    EXPECT_EQ(code, QStringLiteral("900"));
    EXPECT_EQ(desc, QStringLiteral("kept"));
}

// Halves are rounded away from zero, so 1.005 gives 101 and -1.005 gives -101. These are passed as
// text because a double cannot hold 1.005 exactly. The largest amount is INT64_MAX cents,
// 92233720368547758.07; whole numbers are multiplied by 100, so INT64_MAX / 100 is the largest
// integer that still fits. Null, unreadable text and values out of range give 0.
TEST(Amounts, CentsFromDatabaseValues)
{
    const std::pair<QVariant, TCents> rows[] = {
        {QVariant(QStringLiteral("123.45")), 12345},
        {QVariant(QStringLiteral("-0.3")), -30},
        {QVariant(QStringLiteral("100.10")), 10010},
        {QVariant(QStringLiteral("1.005")), 101},
        {QVariant(QStringLiteral("-1.005")), -101},
        {QVariant(0.3), 30},
        {QVariant(qlonglong(7)), 700},
        {QVariant(QStringLiteral("abc")), 0},
        {QVariant(), 0},
        {QVariant(QStringLiteral("1e2")), 10000},
        // Exact however long; past what cents hold it is no amount, never a wrapped one.
        {QVariant(QStringLiteral("92233720368547758.07")), INT64_MAX},
        {QVariant(QStringLiteral("99999999999999999999.99")), 0},
        {QVariant(QStringLiteral("1e40")), 0},
        {QVariant(1e40), 0},
        {QVariant(qlonglong(INT64_MAX / 100)), INT64_MAX / 100 * 100},
        {QVariant(qlonglong(INT64_MAX)), 0},
        {QVariant(qlonglong(INT64_MIN)), 0},
        {QVariant(qulonglong(UINT64_MAX)), 0},
    };
    for (const auto &[value, cents] : rows)
        EXPECT_EQ(AmountToCents(value), cents) << value.toString().toStdString();
    // The number is read from the minus sign on; the 12 in front of it does not count.
    EXPECT_EQ(AmountTextToCents(QStringLiteral(" 12-5.50")), -550);
    EXPECT_EQ(AmountTextToCents(QString()), 0);
    EXPECT_EQ(CentsToSqlText(-1230), QStringLiteral("-12.30"));
    // Amounts below one unit need a padded fraction, and -5 must keep its sign although its whole
    // part is 0.
    EXPECT_EQ(CentsToSqlText(5), QStringLiteral("0.05"));
    EXPECT_EQ(CentsToSqlText(-5), QStringLiteral("-0.05"));
}

// Personal books in an SQLite file: old shapes reach the current one with every line, rule
// and setting kept, a step that fails leaves the file as it was, and the connector's own
// answers (tax, bank accounts, balances, movements, dates) on real books.
#include "store/fsql3database.h"

#include "core/errors.h"
#include "store/dbquery.h"
#include "store/rowwriter.h"
#include "store/schema.h"
#include "support/booksprobe.h"
#include "support/fakebroker.h"
#include "support/testenv.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tillora;
namespace schema = tillora::schema;

namespace {

// Fixture that gives each test its own SQLite file and a connector working on the same open
// connection. The helpers write straight to that connection, so a test can put the file into an
// old shape, add known lines, let OpenDatabase upgrade it, and then compare what the file holds
// with what the connector answers.
class Sql3Books : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FFile = FDir.path() + QStringLiteral("/obbnkdnl.dat");
        // Qt keeps its connections in one table for the whole process, keyed by name, and adding a
        // name that is already there replaces the older connection. A fresh id per test prevents
        // that.
        FName = QStringLiteral("sql3-") + QUuid::createUuid().toString(QUuid::Id128);
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        FDb.setDatabaseName(FFile);
        ASSERT_TRUE(FDb.open()) << FDb.lastError().text().toStdString();
        C = std::make_unique<TdmSQL3>();
        C->ModuleType = mtnone;
        C->DataModuleCreate();
        C->SetConnection(FDb);
    }
    void TearDown() override
    {
        // The order matters. The connector goes first because it was given this connection, and
        // FDb is then overwritten with an empty handle, because removeDatabase complains that the
        // connection is still in use as long as a handle to it lives.
        C.reset();
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }

public:
    // Values are bound in the order of the question marks. A failed assertion returns from this
    // helper only, so the calling test is marked as failed but carries on with its next line.
    void Exec(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        for (const QVariant &p : params)
            q.addBindValue(p);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Returns the first column of the first row. A statement that fails and one that finds no row
    // both give an invalid value, which callers see as 0 through toInt and as an empty text
    // through toString.
    QVariant Scalar(const QString &sql)
    {
        QSqlQuery q(FDb);
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
    // Reads the version from the file itself, apart from the connector's DbVersion, so a test can
    // tell whether the two agree. Without a version row the answer is 0.
    int StoredVersion()
    {
        return Scalar(QStringLiteral("SELECT WVALUE FROM ObkParams WHERE WTypeID=1 AND SNAME='dbversion'")).toInt();
    }
    QStringList Tables()
    {
        return test::SqlRows(FDb, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    }
    // Every bank line as "transaction id=cents", read back exactly from the file.
    QStringList Lines()
    {
        // CAST cuts off decimals, so the product is rounded first: a binary 1233.9999 would
        // otherwise read as 1233 instead of 1234. Sorting by transaction id keeps the list the
        // same when a rebuild stores the rows in another order.
        QStringList out;
        QSqlQuery q(FDb);
        q.exec(QStringLiteral("SELECT STRANSID, CAST(round(FAMOUNT*100) AS INTEGER) FROM DnlBanks ORDER BY STRANSID"));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        return out;
    }
    // WRecordNo is left out on purpose: the shape of the table decides which number the line gets,
    // and several tests count those numbers afterwards. The one date fills both date columns, and
    // the one amount fills both FAMOUNT and FOriginAmt.
    void AddLine(const QString &id, const QString &account, const QString &posted, const QString &amount, int sign,
                 int deposit)
    {
        Exec(QStringLiteral("INSERT INTO DnlBanks (STRANSID,SACCOUNTCODE,DTRANSDATE,DPOSTEDDATE,FAMOUNT,SMEMO,WLINEID,"
                            "WAMTSGN,BDeposits,FOriginAmt) VALUES (?,?,?,?,?,?,0,?,?,?)"),
             {id, account, posted, posted, amount, QStringLiteral("memo ") + id, sign, deposit, amount});
    }
    // The lines, a rule and a setting that every upgrade must keep.
    void AddContent()
    {
        AddLine(QStringLiteral("T1"), QStringLiteral("BANK1"), QStringLiteral("2021-03-01"), QStringLiteral("12.34"), 1,
                1);
        // This line carries a time of day and an amount of nine digits, 100000001 in cents. An
        // upgrade that passed amounts through single precision would lose the last cent here.
        AddLine(QStringLiteral("T2"), QStringLiteral("BANK1"), QStringLiteral("2021-03-02 10:20:00"),
                QStringLiteral("1000000.01"), -1, 0);
        AddLine(QStringLiteral("T3"), QStringLiteral("BANK2"), QStringLiteral("2021-03-03"), QStringLiteral("0.10"), -1,
                0);
        // Rules and settings live in the same table under WTypeID 0. This rule has WValue 0, while
        // the setting below has 19, so an upgrade of ObkParams has to carry that column over for
        // both to be found again.
        Exec(QStringLiteral(
            "INSERT INTO ObkParams (WTypeID,SSEARCH,SAPPLY,SAccount,WValue) VALUES (0,'grocer','4100','',0)"));
        Exec(QStringLiteral(
            "INSERT INTO ObkParams (WTypeID,SSEARCH,SAPPLY,SAccount,WValue) VALUES (0,'Sets_Show_Option','2','',19)"));
    }
    // Also called after an opening that failed, so it has to work on old shapes as well as on the
    // current one. Comparing the whole list catches a lost line, a doubled line and a changed cent
    // alike.
    void ExpectContentKept()
    {
        EXPECT_EQ(Lines(),
                  (QStringList{QStringLiteral("T1=1234"), QStringLiteral("T2=100000001"), QStringLiteral("T3=10")}));
        EXPECT_EQ(Scalar(QStringLiteral("SELECT SAPPLY FROM ObkParams WHERE SSEARCH='grocer' AND WValue=0")).toString(),
                  QStringLiteral("4100"));
        EXPECT_EQ(C->ReadSetting(0, QStringLiteral("Sets_Show_Option")), QStringLiteral("2"));
    }
    // Inserts a row and does not look for an existing one, so call it once per file, and only
    // after ObkParams has been created.
    void SetStoredVersion(int version)
    {
        Exec(QStringLiteral("INSERT INTO ObkParams (WTypeID,WVALUE,SNAME,SAPPLY,SSEARCH,SSEARCHON,SAccount) "
                            "VALUES (1,?,'dbversion','','dbversion','','')"),
             {version});
    }
    void ExpectCurrentShape()
    {
        // The number in memory and the one in the file are checked separately: an upgrade that
        // raised only one of them would look finished now and go wrong at the next opening.
        EXPECT_EQ(C->DbVersion, 150);
        EXPECT_EQ(StoredVersion(), 150);
        const QStringList tables = Tables();
        for (const char *t : {"DnlBanks", "ObkParams", "ObkSplit", "Balances", "ObkOpenItem", "obkTempOi", "Account",
                              "TaxAccount", "Abreviation"})
            EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;
        // The key is looked for in the table's creation text, so the spelling there counts,
        // including the space before the bracket.
        EXPECT_TRUE(C->TableSqlContains(QStringLiteral("DnlBanks"), QStringLiteral("PRIMARY KEY (WRecordNo)")));
        for (const char *column : {"WDaylineID", "FDiscountAmount", "FUnlinkedAmt", "SCSSubCode"})
            EXPECT_TRUE(C->TableSqlContains(QStringLiteral("DnlBanks"), QString::fromLatin1(column))) << column;
        EXPECT_TRUE(C->TableSqlContains(QStringLiteral("TaxAccount"), QStringLiteral("DEndDate")));
        EXPECT_TRUE(C->TableSqlContains(QStringLiteral("ObkSplit"), QStringLiteral("WFixedAmount")));
        EXPECT_TRUE(C->TableSqlContains(QStringLiteral("ObkParams"), QStringLiteral("SDEFBLKDACCOUNT")));
        // Each way to version 150 has to end with this setting at 1. A test that starts from books
        // already marked 150 writes it by hand, since no step is left to do so.
        EXPECT_EQ(C->ReadSetting(0, QStringLiteral("MustReloadTaxTable")), QStringLiteral("1"));
    }
    // Account tables as every version from 18 on has them.
    void CreateAccountTables(bool withTaxRate)
    {
        for (const QString &sql : schema::SqliteAccountTables())
            Exec(sql);
        // The books at 35 and at 70 are made without this column and those at 110 with it, so both
        // starting points of the tax table are covered.
        if (withTaxRate)
            Exec(QStringLiteral("ALTER TABLE TaxAccount ADD WTaxRate Integer default 0"));
        Exec(schema::AbbreviationCreate());
    }
    // Books at 35: DnlBanks up to FTaxAmount under its old key, the old rule table.
    void CreateShape35()
    {
        // The creation text is borrowed from the first rebuild of step 50 instead of being written
        // out again, so the old shape has one definition that the test and the upgrade share.
        Exec(schema::SqliteRebuilds(50).front().NewCreate);
        Exec(schema::ObkParamsCreateOld());
        CreateAccountTables(false);
        Exec(QStringLiteral("ALTER TABLE Abreviation ADD CKey2 Varchar(2)"));
        Exec(schema::ObkSplitCreateOld(schema::TDialect::Sqlite));
    }
    // Books at 110: the full shapes with every column the steps up to 110 add.
    void CreateShape110()
    {
        Exec(schema::DnlBanksCreate(schema::TDialect::Sqlite));
        // Only the first three statements of step 90 are run here. The steps are taken out of
        // number order, 90, 105, 80 and 95, because each group follows the creation of a table and
        // cannot run before it.
        for (const QString &sql : schema::SqliteStep(90)->Statements.mid(0, 3))
            Exec(sql);
        Exec(schema::ObkParamsCreateFull());
        for (const QString &sql : schema::SqliteStep(105)->Statements)
            Exec(sql);
        Exec(schema::ObkSplitCreateOld(schema::TDialect::Sqlite));
        for (const QString &sql : schema::SqliteStep(80)->Statements + schema::SqliteStep(95)->Statements)
            Exec(sql);
        Exec(schema::BalancesCreate(schema::TDialect::Sqlite));
        CreateAccountTables(true);
    }

    // Declared first and therefore destroyed last: the folder with the file in it is deleted only
    // after the connector and the connection are gone.
    QTemporaryDir FDir;
    QString FFile;
    QString FName;
    QSqlDatabase FDb;
    std::unique_ptr<TdmSQL3> C;
};

TEST_F(Sql3Books, NewEmptyFileOpensAtTheCurrentShape)
{
    C->OpenDatabase();
    ExpectCurrentShape();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Abreviation")).toInt(), 0);
    // A copy is put aside only when rows would be lost, and an empty file has none.
    EXPECT_TRUE(C->SavedCopyPath().isEmpty());

    // A second opening changes nothing.
    C->OpenDatabase();
    EXPECT_EQ(StoredVersion(), 150);
    // Still one row after two openings, so the version is not inserted again each time the books
    // are opened.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE SNAME='dbversion'")).toInt(), 1);
}

// One starting point for the upgrade test: the name that shows in the test list, the version to
// write into the file, and the helper that builds the tables of that version.
struct TOldShape {
    const char *Name;
    int Version;
    // A pointer to a member of the fixture. The list of values further down takes these addresses
    // from outside the class, which compiles only because the helpers are public.
    void (Sql3Books::*Create)();
};

// Adds GetParam to the existing fixture, so the same test body runs once for each old shape with
// the usual set-up and clean-up around it.
class Sql3OldBooks : public Sql3Books, public ::testing::WithParamInterface<TOldShape> {};

TEST_P(Sql3OldBooks, UpgradeKeepsEveryLineRuleAndSetting)
{
    (this->*GetParam().Create)();
    // The tables have to exist before this line, since the version is a row in ObkParams, and it
    // has to be written before OpenDatabase, which chooses its steps by it.
    SetStoredVersion(GetParam().Version);
    AddContent();
    C->OpenDatabase();
    ExpectCurrentShape();
    ExpectContentKept();
    // Each line got its own record number, the new key.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(DISTINCT WRecordNo) FROM DnlBanks")).toInt(), 3);
    // A known shape is upgraded in place with its rows kept, so no copy of the file is needed.
    EXPECT_TRUE(C->SavedCopyPath().isEmpty());
}

// The last argument turns a shape's name into the end of the test name, such as v35. The test
// library accepts only letters, digits and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Versions, Sql3OldBooks,
                         ::testing::Values(TOldShape{"v35", 35, &Sql3Books::CreateShape35},
                                           TOldShape{"v110", 110, &Sql3Books::CreateShape110}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(Sql3Books, BooksWithoutVersionRowStartFromTheirDnlBanksText)
{
    // The same tables as in the v35 case, but SetStoredVersion is not called. ExpectCurrentShape
    // then also proves that the opening wrote the version row that was absent.
    CreateShape35();
    AddContent();
    // No version row: DnlBanks mentions BDeposits and VarCHAR(80), so these are 35 books.
    C->OpenDatabase();
    ExpectCurrentShape();
    ExpectContentKept();
}

TEST_F(Sql3Books, UnknownOldShapeWithRowsIsCopiedAsideBeforeRecreation)
{
    // Two columns only, which fits none of the shapes that can be carried forward. The single row
    // matters: it is what makes the copy necessary before the table is made anew.
    Exec(QStringLiteral("CREATE TABLE DnlBanks (STRANSID VarCHAR(32), FAMOUNT NUMERIC(12,2))"));
    Exec(QStringLiteral("INSERT INTO DnlBanks VALUES ('OLD1', 55.5)"));
    Exec(schema::ObkParamsCreateOld());
    SetStoredVersion(18);
    C->OpenDatabase();
    ExpectCurrentShape();
    // The new DnlBanks starts empty, so the old row has to be found in the copy, which is opened
    // next.
    EXPECT_TRUE(Lines().isEmpty());

    ASSERT_FALSE(C->SavedCopyPath().isEmpty());
    EXPECT_TRUE(C->SavedCopyPath().startsWith(FFile + QStringLiteral(".before-upgrade-")));
    {
        // A second connection reads the copy while the books stay open. The block ends the life of
        // the query and the handle before removeDatabase is called for that name.
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName + QStringLiteral("-copy"));
        copy.setDatabaseName(C->SavedCopyPath());
        ASSERT_TRUE(copy.open());
        QSqlQuery q(copy);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT STRANSID, FAMOUNT FROM DnlBanks")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("OLD1"));
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("55.5"));
        copy.close();
    }
    QSqlDatabase::removeDatabase(FName + QStringLiteral("-copy"));
}

TEST_F(Sql3Books, BooksLeftAt70WithoutObkSplitAreMended)
{
    // What the creation of earlier releases left behind when Abreviation already existed:
    // version 70 written, ObkSplit never made.
    Exec(schema::DnlBanksCreate(schema::TDialect::Sqlite));
    Exec(schema::ObkParamsCreateFull());
    Exec(schema::BalancesCreate(schema::TDialect::Sqlite));
    CreateAccountTables(false);
    SetStoredVersion(70);
    AddContent();
    // ExpectCurrentShape asks for ObkSplit together with its WFixedAmount column, so the opening
    // has to create the absent table first and then run the later steps on it.
    C->OpenDatabase();
    ExpectCurrentShape();
    ExpectContentKept();
}

TEST_F(Sql3Books, CreateTablesOverExistingTablesWritesTheVersionLast)
{
    Exec(schema::AbbreviationCreate());
    Exec(schema::AbbreviationFirstRow());
    // Abreviation is already there with its first row, so creating it again cannot succeed.
    // CreateTables has to get past that and still reach ObkSplit.
    C->CreateTables();
    // CreateTables alone ends at 70. The steps from there to 150 run only as part of OpenDatabase.
    EXPECT_EQ(StoredVersion(), 70);
    EXPECT_TRUE(Tables().contains(QStringLiteral("ObkSplit")));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT SText FROM Abreviation WHERE SCode='p'")).toString(),
              QStringLiteral("Payment thank you."));
}

TEST_F(Sql3Books, FailingStepAfterItsRebuildLeavesLinesAndVersion)
{
    CreateShape35();
    // The rule table already has a column that step 50 adds after rebuilding DnlBanks.
    Exec(QStringLiteral("ALTER TABLE ObkParams ADD BMultiBanks Integer default 0"));
    SetStoredVersion(35);
    AddContent();
    // The creation text is kept word for word. Finding the same text after the failure shows that
    // the rebuild itself was undone, not just that the lines survived it.
    const QVariant shapeBefore = Scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='DnlBanks'"));

    EXPECT_THROW(C->OpenDatabase(), TDatabaseError);
    // The version must not move with a failed step, or the next opening would skip that step and
    // leave its columns out for good.
    EXPECT_EQ(StoredVersion(), 35);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='DnlBanks'")), shapeBefore);
    ExpectContentKept();

    // Once the cause is gone, the next opening runs the same step and gets through.
    C.reset();
    Exec(QStringLiteral("ALTER TABLE ObkParams DROP COLUMN BMultiBanks"));
    C = std::make_unique<TdmSQL3>();
    C->DataModuleCreate();
    C->SetConnection(FDb);
    C->OpenDatabase();
    ExpectCurrentShape();
    ExpectContentKept();
}

TEST_F(Sql3Books, KeyRebuildThatCannotRenameKeepsTheTable)
{
    CreateShape110();
    AddContent();
    Exec(QStringLiteral("CREATE TABLE old_DNLBANKS (x INTEGER)")); // left from an earlier attempt
    // The failure is reported by the return value and not by an exception, and the checks below
    // show that the table keeps both its lines and its former key. The name is given in capitals
    // here because SQLite ignores case in table names.
    EXPECT_FALSE(C->RebuildWithPrimaryKey(QStringLiteral("DNLBANKS"), QStringLiteral("STRANSID")));
    EXPECT_EQ(Lines().size(), 3);
    EXPECT_FALSE(C->TableSqlContains(QStringLiteral("DnlBanks"), QStringLiteral("PRIMARY KEY (STRANSID)")));

    Exec(QStringLiteral("DROP TABLE old_DNLBANKS"));
    EXPECT_TRUE(C->RebuildWithPrimaryKey(QStringLiteral("DNLBANKS"), QStringLiteral("STRANSID")));
    EXPECT_EQ(Lines().size(), 3);
    EXPECT_TRUE(C->TableSqlContains(QStringLiteral("DnlBanks"), QStringLiteral("PRIMARY KEY (STRANSID)")));
    // The rebuild parks the original table under this name. If it stayed behind, it would block
    // the next rebuild in the way just shown.
    EXPECT_FALSE(Tables().contains(QStringLiteral("old_DNLBANKS")));

    // A table without rows, and with a key already on another column, counts as a success too:
    // having nothing to copy is not an error.
    Exec(QStringLiteral("CREATE TABLE Empty (a INTEGER, b TEXT, PRIMARY KEY (a))"));
    EXPECT_TRUE(C->RebuildWithPrimaryKey(QStringLiteral("Empty"), QStringLiteral("b")));
}

// What a statement or a grid edit does to the bank lines: insert one, change one by its number.
void ExpectLinesRefused(QSqlDatabase &db)
{
    // Both statements go through a plain query and not through the connector, so the refusal has
    // to come from the database connection itself. This way it also covers code that does not use
    // the connector's methods.
    for (const char *sql : {"INSERT INTO DnlBanks (STRANSID,SACCOUNTCODE,SMEMO) VALUES ('T9','BANK1','new')",
                            "UPDATE DnlBanks SET SAllocate='4000' WHERE WRecordNo=1"}) {
        QSqlQuery q(db);
        EXPECT_FALSE(q.exec(QString::fromLatin1(sql))) << sql;
        EXPECT_EQ(q.lastError().databaseText(), TdmSQL3::LinesRefusedText()) << sql;
    }
}

TEST_F(Sql3Books, FailedKeyRebuildIsTriedAtEveryOpeningWhileLinesWait)
{
    CreateShape110();
    SetStoredVersion(110);
    AddContent();
    // A table in the way of the rebuild's rename makes it fail.
    Exec(QStringLiteral("CREATE TABLE old_DNLBANKS (x INTEGER)"));
    // Catches the messages the connector would show to the user, so that their text can be checked
    // below.
    test::TScopedFakeBroker broker;

    // The second round starts from what the first one left behind, including the refusal of
    // writes, and must end in the same state. A failed rebuild may neither add up nor be
    // forgotten.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        // The opening does not throw here: the books can still be read without the key, and
        // RecordKeyMissing tells the caller about it.
        C->OpenDatabase();
        EXPECT_TRUE(C->RecordKeyMissing());
        EXPECT_EQ(StoredVersion(), 110) << "no version past the key without the key";
        EXPECT_EQ(C->DbVersion, 110);
        EXPECT_FALSE(C->TableSqlContains(QStringLiteral("DnlBanks"), QStringLiteral("PRIMARY KEY (WRecordNo)")));
        ExpectContentKept();
        ExpectLinesRefused(FDb);
    }
    // A write through the connector is refused with its reason, not dropped in silence.
    C->ExecSQL(QStringLiteral("UPDATE DnlBanks SET SAllocate=? WHERE WRecordNo=?"), {QStringLiteral("4000"), 1});
    ASSERT_FALSE(broker->Messages.isEmpty());
    // The message is shown as HTML, so the expected text is escaped in the same way before the two
    // are compared.
    EXPECT_EQ(broker->Messages.back().Text, HtmlEscape(TdmSQL3::LinesRefusedText()));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DnlBanks WHERE SAllocate IS NOT NULL")).toInt(), 0);

    // Once nothing is in the way, the next opening builds the key and the books reach 150.
    Exec(QStringLiteral("DROP TABLE old_DNLBANKS"));
    C->OpenDatabase();
    EXPECT_FALSE(C->RecordKeyMissing());
    ExpectCurrentShape();
    ExpectContentKept();
    // Writes are accepted again. Neither line brings a record number, so five different numbers
    // above 0, three old and two new, show that the table now hands them out itself.
    AddLine(QStringLiteral("T4"), QStringLiteral("BANK1"), QStringLiteral("2021-03-04"), QStringLiteral("1.00"), 1, 1);
    AddLine(QStringLiteral("T5"), QStringLiteral("BANK1"), QStringLiteral("2021-03-05"), QStringLiteral("2.00"), 1, 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(DISTINCT WRecordNo) FROM DnlBanks WHERE WRecordNo>0")).toInt(), 5);
}

TEST_F(Sql3Books, BooksLeftAt150WithoutTheKeyGetOneNumberPerLine)
{
    // What an earlier release left: the key rebuild failed, the chain went on to 150, and
    // every line added since got record number 0.
    CreateShape110();
    AddContent();
    // Runs the statements of step 120 without the key rebuild, and after the first three lines are
    // in, so those have their numbers while T4 and T5 below do not.
    for (const QString &sql : schema::SqliteStep(120)->Statements)
        Exec(sql);
    SetStoredVersion(150);
    // Version 150 means that no later step will run, so the columns and the setting those steps
    // would bring are added by hand. Otherwise ExpectCurrentShape could not pass.
    Exec(QStringLiteral("ALTER TABLE TaxAccount ADD DStartDate Date"));
    Exec(QStringLiteral("ALTER TABLE TaxAccount ADD DEndDate Date"));
    C->WriteSetting(0, QStringLiteral("MustReloadTaxTable"), QStringLiteral("1"), QString());
    AddLine(QStringLiteral("T4"), QStringLiteral("BANK1"), QStringLiteral("2021-03-04"), QStringLiteral("4.00"), -1, 0);
    AddLine(QStringLiteral("T5"), QStringLiteral("BANK1"), QStringLiteral("2021-03-05"), QStringLiteral("5.00"), -1, 0);
    // Confirms the starting point: two lines share number 0, so an update by record number would
    // hit both.
    ASSERT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DnlBanks WHERE WRecordNo=0")).toInt(), 2);

    C->OpenDatabase();
    EXPECT_FALSE(C->RecordKeyMissing());
    ExpectCurrentShape();
    EXPECT_TRUE(C->TableSqlContains(QStringLiteral("ObkOpenItem"), QStringLiteral("WTransType")));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(DISTINCT WRecordNo) FROM DnlBanks WHERE WRecordNo>0")).toInt(), 5);
    // The lines that had their numbers keep them.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT WRecordNo FROM DnlBanks WHERE STRANSID='T2'")).toInt(), 2);
    // An update by record number now changes one line only.
    const int t5 = Scalar(QStringLiteral("SELECT WRecordNo FROM DnlBanks WHERE STRANSID='T5'")).toInt();
    C->ExecSQL(QStringLiteral("UPDATE DnlBanks SET SAllocate=? WHERE WRecordNo=?"), {QStringLiteral("4000"), t5});
    // group_concat joins all the matching ids, so a number shared by two lines would show up as a
    // text such as T4,T5.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT group_concat(STRANSID) FROM DnlBanks WHERE SAllocate='4000'")).toString(),
              QStringLiteral("T5"));
}

TEST_F(Sql3Books, UnreadableVersionStopsTheOpeningWithoutDrops)
{
    // A rule table whose version cannot be read: nothing may be guessed or dropped.
    Exec(QStringLiteral("CREATE TABLE ObkParams (WTypeID Integer, SSEARCH VARCHAR(50))"));
    Exec(schema::DnlBanksCreate(schema::TDialect::Sqlite));
    AddLine(QStringLiteral("T1"), QStringLiteral("BANK1"), QStringLiteral("2021-03-01"), QStringLiteral("12.34"), 1, 1);
    EXPECT_THROW(C->OpenDatabase(), TDatabaseError);
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("T1=1234")});
    // The full list of tables is compared, so the test fails on a table that was added as well as
    // on one that was dropped.
    EXPECT_EQ(Tables(), (QStringList{QStringLiteral("DnlBanks"), QStringLiteral("ObkParams")}));
}

TEST(Sql3BooksFile, NotADatabaseStopsTheOpening)
{
    // Does not use the fixture, because the file must have its contents before a connection opens
    // it.
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/obbnkdnl.dat");
    const QByteArray garbage(4096, 'x');
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sql3-garbage"));
        db.setDatabaseName(file);
        // The result is not looked at: SQLite reads the file only when it is first needed, so
        // opening may succeed even on garbage. The error has to surface in OpenDatabase.
        db.open();
        TdmSQL3 c;
        c.DataModuleCreate();
        c.SetConnection(db);
        EXPECT_THROW(c.OpenDatabase(), TDatabaseError);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sql3-garbage"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Every byte is the same, so the opening did not write a new database over a file it could not
    // read.
    EXPECT_EQ(f.readAll(), garbage);
}

// ---- answers of the open books ----

class Sql3Open : public Sql3Books {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since it creates the file, the connection and the
        // connector. Opening the empty file then brings it to 150, the shape these tests rely on.
        Sql3Books::SetUp();
        C->OpenDatabase();
        ASSERT_EQ(C->DbVersion, 150);
    }
    // Unlike AddLine it sets the record number itself and derives the transaction id from it, so 3
    // becomes T3.
    void AddLineNo(int no, const QString &account, const QString &posted, const QString &amount, int sign, int deposit)
    {
        Exec(
            QStringLiteral("INSERT INTO DnlBanks (WRecordNo,STRANSID,SACCOUNTCODE,DTRANSDATE,DPOSTEDDATE,FAMOUNT,SMEMO,"
                           "WAMTSGN,BDeposits) VALUES (?,?,?,?,?,?,'m',?,?)"),
            {no, QStringLiteral("T%1").arg(no), account, posted, posted, amount, sign, deposit});
    }
};

TEST_F(Sql3Open, TaxIsTakenOutAtTheWholePercentRate)
{
    // Rates are stored in hundredths of a percent: 1500 is 15% and 1450 is 14.5%.
    Exec(QStringLiteral("INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate) VALUES ('V15','Std',1500),"
                        "('V1450','Odd',1450),('V0','Zero',0)"));
    // The amount includes the tax, so at 15% the tax is 11500 * 15 / 115 = 1500. The rate is first
    // cut to a whole percent: 1450 counts as 14, giving 11500 * 14 / 114 = 1412.28, so 1412, where
    // 14.5 would give 1456. The result is rounded to the nearest cent: 3 gives 0.39, so 0, and 4
    // gives 0.52, so 1. An unknown code gives 0.
    const struct {
        const char *Code;
        TCents Amount;
        TCents Tax;
    } cases[] = {
        {"V15", 11500, 1500}, {"V1450", 11500, 1412}, {"V15", -11500, -1500}, {"V15", 1, 0},     {"V15", 3, 0},
        {"V15", 4, 1},        {"V0", 11500, 0},       {"NONE", 11500, 0},     {"v15", 11500, 0}, // codes are compared as they are
    };
    for (const auto &c : cases)
        EXPECT_EQ(C->GetTaxAmount(QString::fromLatin1(c.Code), c.Amount), c.Tax) << c.Code << " " << c.Amount;
}

TEST_F(Sql3Open, BankAccountsAreThoseOfCategory960)
{
    // The second account has the word bank in its description but another category, so a search by
    // name would wrongly find it.
    Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID,BSubAccounts,WFinCat) VALUES "
                        "('8400000','Bank',0,0,960),('8500000','Pastel bank',0,0,60),('1000000','Sales',0,0,10)"));
    EXPECT_TRUE(C->IsBankAccount(QStringLiteral("8400000")));
    EXPECT_FALSE(C->IsBankAccount(QStringLiteral("8500000")));
    EXPECT_FALSE(C->IsBankAccount(QStringLiteral("1000000")));
    // Pasted into the statement, this text would make the condition true for every row. Bound as a
    // value, it is just a code that no account has.
    EXPECT_FALSE(C->IsBankAccount(QStringLiteral("x' OR '1'='1")));

    // The connector returns a query that is not open yet: the caller opens it and then steps
    // through the rows.
    TQueryPtr banks = C->OpenBankLedgerAccounts();
    banks->Open();
    QStringList codes;
    while (banks->Next())
        codes << banks->Value(0).toString();
    EXPECT_EQ(codes, QStringList{QStringLiteral("8400000")});
}

TEST_F(Sql3Open, SaveBalanceOfABatchAlreadyBalancedAddsNoRow)
{
    const QDate start(2021, 3, 1), end(2021, 3, 31);
    // The last three arguments are amounts in cents, and the second of them is stored as FClose:
    // 12345 becomes 123.45.
    C->SaveBalance(QStringLiteral("BANK1"), 7, start, end, 10000, 12345, 2345);
    C->SaveBalance(QStringLiteral("BANK1"), 7, start, end, 1, 2, 3);                            // same everything
    C->SaveBalance(QStringLiteral("BANK2"), 7, QDate(2021, 4, 1), QDate(2021, 4, 30), 1, 2, 3); // same batch only
    C->SaveBalance(QStringLiteral("BANK1"), 8, start, end, 1, 2, 3);                            // same period only
    // One row after four calls: a balance is skipped when its batch is already there, and also
    // when the account already has one for the same period. Either match is enough.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Balances")).toInt(), 1);
    // The first amounts stay, so a repeated call does not overwrite the stored balance.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT CAST(round(FClose*100) AS INTEGER) FROM Balances")).toLongLong(), 12345);

    // Both the batch and the period are new, so this one is added.
    C->SaveBalance(QStringLiteral("BANK1"), 9, QDate(2021, 4, 1), QDate(2021, 4, 30), 12345, 5, -12340);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Balances")).toInt(), 2);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT DStartDate FROM Balances WHERE WBatch=9")).toString(),
              QStringLiteral("2021-04-01"));
}

TEST_F(Sql3Open, AccountMovementBySide)
{
    AddLineNo(1, QStringLiteral("BANK1"), QStringLiteral("2021-03-01"), QStringLiteral("100.00"), 1, 1);
    AddLineNo(2, QStringLiteral("BANK1"), QStringLiteral("2021-03-02 10:20:00"), QStringLiteral("30.10"), -1, 0);
    // A payment flag decides the side, whatever the sign says.
    AddLineNo(3, QStringLiteral("BANK1"), QStringLiteral("2021-03-03"), QStringLiteral("5.05"), 1, 0);
    // The last day counts up to its last minute.
    AddLineNo(4, QStringLiteral("BANK1"), QStringLiteral("2021-03-31 23:59:00"), QStringLiteral("1.00"), -1, 0);
    AddLineNo(5, QStringLiteral("BANK1"), QStringLiteral("2021-04-01"), QStringLiteral("7.00"), -1, 0);
    AddLineNo(6, QStringLiteral("BANK2"), QStringLiteral("2021-03-05"), QStringLiteral("9.00"), -1, 0);
    const QDate from(2021, 3, 1), to(2021, 3, 31);
    EXPECT_EQ(C->GetAccountMovement(QStringLiteral("BANK1"), -1, from, to), -3010 + 505 - 100);
    EXPECT_EQ(C->GetAccountMovement(QStringLiteral("BANK1"), 1, from, to), 10000);
    // Side 0 takes both kinds: 10000 - 2605 = 7395 cents.
    EXPECT_EQ(C->GetAccountMovement(QStringLiteral("BANK1"), 0, from, to), 10000 - 3010 + 505 - 100);
    // A sum over no rows is NULL in SQL, and the caller must get 0 for it.
    EXPECT_EQ(C->GetAccountMovement(QStringLiteral("NOBANK"), 0, from, to), 0);
}

TEST_F(Sql3Open, NamesDatesAndConditions)
{
    // Both path styles are tried on whatever platform the test runs: the name is the folder that
    // holds the file, and the separator added at the end follows the one used in the path.
    C->DatabaseName = QStringLiteral("C:\\Data\\Acme\\obbnkdnl.dat");
    EXPECT_EQ(C->GetDatabaseName(), QStringLiteral("Acme"));
    EXPECT_EQ(C->GetDataFolder(), QStringLiteral("C:\\Data\\Acme\\obbnkdnl.dat\\"));
    C->DatabaseName = QStringLiteral("/home/b/Acme/obbnkdnl.dat");
    EXPECT_EQ(C->GetDatabaseName(), QStringLiteral("Acme"));
    EXPECT_EQ(C->GetDataFolder(), QStringLiteral("/home/b/Acme/obbnkdnl.dat/"));

    EXPECT_EQ(C->StrToDateValue(QStringLiteral("2021-03-15 10:20:00")), QDate(2021, 3, 15));
    EXPECT_THROW(C->StrToDateValue(QStringLiteral("15/03/2021")), TDateConversionError);
    // The form is right but the day does not exist, so checking the pattern alone would not be
    // enough.
    EXPECT_THROW(C->StrToDateValue(QStringLiteral("2021-02-30")), TDateConversionError);

    const TSqlText cond = C->DateCondition(QStringLiteral("DPostedDate"), QStringLiteral(">="), QDate(2021, 3, 15));
    // The column goes through date() so that a time of day does not count. Compared as text,
    // 2021-03-31 23:59:00 is greater than 2021-03-31 and would drop out of a period ending that
    // day. The value travels as a parameter and not in the text.
    EXPECT_EQ(cond.Text, QStringLiteral("(date(DPostedDate)>=?)"));
    EXPECT_EQ(cond.Params, QVariantList{QStringLiteral("2021-03-15")});

    AddLineNo(1, QStringLiteral("BANK1"), QStringLiteral("2021-03-02 10:20:00"), QStringLiteral("1.00"), 1, 1);
    AddLineNo(2, QStringLiteral("BANK1"), QStringLiteral("2021-03-09 08:00:00"), QStringLiteral("1.00"), 1, 1);
    EXPECT_EQ(C->GetMinPostedDate(), QDate(2021, 3, 2));
    EXPECT_EQ(C->GetMaxPostedDate(), QDate(2021, 3, 9));
}

TEST_F(Sql3Open, TaxPeriodFromTheTaxCode)
{
    // The end date is stored with a time on purpose: it must still be read as the plain day.
    Exec(QStringLiteral("INSERT INTO TaxAccount (SAccountCode,WTaxRate,DStartDate,DEndDate) VALUES "
                        "('V15',1500,'2021-03-01','2022-02-28 00:00:00')"));
    QDate start, end;
    EXPECT_TRUE(C->GetTaxPeriod(QStringLiteral("V15"), start, QDate(2021, 6, 1), end));
    EXPECT_EQ(start, QDate(2021, 3, 1));
    EXPECT_EQ(end, QDate(2022, 2, 28));
    // One day past the end of the period, so the code exists but does not cover this date.
    EXPECT_FALSE(C->GetTaxPeriod(QStringLiteral("V15"), start, QDate(2022, 3, 1), end));
    // For an unknown code the start date passed in has to keep its value, so a caller can set a
    // default before the call.
    QDate untouched(2000, 1, 1);
    EXPECT_FALSE(C->GetTaxPeriod(QStringLiteral("NONE"), untouched, QDate(2021, 6, 1), end));
    EXPECT_EQ(untouched, QDate(2000, 1, 1));
}

TEST_F(Sql3Open, HostileTextsAreStoredVerbatim)
{
    Exec(QStringLiteral("CREATE TABLE x (a INTEGER)"));
    // The apostrophe would end a quoted text early and leave the rest to run as a statement. Table
    // x exists so that such a drop would be noticed at the end.
    const QString hostile = QStringLiteral("O'Brien; DROP TABLE x");
    C->WriteSetting(0, QStringLiteral("Payee"), hostile, hostile);
    C->SaveRule(QStringLiteral("G"), hostile, hostile, hostile, QString(), hostile, 0, 0);
    C->SaveBalance(hostile, 1, QDate(2021, 1, 1), QDate(2021, 1, 31), 1, 2, 3);
    EXPECT_EQ(C->ReadSetting(0, QStringLiteral("Payee")), hostile);
    // WValue=0 picks the rule and not the setting, which is stored in the same table.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT SAccount FROM ObkParams WHERE WValue=0")).toString(), hostile);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT SBankAccount FROM Balances")).toString(), hostile);
    EXPECT_EQ(C->GetAccountMovement(hostile, 0, QDate(2021, 1, 1), QDate(2021, 12, 31)), 0);
    EXPECT_TRUE(Tables().contains(QStringLiteral("x")));
}

} // namespace

// Rows read through SQLite's own interface hold what the Qt driver gives for each kind of
// value, so that code reading them sees no difference; parameters bind as the driver binds.
TEST(RowReader, ValuesAreWhatTheQtDriverGives)
{
    const QString name = QStringLiteral("rows-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Column A has no declared type, so SQLite keeps each value there in the kind it was
        // given: integer, NULL, text or blob. The other columns convert, so the 3 put into C
        // becomes 3.0.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (K INTEGER, A, B TEXT, C REAL, D DATE)")));
        ASSERT_TRUE(q.exec(
            QStringLiteral("INSERT INTO T VALUES (1, 12, 'x', 12.5, '2021-03-01'), (2, NULL, '', -0.1, NULL), "
                           "(3, 'text', NULL, 3, '2021-03-01 10:30:00'), (4, x'00ff', 'caf\u00e9', 1e300, 20210301), "
                           "(5, 9223372036854775807, ' 7 ', 0.30000000000000004, '')")));
        // IS NOT treats NULL as an ordinary value, so row 3 with its empty B stays in. With <> the
        // comparison would be NULL and the row would drop out. Row 1 is excluded by K >= 2, which
        // leaves four rows.
        const QString sql = QStringLiteral("SELECT K, A, B, C, D FROM T WHERE K >= ? AND B IS NOT ? ORDER BY K");
        const QVariantList params{2, QStringLiteral("none")};
        QSqlQuery plain(db);
        plain.setForwardOnly(true);
        ASSERT_TRUE(plain.prepare(sql));
        for (const QVariant &p : params)
            plain.addBindValue(p);
        ASSERT_TRUE(plain.exec());
        // Reads on the same connection with the same statement and parameters, while the driver's
        // query is still stepping. The two advance together, row by row.
        TRowReader reader(db, sql, params);
        int rows = 0;
        while (plain.next()) {
            ASSERT_TRUE(reader.Next());
            for (int c = 0; c < 5; ++c) {
                SCOPED_TRACE(testing::Message() << "row " << rows << " column " << c);
                // The variants may hold different types inside, so they are compared by what the
                // callers get from them: null or not, text, integer, floating point and cents.
                const QVariant want = plain.value(c);
                const QVariant got = reader.Value(c);
                EXPECT_EQ(got.isNull(), want.isNull());
                EXPECT_EQ(got.toString().toStdString(), want.toString().toStdString());
                EXPECT_EQ(got.toLongLong(), want.toLongLong());
                EXPECT_EQ(got.toDouble(), want.toDouble());
                EXPECT_EQ(AmountToCents(got), AmountToCents(want));
            }
            ++rows;
        }
        // Both must end at the same row. The count after it rules out that the loop never ran.
        EXPECT_FALSE(reader.Next());
        EXPECT_EQ(rows, 4);
        // A statement that cannot be prepared is reported by the constructor, so a reader that
        // exists has a valid statement.
        EXPECT_THROW(TRowReader(db, QStringLiteral("SELECT nothing FROM nowhere")), TDatabaseError);
    }
    QSqlDatabase::removeDatabase(name);
}

// Texts written through SQLite's own interface are stored as the Qt driver stores them, in
// every script, and a placeholder bound again leaves the rows already written alone.
TEST(RowWriter, TextsAreStoredAsTheQtDriverStoresThem)
{
    const QString name = QStringLiteral("rows-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (K INTEGER, Via TEXT, A TEXT, B VARCHAR(10))")));
        const QString longText = QStringLiteral("A DESCRIPTION LONGER THAN ANY SHORT-STRING BUFFER HOLDS");
        // Covers a null and an empty text, letters of two and three bytes in UTF-8, a sign that
        // takes two units in UTF-16, a long text and one with an apostrophe. The first four units
        // of each go into B, and for the fee text that cut falls just before the two-unit sign, so
        // it is not split.
        const std::vector<QString> texts{QStringLiteral("PLAIN"),
                                         QString(),
                                         QStringLiteral(""),
                                         QStringLiteral("caf\u00e9 \u00fcber"),
                                         QStringLiteral("\u65e5\u672c\u306e\u9280\u884c"),
                                         QStringLiteral("fee \U0001F4B6 paid"),
                                         longText,
                                         QStringLiteral("O'Brien; DROP TABLE T")};
        {
            // Placeholders are numbered from 0, and the word writer is part of the statement, so
            // K, A and B are 0, 1 and 2. The same statement is used for all the texts, so each
            // round binds over the values of the one before.
            TRowWriter writer(db, QStringLiteral("INSERT INTO T (K, Via, A, B) VALUES (?, 'writer', ?, ?)"));
            QSqlQuery plain(db);
            ASSERT_TRUE(plain.prepare(QStringLiteral("INSERT INTO T (K, Via, A, B) VALUES (?, 'driver', ?, ?)")));
            for (size_t i = 0; i < texts.size(); ++i) {
                writer.BindInt(0, qlonglong(i));
                writer.BindText(1, texts[i]);
                // A view of part of a text: what is bound is the part, not the whole.
                writer.BindText(2, QStringView(texts[i]).left(4));
                writer.Exec();
                plain.bindValue(0, qlonglong(i));
                // The driver stores a null text as NULL, while the writer stores it as an empty
                // text. The driver's side is therefore given an empty text, so that both rows
                // should be equal.
                plain.bindValue(1, texts[i].isNull() ? QStringLiteral("") : texts[i]);
                plain.bindValue(2, texts[i].left(4).isNull() ? QStringLiteral("") : texts[i].left(4));
                ASSERT_TRUE(plain.exec()) << plain.lastError().text().toStdString();
            }
            // The statement has three placeholders, so 3 is one past the last. The writer reports
            // it instead of ignoring the value.
            EXPECT_THROW(writer.BindText(3, QStringLiteral("no such placeholder")), TDatabaseError);
        }
        // Pairs the two rows written for each text by their K. typeof and length are worked out
        // inside SQLite, so they show how a value is stored before Qt converts it back.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT w.K, w.A, typeof(w.A), w.B, typeof(w.B), d.A, typeof(d.A), d.B, "
                                          "typeof(d.B), length(w.A), length(d.A) FROM T w JOIN T d ON d.K = w.K "
                                          "AND d.Via = 'driver' WHERE w.Via = 'writer' ORDER BY w.K")));
        size_t rows = 0;
        while (q.next()) {
            const size_t k = size_t(q.value(0).toLongLong());
            SCOPED_TRACE(testing::Message() << "text " << k);
            // K is used as an index into the list of texts, so the test stops here if it is out of
            // range.
            ASSERT_LT(k, texts.size());
            EXPECT_EQ(q.value(1).toString().toStdString(), texts[k].toStdString());
            // Holds for the null text as well: the column gets an empty text and not NULL.
            EXPECT_EQ(q.value(2).toString(), QStringLiteral("text"));
            EXPECT_EQ(q.value(3).toString().toStdString(), texts[k].left(4).toStdString());
            EXPECT_EQ(q.value(1).toString().toStdString(), q.value(5).toString().toStdString());
            EXPECT_EQ(q.value(2).toString(), q.value(6).toString());
            EXPECT_EQ(q.value(3).toString().toStdString(), q.value(7).toString().toStdString());
            EXPECT_EQ(q.value(4).toString(), q.value(8).toString());
            EXPECT_EQ(q.value(9).toLongLong(), q.value(10).toLongLong());
            ++rows;
        }
        // If the join found no pairs, the loop would pass without checking anything. The count
        // shows that each text was compared.
        EXPECT_EQ(rows, texts.size());
    }
    QSqlDatabase::removeDatabase(name);
}

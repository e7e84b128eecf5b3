// The rule file, rule tests and deletes, and splitting a stored line through tillora-cli, on
// personal books in a temporary folder.
#include "support/cliprocess.h"
#include "support/testenv.h"
#include "support/booksprobe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

using TRun = test::TCliRun;

TRun Cli(const QStringList &args, const QString &dataDir) { return test::RunCli(args, dataDir); }

// A file that does not open gives the same empty array as an empty file, so a test that compares
// two files must also check that one of them holds something.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs statements on a books file, and reads a query's rows.
QStringList OnBooks(const QString &folder, const QStringList &statements, const QString &query = QString())
{
    // Qt keeps connections in a registry by name; a fresh name for each call keeps this one apart
    // from any other connection in the test process.
    const QString name = QUuid::createUuid().toString(QUuid::Id128);
    QStringList out;
    {
        // The handle lives in its own block because it must be gone before removeDatabase, which
        // otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(folder + QStringLiteral("/obbnkdnl.dat"));
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function that returns a list.
        EXPECT_TRUE(db.open());
        // The statements run before the query, so one call can change the books and read the
        // result back.
        for (const QString &sql : statements)
            test::SqlExec(db, sql);
        if (!query.isEmpty())
            out = test::SqlRows(db, query);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Each test gets a fixture of its own, with a new temporary folder that serves as the data folder
// and holds the books in a subfolder. Commands go through Run; what the command line does not show
// is read or set up with OnBooks on the same folder.
class CliRules : public ::testing::Test {
protected:
    // The upgrade on the empty folder creates the books, so a test may write to their tables with
    // OnBooks before any other command has run. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override
    {
        Books = Dir.filePath(QStringLiteral("books"));
        QDir().mkpath(Books);
        Where = {QStringLiteral("--books"), Books};
        ASSERT_EQ(Cli(QStringList{QStringLiteral("upgrade")} + Where, Dir.path()).ExitCode, 0);
    }
    // Where goes between the command and the rest, so a positional argument such as the text to
    // test or a file name ends up last: rules test --books FOLDER "cash dep spar debit 12".
    TRun Run(const QStringList &command, const QStringList &rest = {})
    {
        return Cli(command + Where + rest, Dir.path());
    }
    void AddRule(const QString &text, const QString &account)
    {
        const TRun run = Run({QStringLiteral("rules"), QStringLiteral("add")},
                             {QStringLiteral("--text"), text, QStringLiteral("--gcs"), QStringLiteral("G"),
                              QStringLiteral("--account"), account});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    }

    QTemporaryDir Dir;
    QString Books;
    QStringList Where;
};

} // namespace

TEST_F(CliRules, TestNamesTheWinningRuleAndWhy)
{
    // Both rules match the text tested below, so the first result shows which one wins and not
    // merely which one matches. The text is in lower case and the rules in capitals, so case must
    // not count.
    AddRule(QStringLiteral("SPAR"), QStringLiteral("4000"));
    AddRule(QStringLiteral("@LOOK(DEBIT)CASH DEP AND()SPAR"), QStringLiteral("1000"));
    TRun run = Run({QStringLiteral("rules"), QStringLiteral("test")}, {QStringLiteral("cash dep spar debit 12")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out.toStdString(),
              std::string("rule: SPAR\nkind: rule\naccount: G 4000\ntax: \nledger: \nmatched: \"SPAR\"\n"));

    // The other rule also contains SPAR, but delete takes the whole rule text: only the rule that
    // reads exactly SPAR goes, and the same line then falls to the one that is left.
    run = Run({QStringLiteral("rules"), QStringLiteral("delete")}, {QStringLiteral("--text"), QStringLiteral("SPAR")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    run = Run({QStringLiteral("rules"), QStringLiteral("test")}, {QStringLiteral("cash dep spar debit 12")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The ledger text is the line from the @LOOK word on, in the line's own case: "debit 12". Both
    // parts joined by AND() are listed as matched.
    EXPECT_EQ(run.Out.toStdString(),
              std::string("rule: @LOOK(DEBIT)CASH DEP AND()SPAR\nkind: rule\naccount: G 1000\ntax: \n"
                          "ledger: debit 12\nmatched: \"CASH DEP\", \"SPAR\"\n"));

    // No match is an answer on standard output, yet the exit status is 1, so a script can tell it
    // from a match.
    run = Run({QStringLiteral("rules"), QStringLiteral("test")}, {QStringLiteral("MONTHLY FEE")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out.toStdString(), std::string("No rule matches: MONTHLY FEE\n"));
    run = Run({QStringLiteral("rules"), QStringLiteral("delete")}, {QStringLiteral("--text"), QStringLiteral("SPAR")});
    EXPECT_EQ(run.ExitCode, 1) << "deleted already";
}

TEST_F(CliRules, ExportImportExportGivesTheSameFile)
{
    AddRule(QStringLiteral("@COPY()SPAR"), QStringLiteral("4000"));
    // A capital beyond ASCII is found again by the second import, as any other.
    AddRule(QStringLiteral("CAFÉ"), QStringLiteral("4000"));
    // The RENT row and its two parts go straight into the tables, tied by the number 4 in WValue
    // and WSplitID. The parts add up to the total, -60 and -40 to -100, with 6000 and 4000 as
    // their shares. The comma in "rent, part" must survive the CSV file.
    OnBooks(
        Books,
        {QStringLiteral("INSERT INTO ObkParams (WTypeID,SSearch,SAPPLY,SACC,WValue) VALUES (5,'RENT','RENT','G',4)"),
         QStringLiteral("INSERT INTO ObkSplit (WSplitID,WRowID,FAmount,WPerc,SGCS,SLDesc,SAccount,FTotal) VALUES "
                        "(4,0,-60,6000,'G','rent, part','4000',-100),(4,1,-40,4000,'G','','1000',-100)")});
    const QString first = Dir.filePath(QStringLiteral("first.csv"));
    TRun run = Run({QStringLiteral("rules"), QStringLiteral("export")}, {first});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    const QString other = Dir.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    const QStringList there{QStringLiteral("--books"), other};
    // The same file is imported twice. The first run adds three rules, the two from AddRule and
    // RENT; the second finds all three and updates them. The template lines count as 2 both times,
    // and the row count further down shows that they were replaced, not added again.
    for (const char *expected : {"3 added, 0 updated, 2 template lines, 0 lines skipped\n",
                                 "0 added, 3 updated, 2 template lines, 0 lines skipped\n"}) {
        // Run is tied to the fixture's books, so the commands on the other folder are put together
        // by hand.
        run = Cli(QStringList{QStringLiteral("rules"), QStringLiteral("import")} + there + QStringList{first},
                  Dir.path());
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out.toStdString(), expected);
    }
    const QString second = Dir.filePath(QStringLiteral("second.csv"));
    run = Cli(QStringList{QStringLiteral("rules"), QStringLiteral("export")} + there + QStringList{second}, Dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Without this check two unreadable or empty exports would compare as equal.
    EXPECT_FALSE(ReadAll(first).isEmpty());
    EXPECT_EQ(ReadAll(second), ReadAll(first));
    EXPECT_EQ(OnBooks(other, {}, QStringLiteral("SELECT COUNT(*) FROM ObkSplit")), QStringList{QStringLiteral("2")});

    run = Run({QStringLiteral("rules"), QStringLiteral("import")}, {Dir.filePath(QStringLiteral("missing.csv"))});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("missing.csv"))) << run.Err.toStdString();
}

// The rule file is read up to the cap whatever it claims to be (a device has no end, a sparse
// file claims gigabytes), and what holds no rule is refused: exit status 1 with the reason,
// nothing stored, nothing counted as added or skipped.
TEST_F(CliRules, ImportReadsNoMoreThanARuleFileHoldsAndRefusesWhatIsNone)
{
    // One rule is stored beforehand, so the query at the end would show a lost rule as well as an
    // added one.
    AddRule(QStringLiteral("SPAR"), QStringLiteral("4000"));
    const QString sparse = Dir.filePath(QStringLiteral("huge.csv"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing sets the length to 2 GB without writing the content. The cast comes before the
        // shift because 2 << 30 does not fit in an int.
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    const QString truncatedXls = Dir.filePath(QStringLiteral("truncated.xls"));
    {
        QFile f(truncatedXls);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only the first 4096 bytes are kept, which leaves a spreadsheet cut short that must still
        // be refused as not being text.
        f.write(ReadAll(test::TestDataPath(QStringLiteral("import/detect/sheet-date-header-33.xls"))).left(4096));
    }
    const struct {
        QString File;
        const char *Reason;
    } cases[] = {
        {QStringLiteral("/dev/zero"), "it holds more than 64 MB"},
        {sparse, "it holds more than 64 MB"},
        {test::TestDataPath(QStringLiteral("import/archives/windows.zip")), "is not text"},
        {truncatedXls, "is not text"},
        {test::TestDataPath(QStringLiteral("import/statements/absa-header-34.csv")),
         "holds no rule or split template record"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        const TRun run = Run({QStringLiteral("rules"), QStringLiteral("import")}, {c.File});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromLatin1(c.Reason))) << run.Err.toStdString();
    }
    EXPECT_EQ(OnBooks(Books, {}, QStringLiteral("SELECT SSearch FROM ObkParams WHERE WTypeID IN (2,5)")),
              QStringList{QStringLiteral("SPAR")});
}

TEST_F(CliRules, SplitNeedsPartsThatAddUpToTheCent)
{
    OnBooks(
        Books,
        {QStringLiteral("INSERT INTO DnlBanks (WRecordNo,STransID,SAccountCode,DTransDate,DPostedDate,FAmount,WAmtSgn,"
                        "FOriginAmt,SMemo,WLineID,WDaylineID,SACC,SAllocate) VALUES "
                        "(7,'ID7','111','2021-03-01','2021-03-01',100,-1,-100,'CARD PURCHASE',1,1,'G','4000')")});
    // The amount is compared in whole cents, rounded before the cast because the cast alone cuts
    // off decimals, and a stored floating-point amount may lie just beside the cent.
    const QString cents =
        QStringLiteral("SELECT CAST(round(FOriginAmt*100) AS INTEGER) || '|' || WSplited || '|' || BSubTransact "
                       "|| '|' || WDaylineID || '|' || SAllocate FROM DnlBanks ORDER BY WRecordNo");
    // -60.00 and -39.99 make -99.99, one cent short of the line's -100.00. The error names that
    // sum, and the row must stay as it was.
    TRun run = Run({QStringLiteral("split")},
                   {QStringLiteral("--record"), QStringLiteral("7"), QStringLiteral("--amounts"),
                    QStringLiteral("-60.00,-39.99")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("-99.99"))) << run.Err.toStdString();
    EXPECT_EQ(OnBooks(Books, {}, cents), QStringList{QStringLiteral("-10000|0|0|1|4000")});

    run = Run(
        {QStringLiteral("split")},
        {QStringLiteral("--record"), QStringLiteral("7"), QStringLiteral("--amounts"), QStringLiteral("-60.00,-40")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(OnBooks(Books, {}, cents),
              (QStringList{QStringLiteral("-6000|1|0|1|4000"), QStringLiteral("-4000|0|1|100001|4000")}));

    // Arguments that do not parse, a record that is no number or an empty amount between commas,
    // give exit status 2. The well-formed request for record 99, which is not in the books, gives
    // 1.
    for (const QStringList &bad : {QStringList{QStringLiteral("--record"), QStringLiteral("x"),
                                               QStringLiteral("--amounts"), QStringLiteral("1")},
                                   QStringList{QStringLiteral("--record"), QStringLiteral("7"),
                                               QStringLiteral("--amounts"), QStringLiteral("1,,2")}}) {
        run = Run({QStringLiteral("split")}, bad);
        EXPECT_EQ(run.ExitCode, 2) << bad.join(u' ').toStdString();
    }
    run = Run({QStringLiteral("split")},
              {QStringLiteral("--record"), QStringLiteral("99"), QStringLiteral("--amounts"), QStringLiteral("1")});
    EXPECT_EQ(run.ExitCode, 1);
}

// Rules made after an import allocate the lines already in the books that have no account,
// once: lines with an account and exported lines are left as they are, and a second run finds
// nothing left to do.
TEST(CliRulesApply, AllocatesStoredLinesWithoutAnAccountOnce)
{
    // This test stands in a suite of its own because GoogleTest does not allow TEST and TEST_F
    // under one suite name. No upgrade runs first; the import creates the books.
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    QDir().mkpath(books);
    const QString statement = dir.filePath(QStringLiteral("march.csv"));
    QFile f(statement);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Tillora Statement\nDate format,\"yyyy-mm-dd\"\nBank Account Number,\"62512345678\"\n"
            "Date,Description,Amount,Balance\n2021-03-01,MONTHLY ACCOUNT FEE,-69.00,931.00\n"
            "2021-03-02,MONTHLY ACCOUNT FEE,-69.00,862.00\n2021-03-03,CLIENT PAYMENT,500.00,1362.00\n"
            "2021-03-04,MONTHLY ACCOUNT FEE,-69.00,1293.00\n");
    // Closing flushes the buffered text to disk before the command, a separate process, reads the
    // file.
    f.close();
    ASSERT_EQ(Cli({QStringLiteral("import"), QStringLiteral("--books"), books, statement}, dir.path()).ExitCode, 0);
    // Since the import: one fee was allocated by hand, one exported.
    OnBooks(books,
            {QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES "
                            "('4000','Bank charges',0),('4100','Other fees',0)"),
             QStringLiteral("UPDATE DnlBanks SET SAllocate='4100',SACC='G' WHERE DTransDate='2021-03-02'"),
             QStringLiteral("UPDATE DnlBanks SET BExported=1 WHERE DTransDate='2021-03-04'")});
    // The rule comes after the import, so the fees were stored without an account and are left for
    // apply to find.
    ASSERT_EQ(Cli({QStringLiteral("rules"), QStringLiteral("add"), QStringLiteral("--books"), books,
                   QStringLiteral("--text"), QStringLiteral("ACCOUNT FEE"), QStringLiteral("--gcs"),
                   QStringLiteral("G"), QStringLiteral("--account"), QStringLiteral("4000")},
                  dir.path())
                  .ExitCode,
              0);
    const QStringList apply{QStringLiteral("rules"),     QStringLiteral("apply"),      QStringLiteral("--books"), books,
                            QStringLiteral("--account"), QStringLiteral("62512345678")};
    TRun run = Cli(apply, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Of the four lines only 2021-03-01 qualifies: the 2nd already has account 4100, the 3rd does
    // not contain the rule's text and the 4th is exported.
    EXPECT_EQ(run.Out, QStringLiteral("1 lines allocated by the rules\n"));
    // The rule's account brings its description along from the Account table. The line of the 2nd
    // shows none because the UPDATE above set only the account, and apply did not touch it.
    EXPECT_EQ(OnBooks(books, {},
                      QStringLiteral("SELECT DTransDate, SAllocate, SAccountDesc FROM DnlBanks ORDER BY DTransDate")),
              (QStringList{QStringLiteral("2021-03-01|4000|Bank charges"), QStringLiteral("2021-03-02|4100|"),
                           QStringLiteral("2021-03-03||"), QStringLiteral("2021-03-04||")}));
    run = Cli(apply, dir.path());
    EXPECT_EQ(run.Out, QStringLiteral("0 lines allocated by the rules\n"));
}

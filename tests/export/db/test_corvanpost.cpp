// Posting into Corvan Accounting's cash-book batches on the test PostgreSQL server: the
// batchentry rows the package receives, the open batches the ledger library hands out, the
// refusals before anything is written, a failure half-way that leaves neither a batch row nor
// a marked line, the rerun after it, and the command line as a separate process.
#include "corvanfixture.h"
#include "statementfixture.h"

#include "core/config.h"
#include "core/globals.h"
#include "core/logins.h"
#include "export/exportflow.h"
#include "import/uimporter.h"

#include "support/booksprobe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

static std::string Join(const QStringList &rows) { return rows.join(QLatin1Char('\n')).toStdString(); }

namespace {

const char kStatement[] =
    "2026-03-05,PAYMENT O'BRIEN TRADERS FOR INVOICES 0517 AND 0518,115.00,10115.00,c,CUS001,5,INV-0517,0,,,ID-1\n"
    "2026-03-05,RENT MARCH,-115.00,10000.00,G,2000000,5,,0,,,ID-2\n"
    "2026-03-06,STATIONERY,-120.20,9879.80,,,,O'B-12,0,,,ID-3\n"
    "2026-03-07,BANK FEES,-5.00,9874.80,G,2000000,,,0,,,ID-4\n";

// What batchentry holds, one row per line in the order of the package's columns, the bank
// line by its statement id; "=" when Wline and Wtrace both carry the line's record number.
const char kBatchRows[] =
    "SELECT concat_ws('|', b.WUser, b.WEntryType, b.WBatch, b.SBranch, b.SReference, b.SDescription, "
    "to_char(b.DDate, 'YYYY-MM-DD'), b.SGCS, b.SAccount, b.SSubAccount, b.BExclusive, b.BRecon, b.FInclusive, "
    "b.FExclusive, b.FTaxAmount, b.FExchRate, b.FHomeExclusive, b.FHomeInclusive, b.FHomeTax, b.SDC, b.WTaxType, "
    "b.SContra, b.SCostCode, b.SCurrency, b.SAccDescription, "
    "CASE WHEN b.Wline = d.WRecordNo AND b.Wtrace = d.WRecordNo THEN '=' ELSE 'other line' END, d.STransId) "
    "FROM batchentry b LEFT JOIN obkDnlBanks d ON d.WRecordNo = b.Wtrace ORDER BY b.WEntryType, b.Wline";

class CorvanPost : public TCorvanBooksTest {
protected:
    void SetUp() override
    {
        TCorvanBooksTest::SetUp();
        if (HasFatalFailure())
            return;
        FGuard = std::make_unique<TConnectionGuard>(OpenBooks());
        C = OpenConnector(FGuard->Db());
        ImportOwnStatement(*C, FDir.path(), kStatement);
        if (HasFatalFailure())
            return;
        // A line ticked with another value is selected but never exported.
        C->ExecSQL(QStringLiteral("UPDATE obkDnlBanks SET BCanExport=2 WHERE STransId='ID-4'"));
        ShowStatementAccount(*C, QStringLiteral("8400000"));
    }
    void TearDown() override
    {
        C.reset();
        FGuard.reset();
        GlobalVars.CurrentBank = {};
        TCorvanBooksTest::TearDown();
    }
    TExportResult Post(std::optional<TPostingUser> user = TPostingUser{3, QStringLiteral("Thandi")})
    {
        TExportFlow flow(*C);
        flow.TypeKey = 9;
        flow.Direct = true;
        flow.User = user;
        return flow.Run();
    }
    QStringList Rows(const QString &sql) { return SqlRows(FGuard->Db(), sql, {}, TPadding::Trim); }
    std::string Batch() { return Join(Rows(QString::fromLatin1(kBatchRows))); }
    // Each statement line with its marks: exported, can export, used for batch.
    QStringList Marks()
    {
        return Rows(QStringLiteral("SELECT STransId || '=' || BExported || BCanExport || BUSEFORBATCH FROM obkDnlBanks "
                                   "ORDER BY STransId"));
    }

    QTemporaryDir FDir;
    std::unique_ptr<TConnectionGuard> FGuard;
    std::unique_ptr<TdmCorvan> C;
};

const QStringList kUnmarked = {QStringLiteral("ID-1=010"), QStringLiteral("ID-2=010"), QStringLiteral("ID-3=010"),
                               QStringLiteral("ID-4=020")};
const QStringList kMarked = {QStringLiteral("ID-1=10-1"), QStringLiteral("ID-2=10-1"), QStringLiteral("ID-3=10-1"),
                             QStringLiteral("ID-4=020")};

// User 3's payments (entry type 11) go into batch 1, receipts (12) into batch 2, made by the
// ledger library in branch JHB. A withdrawal of 115.00 with 15.00 tax and a deposit of the same
// give the same amounts, D and C; the 50-character description is kept whole; a blank kind is
// G, a lower-case one is upper-cased; 5 March stays 5 March; the rent line carries the
// reference the importer gave it.
const QStringList kRows = {
    QStringLiteral(
        "3|11|1|JHB|W0305002|RENT MARCH|2026-03-05|G|2000000|0000|0|1|115.00|100.00|15.00|1.0000|100.00|115.00|15.00|"
        "D|5|8400000||0000|Rent paid|=|ID-2"),
    QStringLiteral("3|11|1|JHB|O'B-12|STATIONERY|2026-03-06|G||0000|0|1|120.20|120.20|0.00|1.0000|120.20|120.20|0.00|"
                   "D|0|8400000||0000||=|ID-3"),
    QStringLiteral(
        "3|12|2|JHB|INV-0517|PAYMENT O'BRIEN TRADERS FOR INVOICES 0517 AND 0518|2026-03-05|C|CUS001|0000|0|1|"
        "115.00|100.00|15.00|1.0000|100.00|115.00|15.00|C|5|8400000||0000|Cash customer|=|ID-1"),
};

} // namespace

TEST_F(CorvanPost, BatchEntryRowsAreThePackagesAndASecondRunPostsNothing)
{
    ASSERT_EQ(Marks(), kUnmarked);
    const TExportResult r = Post();
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    EXPECT_EQ(r.Lines, 3);
    EXPECT_EQ(r.Batches,
              (QStringList{QStringLiteral("payments batch 1 (entry type 11): 2 lines"),
                           QStringLiteral("receipts batch 2 (entry type 12): 1 lines")}));
    EXPECT_EQ(Batch(), Join(kRows));
    EXPECT_EQ(Marks(), kMarked);

    const TExportResult again = Post();
    EXPECT_EQ(again.Status, TExportResult::Done);
    EXPECT_EQ(again.Lines, 0);
    EXPECT_EQ(Batch(), Join(kRows));
}

TEST_F(CorvanPost, ALineTickedAgainWhileItsBatchIsOpenIsNotPostedTwice)
{
    ASSERT_EQ(Post().Status, TExportResult::Done);
    C->ExecSQL(QStringLiteral("UPDATE obkDnlBanks SET BCanExport=1, BExported=0 WHERE STransId='ID-2'"));
    const TExportResult r = Post();
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    EXPECT_EQ(r.Lines, 0);
    EXPECT_EQ(r.AlreadyPosted, 1);
    EXPECT_EQ(Batch(), Join(kRows));
    EXPECT_EQ(Marks(), kMarked);

    // Once the package has posted the batch, the library opens a new one, and a line ticked
    // again then is the bookkeeper's decision to post it once more.
    C->ExecSQL(QStringLiteral("UPDATE batchheaders SET BPosted=1"));
    C->ExecSQL(QStringLiteral("UPDATE obkDnlBanks SET BCanExport=1, BExported=0 WHERE STransId='ID-2'"));
    const TExportResult later = Post();
    ASSERT_EQ(later.Status, TExportResult::Done) << later.Message.toStdString();
    EXPECT_EQ(later.Lines, 1);
    EXPECT_EQ(later.Batches, QStringList{QStringLiteral("payments batch 3 (entry type 11): 1 lines")});
}

struct TCorvanFailure {
    const char *Name;
    const char *Inject; // makes the stationery payment fail
    const char *Mend;
    const char *Message;
};
void PrintTo(const TCorvanFailure &c, std::ostream *os) { *os << c.Name; }

class CorvanPostFailure : public CorvanPost, public ::testing::WithParamInterface<TCorvanFailure> {};

TEST_P(CorvanPostFailure, HalfWayLeavesNothingAndTheRerunPostsEachLineOnce)
{
    C->ExecSQL(QString::fromLatin1(GetParam().Inject));
    const TExportResult failed = Post();
    ASSERT_EQ(failed.Status, TExportResult::Failed);
    EXPECT_TRUE(failed.Message.contains(QString::fromLatin1(GetParam().Message))) << failed.Message.toStdString();
    EXPECT_EQ(Batch(), Join(QStringList())) << "the payment posted before the failure stayed";
    EXPECT_EQ(Marks(), kUnmarked);
    EXPECT_EQ(C->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM batchheaders")), 0)
        << "the batches opened for the run went with it";

    C->ExecSQL(QString::fromLatin1(GetParam().Mend));
    const TExportResult r = Post();
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    EXPECT_EQ(r.Lines, 3);
    EXPECT_EQ(Rows(QString::fromLatin1(kBatchRows)).size(), 3);
    EXPECT_EQ(Marks(), kMarked);
    EXPECT_EQ(Post().Lines, 0);
    EXPECT_EQ(Rows(QString::fromLatin1(kBatchRows)).size(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Post, CorvanPostFailure,
    ::testing::Values(
        TCorvanFailure{
            "PackageRefusesTheRow",
            "CREATE FUNCTION no_posting() RETURNS trigger AS $$ BEGIN "
            "IF NEW.SDescription = 'STATIONERY' THEN RAISE EXCEPTION 'the batch is being posted'; END IF; "
            "RETURN NEW; END $$ LANGUAGE plpgsql; "
            "CREATE TRIGGER batch_busy BEFORE INSERT ON batchentry FOR EACH ROW EXECUTE FUNCTION no_posting()",
            "DROP TRIGGER batch_busy ON batchentry", "the batch is being posted"},
        TCorvanFailure{"ValueTooLongForTheBatch",
                       "UPDATE obkDnlBanks SET SReference='STAT-0517-MARCH' WHERE STransId='ID-3'",
                       "UPDATE obkDnlBanks SET SReference='O''B-12' WHERE STransId='ID-3'",
                       "longer than the 12 characters SReference holds"}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(CorvanPost, RefusalsComeBeforeAnythingIsWritten)
{
    const QString noCashbook = QStringLiteral(
        "Cachbook not Found in Corvan Accounting. Please Open your cashbooks for 8400000 as user \"Thandi\"");
    const struct {
        const char *Name;
        std::optional<TPostingUser> User;
        const char *Before;
        QString Message;
    } cases[] = {
        {"no user chosen", std::nullopt, "", QStringLiteral("Selected User not Found in Corvan Accounting")},
        {"no receipts cash book", TPostingUser{3, QStringLiteral("Thandi")}, "DELETE FROM entrytypes WHERE WCashBook=2",
         noCashbook},
        {"no cash book at all", TPostingUser{3, QStringLiteral("Thandi")}, "DELETE FROM entrytypes", noCashbook},
    };
    for (const auto &c : cases) {
        if (*c.Before)
            C->ExecSQL(QString::fromLatin1(c.Before));
        const TExportResult r = Post(c.User);
        EXPECT_EQ(r.Status, TExportResult::Failed) << c.Name;
        EXPECT_EQ(r.Message, c.Message) << c.Name;
    }
    EXPECT_EQ(Batch(), Join(QStringList()));
    EXPECT_EQ(C->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM batchheaders")), 0);
    EXPECT_EQ(Marks(), kUnmarked);
}

TEST_F(CorvanPost, TheCommandLinePostsUnderTheNamedUser)
{
    // The company as the books dialog adds it, with the server login in the secret store.
    const TPostgresServer pg = PostgresServer();
    SetPostgresLogin({pg.User, pg.Password});
    GetBooksNode(mtCorvan).setAttribute(QStringLiteral("dir"), FFolder.Path());
    TCorvanLedger::Load(FFolder.Path());
    const QList<TCorvanCompany> companies = TCorvanLedger::CompanyList();
    ASSERT_EQ(companies.size(), 1);
    AddCorvanCompany(companies.at(0), QStringLiteral("thandi"), QStringLiteral("s3cret"));
    TCorvanLedger::Release();
    SaveConfig();

    const auto run = [&](const QStringList &extra) {
        QProcess p;
        p.start(CliPath(),
                QStringList{QStringLiteral("export"), QStringLiteral("--module"), QStringLiteral("9"),
                            QStringLiteral("--database"), companies.at(0).Name, QStringLiteral("--account"),
                            QStringLiteral("62500012345"), QStringLiteral("--type"), QStringLiteral("9")}
                    + extra);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                               QString::fromUtf8(p.readAllStandardError()));
    };
    auto [code, out, err] = run({QStringLiteral("--user"), QStringLiteral("nobody")});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Selected User not Found in Corvan Accounting"))) << err.toStdString();
    EXPECT_EQ(Batch(), Join(QStringList()));
    std::tie(code, out, err) = run({QStringLiteral("--direct"), QStringLiteral("--user"), QStringLiteral("THANDI")});
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(out,
              QStringLiteral("user Thandi\nposted into payments batch 1 (entry type 11): 2 lines\n"
                             "posted into receipts batch 2 (entry type 12): 1 lines\n3 lines exported\n"));
    std::tie(code, out, err) = run({QStringLiteral("--user"), QStringLiteral("Thandi")});
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("user Thandi\n0 lines exported\n"));

    EXPECT_EQ(Batch(), Join(kRows));
    EXPECT_EQ(Marks(), kMarked);
}

// A Sage One file export of Corvan books stopped once its marks were kept (a throw where a crash
// would be): the run's record is a table of the company's PostgreSQL database, written through
// the ledger library's connection, and the next export puts the file in place.
TEST_F(CorvanPost, AFileExportStoppedAfterItsMarksIsFinishedByTheNextExport)
{
    struct TStopped {};
    QTemporaryDir out;
    auto run = [&](const std::function<void(TExportStage)> &atStage) {
        TExportFlow flow(*C);
        flow.TypeKey = 10;
        flow.Folder = out.path();
        flow.FileName = QStringLiteral("corvan");
        flow.AtStage = atStage;
        return flow.Run();
    };
    EXPECT_THROW(run([](TExportStage at) {
                     if (at == TExportStage::MarksCommitted)
                         throw TStopped{};
                 }),
                 TStopped);
    EXPECT_EQ(QDir(out.path()).entryList({QStringLiteral("*.csv")}, QDir::Files), QStringList());
    const TExportResult next = run({});
    ASSERT_EQ(next.Status, TExportResult::Done) << next.Message.toStdString();
    EXPECT_EQ(next.Lines, 0) << "the stopped run's lines are marked";
    ASSERT_EQ(next.Finished.size(), 1);
    EXPECT_TRUE(QFile::exists(next.Finished.first()));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 1) << "no temporary file is left";
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM ObkExportFiles")), QStringList{"0"});
}

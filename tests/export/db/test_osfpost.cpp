// Posting into the cash-book batches of the OSF package on embedded Firebird books: the rows
// the package receives, the refusals before anything is written, a failure half-way that
// leaves neither a batch row nor a marked line, the rerun after it, and the command line.
#include "osffixture.h"
#include "statementfixture.h"

#include "core/globals.h"
#include "export/exportflow.h"
#include "import/uimporter.h"
#include "support/booksprobe.h"
#include "support/fakebroker.h"
#include "support/testenv.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

// Rows as one text, one per line, so a difference reads as text.
static std::string Join(const QStringList &rows) { return rows.join(QLatin1Char('\n')).toStdString(); }

namespace {

// Payments batch 12 and receipts batch 13 of bank account 8400000 (id 5); the package made
// them for user 3 only. The receipts batch already holds a line 10 of the user's own.
const QStringList kBatchTables = {
    QStringLiteral("CREATE TABLE bank (WAccountid INTEGER, WPAYMENTSID INTEGER, WRECEIPTSID INTEGER)"),
    QStringLiteral("INSERT INTO bank VALUES (5, 12, 13)"),
    QStringLiteral(
        "CREATE TABLE BAT3T12 (WLineID INTEGER, SREFERENCE VARCHAR(10), DDATE TIMESTAMP, DALLOCATEDDATE TIMESTAMP, "
        "SDESCRIPTION VARCHAR(35), FAMOUNT NUMERIC(12,2), FDEBIT NUMERIC(12,2), FCREDIT NUMERIC(12,2), "
        "FTAXAMOUNT NUMERIC(12,2), SCONTRAACCOUNT VARCHAR(10), BEXCLUSIVE SMALLINT, BRECONCILED SMALLINT, "
        "WCONTRAACCOUNTID INTEGER, WTAXID INTEGER, STAX VARCHAR(10), WACCOUNTID INTEGER, SACCOUNT VARCHAR(10), "
        "WLinkedID INTEGER, WPROFILEID INTEGER)"),
    QStringLiteral(
        "CREATE TABLE BAT3T13 (WLineID INTEGER, SREFERENCE VARCHAR(10), DDATE TIMESTAMP, DALLOCATEDDATE TIMESTAMP, "
        "SDESCRIPTION VARCHAR(35), FAMOUNT NUMERIC(12,2), FDEBIT NUMERIC(12,2), FCREDIT NUMERIC(12,2), "
        "FTAXAMOUNT NUMERIC(12,2), SCONTRAACCOUNT VARCHAR(10), BEXCLUSIVE SMALLINT, BRECONCILED SMALLINT, "
        "WCONTRAACCOUNTID INTEGER, WTAXID INTEGER, STAX VARCHAR(10), WACCOUNTID INTEGER, SACCOUNT VARCHAR(10), "
        "WLinkedID INTEGER, WPROFILEID INTEGER)"),
    QStringLiteral("INSERT INTO BAT3T13 (WLineID, SREFERENCE, SDESCRIPTION, FAMOUNT, WLinkedID, WPROFILEID) "
                   "VALUES (10, 'OWN', 'TYPED IN THE PACKAGE', -1, 10, 0)"),
};

// What a batch holds, one row per line: the package's columns in the order of the insert,
// the debit/credit pair as both columns, amounts in cents, "-" for a null, the bank line by its
// statement id.
QString BatchColumns()
{
    // Every column is wrapped in COALESCE because joining a null with || makes the whole result
    // null, and one empty column would then blank the entire row.
    const QString text = QStringLiteral("COALESCE(TRIM(b.%1), '')");
    // The dash keeps a null apart from a stored zero: an untaxed payment shows its tax as 0, but
    // its unused credit column as "-".
    const QString number = QStringLiteral("COALESCE(CAST(b.%1 AS VARCHAR(20)), '-')");
    // Multiplying by 100 before the cast gives whole cents, so 120.20 reads as 12020 and the text
    // does not depend on how decimals are printed.
    const QString cents = QStringLiteral("COALESCE(CAST(CAST(b.%1*100 AS INTEGER) AS VARCHAR(20)), '-')");
    const QString date = QStringLiteral("COALESCE(CAST(CAST(b.%1 AS DATE) AS VARCHAR(10)), '')");
    const QStringList columns = {
        number.arg(QStringLiteral("WLineID")),
        text.arg(QStringLiteral("SREFERENCE")),
        date.arg(QStringLiteral("DDATE")),
        date.arg(QStringLiteral("DALLOCATEDDATE")),
        text.arg(QStringLiteral("SDESCRIPTION")),
        cents.arg(QStringLiteral("FAMOUNT")),
        cents.arg(QStringLiteral("FDEBIT")),
        cents.arg(QStringLiteral("FCREDIT")),
        cents.arg(QStringLiteral("FTAXAMOUNT")),
        text.arg(QStringLiteral("SCONTRAACCOUNT")),
        number.arg(QStringLiteral("BEXCLUSIVE")),
        number.arg(QStringLiteral("BRECONCILED")),
        number.arg(QStringLiteral("WCONTRAACCOUNTID")),
        number.arg(QStringLiteral("WTAXID")),
        text.arg(QStringLiteral("STAX")),
        number.arg(QStringLiteral("WACCOUNTID")),
        text.arg(QStringLiteral("SACCOUNT")),
        number.arg(QStringLiteral("WLinkedID")),
        QStringLiteral("COALESCE(TRIM(d.STRANSID), 'package')"),
    };
    // An empty text leaves two bars together: in "|5|0||4|" the contra account id is 5, the tax id
    // 0, the tax code empty and the account id 4.
    return columns.join(QStringLiteral(" || '|' || "));
}

class OsfPost : public ::testing::Test {
protected:
    void SetUp() override
    {
        Books = std::make_unique<TFirebirdBooks>(TFbRoute::Embedded);
        Books->AddPackageTables();
        Books->ExecAll(kBatchTables);
        C = Books->Connector();
        C->UpgradeDatabase();
        ImportOwnStatement(
            *C, FDir.path(),
            "2021-05-03,PAYMENT O'BRIEN TRADERS FOR INVOICES 0517 AND 0518,115.00,10115.00,C,CUST01,9500000,"
            "INV-0517,0,,,ID-1\n"
            "2021-05-04,RENT MAY,-8000.00,2115.00,G,2000000,,,0,,,ID-2\n"
            "2021-05-04,STATIONERY,-120.20,1994.80,,,,O'B-12,0,,,ID-3\n"
            "2021-05-05,BANK FEES,-5.00,1989.80,G,2000000,,,0,,,ID-4\n");
        // A fatal failure inside the import does not end SetUp by itself, and the statements below
        // need the imported lines.
        if (HasFatalFailure())
            return;
        // The statement account's cash book in the package is bank account 8400000.
        C->WriteBankLedger(QStringLiteral("62500012345"), QStringLiteral("8400000"), QStringLiteral("FNB Cheque"));
        // A line ticked with another value is selected but never exported.
        Books->Exec(QStringLiteral("UPDATE DnlBanks SET BCanExport=2 WHERE STRANSID='ID-4'"));
        // The view is read last, so that it already holds the changed tick of ID-4.
        SelectView();
    }
    void TearDown() override
    {
        // The connector uses the database the books own, so it is released before them.
        C.reset();
        Books.reset();
        GlobalVars.CurrentBank = {};
    }
    // The statement account is set in the connector and in the globals alike. The globals also
    // carry the cash-book account 8400000, whose batches are posted into.
    void SelectView()
    {
        C->BankAccount = QStringLiteral("62500012345");
        C->UserFilter = {QStringLiteral("SAccountCode=?"), {QStringLiteral("62500012345")}};
        C->RefreshTransactions(QStringLiteral("DPostedDate"), 0, true);
        GlobalVars.CurrentBank = {};
        GlobalVars.CurrentBank.StatementAccount = QStringLiteral("62500012345");
        GlobalVars.CurrentBank.Account.Code = QStringLiteral("8400000");
    }
    // Without arguments this posts as Thandi, user 3, the only user with batch tables, through
    // export type 3. Passing std::nullopt stands for no user having been chosen.
    TExportResult Post(std::optional<TPostingUser> user = TPostingUser{3, QStringLiteral("Thandi")}, int key = 3)
    {
        TExportFlow flow(*C);
        flow.TypeKey = key;
        flow.Direct = true;
        flow.User = user;
        return flow.Run();
    }
    QStringList Rows(const QString &sql) { return SqlRows(Books->Db(), sql, {}, TPadding::Trim); }
    std::string Batch(const char *table) { return Join(BatchRows(table)); }
    QStringList BatchRows(const char *table)
    {
        // A posted row holds the statement line's record number in WPROFILEID, which the join
        // turns back into its statement id. The package's own line has 0 there, finds no partner
        // and shows as "package", so the left join is needed to keep it in the list.
        return Rows(QStringLiteral("SELECT ") + BatchColumns() + QStringLiteral(" FROM ") + QString::fromLatin1(table)
                    + QStringLiteral(" b LEFT JOIN DnlBanks d ON d.WRecordNo = b.WPROFILEID ORDER BY b.WLineID"));
    }
    // Each statement line with its marks: exported, can export, used for batch.
    QStringList Marks()
    {
        // The three marks run together without separators, so "020" for ID-4 is not exported,
        // ticked with 2 and not used for a batch.
        return Rows(
            QStringLiteral("SELECT TRIM(STRANSID) || '=' || BEXPORTED || BCANEXPORT || BUSEFORBATCH FROM DNLBANKS "
                           "ORDER BY STRANSID"));
    }

    TScopedFakeBroker Broker;
    QTemporaryDir FDir;
    std::unique_ptr<TFirebirdBooks> Books;
    std::unique_ptr<TdmOSf> C;
};

const QStringList kUnmarked = {QStringLiteral("ID-1=010"), QStringLiteral("ID-2=010"), QStringLiteral("ID-3=010"),
                               QStringLiteral("ID-4=020")};
// Posting turns "010" into "10-1": exported 1, can export 0, used for batch -1. ID-4 stays as it
// was because its tick is 2 and not 1.
const QStringList kMarked = {QStringLiteral("ID-1=10-1"), QStringLiteral("ID-2=10-1"), QStringLiteral("ID-3=10-1"),
                             QStringLiteral("ID-4=020")};

// Payments are positive and on the debit side, so -8000.00 becomes 800000 in both amount and
// debit. RENT MAY has no reference of its own and gets W0504001, while STATIONERY keeps O'B-12.
// STATIONERY has no allocation either, and is posted all the same with account id 0 and an empty
// code.
const QStringList kPayments = {
    QStringLiteral("1|W0504001|2021-05-04|2021-05-04|RENT MAY|800000|800000|-|0|8400000|0|1|5|0||4|200-0000|1|ID-2"),
    QStringLiteral("2|O'B-12|2021-05-04|2021-05-04|STATIONERY|12020|12020|-|0|8400000|0|1|5|0||0||2|ID-3"),
};
// The deposit: credit side, its 15 % tax of 115.00 is 15.00, the description cut to 35, the
// customer's id and code; numbered after the package's own line 10 as the package counts.
const QStringList kReceipts = {
    QStringLiteral("10|OWN|||TYPED IN THE PACKAGE|-100|-|-|-||-|-|-|-||-||10|package"),
    QStringLiteral(
        "12|INV-0517|2021-05-03|2021-05-03|PAYMENT O'BRIEN TRADERS FOR INVOICE|-11500|-|11500|-1500|8400000|0|1|5|6|"
        "950-0000|8|CUS-T01|12|ID-1"),
};

} // namespace

TEST_F(OsfPost, BatchRowsAreThePackagesAndASecondRunPostsNothing)
{
    ASSERT_EQ(Marks(), kUnmarked);
    const TExportResult r = Post();
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    // Three of the four lines go, as ID-4 is passed over. The two payments land in BAT3T12 and the
    // one receipt in BAT3T13.
    EXPECT_EQ(r.Lines, 3);
    EXPECT_EQ(r.Batches, (QStringList{QStringLiteral("BAT3T12: 2 lines"), QStringLiteral("BAT3T13: 1 lines")}));
    EXPECT_TRUE(r.Files.isEmpty());
    EXPECT_EQ(Batch("BAT3T12"), Join(kPayments));
    EXPECT_EQ(Batch("BAT3T13"), Join(kReceipts));
    EXPECT_EQ(Marks(), kMarked);

    // The first run cleared the ticks, so this one finds no line to post. Comparing the full
    // batches again shows that no row was added or renumbered.
    const TExportResult again = Post();
    EXPECT_EQ(again.Status, TExportResult::Done);
    EXPECT_EQ(again.Lines, 0);
    EXPECT_EQ(Batch("BAT3T12"), Join(kPayments));
    EXPECT_EQ(Batch("BAT3T13"), Join(kReceipts));
}

TEST_F(OsfPost, ALineTickedAgainIsFoundInItsBatchAndNotPostedTwice)
{
    ASSERT_EQ(Post().Status, TExportResult::Done);
    // Only the marks on the statement line are put back. Its row stays in BAT3T12, so the next run
    // meets a line that looks new but is already posted.
    Books->Exec(QStringLiteral("UPDATE DnlBanks SET BCanExport=1, BExported=0 WHERE STRANSID='ID-2'"));
    const TExportResult r = Post();
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    // A line found in its batch is counted apart from the posted ones, so Lines stays at 0 while
    // AlreadyPosted is 1.
    EXPECT_EQ(r.Lines, 0);
    EXPECT_EQ(r.AlreadyPosted, 1);
    EXPECT_EQ(Batch("BAT3T12"), Join(kPayments));
    EXPECT_EQ(Marks(), kMarked) << "the line found in its batch is marked exported again";
}

struct TFailureCase {
    // This also becomes the last part of the test's name, where GoogleTest accepts only letters,
    // digits and underscores.
    const char *Name;
    QStringList Inject; // makes the last payment fail
    // Undoes what Inject did, so that the rerun on the same books can go through.
    QStringList Mend;
    // Only a part of the expected message, since it is looked for inside the whole text.
    const char *Message;
};
// GoogleTest finds this overload by the argument's type and prints the case by its name. Without
// it a failure would show the raw bytes of the struct.
void PrintTo(const TFailureCase &c, std::ostream *os) { *os << c.Name; }

// OsfPost already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class OsfPostFailure : public OsfPost, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(OsfPostFailure, HalfWayLeavesNothingAndTheRerunPostsEachLineOnce)
{
    // Both cases let RENT MAY through and fail on STATIONERY. One has a trigger raise an exception
    // for that description, the other gives it a reference of 13 characters, STAT-0517-MAY, for a
    // column of 10.
    Books->ExecAll(GetParam().Inject);
    const TExportResult failed = Post();
    ASSERT_EQ(failed.Status, TExportResult::Failed);
    EXPECT_TRUE(failed.Message.contains(QString::fromLatin1(GetParam().Message))) << failed.Message.toStdString();
    EXPECT_EQ(Batch("BAT3T12"), Join(QStringList())) << "the payment posted before the failure went again";
    EXPECT_EQ(Batch("BAT3T13"), Join(kReceipts.mid(0, 1)));
    // The marks must be undone together with the rows. A line marked without its row would never
    // be posted, as the next run would pass over it.
    EXPECT_EQ(Marks(), kUnmarked);

    Books->ExecAll(GetParam().Mend);
    const TExportResult r = Post();
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    EXPECT_EQ(r.Lines, 3);
    EXPECT_EQ(Batch("BAT3T13"), Join(kReceipts));
    EXPECT_EQ(BatchRows("BAT3T12").size(), 2);
    EXPECT_EQ(Marks(), kMarked);
    // One more run after the recovery shows that the rerun's marks were kept and that neither
    // payment is posted a second time.
    EXPECT_EQ(Post().Lines, 0);
    EXPECT_EQ(BatchRows("BAT3T12").size(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Post, OsfPostFailure,
    ::testing::Values(
        TFailureCase{"PackageRefusesTheRow",
                     {QStringLiteral("CREATE EXCEPTION NO_POSTING 'the batch is being posted'"),
                      QStringLiteral("CREATE TRIGGER BAT3T12_BUSY FOR BAT3T12 BEFORE INSERT AS BEGIN "
                                     "IF (NEW.SDESCRIPTION = 'STATIONERY') THEN EXCEPTION NO_POSTING; END")},
                     {QStringLiteral("DROP TRIGGER BAT3T12_BUSY")},
                     "the batch is being posted"},
        TFailureCase{"ValueTooLongForTheBatch",
                     {QStringLiteral("UPDATE DnlBanks SET SREFERENCE='STAT-0517-MAY' WHERE STRANSID='ID-3'")},
                     {QStringLiteral("UPDATE DnlBanks SET SREFERENCE='O''B-12' WHERE STRANSID='ID-3'")},
                     "longer than the 10 characters SREFERENCE holds"}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(OsfPost, RefusalsComeBeforeAnythingIsWritten)
{
    // The two refusals have different grounds: in the first no user is given at all, in the second
    // user 0 is given, but the batch tables made above belong to user 3 only.
    const struct {
        const char *Name;
        std::optional<TPostingUser> User;
        QString Message;
    } cases[] = {
        {"no user chosen", std::nullopt, QStringLiteral("Selected User not Found in OSFianancils")},
        {"user without batches", TPostingUser{0, QStringLiteral("DEFAULT User")},
         QStringLiteral(
             "Cachbooks not Found in OSFiancials. Please Open at least once your cashbooks as \"DEFAULT User\"")},
    };
    // Both cases run on the same books without a reset, so the checks after the loop cover them
    // together. The messages are compared whole, their spelling included.
    for (const auto &c : cases) {
        const TExportResult r = Post(c.User);
        EXPECT_EQ(r.Status, TExportResult::Failed) << c.Name;
        EXPECT_EQ(r.Message, c.Message) << c.Name;
    }
    EXPECT_EQ(Batch("BAT3T12"), Join(QStringList()));
    EXPECT_EQ(Batch("BAT3T13"), Join(kReceipts.mid(0, 1)));
    EXPECT_EQ(Marks(), kUnmarked);
}

TEST_F(OsfPost, EveryFirebirdPackageTypePostsTheSameBatch)
{
    // The distributions of the package share its batch tables; file mode has no writer.
    for (const int key : {4, 6, 7}) {
        TExportFlow flow(*C);
        flow.TypeKey = key;
        flow.Direct = false;
        EXPECT_EQ(flow.Run().Status, TExportResult::NoWriter) << key;
    }
    // The lines must still be unposted after the three file-mode calls. Had one of them marked a
    // line, this posting under type 7 would leave it out and the batch would differ from the one
    // type 3 makes.
    const TExportResult r = Post(TPostingUser{3, QStringLiteral("Thandi")}, 7);
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    EXPECT_EQ(Batch("BAT3T12"), Join(kPayments));
}

TEST_F(OsfPost, TheCommandLinePostsUnderTheNamedUser)
{
    // The name is taken while the connection is still open, for the child process to open the same
    // file.
    const QString database = Books->Db().databaseName();
    Books->Db().close(); // the command opens the file itself
    QTemporaryDir data;
    // Each call starts a new process, which the globals set by SelectView do not reach, so the
    // module, database, account and type all go on the command line. The calls share one temporary
    // data folder, which keeps them away from the settings of whoever runs the tests.
    const auto run = [&](const QStringList &extra) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TILLORA_DATA_DIR"), data.path());
        env.insert(QStringLiteral("TILLORA_SECRET_STORE"), QStringLiteral("file"));
        p.setProcessEnvironment(env);
        p.start(CliPath(),
                QStringList{QStringLiteral("export"), QStringLiteral("--module"), QStringLiteral("3"),
                            QStringLiteral("--database"), database, QStringLiteral("--account"),
                            QStringLiteral("62500012345"), QStringLiteral("--type"), QStringLiteral("3")}
                    + extra);
        // The exit code and both outputs are read only after the process has ended. The wait is
        // limited to a minute, so a hanging command fails the test instead of blocking it.
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                               QString::fromUtf8(p.readAllStandardError()));
    };
    auto [code, out, err] = run({QStringLiteral("--direct"), QStringLiteral("--user"), QStringLiteral("nobody")});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Selected User not Found in OSFianancils"))) << err.toStdString();
    // A call without --direct ends with code 2 and names the option, whereas the unknown user
    // above got as far as the export's own refusal and ended with 1.
    std::tie(code, out, err) = run({});
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(err.contains(QStringLiteral("--direct"))) << err.toStdString();
    // The name is matched without regard to case, and the output gives it as the package spells
    // it. All three lines are still there to post, so the two refused calls took none of them.
    std::tie(code, out, err) = run({QStringLiteral("--direct"), QStringLiteral("--user"), QStringLiteral("THANDI")});
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(
        out,
        QStringLiteral("user Thandi\nposted into BAT3T12: 2 lines\nposted into BAT3T13: 1 lines\n3 lines exported\n"));
    // The repeated command succeeds with nothing to do, and then no batch is listed, only the user
    // and the zero count.
    std::tie(code, out, err) = run({QStringLiteral("--direct"), QStringLiteral("--user"), QStringLiteral("Thandi")});
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("user Thandi\n0 lines exported\n"));

    // Batch and Marks read through this connection, which was closed for the command, so it has to
    // be open again first. The rows must equal those posted in-process by the first test.
    ASSERT_TRUE(Books->Db().open());
    EXPECT_EQ(Batch("BAT3T12"), Join(kPayments));
    EXPECT_EQ(Batch("BAT3T13"), Join(kReceipts));
    EXPECT_EQ(Marks(), kMarked);
}

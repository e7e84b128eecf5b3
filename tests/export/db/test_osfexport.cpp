// The export run on Firebird books of the OSF package, whose amounts the driver reads as
// floating values and whose text columns come back padded: the Sage One file to the cent,
// the marks kept in the package's database, a second run finding nothing, and the
// statement CSV's running balance from the stored opening balance.
#include "osffixture.h"
#include "statementfixture.h"

#include "core/globals.h"
#include "export/exportflow.h"
#include "import/uimporter.h"
#include "support/booksprobe.h"
#include "support/fakebroker.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// A file that cannot be opened comes back as "(missing)", so a failed comparison tells it apart
// from a file that is there but empty.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

class OsfExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is fixed because the export puts the date and time in the file name: 14:05:09
        // on 2 March 2024 gives "books02-03-2024 14-05-09 .csv".
        SetNowProvider([] { return QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9)); });
        Books = std::make_unique<TFirebirdBooks>(TFbRoute::Embedded);
        Books->AddPackageTables();
        C = Books->Connector();
        C->UpgradeDatabase();
        // The balances imply an opening of 10000.00, as 15750.10 less 5750.10. ID-3 carries no
        // allocation, which is what separates the two exports tested below.
        ImportOwnStatement(*C, FDir.path(),
                           "2021-05-03,PAYMENT O'BRIEN,5750.10,15750.10,C,CUST01,9500000,INV-0517,0,,,ID-1\n"
                           "2021-05-04,RENT MAY,-8000.00,7750.10,G,2000000,,,0,,,ID-2\n"
                           "2021-05-04,STATIONERY,-120.20,7629.90,,,,,0,,,ID-3\n");
        if (HasFatalFailure())
            return;
        C->BankAccount = QStringLiteral("62500012345");
        C->UserFilter = {QStringLiteral("SAccountCode=?"), {QStringLiteral("62500012345")}};
        C->RefreshTransactions(QStringLiteral("DPostedDate"), 0, true);
        GlobalVars.CurrentBank = {};
        GlobalVars.CurrentBank.StatementAccount = QStringLiteral("62500012345");
        GlobalVars.CurrentBank.Account.Code = QStringLiteral("8400000");
    }
    void TearDown() override
    {
        // The connector came from the books and works on their database, so it goes first.
        C.reset();
        Books.reset();
        SetNowProvider(nullptr);
        GlobalVars.CurrentBank = {};
    }
    // Each call builds a new flow, so one run can know of an earlier one only through the database
    // and the output folder.
    TExportResult Run(int key)
    {
        TExportFlow flow(*C);
        flow.TypeKey = key;
        flow.Folder = Out.path();
        flow.FileName = QStringLiteral("books");
        return flow.Run();
    }
    QStringList Rows(const QString &sql) { return SqlRows(Books->Db(), sql, {}, TPadding::Trim); }

    TScopedFakeBroker Broker;
    QTemporaryDir FDir, Out;
    std::unique_ptr<TFirebirdBooks> Books;
    std::unique_ptr<TdmOSf> C;
};

} // namespace

TEST_F(OsfExport, SageOneToTheCentMarkedOnceInThePackagesBooks)
{
    const TExportResult r = Run(10);
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    EXPECT_EQ(r.Lines, 2) << "the unallocated line stays";
    ASSERT_EQ(r.Files.size(), 1);
    EXPECT_EQ(QFileInfo(r.Files.first()).fileName(), QStringLiteral("books02-03-2024 14-05-09 .csv"));
    const QList<QByteArray> lines = ReadFile(r.Files.first()).split('\n');
    // Splitting at the newlines gives the heading, the two exported lines and an empty piece after
    // the last newline, which makes four.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(
        lines[1].startsWith("2021-05-03,\"\",\"PAYMENT O'BRIEN\",\"Customer\",\"O'Brien Traders\",\"INV-0517\","))
        << lines[1].constData();
    // The amount is written without its trailing zero. A floating value passed on unrounded could
    // show here as a long fraction.
    EXPECT_TRUE(lines[1].contains(",5750.1,\"true\",\"\",")) << lines[1].constData();
    EXPECT_TRUE(lines[2].contains(",-8000,\"true\",")) << lines[2].constData();
    // The marks are joined without separators: "10-1" is exported 1, can export 0 and used for
    // batch -1, while the unallocated ID-3 keeps "010".
    EXPECT_EQ(Rows(QStringLiteral(
                  "SELECT STRANSID || '=' || BEXPORTED || BCANEXPORT || BUSEFORBATCH FROM DNLBANKS ORDER BY STRANSID")),
              (QStringList{QStringLiteral("ID-1=10-1"), QStringLiteral("ID-2=10-1"), QStringLiteral("ID-3=010")}));

    // The clock moves on, so a second file would get a name of its own and raise the count below
    // instead of replacing the first one.
    SetNowProvider([] { return QDateTime(QDate(2024, 3, 2), QTime(14, 6, 0)); });
    const TExportResult again = Run(10);
    EXPECT_EQ(again.Status, TExportResult::Done);
    EXPECT_EQ(again.Lines, 0);
    EXPECT_EQ(QDir(Out.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(OsfExport, StatementBalanceRunsFromTheStoredOpening)
{
    const TExportResult r = Run(15);
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    ASSERT_EQ(r.Files.size(), 1);
    // The balance starts from 10000.00: plus 5750.10 is 15750.10, less 8000.00 is 7750.10, less
    // 120.20 is 7629.90. Unlike the type 10 export, this one includes the unallocated ID-3.
    EXPECT_EQ(ReadFile(r.Files.first()),
              QByteArray("Tillora Statement\r\nDate format,\"yyyy-mm-dd\"\r\nBank Account Number,\"62500012345\"\r\n"
                         "Date,Description,Amount,Balance\r\n"
                         "2021-05-03,\"PAYMENT O'BRIEN\",5750.1,15750.1\r\n"
                         "2021-05-04,\"RENT MAY\",-8000,7750.1\r\n"
                         "2021-05-04,\"STATIONERY\",-120.2,7629.9\r\n"));
}

// A file export of the package's Firebird books stopped at a stage (a throw where a crash would
// be): the record of the run lives in the package's database beside the marks, and the next
// run finishes what it left, so each line is in exactly one file and marked once.
TEST_F(OsfExport, AStoppedFileExportIsFinishedByTheNextRun)
{
    // A type of its own lets EXPECT_THROW tell the planned stop from any other exception the run
    // might raise.
    struct TStopped {};
    // The first pass stops at 14:10 and reruns at 14:11, the second at 14:20 and 14:21, so no two
    // runs share a time in their file names.
    int minute = 10;
    for (const TExportStage stage : {TExportStage::FilesWritten, TExportStage::MarksCommitted}) {
        SCOPED_TRACE(ExportStageName(stage).toStdString());
        // The pass before has marked the two lines, so they are ticked again. ID-3 was never
        // marked and is left as it is.
        C->ExecSQL(
            QStringLiteral("UPDATE DNLBANKS SET BCanExport=1, BExported=0, BUSEFORBATCH=0 WHERE STRANSID<>'ID-3'"));
        // removeRecursively deletes the folder itself as well, so it has to be made again. It must
        // start empty because exactly one file is expected at the end.
        QDir(Out.path()).removeRecursively();
        QDir().mkpath(Out.path());
        SetNowProvider([minute] { return QDateTime(QDate(2024, 3, 2), QTime(14, minute, 0)); });
        TExportFlow flow(*C);
        flow.TypeKey = 10;
        flow.Folder = Out.path();
        flow.FileName = QStringLiteral("books");
        flow.AtStage = [stage](TExportStage at) {
            if (at == stage)
                throw TStopped{};
        };
        EXPECT_THROW(flow.Run(), TStopped);
        // Marks survive only a stop after their commit. At FilesWritten the files exist but no
        // line is marked yet.
        const bool kept = stage == TExportStage::MarksCommitted;
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM DNLBANKS WHERE BEXPORTED=1")),
                  QStringList{kept ? QStringLiteral("2") : QStringLiteral("0")});

        SetNowProvider([minute] { return QDateTime(QDate(2024, 3, 2), QTime(14, minute + 1, 0)); });
        const TExportResult next = Run(10);
        ASSERT_EQ(next.Status, TExportResult::Done) << next.Message.toStdString();
        // With the marks kept there is nothing new to export, and the next run reports the one
        // file it finished. Without them both lines are exported afresh and nothing counts as
        // finished.
        EXPECT_EQ(next.Lines, kept ? 0 : 2);
        EXPECT_EQ(next.Finished.size(), kept ? 1 : 0);
        const QStringList files = QDir(Out.path()).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
        const QByteArray bytes = ReadFile(Out.filePath(files.first()));
        EXPECT_EQ(bytes.count("PAYMENT O'BRIEN"), 1);
        EXPECT_EQ(bytes.count("RENT MAY"), 1);
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM DNLBANKS WHERE BEXPORTED=1")), QStringList{"2"});
        // No record of a run may stay behind, whichever way it was settled.
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM OBKEXPORTFILES")), QStringList{"0"});
        minute += 10;
    }
}

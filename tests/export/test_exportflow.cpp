// The export run on real personal books: a failure anywhere (a full disk among them) leaves no
// file and no marked line, a rerun exports each line once and the run after it nothing; a run
// stopped at any stage is finished by the next one with each line in exactly one file; split
// lines each once and never a line of type 200; the Pastel question; the types without a writer
// here; the type list, preselection and export folder the assistant starts with.
#include "export/exportbooks.h"

#include "core/filesync.h"
#include "core/globals.h"
#include "export/exportflow.h"
#include "store/schema.h"
#include "support/fakebroker.h"
#include "support/testenv.h"
#include "workspace/settings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Holds the clock, the message broker and the books for the runs below. Time stands still unless a
// test moves FNow, which makes file names predictable and lets a test place two runs in the same
// second.
class ExportRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The provider captures this fixture, so TearDown has to remove it before the fixture is
        // gone.
        SetNowProvider([this] { return FNow; });
        B.Connector->Periods.append({QDate(2024, 1, 1), QDate(2024, 12, 31), 1});
    }
    void TearDown() override { SetNowProvider(nullptr); }
    TLine Line(qint64 no, const char *date, const char *amount, const char *allocate)
    {
        TLine l;
        l.RecordNo = no;
        l.Date = QString::fromLatin1(date);
        l.Amount = QString::fromLatin1(amount);
        l.Allocate = QString::fromLatin1(allocate);
        l.Description = QStringLiteral("Line %1").arg(no);
        return l;
    }
    // Each call builds a new flow, as a restarted program would; whatever one run passes on to the
    // next must therefore be in the books or in the folder. The stage callback lets a test step in
    // at a given point.
    TExportResult Run(int key, bool direct = false, const QString &folder = QString(),
                      const std::function<void(TExportStage)> &atStage = {})
    {
        TExportFlow flow(*B.Connector);
        flow.TypeKey = key;
        flow.Direct = direct;
        flow.Folder = folder.isEmpty() ? B.Out.path() : folder;
        flow.FileName = DefaultExportFileName(CurrentBankCode());
        flow.OnLongDescriptions = [] { return true; };
        flow.AtStage = atStage;
        return flow.Run();
    }
    // `count` allocated lines, deposits and withdrawals in turn, each named "Payment N of".
    void AddLines(int count)
    {
        for (int no = 1; no <= count; ++no) {
            TLine l = Line(no, "2024-02-10", no % 2 ? "-12.50" : "40.00", "4000");
            l.Description = QStringLiteral("Payment %1 of the month").arg(no);
            B.Add(l);
        }
        // Selecting comes last, so the view already holds the new lines.
        B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));
    }
    // How many files the package finds in the folder hold line `no` (an IIF file names a line
    // in two rows of its group).
    static int TimesWritten(const QString &folder, int no)
    {
        // The word after the number matters: "Payment 1 of" is not found within "Payment 12 of",
        // while "Payment 1" would be.
        const QByteArray name = QStringLiteral("Payment %1 of").arg(no).toUtf8();
        int times = 0;
        // Counts files, not occurrences, and passes over temporary ones, since a line is only
        // delivered once it is in a file with its final name.
        for (const QString &file : QDir(folder).entryList(QDir::Files))
            if (!file.endsWith(QLatin1String(".part")) && ReadAll(folder + QLatin1Char('/') + file).contains(name))
                ++times;
        return times;
    }
    static QStringList PartFiles(const QString &folder)
    {
        return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    }
    QStringList RunRecord()
    {
        // The table does not exist before the first file export. Asking for it first lets "no
        // table" and "no rows" both read as an empty record.
        return B.Connector->TableExists(schema::ExportFilesTable())
            ? B.Books.Rows(QStringLiteral("SELECT SRunID||'|'||WState FROM ObkExportFiles"))
            : QStringList();
    }
    // File names carry this moment: 2 March 2024, 14:05:09 appears as "02-03-2024 14-05-09".
    QDateTime FNow{QDate(2024, 3, 2), QTime(14, 5, 9)};
    TScopedFakeBroker Broker;
    TExportBooks B;
};

} // namespace

// The same three lines fail once for each reason; nothing of the failed run remains, the
// mended rerun exports each line once, and the run after it finds nothing.
class ExportFailure : public ExportRun, public ::testing::WithParamInterface<const char *> {};

// Each reason breaks the run at a different point: writing the files, marking a line, committing
// the marks or checking the lines. The checks after the failure are the same for all of them, and
// so is the rerun once the cause is removed.
TEST_P(ExportFailure, LeavesNothingAndTheRerunExportsOnce)
{
    const std::string reason = GetParam();
    B.Add(Line(1, "2024-01-15", "250.00", "C001"));
    B.Add(Line(2, "2024-01-16", "-20.00", "4000"));
    B.Add(Line(3, "2024-01-17", "-30.00", reason == "LineWithoutAccount" ? "" : "4000"));
    B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));

    // The folder stays read-only for as long as this object lives; the reset further down is what
    // mends this case.
    std::unique_ptr<TReadOnlyFolder> readOnly;
    if (reason == "UnwritableFolder") {
        readOnly = std::make_unique<TReadOnlyFolder>(B.Out.path());
        if (!readOnly->Active())
            GTEST_SKIP() << "the folder cannot be made read-only here";
    } else if (reason == "MarkRefused") {
        B.Books.Exec(QStringLiteral("CREATE TRIGGER refuse_mark BEFORE UPDATE OF BExported ON DnlBanks "
                                    "WHEN old.WRecordNo=3 BEGIN SELECT RAISE(ABORT,'mark refused'); END"));
    } else if (reason == "CommitRefused") {
        // The marks are refused only when the unit commits, after the files are in place: a
        // deferred reference to a row that does not exist.
        B.Books.Exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        B.Books.Exec(QStringLiteral("CREATE TABLE MarkParent (Id INTEGER PRIMARY KEY)"));
        B.Books.Exec(QStringLiteral(
            "CREATE TABLE MarkLog (Ref INTEGER REFERENCES MarkParent(Id) DEFERRABLE INITIALLY DEFERRED)"));
        // MarkParent is empty, so the reference 99 points at nothing. Being deferred, it lets the
        // insert and the mark pass and makes the commit fail.
        B.Books.Exec(QStringLiteral("CREATE TRIGGER log_mark AFTER UPDATE OF BExported ON DnlBanks "
                                    "WHEN new.WRecordNo=3 BEGIN INSERT INTO MarkLog VALUES (99); END"));
    }

    const TExportResult failed = Run(1);
    EXPECT_EQ(failed.Status, TExportResult::Failed);
    EXPECT_FALSE(failed.Message.isEmpty());
    if (reason == "CommitRefused") {
        EXPECT_TRUE(failed.Message.contains(QLatin1String("could not keep"))) << failed.Message.toStdString();
    }
    EXPECT_TRUE(failed.Files.isEmpty());
    readOnly.reset();
    EXPECT_EQ(B.OutputFiles(), QStringList()) << "not even a temporary file";
    EXPECT_EQ(B.Marked(), QList<qint64>());
    // All three lines can still be exported, so the failure has not used up any of them.
    EXPECT_EQ(B.Books.Rows(QStringLiteral("SELECT COUNT(*) FROM DnlBanks WHERE BCanExport=1")),
              QStringList{QStringLiteral("3")});

    if (reason == "MarkRefused")
        B.Books.Exec(QStringLiteral("DROP TRIGGER refuse_mark"));
    if (reason == "CommitRefused")
        B.Books.Exec(QStringLiteral("DROP TRIGGER log_mark"));
    if (reason == "LineWithoutAccount")
        B.Books.Exec(QStringLiteral("UPDATE DnlBanks SET SAllocate='4000' WHERE WRecordNo=3"));

    // The clock has not moved, so the rerun asks for the same names as the failed run. The names
    // read below have no number added, which shows that the failed run left none of them taken.
    const TExportResult rerun = Run(1);
    ASSERT_EQ(rerun.Status, TExportResult::Done) << rerun.Message.toStdString();
    EXPECT_EQ(rerun.Lines, 3);
    EXPECT_EQ(rerun.Files.size(), 2);
    EXPECT_EQ(B.Marked(), (QList<qint64>{1, 2, 3}));
    const QByteArray receipts = ReadAll(B.Out.filePath(QStringLiteral("BankFiles 1000 CBRept02-03-2024 14-05-09.csv")));
    const QByteArray payments =
        ReadAll(B.Out.filePath(QStringLiteral("BankFiles 1000 CBPymt02-03-2024 14-05-09 .csv")));
    // One deposit of 250.00 and two withdrawals: each line ends with CR LF and there is no heading
    // row, so the counts are 1 and 2.
    EXPECT_EQ(receipts.count("\r\n"), 1);
    EXPECT_EQ(payments.count("\r\n"), 2);

    // A later time gives any new file a name of its own, so a needless file would raise the count
    // of two.
    FNow = FNow.addSecs(60);
    const TExportResult third = Run(1);
    EXPECT_EQ(third.Status, TExportResult::Done);
    EXPECT_EQ(third.Lines, 0);
    EXPECT_TRUE(third.Files.isEmpty());
    EXPECT_EQ(B.OutputFiles().size(), 2) << "the run after the rerun writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Export, ExportFailure,
                         ::testing::Values("UnwritableFolder", "MarkRefused", "CommitRefused", "LineWithoutAccount"),
                         [](const auto &info) { return std::string(info.param); });

// A disk that refuses the bytes: the file of a small export is only written when its buffer
// goes, so the refusal must be seen before the marks. Nothing stays, not even a temporary
// file; the reason is the system's own; once the disk has room the rerun exports each line once.
struct TFullDiskRow {
    const char *Name;
    int Key;
    qint64 FreeBytes; // what the disk still takes: a file that starts and cannot end
    int Lines;
    // False for the types that leave lines unmarked after a successful run; the rerun is then
    // expected to mark none.
    bool Marks;
};
// googletest finds this overload through the type of its argument and prints the name of the row
// in place of its raw bytes.
void PrintTo(const TFullDiskRow &row, std::ostream *os) { *os << row.Name; }

class ExportToFullDisk : public ExportRun, public ::testing::WithParamInterface<TFullDiskRow> {};

// Runs the same export twice on a small file system, first without room and then with it. Checking
// the record as well as the files and the marks shows that the failed run left nothing a later run
// could try to finish.
TEST_P(ExportToFullDisk, FailsWithTheSystemsReasonAndTheRerunExportsOnce)
{
    const TFullDiskRow &row = GetParam();
    TFullFileSystem disk(row.FreeBytes);
    // Checked before any line is added: without the mounted file system there is no full disk, and
    // the run would succeed for the wrong reason.
    if (!disk.Active())
        GTEST_SKIP() << "a small file system cannot be mounted here (mounting needs root)";
    TScopedDataDir data;
    AddLines(row.Lines);

    const TExportResult full = Run(row.Key, false, disk.Folder());
    EXPECT_EQ(full.Status, TExportResult::Failed) << full.Message.toStdString();
    // The message must carry the system's text for ENOSPC, so a general "export failed" is not
    // enough.
    EXPECT_TRUE(full.Message.contains(SystemErrorText(ENOSPC))) << full.Message.toStdString();
    EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "not even a temporary file";
    EXPECT_EQ(B.Marked(), QList<qint64>());
    EXPECT_EQ(RunRecord(), QStringList()) << "a failed run leaves no record";

    disk.Free();
    FNow = FNow.addSecs(60);
    const TExportResult rerun = Run(row.Key, false, disk.Folder());
    ASSERT_EQ(rerun.Status, TExportResult::Done) << rerun.Message.toStdString();
    EXPECT_EQ(rerun.Lines, row.Lines);
    EXPECT_EQ(B.Marked().size(), row.Marks ? row.Lines : 0);
    // Looks for each line by name, because a correct line count alone would not show that a line
    // is missing from the files or stands in two of them.
    for (int no = 1; no <= row.Lines; ++no)
        EXPECT_EQ(TimesWritten(disk.Folder(), no), 1) << "line " << no;
}

// With 0 free bytes the first write to the disk already fails. With 4096 or 8192 a file of 280
// lines begins and then runs out of room, which tests the removal of a partly written file.
INSTANTIATE_TEST_SUITE_P(Export, ExportToFullDisk,
                         ::testing::Values(TFullDiskRow{"QuickBooksFiveLines", 2, 0, 5, true},
                                           TFullDiskRow{"SageOneFortyLines", 10, 0, 40, true},
                                           TFullDiskRow{"XeroUnderSixteenKilobytes", 14, 0, 280, true},
                                           TFullDiskRow{"XeroPartlyWritten", 14, 8192, 280, true},
                                           TFullDiskRow{"PastelBothFiles", 1, 0, 6, true},
                                           TFullDiskRow{"PastelPartlyWritten", 1, 4096, 280, true},
                                           TFullDiskRow{"StatementCsv", 15, 0, 5, false},
                                           TFullDiskRow{"MsExcel", 11, 0, 5, false},
                                           TFullDiskRow{"PalladiumFiles", 5, 0, 6, false}),
                         [](const auto &info) { return std::string(info.param.Name); });

// A run stopped at each stage of a file export (a throw in place of the crash): the next run
// finishes what it left, so that every line is in exactly one file and marked, no temporary
// file and no record remain, and the run after that exports nothing.
struct TStopRow {
    const char *Name;
    int Key;
    TExportStage Stage;
};
void PrintTo(const TStopRow &row, std::ostream *os) { *os << row.Name; }

// It does not derive from std::exception, so a handler for that type lets it pass and it reaches
// the EXPECT_THROW of the test.
struct TStopped {};

class ExportStopped : public ExportRun, public ::testing::WithParamInterface<TStopRow> {};

// The commit of the marks is the turning point. A run stopped before it is done again from the
// start; a run stopped after it must not export the lines again, only put the waiting files in
// place.
TEST_P(ExportStopped, TheNextRunFinishesItWithEachLineOnce)
{
    const TStopRow &row = GetParam();
    constexpr int kLines = 6;
    AddLines(kLines);
    // True for MarksCommitted, FilePlaced and FilesPlaced. MarksWritten is not among them: the
    // marks are set by then but not committed, so the stop undoes them.
    const bool marked = row.Stage != TExportStage::FilesWritten && row.Stage != TExportStage::MarksWritten;

    EXPECT_THROW(Run(row.Key, false, QString(),
                     [&](TExportStage stage) {
                         if (stage == row.Stage)
                             throw TStopped{};
                     }),
                 TStopped);
    EXPECT_EQ(B.Marked().size(), marked ? kLines : 0) << "the marks are kept exactly when their unit committed";
    // Taken before the next run, so that files already in place can be told from those the next
    // run puts there.
    const QStringList filesLeft = B.OutputFiles();
    // FilePlaced is left out because a Pastel run then has one of its two files in place: some
    // lines are in a file and others are not yet.
    if (row.Stage != TExportStage::FilePlaced) {
        for (int no = 1; no <= kLines; ++no)
            EXPECT_EQ(TimesWritten(B.Out.path(), no), row.Stage == TExportStage::FilesPlaced ? 1 : 0)
                << "before its files are put in place, a stopped run leaves line " << no << " in no file";
    }

    FNow = FNow.addSecs(60);
    const TExportResult next = Run(row.Key);
    ASSERT_EQ(next.Status, TExportResult::Done) << next.Message.toStdString();
    EXPECT_EQ(next.Interrupted, QStringList());
    // Lines counts what this run exports itself: all 6 when the marks were lost, and 0 when they
    // were kept, even though waiting files are put in place.
    EXPECT_EQ(next.Lines, marked ? 0 : kLines);
    if (marked) {
        // Only files with their final names hold "BankFiles". For Pastel stopped after its first
        // file, 1 is already there and 1 is finished now, which makes 2; stopped right after the
        // commit it is 0 and 2.
        EXPECT_EQ(next.Finished.size() + filesLeft.filter(QStringLiteral("BankFiles")).size(), row.Key == 1 ? 2 : 1)
            << "the stopped run's files are put in place, none twice";
    }
    for (int no = 1; no <= kLines; ++no)
        EXPECT_EQ(TimesWritten(B.Out.path(), no), 1) << "line " << no;
    EXPECT_EQ(B.Marked().size(), kLines);
    EXPECT_EQ(PartFiles(B.Out.path()), QStringList());
    EXPECT_EQ(RunRecord(), QStringList());

    // The run after the recovery shows that the recovery itself is not repeated: nothing to export
    // and nothing to finish.
    FNow = FNow.addSecs(60);
    const TExportResult third = Run(row.Key);
    EXPECT_EQ(third.Lines, 0);
    EXPECT_TRUE(third.Finished.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Export, ExportStopped,
                         ::testing::Values(TStopRow{"PastelFilesWritten", 1, TExportStage::FilesWritten},
                                           TStopRow{"PastelMarksWritten", 1, TExportStage::MarksWritten},
                                           TStopRow{"PastelMarksCommitted", 1, TExportStage::MarksCommitted},
                                           TStopRow{"PastelFirstFilePlaced", 1, TExportStage::FilePlaced},
                                           TStopRow{"PastelFilesPlaced", 1, TExportStage::FilesPlaced},
                                           TStopRow{"QuickBooksFilesWritten", 2, TExportStage::FilesWritten},
                                           TStopRow{"QuickBooksMarksCommitted", 2, TExportStage::MarksCommitted},
                                           TStopRow{"QuickBooksFilesPlaced", 2, TExportStage::FilesPlaced},
                                           TStopRow{"SageOneMarksWritten", 10, TExportStage::MarksWritten},
                                           TStopRow{"SageOneMarksCommitted", 10, TExportStage::MarksCommitted},
                                           TStopRow{"SageOneFilePlaced", 10, TExportStage::FilePlaced},
                                           TStopRow{"XeroFilesWritten", 14, TExportStage::FilesWritten},
                                           TStopRow{"XeroMarksCommitted", 14, TExportStage::MarksCommitted},
                                           TStopRow{"XeroFilesPlaced", 14, TExportStage::FilesPlaced}),
                         [](const auto &info) { return std::string(info.param.Name); });

// What a killed run leaves, as the books and the folder hold it, and what the next export
// makes of it: the run's record is written straight into the books, its temporary file into
// the folder.
struct TLeftoverRow {
    const char *Name;
    // The state decides between discarding and finishing: with 0 the lines are still unmarked and
    // will be exported afresh, with 1 the file is the only place that holds them.
    int State;  // of the record: 0 while writing, 1 once the marks were kept
    bool Part;  // the temporary file is there
    bool Final; // a file holds the name: "same" the temporary file itself (a hard link)
    bool SameFile;
    // What the next export finds
    bool Placed;  // the file is put in place
    bool Problem; // it cannot be finished and says so
    bool RecordStays;
};
void PrintTo(const TLeftoverRow &row, std::ostream *os) { *os << row.Name; }

class ExportLeftovers : public ExportRun, public ::testing::WithParamInterface<TLeftoverRow> {};

// Builds the remains of a killed run by hand, one row for each state of the record, the temporary
// file and the final name, and then lets an ordinary export deal with them.
TEST_P(ExportLeftovers, AreFinishedOrNamedByTheNextExport)
{
    const TLeftoverRow &row = GetParam();
    // The record's table comes with the first file export of the books.
    AddLines(1);
    // This run writes a file of its own, stamped 02-03-2024 14-05-09, so its name does not meet
    // the one used for the leftovers below.
    ASSERT_EQ(Run(14).Lines, 1);
    const QString final = B.Out.filePath(QStringLiteral("BankFiles 1000 01-03-2024 10-00-00 .csv"));
    const QString part = B.Out.filePath(QStringLiteral("tillora-export-00000000000000aa-1.part"));
    B.Books.Exec(QStringLiteral("INSERT INTO ObkExportFiles (SRunID,WFileNo,WState,WLines,SStarted,SFileName,"
                                "SPartName) VALUES ('00000000000000aa',1,?,3,'2024-03-01 10:00:00',?,?)"),
                 {row.State, final, part});
    // An assertion in this lambda ends only the lambda; the test goes on, already marked as
    // failed.
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    if (row.Part)
        write(part, "the run's lines\r\n");
    // A hard link gives one file two names, as when a run is killed after linking the final name
    // and before removing the temporary one. The temporary file must exist for this, so it is
    // written first.
    if (row.Final && row.SameFile)
        ASSERT_EQ(::link(QFile::encodeName(part).constData(), QFile::encodeName(final).constData()), 0);
    else if (row.Final)
        write(final, "another program's file\r\n");

    // The only line was exported above, so this run has nothing new to write and its result shows
    // the leftovers alone.
    const TExportResult next = Run(14);
    ASSERT_EQ(next.Status, TExportResult::Done) << next.Message.toStdString();
    EXPECT_FALSE(QFile::exists(part)) << "the temporary file is gone";
    if (row.Placed) {
        ASSERT_EQ(next.Finished.size(), 1);
        // The path is taken from the result instead of from the record, because a name taken by
        // another file means the lines are placed under a different one.
        EXPECT_EQ(ReadAll(next.Finished.first()), QByteArray("the run's lines\r\n"));
        if (row.Final) {
            EXPECT_EQ(ReadAll(final), QByteArray("another program's file\r\n")) << "a file is never replaced";
        }
    } else {
        EXPECT_EQ(next.Finished, QStringList());
    }
    EXPECT_EQ(!next.Interrupted.isEmpty(), row.Problem) << next.Interrupted.join(QLatin1Char('\n')).toStdString();
    if (row.Problem) {
        EXPECT_TRUE(next.Interrupted.first().contains(QDir::toNativeSeparators(final)))
            << next.Interrupted.first().toStdString();
    }
    // Only a run that cannot be finished keeps its record, so that the missing file can be named
    // again later.
    EXPECT_EQ(RunRecord().size(), row.RecordStays ? 1 : 0);
}

// The rows follow the decisions one by one. In state 0 the temporary file is dropped. In state 1 a
// temporary file is placed, under another name if its own is taken; if it is the same file as the
// final one, only the extra name goes. When just the final file exists the run counts as finished,
// and when neither exists it is reported.
INSTANTIATE_TEST_SUITE_P(
    Export, ExportLeftovers,
    ::testing::Values(TLeftoverRow{"KilledWhileWriting", 0, true, false, false, false, false, false},
                      TLeftoverRow{"KilledBeforeTheFileWasMade", 0, false, false, false, false, false, false},
                      TLeftoverRow{"KilledAfterTheMarks", 1, true, false, false, true, false, false},
                      TLeftoverRow{"KilledWhileLinkingInPlace", 1, true, true, true, false, false, false},
                      TLeftoverRow{"NameTakenMeanwhile", 1, true, true, false, true, false, false},
                      TLeftoverRow{"KilledAfterThePlacing", 1, false, true, false, false, false, false},
                      TLeftoverRow{"TemporaryFileGone", 1, false, false, false, false, true, true}),
    [](const auto &info) { return std::string(info.param.Name); });

// A folder that refuses the names once the marks are kept: the run says its lines are marked and
// its file waits, the CLI and the assistant say so, and the next export puts the file in place.
TEST_F(ExportRun, AFileThatCannotTakeItsNameWaitsForTheNextExport)
{
    AddLines(3);
    std::unique_ptr<TReadOnlyFolder> readOnly;
    // The folder is closed to new names from within the run: the temporary file is already written
    // and the marks are committed, and only the renaming is still to come. Closing it earlier
    // would give a plain failure with nothing marked.
    const TExportResult r = Run(14, false, QString(), [&](TExportStage stage) {
        if (stage == TExportStage::MarksCommitted)
            readOnly = std::make_unique<TReadOnlyFolder>(B.Out.path());
    });
    if (!readOnly || !readOnly->Active())
        GTEST_SKIP() << "the folder cannot be made read-only here";
    // Unfinished differs from Failed in that the lines are marked and counted; exporting them
    // again would be wrong, and only the file is outstanding.
    EXPECT_EQ(r.Status, TExportResult::Unfinished) << r.Message.toStdString();
    EXPECT_TRUE(r.Message.contains(QLatin1String("Cannot put the file"))) << r.Message.toStdString();
    EXPECT_EQ(r.Lines, 3);
    EXPECT_EQ(B.Marked().size(), 3);
    readOnly.reset();
    EXPECT_EQ(B.OutputFiles().filter(QStringLiteral(".part")).size(), 1) << "the file waits under its temporary name";

    FNow = FNow.addSecs(60);
    const TExportResult next = Run(14);
    ASSERT_EQ(next.Status, TExportResult::Done) << next.Message.toStdString();
    // The unfinished run already reported the names its files were meant to have, and the next run
    // puts them exactly there.
    EXPECT_EQ(next.Finished, r.Files);
    for (int no = 1; no <= 3; ++no)
        EXPECT_EQ(TimesWritten(B.Out.path(), no), 1) << "line " << no;
    EXPECT_EQ(PartFiles(B.Out.path()), QStringList());
    EXPECT_EQ(RunRecord(), QStringList());
}

// When books open, the program finishes a run whose marks were kept and tells the user which
// file it put in place; a run it cannot finish is a warning that names the missing file.
TEST_F(ExportRun, OpeningTheBooksFinishesAKeptRunAndSaysSo)
{
    AddLines(1);
    ASSERT_EQ(Run(14).Lines, 1); // the record's table comes with the first file export
    // Drops whatever the first export said, so the checks below see only the messages of opening
    // the books.
    Broker->Messages.clear();
    FinishInterruptedExportsOnOpen(*B.Connector);
    EXPECT_TRUE(Broker->Messages.isEmpty()) << "nothing to finish, nothing said";

    const QString final = B.Out.filePath(QStringLiteral("BankFiles 1000 01-03-2024 10-00-00 .csv"));
    const QString part = B.Out.filePath(QStringLiteral("tillora-export-00000000000000bb-1.part"));
    const QString gone = B.Out.filePath(QStringLiteral("BankFiles 1000 01-03-2024 11-00-00 .csv"));
    // Two runs with their marks kept: the first gets its temporary file below and can be finished,
    // the second has neither a temporary nor a final file.
    B.Books.Exec(QStringLiteral("INSERT INTO ObkExportFiles (SRunID,WFileNo,WState,WLines,SStarted,SFileName,"
                                "SPartName) VALUES ('00000000000000bb',1,1,1,'2024-03-01 10:00:00',?,?),"
                                "('00000000000000cc',1,1,1,'2024-03-01 11:00:00',?,?)"),
                 {final, part, gone, gone + QStringLiteral(".part")});
    {
        QFile f(part);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept\r\n");
    }
    FinishInterruptedExportsOnOpen(*B.Connector);
    EXPECT_EQ(ReadAll(final), QByteArray("kept\r\n"));
    // Both outcomes come in one message. It is a warning as soon as one run cannot be finished,
    // even though the other one was.
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Broker->Messages[0].Kind, mkWarning);
    // The names are compared in escaped form because the message text is HTML.
    EXPECT_TRUE(Broker->Messages[0].Text.contains(HtmlEscape(final))) << Broker->Messages[0].Text.toStdString();
    EXPECT_TRUE(Broker->Messages[0].Text.contains(HtmlEscape(gone))) << Broker->Messages[0].Text.toStdString();
    EXPECT_EQ(RunRecord().size(), 1) << "the run it could not finish stays recorded";
}

TEST_F(ExportRun, SplitLinesOnceEachAndNeverLineType200)
{
    // The three parts share the transaction id S1 and add up to 60 + 30 + 10 = 100.00, the amount
    // of the hidden line. Exporting that line as well would count the money twice.
    TLine parent = Line(1, "2024-03-02", "-60.00", "4000");
    parent.Splited = 1;
    parent.TransId = QStringLiteral("S1");
    TLine second = Line(2, "2024-03-02", "-30.00", "4100");
    second.SubTransact = 1;
    second.TransId = QStringLiteral("S1");
    second.DayLine = 100001;
    TLine third = Line(3, "2024-03-02", "-10.00", "4200");
    third.SubTransact = 1;
    third.TransId = QStringLiteral("S1");
    third.DayLine = 100002;
    TLine hidden = Line(4, "2024-03-02", "-100.00", "4000");
    hidden.LineType = 200;
    for (const TLine &l : {parent, second, third, hidden})
        B.Add(l);
    B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));

    const TExportResult r = Run(14);
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    EXPECT_EQ(r.Lines, 3);
    ASSERT_EQ(r.Files.size(), 1);
    const QList<QByteArray> lines = ReadAll(r.Files.first()).split('\n');
    // Splitting at each line feed gives the header, three lines and an empty piece after the last
    // line feed, which makes 5.
    ASSERT_EQ(lines.size(), 5) << "header, three split lines, end";
    EXPECT_TRUE(lines[1].startsWith("2024-03-02,-60,")) << lines[1].constData();
    EXPECT_TRUE(lines[2].startsWith("2024-03-02,-30,")) << lines[2].constData();
    EXPECT_TRUE(lines[3].startsWith("2024-03-02,-10,")) << lines[3].constData();
    EXPECT_EQ(B.Marked(), (QList<qint64>{1, 2, 3}));
    // The line of type 200 is not only absent from the file: it is also left unmarked and can
    // still be exported.
    EXPECT_EQ(B.Books.Rows(QStringLiteral("SELECT BExported||'|'||BCanExport FROM DnlBanks WHERE WRecordNo=4")),
              QStringList{QStringLiteral("0|1")});

    FNow = FNow.addSecs(1);
    EXPECT_EQ(Run(14).Lines, 0) << "split lines are not exported again";
}

TEST_F(ExportRun, ASecondRunInTheSameSecondNeverReplacesTheFirstFile)
{
    // The account is selected once, before any line exists, so each run has to read the lines from
    // the books itself and cannot rely on what the view held at this point.
    B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));
    qint64 no = 0;
    for (const int key : {14, 2}) {
        SCOPED_TRACE(key);
        B.Add(Line(++no, "2024-03-02", "-1.00", "4000"));
        const TExportResult first = Run(key);
        ASSERT_EQ(first.Files.size(), 1) << first.Message.toStdString();
        // Kept in memory before the second run, so that a replaced or extended first file would
        // show in the comparison at the end.
        const QByteArray firstBytes = ReadAll(first.Files.first());
        // The next line arrives and goes out while the clock still shows the same second.
        B.Add(Line(++no, "2024-03-03", "-2.00", "4000"));
        const TExportResult second = Run(key);
        ASSERT_EQ(second.Files.size(), 1) << second.Message.toStdString();
        // The first line was marked by the run before, so only the new one goes out although both
        // runs fall in the same second.
        EXPECT_EQ(second.Lines, 1);
        EXPECT_NE(second.Files.first(), first.Files.first());
        EXPECT_TRUE(second.Files.first().contains(QLatin1String(" (2)"))) << second.Files.first().toStdString();
        EXPECT_EQ(ReadAll(first.Files.first()), firstBytes) << "the first run's lines are marked: its file stays";
    }
}

TEST_F(ExportRun, OnlyTheViewsAccountAndPeriod)
{
    B.Add(Line(1, "2024-03-02", "-1.00", "4000"));
    B.Add(Line(2, "2024-03-20", "-2.00", "4000"));
    TLine other = Line(3, "2024-03-03", "-3.00", "4000");
    other.Account = QStringLiteral("222");
    B.Add(other);
    B.Connector->WriteDateSetting(1, QStringLiteral("saveAsTo_111"), QDate(2024, 3, 10));
    B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));
    const TExportResult r = Run(14);
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    EXPECT_EQ(B.Marked(), QList<qint64>{1});
    EXPECT_TRUE(Broker->WaitTexts.contains(QStringLiteral("Exporting to Xero Format")))
        << Broker->WaitTexts.join(QLatin1Char('|')).toStdString();
}

// Linking the statement account to its cash book, then selecting the account as the main
// window and the command line do: the Pastel lines carry the cash book as their contra account,
// and a later link to another cash book moves the next run's lines with it.
TEST_F(ExportRun, ALinkedStatementAccountsCashBookIsThePastelContraAccount)
{
    B.Books.Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID,BSubAccounts,WFinCat) "
                                "VALUES ('8400','Cheque Account',0,0,960),('8410','Savings',0,0,960)"));
    // SelectAccount empties the current bank, including its ledger code, and the lookup then fills
    // it from the stored link. Both steps are needed after each new link, or the run would go on
    // with the earlier cash book.
    auto select = [this] {
        B.SelectAccount(QStringLiteral("111"));
        B.Connector->LookupBankLedger(GlobalVars.CurrentBank);
    };
    // The withdrawals' file; its twelfth column is the contra account.
    auto payments = [](const TExportResult &r) {
        for (const QString &file : r.Files)
            if (file.contains(QLatin1String("CBPymt")))
                return file;
        return QString();
    };
    // Sections count from 0, so 11 is the twelfth. The split knows nothing of quotes, so the
    // fields before it must hold no comma. The quotes around the value are kept, hence "8400" with
    // quotes in the checks.
    auto contra = [&](const TExportResult &r) {
        return QString::fromUtf8(ReadAll(payments(r))).section(QLatin1Char(','), 11, 11);
    };
    LinkBankAccount(*B.Connector, QStringLiteral("111"), QStringLiteral("8400"));
    B.Add(Line(1, "2024-01-15", "-20.00", "4000"));
    select();
    TExportResult r = Run(1);
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    // The receipts file is listed too, although the only line is a withdrawal.
    ASSERT_EQ(r.Files.size(), 2);
    EXPECT_TRUE(r.Files.first().contains(QLatin1String("BankFiles 8400"))) << r.Files.first().toStdString();
    EXPECT_EQ(contra(r), QStringLiteral("\"8400\"")) << ReadAll(payments(r)).toStdString();

    LinkBankAccount(*B.Connector, QStringLiteral("111"), QStringLiteral("8410"));
    B.Add(Line(2, "2024-01-16", "-30.00", "4000"));
    select();
    r = Run(1);
    ASSERT_EQ(r.Files.size(), 2) << r.Message.toStdString();
    EXPECT_EQ(contra(r), QStringLiteral("\"8410\"")) << ReadAll(payments(r)).toStdString();
}

// The answer works the opposite way to what one might expect: Yes stops the run with nothing
// written or marked, and No exports the lines as they are.
TEST_F(ExportRun, PastelAsksAboutLongDescriptionsAndYesCancels)
{
    TLine l = Line(1, "2024-01-15", "-1.00", "4000");
    l.Description = QString(41, QLatin1Char('x'));
    B.Add(l);
    B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));
    // The flow is built here and not through Run, because Run sets its own OnLongDescriptions
    // handler and the question would not reach the broker.
    TExportFlow flow(*B.Connector);
    flow.TypeKey = 1;
    flow.Folder = B.Out.path();
    Broker->Answers = {mrYes};
    EXPECT_EQ(flow.Run().Status, TExportResult::Cancelled);
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Broker->Messages[0].Text, TExportFlow::LongDescriptionQuestion());
    EXPECT_EQ(Broker->Messages[0].Mode, mmQuestion);
    EXPECT_TRUE(B.OutputFiles().isEmpty());
    EXPECT_TRUE(B.Marked().isEmpty());

    Broker->Answers = {mrNo};
    // The same flow object runs again after the cancelled attempt, so a cancel must not leave it
    // in a state that blocks a new run.
    const TExportResult anyway = flow.Run();
    EXPECT_EQ(anyway.Status, TExportResult::Done);
    EXPECT_EQ(B.Marked(), QList<qint64>{1});
}

struct TNoWriterRow {
    const char *Name;
    int Key;
    bool Direct;
};
void PrintTo(const TNoWriterRow &row, std::ostream *os) { *os << row.Name; }

class ExportNoWriter : public ExportRun, public ::testing::WithParamInterface<TNoWriterRow> {};

// A type without a writer has a status of its own, apart from Failed, and the line stays available
// for an export of another type.
TEST_P(ExportNoWriter, SaysSoAndTouchesNothing)
{
    B.Add(Line(1, "2024-01-15", "-1.00", "4000"));
    B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));
    const TExportResult r = Run(GetParam().Key, GetParam().Direct);
    EXPECT_EQ(r.Status, TExportResult::NoWriter);
    EXPECT_EQ(r.Message, TExportFlow::NoWriterMessage());
    EXPECT_TRUE(B.OutputFiles().isEmpty());
    EXPECT_TRUE(B.Marked().isEmpty());
}

// Posting into Corvan's batches needs Corvan books; other books are refused before anything
// is written or marked.
TEST_F(ExportRun, CorvanPostingOnOtherBooksIsRefused)
{
    B.Add(Line(1, "2024-01-15", "-1.00", "4000"));
    B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));
    // Key 9 with direct posting on books made as mtnone: the kind of books is refused, not the
    // type, so the status is Failed and not NoWriter.
    const TExportResult r = Run(9, true);
    EXPECT_EQ(r.Status, TExportResult::Failed);
    EXPECT_TRUE(r.Message.contains(QLatin1String("not Corvan Accounting books"))) << r.Message.toStdString();
    EXPECT_TRUE(B.OutputFiles().isEmpty());
    EXPECT_TRUE(B.Marked().isEmpty());
}

// Key 3 is listed only with direct off: it has no file form, although the same key posts directly
// into OSF books. Key 0 stands for no choice at all.
INSTANTIATE_TEST_SUITE_P(Export, ExportNoWriter,
                         ::testing::Values(TNoWriterRow{"FirebirdFileMode", 3, false}, TNoWriterRow{"AccPac", 8, false},
                                           TNoWriterRow{"XmlPacket", 12, false},
                                           TNoWriterRow{"NoneSelected", 0, false}),
                         [](const auto &info) { return std::string(info.param.Name); });

struct TPreselectRow {
    const char *Name;
    TModuleType Module;
    int Key; // 0: none
    bool Direct;
};
void PrintTo(const TPreselectRow &row, std::ostream *os) { *os << row.Name; }

class ExportPreselect : public ::testing::TestWithParam<TPreselectRow> {};

// Checks the preselected key, the posting mode and the length of the list together, because the
// index returned is only valid for the list of the same module.
TEST_P(ExportPreselect, FollowsThePackage)
{
    const TPreselectRow &r = GetParam();
    const QList<TExportTypeEntry> list = ExportTypeList(r.Module);
    // Starts as true so that the rows expecting false prove that the call sets it in any case,
    // even when no type is preselected.
    bool direct = true;
    const int index = PreselectedExportType(r.Module, direct);
    // A negative index means that nothing is preselected. It is turned into key 0 before the list
    // is touched, as the list cannot be read at -1.
    EXPECT_EQ(index < 0 ? 0 : list.at(index).Key, r.Key);
    EXPECT_EQ(direct, r.Direct);
    // Corvan books get one more entry than the others, 12 instead of 11, and it stands last, so
    // the positions of the other entries do not shift.
    EXPECT_EQ(list.size(), r.Module == mtCorvan ? 12 : 11);
    EXPECT_EQ(list.last().Caption == QLatin1String("Corvan Accounting"), r.Module == mtCorvan);
}

INSTANTIATE_TEST_SUITE_P(
    Export, ExportPreselect,
    ::testing::Values(TPreselectRow{"Personal", mtnone, 0, false}, TPreselectRow{"Pastel", mtPastel, 1, false},
                      TPreselectRow{"Osf", mtosf, 3, true}, TPreselectRow{"OsfDistro2", mtOsfDistro2, 3, true},
                      TPreselectRow{"Palladium", mtpallad, 5, false}, TPreselectRow{"Corvan", mtCorvan, 9, false},
                      TPreselectRow{"SageOne", mtSageOne, 10, false}, TPreselectRow{"Xero", mtXero, 14, false}),
    [](const auto &info) { return std::string(info.param.Name); });

// The order is the one the user sees. Key 15 appears twice with different captions, so a key alone
// does not identify an entry of the list.
TEST(ExportTypes, KeysAndCaptionsInOrder)
{
    QStringList shown;
    for (const TExportTypeEntry &e : ExportTypeList(mtnone))
        shown << QStringLiteral("%1 %2").arg(e.Key).arg(e.Caption);
    EXPECT_EQ(
        shown,
        (QStringList{QStringLiteral("1 Pastel Cashbook Entry Type"), QStringLiteral("2 Quickbooks Cashbook Journal"),
                     QStringLiteral("3 OsFinancials Cashbook Batch Entry"), QStringLiteral("8 AccPAC Batch Entry"),
                     QStringLiteral("15 Tillora CSV Statement"), QStringLiteral("12 Xml Data Packet"),
                     QStringLiteral("5 Palladium Cashbook"), QStringLiteral("11 MS Excel"),
                     QStringLiteral("10 Sage One Historic CSV"), QStringLiteral("14 Xero CashBook export"),
                     QStringLiteral("15 Tillora Standalone")}));
}

struct TFolderRow {
    const char *Name;
    TModuleType Module;
    const char *Stored;
    const char *Wanted; // "@" stands for the books folder
};
void PrintTo(const TFolderRow &row, std::ostream *os) { *os << row.Name; }

class ExportFolder : public ::testing::TestWithParam<TFolderRow> {};

TEST_P(ExportFolder, StartsWhereTheBooksSayAndIsKept)
{
    TExportBooks b;
    b.Connector->DatabaseName = b.Books.Dir.path() + QStringLiteral("/obbnkdnl.dat");
    // An empty text in the row means that no setting is written at all, which is the state of new
    // books.
    if (*GetParam().Stored)
        b.Connector->WriteSetting(0, QStringLiteral("Tillora_Export_Path"), QString::fromUtf8(GetParam().Stored),
                                  QString());
    QString wanted = QString::fromUtf8(GetParam().Wanted);
    wanted.replace(QLatin1Char('@'), b.Connector->GetBooksFolder());
    EXPECT_EQ(DefaultExportFolder(*b.Connector, GetParam().Module), wanted);
    StoreExportFolder(*b.Connector, QStringLiteral("/data/exports"));
    // The folder is stored without a closing slash and comes back with one, so callers can append
    // a file name directly.
    EXPECT_EQ(DefaultExportFolder(*b.Connector, mtnone), QStringLiteral("/data/exports/"));
}

// A lone slash or backslash counts as no folder and gives "To Import" under the books folder.
// Spaces around a path are removed and backslashes become slashes. The "Company" part is dropped
// for Sage One and Xero in any letter case: "/data/COMPANY/to IMPORT/" gives "/data/To Import/".
// For Pastel it stays.
INSTANTIATE_TEST_SUITE_P(
    Export, ExportFolder,
    ::testing::Values(
        TFolderRow{"NoneStored", mtnone, "", "@To Import/"}, TFolderRow{"RootSlash", mtnone, "/", "@To Import/"},
        TFolderRow{"RootBackslash", mtnone, "\\", "@To Import/"},
        TFolderRow{"Kept", mtnone, " /srv/out/ ", "/srv/out/"},
        TFolderRow{"SageOneDropsCompany", mtSageOne, "D:\\Data\\Company\\To Import\\", "D:/Data/To Import/"},
        TFolderRow{"XeroAnyCase", mtXero, "/data/COMPANY/to IMPORT/", "/data/To Import/"},
        TFolderRow{"OthersKeepCompany", mtPastel, "D:\\Data\\Company\\To Import\\", "D:/Data/Company/To Import/"}),
    [](const auto &info) { return std::string(info.param.Name); });

// The export run on real personal books: a failure anywhere leaves no file and no marked
// line, a rerun exports each line once and the run after it nothing; split lines each once
// and never a line of type 200; the Pastel question; the types without a writer here; the
// type list, preselection and export folder the assistant starts with.
#include "export/exportbooks.h"

#include "core/globals.h"
#include "export/exportflow.h"
#include "support/fakebroker.h"
#include "support/testenv.h"
#include "workspace/settings.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

class ExportRun : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    TExportResult Run(int key, bool direct = false)
    {
        TExportFlow flow(*B.Connector);
        flow.TypeKey = key;
        flow.Direct = direct;
        flow.Folder = B.Out.path();
        flow.FileName = DefaultExportFileName(CurrentBankCode());
        flow.OnLongDescriptions = [] { return true; };
        return flow.Run();
    }
    QDateTime FNow{QDate(2024, 3, 2), QTime(14, 5, 9)};
    TScopedFakeBroker Broker;
    TExportBooks B;
};

} // namespace

// The same three lines fail once for each reason; nothing of the failed run remains, the
// mended rerun exports each line once, and the run after it finds nothing.
class ExportFailure : public ExportRun, public ::testing::WithParamInterface<const char *> {};

TEST_P(ExportFailure, LeavesNothingAndTheRerunExportsOnce)
{
    const std::string reason = GetParam();
    B.Add(Line(1, "2024-01-15", "250.00", "C001"));
    B.Add(Line(2, "2024-01-16", "-20.00", "4000"));
    B.Add(Line(3, "2024-01-17", "-30.00", reason == "LineWithoutAccount" ? "" : "4000"));
    B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));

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
    EXPECT_EQ(B.Books.Rows(QStringLiteral("SELECT COUNT(*) FROM DnlBanks WHERE BCanExport=1")),
              QStringList{QStringLiteral("3")});

    if (reason == "MarkRefused")
        B.Books.Exec(QStringLiteral("DROP TRIGGER refuse_mark"));
    if (reason == "CommitRefused")
        B.Books.Exec(QStringLiteral("DROP TRIGGER log_mark"));
    if (reason == "LineWithoutAccount")
        B.Books.Exec(QStringLiteral("UPDATE DnlBanks SET SAllocate='4000' WHERE WRecordNo=3"));

    const TExportResult rerun = Run(1);
    ASSERT_EQ(rerun.Status, TExportResult::Done) << rerun.Message.toStdString();
    EXPECT_EQ(rerun.Lines, 3);
    EXPECT_EQ(rerun.Files.size(), 2);
    EXPECT_EQ(B.Marked(), (QList<qint64>{1, 2, 3}));
    const QByteArray receipts = ReadAll(B.Out.filePath(QStringLiteral("BankFiles 1000 CBRept02-03-2024 14-05-09.csv")));
    const QByteArray payments =
        ReadAll(B.Out.filePath(QStringLiteral("BankFiles 1000 CBPymt02-03-2024 14-05-09 .csv")));
    EXPECT_EQ(receipts.count("\r\n"), 1);
    EXPECT_EQ(payments.count("\r\n"), 2);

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

TEST_F(ExportRun, SplitLinesOnceEachAndNeverLineType200)
{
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
    ASSERT_EQ(lines.size(), 5) << "header, three split lines, end";
    EXPECT_TRUE(lines[1].startsWith("2024-03-02,-60,")) << lines[1].constData();
    EXPECT_TRUE(lines[2].startsWith("2024-03-02,-30,")) << lines[2].constData();
    EXPECT_TRUE(lines[3].startsWith("2024-03-02,-10,")) << lines[3].constData();
    EXPECT_EQ(B.Marked(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(B.Books.Rows(QStringLiteral("SELECT BExported||'|'||BCanExport FROM DnlBanks WHERE WRecordNo=4")),
              QStringList{QStringLiteral("0|1")});

    FNow = FNow.addSecs(1);
    EXPECT_EQ(Run(14).Lines, 0) << "split lines are not exported again";
}

TEST_F(ExportRun, ASecondRunInTheSameSecondNeverReplacesTheFirstFile)
{
    B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));
    qint64 no = 0;
    for (const int key : {14, 2}) {
        SCOPED_TRACE(key);
        B.Add(Line(++no, "2024-03-02", "-1.00", "4000"));
        const TExportResult first = Run(key);
        ASSERT_EQ(first.Files.size(), 1) << first.Message.toStdString();
        const QByteArray firstBytes = ReadAll(first.Files.first());
        // The next line arrives and goes out while the clock still shows the same second.
        B.Add(Line(++no, "2024-03-03", "-2.00", "4000"));
        const TExportResult second = Run(key);
        ASSERT_EQ(second.Files.size(), 1) << second.Message.toStdString();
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
}

// Linking the statement account to its cash book, then selecting the account as the main
// window and the command line do: the Pastel lines carry the cash book as their contra account,
// and a later link to another cash book moves the next run's lines with it.
TEST_F(ExportRun, ALinkedStatementAccountsCashBookIsThePastelContraAccount)
{
    B.Books.Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID,BSubAccounts,WFinCat) "
                                "VALUES ('8400','Cheque Account',0,0,960),('8410','Savings',0,0,960)"));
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
    auto contra = [&](const TExportResult &r) {
        return QString::fromUtf8(ReadAll(payments(r))).section(QLatin1Char(','), 11, 11);
    };
    LinkBankAccount(*B.Connector, QStringLiteral("111"), QStringLiteral("8400"));
    B.Add(Line(1, "2024-01-15", "-20.00", "4000"));
    select();
    TExportResult r = Run(1);
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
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

TEST_F(ExportRun, PastelAsksAboutLongDescriptionsAndYesCancels)
{
    TLine l = Line(1, "2024-01-15", "-1.00", "4000");
    l.Description = QString(41, QLatin1Char('x'));
    B.Add(l);
    B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));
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
    const TExportResult r = Run(9, true);
    EXPECT_EQ(r.Status, TExportResult::Failed);
    EXPECT_TRUE(r.Message.contains(QLatin1String("not Corvan Accounting books"))) << r.Message.toStdString();
    EXPECT_TRUE(B.OutputFiles().isEmpty());
    EXPECT_TRUE(B.Marked().isEmpty());
}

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

TEST_P(ExportPreselect, FollowsThePackage)
{
    const TPreselectRow &r = GetParam();
    const QList<TExportTypeEntry> list = ExportTypeList(r.Module);
    bool direct = true;
    const int index = PreselectedExportType(r.Module, direct);
    EXPECT_EQ(index < 0 ? 0 : list.at(index).Key, r.Key);
    EXPECT_EQ(direct, r.Direct);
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
    if (*GetParam().Stored)
        b.Connector->WriteSetting(0, QStringLiteral("Tillora_Export_Path"), QString::fromUtf8(GetParam().Stored),
                                  QString());
    QString wanted = QString::fromUtf8(GetParam().Wanted);
    wanted.replace(QLatin1Char('@'), b.Connector->GetBooksFolder());
    EXPECT_EQ(DefaultExportFolder(*b.Connector, GetParam().Module), wanted);
    StoreExportFolder(*b.Connector, QStringLiteral("/data/exports"));
    EXPECT_EQ(DefaultExportFolder(*b.Connector, mtnone), QStringLiteral("/data/exports/"));
}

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

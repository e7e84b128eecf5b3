// What tillora-cli does with the files it keeps and the files it is given: the settings file
// on a disk that takes no more and when it does not read; files read whole only up to a cap
// and refused when they hold nothing of what they should.
#include "support/clirun.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tillora;
using namespace tillora::test;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList BooksAdd(const QString &name, const QString &folder)
{
    return {QStringLiteral("books"),    QStringLiteral("add"),
            QStringLiteral("--module"), QStringLiteral("0"),
            QStringLiteral("--name"),   name,
            QStringLiteral("--books"),  folder};
}

const QStringList kBooksList{QStringLiteral("books"), QStringLiteral("list"), QStringLiteral("--module"),
                             QStringLiteral("0")};

// A company added in `dataDir`, then one more while `breakDisk` (given the size of the file
// so far) makes writes fail: the command fails with the system's `reason`, says nothing of
// an addition, and the list on disk keeps the first company whole.
void CheckBooksAddOnAFailingDisk(const QString &dataDir, const std::function<TCliOptions(qint64)> &breakDisk,
                                 const std::function<void()> &mendDisk, const QString &reason)
{
    QTemporaryDir books;
    const QString cfg = dataDir + QStringLiteral("bostand.cfg");
    TCliRun run = RunCliIn(dataDir, BooksAdd(QStringLiteral("First"), books.filePath(QStringLiteral("a"))));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QByteArray before = ReadAll(cfg);

    run = RunCliIn(dataDir, BooksAdd(QStringLiteral("Second"), books.filePath(QStringLiteral("b"))),
                   breakDisk(before.size()));
    mendDisk();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_FALSE(run.Out.contains(QStringLiteral("added"))) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(reason)) << run.Err.toStdString();
    EXPECT_EQ(ReadAll(cfg), before);
    EXPECT_EQ(QDir(dataDir).entryList({QStringLiteral("*bostand*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("bostand.cfg")});

    run = RunCliIn(dataDir, kBooksList);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("First"))) << run.Out.toStdString();
    EXPECT_FALSE(run.Out.contains(QStringLiteral("Second"))) << run.Out.toStdString();
}

} // namespace

TEST(CliFiles, BooksAddPastTheFileSizeLimitFailsAndKeepsTheList)
{
    QTemporaryDir dir;
    CheckBooksAddOnAFailingDisk(
        dir.path() + QLatin1Char('/'),
        [](qint64 size) {
            TCliOptions options;
            options.ChildSetup = [size] { LimitChildFileSize(size); };
            return options;
        },
        [] {}, QStringLiteral("File too large"));
}

TEST(CliFiles, BooksAddOnAFullDiskFailsAndKeepsTheList)
{
    TSmallDisk disk;
    if (!disk.Active())
        GTEST_SKIP() << "no small disk can be mounted here (needs root)";
    CheckBooksAddOnAFailingDisk(
        disk.Path(),
        [&](qint64) {
            disk.Fill();
            return TCliOptions();
        },
        [&] { disk.Drain(); }, QStringLiteral("No space left on device"));
}

// A read-only command on a settings file that does not read keeps the file aside, says so and
// goes on with the defaults; a file nested far too deep is one of them, not a crash.
TEST(CliFiles, ASettingsFileThatDoesNotReadIsKeptAsideAndSaid)
{
    const QByteArray deep = QByteArray("<bo><books>") + QByteArray("<x>").repeated(5000)
        + QByteArray("</x>").repeated(5000) + QByteArray("</books></bo>");
    for (const QByteArray &content :
         {QByteArray("<bo module=\"0\"><books><personaltl><company name=\"Acme\" server=\"localhost\" datab"),
          QByteArray("\x1f\x8b\x08\x00 not xml at all"), deep}) {
        SCOPED_TRACE(content.left(30).toStdString());
        QTemporaryDir dir;
        const QString cfg = dir.filePath(QStringLiteral("bostand.cfg"));
        WriteAll(cfg, content);
        const TCliRun run = RunCliIn(dir.path(), kBooksList);
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.startsWith(QStringLiteral("package 0"))) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("could not be read"))) << run.Err.toStdString();
        const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("bostand.cfg.bad-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(run.Err.contains(kept.first())) << run.Err.toStdString();
        EXPECT_EQ(ReadAll(dir.filePath(kept.first())), content);
    }
}

// A master file is checked before it is copied beside the books: what is larger than any
// master file (a sparse file that claims gigabytes) or lists no accounts (a statement) is
// refused with the reason, and neither the books nor their master-files folder change.
TEST(CliFiles, MastersImportRefusesWhatIsNoMasterFileBeforeCopyingIt)
{
    QTemporaryDir dir;
    TCliRun run = RunCliIn(dir.path(),
                           {QStringLiteral("books"), QStringLiteral("add"), QStringLiteral("--module"),
                            QStringLiteral("15"), QStringLiteral("--name"), QStringLiteral("Own")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QString folder = dir.filePath(QStringLiteral("Standalone/Own"));
    const QStringList books{QStringLiteral("--module"), QStringLiteral("15"), QStringLiteral("--books"), folder};
    const QStringList accounts = QStringList{QStringLiteral("accounts"), QStringLiteral("list")} + books
        + QStringList{QStringLiteral("--kind"), QStringLiteral("G")};
    run = RunCliIn(dir.path(), accounts);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QString chart = run.Out;
    ASSERT_TRUE(chart.contains(QStringLiteral("Sales"))) << "the starter chart is in";
    const QStringList kept = QDir(folder + QStringLiteral("/Master Files")).entryList(QDir::Files);

    const QString sparse = dir.filePath(QStringLiteral("huge.csv"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    const struct {
        QString File;
        const char *Reason;
    } cases[] = {
        {sparse, "it holds more than 64 MB"},
        {TestDataPath(QStringLiteral("import/statements/absa-header-34.csv")), "is not a list of ledger accounts"},
        {TestDataPath(QStringLiteral("import/archives/windows.zip")), "is not text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        run = RunCliIn(dir.path(),
                       QStringList{QStringLiteral("masters"), QStringLiteral("import")} + books
                           + QStringList{QStringLiteral("--kind"), QStringLiteral("ledger"), c.File});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromLatin1(c.Reason))) << run.Err.toStdString();
        EXPECT_EQ(QDir(folder + QStringLiteral("/Master Files")).entryList(QDir::Files), kept);
        EXPECT_EQ(RunCliIn(dir.path(), accounts).Out, chart);
    }
}

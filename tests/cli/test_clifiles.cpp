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

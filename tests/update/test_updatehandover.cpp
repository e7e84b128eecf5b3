#include "update/updatehandover.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// with the expected text.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program folder with the fake updater beside the program, and the record it leaves.
struct TInstallation {
    test::TScopedDataDir Data;
    QTemporaryDir Program;
    QTemporaryDir Records;
    QString Log;
    QByteArray OldLog;

    explicit TInstallation(bool withUpdater = true)
    {
        if (withUpdater)
            QFile::copy(QStringLiteral(TILLORA_FAKE_UPDATER), ProgramFolder() + QLatin1String(kUpdaterFileName));
        Log = Records.path() + QStringLiteral("/updater.log");
        OldLog = qgetenv("TILLORA_FAKE_UPDATER_LOG");
        // The child process inherits this variable, so it has to be set before StartUpdater runs.
        // The destructor puts the earlier value back for the tests that follow.
        qputenv("TILLORA_FAKE_UPDATER_LOG", Log.toLocal8Bit());
    }
    ~TInstallation() { qputenv("TILLORA_FAKE_UPDATER_LOG", OldLog); }
    QString ProgramFolder() const { return Program.path() + QLatin1Char('/'); }
    // The updater's record: its working folder, then its arguments.
    QStringList WaitForRecord() const
    {
        // The updater runs as a separate process, so its log appears some time after StartUpdater
        // returns. After 20 seconds without one the list is empty, which fails the callers' checks
        // on size or value.
        if (!QTest::qWaitFor([this] { return QFileInfo::exists(Log); }, 20000))
            return {};
        return QString::fromLocal8Bit(ReadAll(Log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST(UpdaterHandOver, RunsACopyFromThePrivateFolderWithTheArgumentList)
{
    TInstallation install;
    int reconnects = 0;
    const TUpdaterLaunch launch =
        StartUpdater(install.ProgramFolder(), UpdaterFolder(), QStringLiteral("3.2.0"), [&] { ++reconnects; });
    ASSERT_EQ(launch.Status, TUpdaterLaunch::Started) << launch.Error.toStdString();
    EXPECT_EQ(reconnects, 1);

    const QString folder = install.Data.Path() + QStringLiteral("tmp/Update");
    EXPECT_EQ(launch.Target, folder + QStringLiteral("/tilloraupdate.exe"));
    const QStringList record = install.WaitForRecord();
    ASSERT_EQ(record.size(), 4) << record.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QFileInfo(record.at(0)).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    EXPECT_EQ(
        record.mid(1),
        (QStringList{QStringLiteral("-h \"0\""), QStringLiteral("-n"), QStringLiteral("-a \"wx32\" -v \"3.2.0\"")}));

    EXPECT_EQ(ReadAll(folder + QStringLiteral("/update.ini")),
              "[GENERAL]\nTillorapath=" + install.ProgramFolder().toUtf8() + "\n");
    for (const QString &path : {install.Data.Path() + QStringLiteral("tmp"), folder, launch.Target})
        EXPECT_EQ(QFileInfo(path).permissions() & kOthers, QFileDevice::Permissions()) << path.toStdString();
}

TEST(UpdaterHandOver, ReplacesAStaleCopyAndTightensAnOpenFolder)
{
    TInstallation install;
    const QString folder = install.Data.Path() + QStringLiteral("tmp/Update/");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sets read, write and execute for owner, user, group and other, so the folder starts as open
    // as it can be.
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    {
        QFile stale(folder + QLatin1String(kUpdaterFileName));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("#!/bin/sh\necho stale\n");
    }
    const TUpdaterLaunch launch = StartUpdater(install.ProgramFolder(), UpdaterFolder(), QStringLiteral("4.0"));
    ASSERT_EQ(launch.Status, TUpdaterLaunch::Started) << launch.Error.toStdString();
    EXPECT_EQ(ReadAll(launch.Target), ReadAll(QStringLiteral(TILLORA_FAKE_UPDATER)));
    EXPECT_EQ(QFileInfo(folder).permissions() & kOthers, QFileDevice::Permissions());
    EXPECT_EQ(install.WaitForRecord().value(3), QStringLiteral("-a \"wx32\" -v \"4.0\""));
}

enum class TSetup { NoUpdater, BadVersion, LinkedFolder, StartRefused };

struct TRefusalCase {
    const char *Name;
    TSetup Setup;
    TUpdaterLaunch::TStatus Status;
};

void PrintTo(const TRefusalCase &row, std::ostream *os) { *os << row.Name; }

class UpdaterRefusal : public testing::TestWithParam<TRefusalCase> {};

// Nothing is started, and nothing lands outside the private folder.
TEST_P(UpdaterRefusal, StartsNothing)
{
    const TRefusalCase &c = GetParam();
    TInstallation install(c.Setup != TSetup::NoUpdater);
    QTemporaryDir elsewhere;
    if (c.Setup == TSetup::LinkedFolder) {
        ASSERT_TRUE(QDir().mkpath(install.Data.Path() + QStringLiteral("tmp")));
        ASSERT_TRUE(QFile::link(elsewhere.path(), install.Data.Path() + QStringLiteral("tmp/Update")));
    }
    const QString version = c.Setup == TSetup::BadVersion ? QStringLiteral("3.2\" -x \"") : QStringLiteral("3.2");
    int started = 0;
    const TUpdaterLaunch launch = StartUpdater(install.ProgramFolder(), UpdaterFolder(), version, {},
                                               [&](const QString &, const QStringList &, const QString &) {
                                                   ++started;
                                                   return c.Setup != TSetup::StartRefused;
                                               });
    EXPECT_EQ(launch.Status, c.Status) << launch.Error.toStdString();
    EXPECT_FALSE(launch.Error.isEmpty());
    EXPECT_EQ(started, c.Setup == TSetup::StartRefused ? 1 : 0);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    if (c.Setup == TSetup::NoUpdater || c.Setup == TSetup::BadVersion) {
        EXPECT_FALSE(QFileInfo::exists(install.Data.Path() + QStringLiteral("tmp/Update")));
    }
}

const TRefusalCase kRefusalCases[] = {
    {"NoUpdaterBesideTheProgram", TSetup::NoUpdater, TUpdaterLaunch::NoUpdater},
    {"VersionThatIsNotOne", TSetup::BadVersion, TUpdaterLaunch::BadVersion},
    {"UpdateFolderIsALink", TSetup::LinkedFolder, TUpdaterLaunch::UnsafeFolder},
    {"ProcessDoesNotStart", TSetup::StartRefused, TUpdaterLaunch::StartFailed},
};

INSTANTIATE_TEST_SUITE_P(Rows, UpdaterRefusal, testing::ValuesIn(kRefusalCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(UpdaterHandOver, AFailingReconnectDoesNotStopIt)
{
    TInstallation install;
    // The reconnect callback throws here, yet the status must still be Started and the child must
    // still write its full record.
    const TUpdaterLaunch launch = StartUpdater(install.ProgramFolder(), UpdaterFolder(), QStringLiteral("3.2"),
                                               [] { throw std::runtime_error("books gone"); });
    EXPECT_EQ(launch.Status, TUpdaterLaunch::Started) << launch.Error.toStdString();
    EXPECT_EQ(install.WaitForRecord().size(), 4);
}

} // namespace

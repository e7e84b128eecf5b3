/*
 * Tests the updater dialog by itself, then the update check that opens it from a window. The
 * dialog tests click its real buttons, and some replace its Install or OpenUrl hook, so no updater
 * or browser starts. The window tests point the updateserver setting at a loopback server on the
 * same thread, so a reply arrives only while an event loop runs. They change the global
 * configuration, which is why TScopedDataDir comes before LoadConfig().
 */
#include "update/ui/fupdater.h"

#include "core/config.h"
#include "core/globals.h"
#include "httpfixture.h"
#include "support/fakebroker.h"
#include "support/testenv.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

const QString kSite = QStringLiteral("https://www.tillora.com");

TEST(UpdaterDialog, ShowsTheVersionsAsPlainText)
{
    // The release type comes from the network: markup in it is shown, never obeyed.
    TfmUpdater dialog(QStringLiteral("3.1.0.5"), QStringLiteral("3.2.0"), QStringLiteral("<a href=\"x\">Major</a>"),
                      kSite);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tillora Updater"));
    EXPECT_EQ(dialog.lblCurrentVersion->text(), QStringLiteral("3.1.0.5"));
    EXPECT_EQ(dialog.lblNewVersion->text(), QStringLiteral("3.2.0"));
    // The format is what matters: text() would return the same string if the label rendered the
    // markup.
    EXPECT_EQ(dialog.lblReleaseType->textFormat(), Qt::PlainText);
}

TEST(UpdaterDialog, WithoutAnUpdaterItPointsToTheWebsiteAndStaysOpen)
{
    test::TScopedDataDir data;
    test::TScopedFakeBroker broker;
    // The test program's folder holds no updater: the real hand-over finds none.
    TfmUpdater dialog(QStringLiteral("3.1.0.5"), QStringLiteral("3.2.0"), QStringLiteral("Major"), kSite);
    dialog.show();
    QTest::mouseClick(dialog.btnInstall, Qt::LeftButton);
    EXPECT_EQ(dialog.LastLaunch.Status, TUpdaterLaunch::NoUpdater);
    EXPECT_FALSE(dialog.InstallStarted());
    EXPECT_TRUE(dialog.isVisible());
    // Stops the test here on a wrong count, since the lines below index the first message.
    ASSERT_EQ(broker->Messages.size(), 1);
    EXPECT_TRUE(broker->Messages.at(0).Text.contains(kSite)) << broker->Messages.at(0).Text.toStdString();
    EXPECT_TRUE(broker->Messages.at(0).Text.contains(QStringLiteral("3.2.0")));
    // A hand-over that finds no updater must not leave its working folder behind.
    EXPECT_FALSE(QFileInfo::exists(data.Path() + QStringLiteral("tmp/Update")));
}

TEST(UpdaterDialog, AStartedUpdaterClosesTheDialog)
{
    TfmUpdater dialog(QStringLiteral("3.1.0.5"), QStringLiteral("3.2.0"), QStringLiteral("Major"), kSite);
    QString handedOver;
    // Reports success without starting a process, and keeps the version so the test can see that
    // the new one, 3.2.0, was passed and not the current one.
    dialog.Install = [&](const QString &version) {
        handedOver = version;
        TUpdaterLaunch launch;
        launch.Status = TUpdaterLaunch::Started;
        return launch;
    };
    dialog.show();
    QTest::mouseClick(dialog.btnInstall, Qt::LeftButton);
    EXPECT_EQ(handedOver, QStringLiteral("3.2.0"));
    EXPECT_TRUE(dialog.InstallStarted());
    EXPECT_FALSE(dialog.isVisible());
}

struct TSiteCase {
    const char *Name;
    const char *Website;
    bool Opened;
};

void PrintTo(const TSiteCase &row, std::ostream *os) { *os << row.Name; }

class UpdaterWebsiteLink : public testing::TestWithParam<TSiteCase> {};

TEST_P(UpdaterWebsiteLink, OpensOnlyWebAddresses)
{
    const TSiteCase &c = GetParam();
    TfmUpdater dialog(QStringLiteral("3.1"), QStringLiteral("3.2"), QString(), QString::fromLatin1(c.Website));
    QList<QUrl> opened;
    dialog.OpenUrl = [&](const QUrl &url) {
        opened.append(url);
        return true;
    };
    // The signal is emitted directly, as a click on the link would do. Its argument, "site", is
    // not an address, so the URL opened below must come from the website given to the constructor.
    Q_EMIT dialog.lblWebsite->linkActivated(QStringLiteral("site"));
    ASSERT_EQ(opened.size(), c.Opened ? 1 : 0);
    if (c.Opened) {
        EXPECT_EQ(opened.at(0), QUrl(QString::fromLatin1(c.Website)));
    }
}

// One accepted scheme and two that must be refused, so that a website value cannot open a local
// file or run a script.
const TSiteCase kSiteCases[] = {
    {"Https", "https://www.tillora.com/download", true},
    {"LocalFile", "file:///etc/passwd", false},
    {"Script", "javascript:alert(1)", false},
};

INSTANTIATE_TEST_SUITE_P(Rows, UpdaterWebsiteLink, testing::ValuesIn(kSiteCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// The main window's side: the check runs from the timer of an open company, the dialog comes
// once, and opening another company later does not check again.
TEST(UpdateCheckOfAWindow, ShowsTheDialogOnceAndNotAgainAfterReopening)
{
    test::TScopedDataDir data;
    test::TLoopbackHttpServer server(200, "version 250.0\nimpact Major\n");
    LoadConfig();
    // Set after LoadConfig(), so that loading cannot replace it, and before the first tick asks
    // the server.
    GlobalVars.ConfigDefaults.setAttribute(QStringLiteral("updateserver"), server.Address());

    QWidget owner;
    owner.show();
    EnableUpdateCheck(&owner);
    // The service is a child of the window, so it can be found here and is deleted with it.
    auto *service = owner.findChild<TUpdateService *>();
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->TimerActive());
    QSignalSpy finished(service, &TUpdateService::CheckFinished);
    // The second tick comes while the first request is still open, since no event loop has run in
    // between; the path count at the end shows that it sent no other.
    service->Tick();
    service->Tick();
    // The count is checked first because wait() reacts only to a signal that comes after it is
    // called.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));

    QStringList seen;
    int dialogs = 0;
    // Runs inside the dialog's own event loop. The texts are copied before Cancel is clicked,
    // because the dialog may be gone once Tick() returns.
    auto answer = [&] {
        if (auto *dialog = qobject_cast<TfmUpdater *>(QApplication::activeModalWidget())) {
            ++dialogs;
            seen = {dialog->lblCurrentVersion->text(), dialog->lblNewVersion->text(), dialog->lblReleaseType->text()};
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        }
    };
    // Has to be queued before the tick: the modal dialog holds Tick() until something closes it.
    QTimer::singleShot(0, &owner, answer);
    service->Tick();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(seen, (QStringList{GlobalVars.AppVersion, QStringLiteral("250.0"), QStringLiteral("Major")}));
    EXPECT_TRUE(owner.isVisible()); // "Cancel" leaves the program running

    service->Tick();
    EXPECT_FALSE(service->TimerActive());
    // Stands for opening another company: it must neither add a second service nor start the timer
    // again. The path count of 1 covers the whole test, including the ticks after the reply.
    EnableUpdateCheck(&owner);
    EXPECT_EQ(owner.findChildren<TUpdateService *>().size(), 1);
    EXPECT_FALSE(service->TimerActive());
    EXPECT_EQ(server.Paths.size(), 1);
}

} // namespace

// Help > Check for Updates asks at once and says what the server answered: an older version
// says ours is the newest, a server that fails is named as failing. (A newer version opens the
// dialog the background check opens, tested above.)
TEST(UpdateCheckOfAWindow, CheckForUpdatesNowSaysWhatTheServerAnswered)
{
    test::TScopedDataDir data;
    test::TScopedFakeBroker broker;
    QWidget owner;
    owner.show();
    LoadConfig();
    const QString version = GlobalVars.AppVersion;
    GlobalVars.AppVersion = QStringLiteral("2.3.0.0");
    {
        test::TLoopbackHttpServer older(200, "version 2.2.9\nimpact Minor\n");
        GlobalVars.ConfigDefaults.setAttribute(QStringLiteral("updateserver"), older.Address());
        // The message is read as soon as this returns, so the call itself has to wait for the
        // reply and keep events running for the server on this thread.
        CheckForUpdatesNow(&owner);
        ASSERT_FALSE(broker->Messages.isEmpty());
        EXPECT_TRUE(broker->Messages.last().Text.endsWith(QStringLiteral("is the newest version.")))
            << broker->Messages.last().Text.toStdString();
    }
    {
        // The fixture sends "Not Found" as the reason for any status but 200, so this reply reads
        // "500 Not Found"; the number is what marks it as a failure.
        test::TLoopbackHttpServer failing(500, "");
        GlobalVars.ConfigDefaults.setAttribute(QStringLiteral("updateserver"), failing.Address());
        CheckForUpdatesNow(&owner);
        // Messages pile up across both blocks, so the last one is the one to check; its opening
        // words also tell it from the message of the first block.
        EXPECT_TRUE(broker->Messages.last().Text.startsWith(QStringLiteral("The update server did not answer")))
            << broker->Messages.last().Text.toStdString();
    }
    GlobalVars.AppVersion = version;
}

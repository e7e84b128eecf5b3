#include "update/updatecheck.h"
#include "update/updateservice.h"

#include "httpfixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tillora;
using tillora::test::TLoopbackHttpServer;

namespace {

// ---- reading the description file --------------------------------------------------------------

struct TParseCase {
    const char *Name;
    const char *Content;
    const char *Version;
    const char *Date;
    const char *ReleaseType;
};

void PrintTo(const TParseCase &row, std::ostream *os) { *os << row.Name; }

class UpdateDescription : public testing::TestWithParam<TParseCase> {};

TEST_P(UpdateDescription, ReadsEntriesAtTheirPositions)
{
    const TParseCase &c = GetParam();
    const TUpdateDescription d = ParseUpdateDescription(QByteArray(c.Content));
    EXPECT_EQ(d.Version.toStdString(), c.Version);
    EXPECT_EQ(d.Date.toStdString(), c.Date);
    EXPECT_EQ(d.ReleaseType.toStdString(), c.ReleaseType);
}

const TParseCase kParseCases[] = {
    {"AllThree", "version 3.2.0\ndate 2026-01-05\nimpact Recommended\n", "3.2.0", "2026-01-05", "Recommended"},
    {"BlanksInsideTheNumber", "version 3. 2. 0\n", "3.2.0", "", ""},
    {"KeyInAnyCaseWithCrLfAndIndent", "  VERSION 3.2.0.7\r\n\tImpact Critical\r\n", "3.2.0.7", "", "Critical"},
    {"SeparatorAfterDateAndImpactSkipped", "date:2026-01-05\nimpact:Security fix\n", "", "2026-01-05", "Security fix"},
    {"LastLineOfAKeyWins", "version 3.1\nimpact Minor\nversion 3.2\nimpact Major\n", "3.2", "", "Major"},
    {"NoVersionLine", "date 2026-01-05\nimpact Major\n", "", "2026-01-05", "Major"},
    {"LaterBadVersionWinsAndIsNoVersion", "version 3.2\nversion 3.3-beta\n", "", "", ""},
    {"NoBlankAfterKey", "version:3.2.0\n", "", "", ""},
    {"Letters", "version 3.2.0a\n", "", "", ""},
    {"CommandInTheVersion", "version 3.2\";touch x\n", "", "", ""},
    {"PartOverOneByte", "version 3.256.0\n", "", "", ""},
    {"FiveParts", "version 1.2.3.4.5\n", "", "", ""},
    {"EmptyPart", "version 3..2\n", "", "", ""},
    {"OtherKeysIgnored", "product Tillora\nversion 4.0\nnotes whatever 9.9\n", "4.0", "", ""},
    {"EmptyFile", "", "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, UpdateDescription, testing::ValuesIn(kParseCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// ---- comparing versions ---------------------------------------------------------------------------

struct TNewerCase {
    const char *Name;
    const char *Offered;
    const char *Current;
    bool Newer;
};

void PrintTo(const TNewerCase &row, std::ostream *os) { *os << row.Name; }

class VersionComparison : public testing::TestWithParam<TNewerCase> {};

TEST_P(VersionComparison, FirstDifferingPartDecides)
{
    const TNewerCase &c = GetParam();
    EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.Offered), QString::fromLatin1(c.Current)), c.Newer);
}

const TNewerCase kNewerCases[] = {
    {"MissingPartsAreZero", "3.1.1", "3.1.0.5", true},
    {"OlderRelease", "3.0.9.9", "3.1.0.5", false},
    {"Equal", "3.1.0.5", "3.1.0.5", false},
    {"EqualWithMissingZeros", "3.1", "3.1.0.0", false},
    {"BuildOnly", "3.1.0.6", "3.1.0.5", true},
    {"NumbersNotText", "10.0", "9.9", true},
    {"OlderMajorWithBiggerMinor", "2.9", "3.0", false},
    {"NotAVersionIsNeverNewer", "99.x", "3.0", false},
};

INSTANTIATE_TEST_SUITE_P(Rows, VersionComparison, testing::ValuesIn(kNewerCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// ---- the server address ---------------------------------------------------------------------------

struct TUrlCase {
    const char *Name;
    const char *Server;
    const char *Url; // empty: refused
};

void PrintTo(const TUrlCase &row, std::ostream *os) { *os << row.Name; }

class UpdateServerAddress : public testing::TestWithParam<TUrlCase> {};

TEST_P(UpdateServerAddress, HttpsOrLoopbackOnly)
{
    const TUrlCase &c = GetParam();
    QString error;
    const QUrl url = UpdateFileUrl(QString::fromLatin1(c.Server), &error);
    EXPECT_EQ(url.toString().toStdString(), c.Url);
    EXPECT_EQ(error.isEmpty(), !url.isEmpty()) << error.toStdString();
}

const TUrlCase kUrlCases[] = {
    {"Https", "https://updates.example.com", "https://updates.example.com/vx-assets/updater/vx3/tilloraupdate.txt"},
    {"HttpsWithPortAndSlash", "https://updates.example.com:8443/",
     "https://updates.example.com:8443/vx-assets/updater/vx3/tilloraupdate.txt"},
    {"HttpLoopback", "http://127.0.0.1:8080", "http://127.0.0.1:8080/vx-assets/updater/vx3/tilloraupdate.txt"},
    {"HttpLocalhost", "http://localhost", "http://localhost/vx-assets/updater/vx3/tilloraupdate.txt"},
    {"HttpLoopbackV6", "http://[::1]:81", "http://[::1]:81/vx-assets/updater/vx3/tilloraupdate.txt"},
    {"HttpElsewhere", "http://updates.example.com", ""},
    {"HttpLookalikeHost", "http://127.0.0.1.example.com", ""},
    {"HttpPrivateNetwork", "http://192.168.1.10", ""},
    {"OtherScheme", "ftp://updates.example.com", ""},
    {"FileScheme", "file:///tmp/tilloraupdate.txt", ""},
    {"PathIsFixed", "https://updates.example.com/other/file.txt", ""},
    {"NoLoginInTheAddress", "https://user:secret@updates.example.com", ""},
    {"Empty", "", ""},
    {"NoScheme", "updates.example.com", ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, UpdateServerAddress, testing::ValuesIn(kUrlCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// ---- the fetch against a loopback server --------------------------------------------------------

constexpr const char *kCurrent = "3.1.0.5";

enum class TServer { Serving, NotFound, Refusing, Silent, Oversized };

struct TFetchCase {
    const char *Name;
    TServer Server;
    const char *Body;
    TUpdateCheckResult::TStatus Status;
    const char *Version;
};

void PrintTo(const TFetchCase &row, std::ostream *os) { *os << row.Name; }

class UpdateFetch : public testing::TestWithParam<TFetchCase> {};

TEST_P(UpdateFetch, AnswersWhatTheServerOffers)
{
    const TFetchCase &c = GetParam();
    QByteArray body(c.Body);
    if (c.Server == TServer::Oversized)
        body = "version 9.9\n" + QByteArray(kUpdateFileMaxBytes, ' ');
    TLoopbackHttpServer server(c.Server == TServer::NotFound ? 404 : 200, body,
                               c.Server == TServer::Silent ? TLoopbackHttpServer::Silent : TLoopbackHttpServer::Answer);
    ASSERT_TRUE(server.Listening());
    const QString address = c.Server == TServer::Refusing ? test::RefusingAddress() : server.Address();

    // A short time-out keeps the silent server's row quick; the answering ones reply at once.
    const int timeoutMs = c.Server == TServer::Silent ? 300 : 20000;
    const TUpdateCheckResult result = RunUpdateCheck(UpdateFileUrl(address), QString::fromLatin1(kCurrent), timeoutMs);
    EXPECT_EQ(result.Status, c.Status) << result.Error.toStdString();
    EXPECT_EQ(result.Version.toStdString(), c.Version);
    EXPECT_EQ(result.Status == TUpdateCheckResult::Failed, !result.Error.isEmpty()) << result.Error.toStdString();
    if (c.Server == TServer::Serving) {
        EXPECT_EQ(server.Paths, QStringList{QString::fromLatin1(kUpdateFilePath)});
    }
}

const TFetchCase kFetchCases[] = {
    {"Newer", TServer::Serving, "version 3.1.1\nimpact Recommended\n", TUpdateCheckResult::NewerFound, "3.1.1"},
    {"Older", TServer::Serving, "version 3.0.9.9\n", TUpdateCheckResult::UpToDate, "3.0.9.9"},
    {"Equal", TServer::Serving, "version 3.1.0.5\n", TUpdateCheckResult::UpToDate, "3.1.0.5"},
    {"BlanksInVersion", TServer::Serving, "version 3. 2. 0\n", TUpdateCheckResult::NewerFound, "3.2.0"},
    {"NoVersionLine", TServer::Serving, "date 2026-01-05\nimpact Major\n", TUpdateCheckResult::NoVersion, ""},
    {"NotAVersion", TServer::Serving, "version 4.0 && reboot\n", TUpdateCheckResult::NoVersion, ""},
    {"NotFound", TServer::NotFound, "version 9.9\n", TUpdateCheckResult::Failed, ""},
    {"Refused", TServer::Refusing, "", TUpdateCheckResult::Failed, ""},
    {"NeverAnswers", TServer::Silent, "", TUpdateCheckResult::Failed, ""},
    {"TooBig", TServer::Oversized, "", TUpdateCheckResult::Failed, ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, UpdateFetch, testing::ValuesIn(kFetchCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(UpdateFetch, ReleaseTypeTravelsWithANewerVersion)
{
    TLoopbackHttpServer server(200, "version 3.2\ndate 2026-02-01\nimpact Security Release\n");
    const TUpdateCheckResult result =
        RunUpdateCheck(UpdateFileUrl(server.Address()), QString::fromLatin1(kCurrent), 20000);
    ASSERT_EQ(result.Status, TUpdateCheckResult::NewerFound) << result.Error.toStdString();
    EXPECT_EQ(result.ReleaseType, QStringLiteral("Security Release"));
}

// ---- the timer's sequence ---------------------------------------------------------------------------

TUpdateSettings SettingsFor(const QString &server, int timeoutMs = 20000)
{
    TUpdateSettings s;
    s.Server = server;
    s.Website = TUpdateSettings::DefaultWebsite();
    s.TimeoutMs = timeoutMs;
    return s;
}

// Waits for the running check of `service` to end (the server lives on this thread).
bool WaitForCheck(TUpdateService &service, QSignalSpy &finished)
{
    return finished.count() > 0 || finished.wait(20000);
}

// The timer is enabled with an interval that never fires during a test: the test ticks itself.
constexpr int kNeverMs = 3600 * 1000;

TEST(UpdateService, NewerVersionIsAnnouncedOnceAndTheTimerStops)
{
    TLoopbackHttpServer server(200, "version 3.2.0\nimpact Major\n");
    TUpdateService service(SettingsFor(server.Address()), QString::fromLatin1(kCurrent));
    QSignalSpy finished(&service, &TUpdateService::CheckFinished);
    QSignalSpy shown(&service, &TUpdateService::ShowUpdate);
    service.Enable(kNeverMs);

    service.Tick();
    EXPECT_EQ(service.StartCount(), 0); // only every second tick asks
    service.Tick();
    EXPECT_EQ(service.StartCount(), 1);
    EXPECT_TRUE(service.CheckRunning());
    service.Tick();
    service.Tick(); // a second tick while the check runs starts no other
    EXPECT_EQ(service.StartCount(), 1);

    ASSERT_TRUE(WaitForCheck(service, finished));
    EXPECT_TRUE(service.CheckDone());
    EXPECT_TRUE(service.UpdateAvailable());
    EXPECT_EQ(shown.count(), 0); // the dialog comes with the next tick

    service.Tick();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("3.2.0"));
    EXPECT_EQ(shown.at(0).at(1).toString(), QStringLiteral("Major"));
    EXPECT_FALSE(service.UpdateAvailable());
    service.Tick();
    EXPECT_FALSE(service.TimerActive());
    for (int i = 0; i < 6; ++i)
        service.Tick();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(service.StartCount(), 1);
    EXPECT_EQ(server.Paths.size(), 1);
}

struct TDoneCase {
    const char *Name;
    TServer Server;
    const char *Body;
};

void PrintTo(const TDoneCase &row, std::ostream *os) { *os << row.Name; }

class UpdateServiceWithoutNews : public testing::TestWithParam<TDoneCase> {};

// No answer, no file and no version all end the check for the run, silently.
TEST_P(UpdateServiceWithoutNews, CountsAsDoneWithoutDialog)
{
    const TDoneCase &c = GetParam();
    TLoopbackHttpServer server(c.Server == TServer::NotFound ? 404 : 200, c.Body,
                               c.Server == TServer::Silent ? TLoopbackHttpServer::Silent : TLoopbackHttpServer::Answer);
    const QString address = c.Server == TServer::Refusing ? test::RefusingAddress() : server.Address();
    TUpdateService service(SettingsFor(address, 300), QString::fromLatin1(kCurrent));
    QSignalSpy finished(&service, &TUpdateService::CheckFinished);
    QSignalSpy shown(&service, &TUpdateService::ShowUpdate);
    service.Enable(kNeverMs);
    service.Tick();
    service.Tick();
    ASSERT_TRUE(WaitForCheck(service, finished));
    EXPECT_TRUE(service.CheckDone());
    service.Tick();
    service.Tick();
    EXPECT_FALSE(service.TimerActive());
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(service.StartCount(), 1);
}

const TDoneCase kDoneCases[] = {
    {"Older", TServer::Serving, "version 3.0\n"},
    {"Equal", TServer::Serving, "version 3.1.0.5\n"},
    {"NoVersionLine", TServer::Serving, "impact Major\n"},
    {"NotFound", TServer::NotFound, ""},
    {"Refused", TServer::Refusing, ""},
    {"NeverAnswers", TServer::Silent, ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, UpdateServiceWithoutNews, testing::ValuesIn(kDoneCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(UpdateService, ACheckThatCannotBeMadeIsTriedThreeTimesThenNoMore)
{
    // A plain-http address elsewhere than the loopback is refused before any connection.
    TUpdateService service(SettingsFor(QStringLiteral("http://updates.example.com")), QString::fromLatin1(kCurrent));
    QSignalSpy finished(&service, &TUpdateService::CheckFinished);
    service.Enable(kNeverMs);
    for (int i = 0; i < 20; ++i)
        service.Tick();
    EXPECT_EQ(service.StartCount(), TUpdateService::kMaxChecks);
    ASSERT_EQ(finished.count(), TUpdateService::kMaxChecks);
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    EXPECT_FALSE(service.CheckDone());
    // The timer keeps running, but no further check starts.
    EXPECT_TRUE(service.TimerActive());
}

TEST(UpdateService, GoingAwayDuringACheckIsQuiet)
{
    TLoopbackHttpServer server(200, "", TLoopbackHttpServer::Silent);
    auto service = std::make_unique<TUpdateService>(SettingsFor(server.Address()), QString::fromLatin1(kCurrent));
    service->StartCheck();
    ASSERT_TRUE(service->CheckRunning());
    service.reset();
    QCoreApplication::processEvents();
}

} // namespace

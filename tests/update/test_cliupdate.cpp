/*
 * Runs the real tillora-cli against a loopback server and checks the exit status and printed text
 * of "update check". A table drives most of it: a row picks how the server behaves, WriteConfig()
 * prepares a fresh data folder, and RunCli() starts the program and collects its output. The
 * server lives on the test's own thread, so it answers only while RunCli()'s event loop runs.
 */
#include "core/version.h"

#include "httpfixture.h"
#include "support/testenv.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tillora;
using tillora::test::TLoopbackHttpServer;

namespace {

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs tillora-cli while this thread's event loop keeps the loopback server answering.
TRun RunCli(const QStringList &args, const QString &dataDir)
{
    QProcess p;
    // A copy of this process's environment: the changes reach the child and leave the test
    // program's own variables alone.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TILLORA_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("TILLORA_SECRET_STORE"), QStringLiteral("file"));
    p.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started never emits finished, so the error signal has to end the
    // loop too.
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    p.start(test::CliPath(), args);
    // Standard input ends at once, so a program that tried to read it would not hang.
    p.closeWriteChannel();
    loop.exec();
    // Still running here means the 60 second limit ended the loop. The test is marked failed, and
    // the child is killed and waited for before QProcess is destroyed.
    EXPECT_EQ(p.state(), QProcess::NotRunning);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

void WriteConfig(const QString &dataDir, const QString &defaultsAttributes)
{
    // The attributes go into the XML as they stand, so the caller supplies the quotes:
    // updatetimeout="300" ends up beside selectbooks="1" in the defaults element. The file is
    // flushed and closed on return, before the program starts.
    QFile f(dataDir + QStringLiteral("/bostand.cfg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("<bo><books/><defaults selectbooks=\"1\" " + defaultsAttributes + "/></bo>").toUtf8());
}

enum class TServer { Serving, NotFound, Refusing, Silent, Elsewhere };

struct TCliCase {
    const char *Name;
    TServer Server;
    // Has no effect in the Refusing, Silent and Elsewhere rows, where this reply is never sent or
    // never asked for.
    QByteArray Body;
    int ExitCode;
    const char *Expected; // in standard output for 0 and 10, in standard error for 1
};

// GoogleTest finds this through the argument's namespace and shows the row's name in failures
// instead of its raw bytes.
void PrintTo(const TCliCase &row, std::ostream *os) { *os << row.Name; }

class CliUpdateCheck : public testing::TestWithParam<TCliCase> {};

TEST_P(CliUpdateCheck, ExitStatusSaysWhetherNewer)
{
    const TCliCase &c = GetParam();
    TLoopbackHttpServer server(c.Server == TServer::NotFound ? 404 : 200, c.Body,
                               c.Server == TServer::Silent ? TLoopbackHttpServer::Silent : TLoopbackHttpServer::Answer);
    QString address = server.Address();
    if (c.Server == TServer::Refusing)
        address = test::RefusingAddress();
    if (c.Server == TServer::Elsewhere)
        address = QStringLiteral("http://updates.example.com");
    QTemporaryDir data;
    // The time-out is a setting: short here, so the silent server's row ends soon.
    WriteConfig(data.path(), QStringLiteral("updatetimeout=\"300\""));

    const TRun run =
        RunCli({QStringLiteral("update"), QStringLiteral("check"), QStringLiteral("--url"), address}, data.path());
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Out.toStdString() << run.Err.toStdString();
    const QString &where = c.ExitCode == 1 ? run.Err : run.Out;
    EXPECT_TRUE(where.contains(QString::fromUtf8(c.Expected))) << where.toStdString();
}

// Has to stand above the table: objects in one source file are initialised in order, and the
// "Equal" row copies this one.
const QByteArray kOwnVersion = QByteArray("version ") + TILLORA_VERSION_TEXT + "\n";

// Exit status 10 means a newer version, 0 none newer or no version line, 1 a failed check.
// "NotFound" sends a newer version with its 404 to show that the status wins over the body.
const TCliCase kCliCases[] = {
    {"Newer", TServer::Serving, "version 250.0\nimpact Major\n", 10, "Version found: 250.0\nNewer than"},
    {"Older", TServer::Serving, "version 0.0.0.1\n", 0, "Version found: 0.0.0.1\nNewer than"},
    {"Equal", TServer::Serving, kOwnVersion, 0, ": no"},
    {"BlanksInVersion", TServer::Serving, "version 250. 2. 0\n", 10, "Version found: 250.2.0"},
    {"NoVersionLine", TServer::Serving, "impact Major\n", 0, "No version found"},
    {"NotFound", TServer::NotFound, "version 250.0\n", 1, "HTTP 404"},
    {"Refused", TServer::Refusing, "", 1, "Could not check for updates"},
    {"NeverAnswers", TServer::Silent, "", 1, "did not answer"},
    {"PlainHttpElsewhere", TServer::Elsewhere, "", 1, "https://"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CliUpdateCheck, testing::ValuesIn(kCliCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(CliUpdateCheck, ServerComesFromTheSetting)
{
    TLoopbackHttpServer server(200, "version 250.1\n");
    QTemporaryDir data;
    WriteConfig(data.path(), QStringLiteral("updateserver=\"%1\"").arg(server.Address()));
    // Without --url, the address can come only from the configuration file; the single recorded
    // path shows that the request reached this server once.
    const TRun run = RunCli({QStringLiteral("update"), QStringLiteral("check")}, data.path());
    EXPECT_EQ(run.ExitCode, 10) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Version found: 250.1"))) << run.Out.toStdString();
    EXPECT_EQ(server.Paths.size(), 1);
}

} // namespace

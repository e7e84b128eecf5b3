#include "support/cliprocess.h"

#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace tillora::test {

namespace {

QProcessEnvironment CliEnvironment(const QString &dataDir, const QStringList &extraEnv)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &pair : extraEnv)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    env.insert(QStringLiteral("TILLORA_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("TILLORA_SECRET_STORE"), QStringLiteral("file"));
    return env;
}

// Every pause point a held run may name: released together when the run is let go.
const char *const kPausePoints[] = {"import-save", "import-locked"};

} // namespace

TCliRun RunCliIn(const QString &dataDir, const QStringList &args, const TCliOptions &options)
{
    QProcess p;
    p.setProcessEnvironment(CliEnvironment(dataDir, options.Env));
    if (options.ChildSetup)
        p.setChildProcessModifier(options.ChildSetup);
    p.start(CliPath(), args);
    if (!options.Input.isEmpty())
        p.write(options.Input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(QLatin1Char(' ')).toStdString();
    const bool crashed = p.exitStatus() == QProcess::CrashExit;
    return {crashed ? -1 : p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError()), crashed};
}

TCliRun RunCli(const QStringList &args, const QString &dataDir, const QStringList &extraEnv, const QByteArray &input)
{
    return RunCliIn(dataDir, args, {extraEnv, input, {}});
}

TPausedCli::TPausedCli(const QStringList &args, const QString &dataDir, const QStringList &extraEnv)
{
    QProcessEnvironment env = CliEnvironment(dataDir, extraEnv);
    env.insert(QStringLiteral("TILLORA_PAUSE_DIR"), FPauses.path());
    FProcess.setProcessEnvironment(env);
    FProcess.start(CliPath(), args);
    FProcess.closeWriteChannel();
}

TPausedCli::~TPausedCli() { Finish(); }

bool TPausedCli::WaitUntilAt(const QString &point)
{
    const QString reached = QDir(FPauses.path()).filePath(point + QStringLiteral(".reached"));
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(reached)) {
        // The run's output is read as it comes, so a full pipe never holds it up.
        if (FProcess.state() == QProcess::NotRunning || clock.elapsed() > 60000)
            return QFile::exists(reached);
        FProcess.waitForReadyRead(5);
        FRun.Out += QString::fromUtf8(FProcess.readAllStandardOutput());
        FRun.Err += QString::fromUtf8(FProcess.readAllStandardError());
    }
    return true;
}

void TPausedCli::Release(const QString &point)
{
    QFile go(QDir(FPauses.path()).filePath(point + QStringLiteral(".go")));
    EXPECT_TRUE(go.open(QIODevice::WriteOnly)) << go.fileName().toStdString();
}

TCliRun TPausedCli::Finish()
{
    if (FFinished)
        return FRun;
    FFinished = true;
    for (const char *point : kPausePoints)
        Release(QString::fromLatin1(point));
    if (!FProcess.waitForFinished(60000)) {
        ADD_FAILURE() << "tillora-cli did not end";
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    FRun.Out += QString::fromUtf8(FProcess.readAllStandardOutput());
    FRun.Err += QString::fromUtf8(FProcess.readAllStandardError());
    FRun.ExitCode = FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    return FRun;
}

} // namespace tillora::test

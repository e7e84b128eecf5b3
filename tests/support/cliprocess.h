// tillora-cli as the tests drive it: one run to its end, or a run held at the program's pause
// points (core/pausepoint.h) so that two runs over the same books interleave exactly as a test
// orders them, without timing.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace tillora::test {

struct TCliRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
    bool Crashed = false; // killed by a signal
};

// Runs tillora-cli with `args` on the program data folder `dataDir` (the file secret store),
// `extraEnv` as NAME=VALUE pairs, `input` on its standard input.
TCliRun RunCli(const QStringList &args, const QString &dataDir, const QStringList &extraEnv = {},
               const QByteArray &input = {});

struct TCliOptions {
    QStringList Env;                  // NAME=VALUE pairs added to the environment
    QByteArray Input;                 // written to its standard input, which is then closed
    std::function<void()> ChildSetup; // runs in the child before the program starts
};
// The same with a step in the child before the program starts (a limit, say); a run killed
// by a signal has exit code -1.
TCliRun RunCliIn(const QString &dataDir, const QStringList &args, const TCliOptions &options = {});

// A run started at once that stops at every pause point it reaches until the test releases it.
class TPausedCli {
public:
    TPausedCli(const QStringList &args, const QString &dataDir, const QStringList &extraEnv = {});
    // Releases whatever it still waits at and waits for its end.
    ~TPausedCli();
    TPausedCli(const TPausedCli &) = delete;
    TPausedCli &operator=(const TPausedCli &) = delete;

    // Waits until the run stands at `point`; false when it ended first or took over a minute.
    bool WaitUntilAt(const QString &point);
    // Lets the run past `point`, now or whenever it gets there.
    void Release(const QString &point);
    // Releases every point and waits for the end.
    TCliRun Finish();

private:
    QTemporaryDir FPauses;
    QProcess FProcess;
    bool FFinished = false;
    TCliRun FRun;
};

} // namespace tillora::test

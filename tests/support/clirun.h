// Runs tillora-cli as a child process on a data folder of the test's and collects what it said.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace tillora::test {

struct TCliRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

struct TCliOptions {
    QStringList Env;                  // NAME=VALUE pairs added to the environment
    QByteArray Input;                 // written to its standard input, which is then closed
    std::function<void()> ChildSetup; // runs in the child before the program starts
};

TCliRun RunCliIn(const QString &dataDir, const QStringList &args, const TCliOptions &options = {});

} // namespace tillora::test

// The commands of tillora-cli, the program's headless face: each takes its arguments and
// writes what it did to standard output; problems go to standard error with a non-zero code.
#pragma once

#include <QMap>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace tillora {

class TfdmdbBase;

struct TCliContext {
    QTextStream &Out;
    QTextStream &Err;
};

// Shared by the commands of every topic: the books options, opening the books they name, and
// reading "--name value" options, flags and plain arguments.
const QStringList &CliBooksOptions();
int CliWithBooks(const QMap<QString, QString> &opt, TCliContext &ctx, const std::function<int(TfdmdbBase &)> &work);
bool CliReadArguments(const QStringList &args, const QStringList &known, const QStringList &flags,
                      QMap<QString, QString> &values, QStringList &plain, TCliContext &ctx);

// Runs the command line (without the program name); returns the process exit code.
int RunCli(const QStringList &args, TCliContext &ctx);

} // namespace tillora

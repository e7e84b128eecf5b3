// The commands of tillora-cli, the program's headless face: each takes its arguments and
// writes what it did to standard output; problems go to standard error with a non-zero code.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace tillora {

struct TCliContext {
    QTextStream &Out;
    QTextStream &Err;
};

// Runs the command line (without the program name); returns the process exit code.
int RunCli(const QStringList &args, TCliContext &ctx);

} // namespace tillora

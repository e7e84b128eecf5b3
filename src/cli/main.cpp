// tillora-cli: the program without windows, for scripts and checks from outside.
#include "cli/clicommands.h"

#include "core/errors.h"
#include "core/globals.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    tillora::SetProcessNumberFormat();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tillora"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    tillora::TCliContext ctx{out, err};
    try {
        return tillora::RunCli(QCoreApplication::arguments().mid(1), ctx);
    } catch (const tillora::TTilloraError &e) {
        err << "Error: " << e.Message() << "\n";
        return 1;
    }
}

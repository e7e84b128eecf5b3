// tillora-cli: the program without windows, for scripts and checks from outside.
#include "cli/clicommands.h"

#include "core/errors.h"
#include "core/globals.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Reports lay out text and draw charts, which needs the font system of a GUI application;
// without a display it runs offscreen.
bool NeedsFonts(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) != 0)
            return std::strcmp(argv[i], "report") == 0;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    tillora::SetProcessNumberFormat();
    std::unique_ptr<QCoreApplication> app;
    if (NeedsFonts(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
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

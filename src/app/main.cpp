// tillora: the desktop program. Prepares the process, reads the configuration and the command
// line, shows the splash window and runs the main window until it closes.
#include "core/commandline.h"
#include "core/config.h"
#include "core/globals.h"
#include "core/ui/fsplash.h"
#include "core/ui/guibroker.h"
#include "workspace/ui/fbanksmain.h"

#include <QApplication>

#include <memory>

using namespace tillora;

int main(int argc, char **argv)
{
    SetProcessNumberFormat();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tillora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tillora"));

    LoadConfig();
    InitGlobals();
    auto *broker = new TGuiBroker;
    SetGuiBroker(std::unique_ptr<TTilloraGuiBroker>(broker));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [broker] { broker->SetTerminated(); });

    const QStringList args = QApplication::arguments().mid(1);
    if (!args.isEmpty()) {
        if (HasSetupSwitch(args)) {
            ParseSetupCommandLine(args);
        } else {
            const QStringList previews = FindPreviewFiles(args);
            GlobalVars.CmdLineImport = !previews.isEmpty();
            if (GlobalVars.CmdLineImport) {
                for (const QString &file : previews)
                    ShowMsg(QStringLiteral("The statement preview is not part of this build yet:<br>")
                                + HtmlEscape(file),
                            mkInformation);
                SetGuiBroker(nullptr);
                return 0;
            }
        }
    }

    ShowSplash();

    int rc = 0;
    {
        TfmBanksMain mainWindow;
        mainWindow.show();
        GlobalVars.ForceBooksDialog = true;
        rc = app.exec();
    }
    SetGuiBroker(nullptr);
    return rc;
}

// tillora: the desktop program. Prepares the process, reads the configuration and the command
// line, shows the splash window and runs the main window until it closes.
#include "core/commandline.h"
#include "core/config.h"
#include "core/globals.h"
#include "core/ui/fsplash.h"
#include "core/ui/guibroker.h"
#include "store/ui/startup.h"
#include "core/ui/windowfinish.h"
#include "store/dmmaindb.h"
#include "import/ui/fimportassist.h"
#include "import/ui/fimportpreview.h"
#include "export/exportflow.h"
#include "export/ui/fexportassistant.h"
#include "update/ui/fupdater.h"
#include "store/fdatabase.h"
#include "workspace/ui/fbanksmain.h"

#include <QApplication>
#include <QFileInfo>

#include <memory>

using namespace tillora;

// The exit code is 0 after previews or when no books were opened, 1 after a TTilloraError, and
// otherwise what the event loop returns.
int main(int argc, char **argv)
{
    SetProcessNumberFormat();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tillora"));
    InstallWindowFinish();

    // The broker first: a settings file that does not read is said in a window.
    auto *broker = new TGuiBroker;
    // Ownership passes on here while the lambda below keeps the raw pointer, so the broker must
    // stay set until the event loop has ended.
    SetGuiBroker(std::unique_ptr<TTilloraGuiBroker>(broker));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [broker] { broker->SetTerminated(); });
    LoadConfig();
    InitGlobals();

    int rc = 0;
    try {
        TdmMaindb dm;
        SetMainDataModule(&dm);
        const QStringList args = QApplication::arguments().mid(1);
        TSetupCommandLine commandLine;
        // "--import FILE" (the desktop's "Open with"): the assistant opens on it once books are open.
        const QString importFile = FindImportFile(args);
        if (!args.isEmpty()) {
            // Setup switches win over previews, and an import switch also rules previews out. The
            // import file was looked up before this choice, so it can go along with setup
            // switches.
            if (HasSetupSwitch(args)) {
                commandLine = ParseSetupCommandLine(args);
                dm.CmdLineDatabase = commandLine.Database;
                dm.CmdLineBooksName = commandLine.BooksName;
                dm.CmdLineServer = commandLine.Server;
            } else if (!HasImportSwitch(args)) {
                const QStringList previews = FindPreviewFiles(args);
                // A preview run shows neither splash nor main window: the flag set here skips that
                // whole block below.
                GlobalVars.CmdLineImport = !previews.isEmpty();
                if (GlobalVars.CmdLineImport) {
                    // Scratch books of their own: a preview stores nothing in any company.
                    OpenScratchBooks();
                    for (const QString &file : previews) {
                        // Fetched anew for each file; without a connector the remaining files are
                        // not previewed.
                        TfdmdbBase *connector = CurrentConnector();
                        if (!connector)
                            break;
                        // The suffix is compared without regard to case: a.OFC gives 0, a.ofx or a
                        // file with no suffix gives 1.
                        const int32_t layout =
                            QFileInfo(file).suffix().compare(QLatin1String("ofc"), Qt::CaseInsensitive) == 0 ? 0 : 1;
                        TfmImportPreview preview(*connector, file, layout, false, true);
                        preview.exec();
                    }
                }
            }
        }
        if (!GlobalVars.CmdLineImport) {
            ShowSplash();
            if (OpenBooks(nullptr, &commandLine)) {
                // OpenBooks can report success without a usable connection, so the connection
                // itself is tested and the books are asked for again with the dialog forced.
                if (!dm.MainCon.isValid() || !dm.MainCon.isOpen()) {
                    GlobalVars.ForceBooksDialog = true;
                    OpenBooks(nullptr, &commandLine);
                }
                TfmBanksMain mainWindow;
                // The window holds this command itself, so the captured reference lives as long as
                // its use. Printing follows only an accepted import that also asked for it.
                mainWindow.SetImportCommand([&mainWindow](QWidget *owner, const QString &file) {
                    bool print = false;
                    const bool accepted = ShowImportAssistant(print, owner, file);
                    if (accepted && print)
                        mainWindow.PrintAfterImport();
                    return accepted;
                });
                mainWindow.SetExportCommand([](QWidget *owner) { return ShowExportAssistant(owner); });
                // A file export that died with the program is finished before anything else.
                mainWindow.SetBooksOpenedCommand([](QWidget *) {
                    if (TfdmdbBase *connector = CurrentConnector())
                        FinishInterruptedExportsOnOpen(*connector);
                });
                // Like the commands above, these are handed over before OpenCompany runs, so the
                // window has them all by the time a company opens.
                mainWindow.SetUpdateCheck(EnableUpdateCheck);
                mainWindow.SetCheckForUpdates(CheckForUpdatesNow);
                mainWindow.showMaximized();
                GlobalVars.ForceBooksDialog = true;
                if (!importFile.isEmpty())
                    mainWindow.ImportOnceOpen(importFile);
                mainWindow.OpenCompany();
                // Blocks until the program quits. The window is destroyed at the end of this
                // block, before the connector is cleared and before dm goes.
                rc = app.exec();
            }
        }
        SetCurrentConnector(nullptr);
        // Cleared while dm still exists, since dm is a local of the try block and the global
        // pointer would outlive it.
        SetMainDataModule(nullptr);
    } catch (const TTilloraError &e) {
        // Escaped so that characters such as < and & in the message appear as text and not as
        // markup.
        ShowErrorMsg(HtmlEscape(e.Message()), 0);
        rc = 1;
    }
    // An exception skips the reset inside the try block, so it is repeated here. The broker goes
    // last, after the catch block has shown its message.
    SetCurrentConnector(nullptr);
    SetGuiBroker(nullptr);
    return rc;
}

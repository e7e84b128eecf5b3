#include "workspace/ui/fbanksmain.h"

#include "core/broker.h"
#include "core/globals.h"
#include "core/ui/startup.h"
#include "store/dmmaindb.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>

namespace tillora {

TfmBanksMain::TfmBanksMain(QWidget *parent) : QMainWindow(parent)
{
    resize(1100, 700);
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    connect(file->addAction(QStringLiteral("&Open Company")), &QAction::triggered, this, &TfmBanksMain::OpenCompanyCommand);
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("E&xit"));
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    connect(help->addAction(QStringLiteral("&About")), &QAction::triggered, this, &TfmBanksMain::ShowAbout);

    FStatus = new QLabel(QStringLiteral("No books are open."), this);
    FStatus->setAlignment(Qt::AlignCenter);
    setCentralWidget(FStatus);
    SetDatabaseName(QString());
}

QString TfmBanksMain::CaptionFor(const QString &version, const QString &databaseName)
{
    return QStringLiteral("Tillora ") + version + QStringLiteral(" -  [") + databaseName + QStringLiteral("]");
}

void TfmBanksMain::SetDatabaseName(const QString &name) { setWindowTitle(CaptionFor(GlobalVars.AppVersion, name)); }

bool TfmBanksMain::OpenCompany()
{
    TfdmdbBase *connector = CurrentConnector();
    if (!connector || !connector->Connection.isOpen()) {
        FStatus->setText(QStringLiteral("No books are open."));
        SetDatabaseName(QString());
        return false;
    }
    try {
        connector->OpenDatabase();
        connector->PrepareTransactionQuery();
    } catch (const TTilloraError &e) {
        // The connector had its say in HandleDatabaseError; the user gets the plain reason.
        ShowErrorMsg(QStringLiteral("Unable to Connect to Selected data<br>Please check Connection Settings<br>")
                         + HtmlEscape(e.Message()),
                     0);
        FStatus->setText(QStringLiteral("No books are open."));
        return false;
    }
    SetDatabaseName(connector->GetDatabaseName());
    FStatus->setText(QStringLiteral("%1 books (version %2)").arg(ModuleDisplayName(connector->ModuleType)).arg(connector->DbVersion));
    return true;
}

void TfmBanksMain::OpenCompanyCommand()
{
    GlobalVars.ForceBooksDialog = true;
    if (OpenBooks(this))
        OpenCompany();
}

void TfmBanksMain::ShowAbout()
{
    ShowMsg(QStringLiteral("<b>Tillora</b> ") + HtmlEscape(GlobalVars.AppVersion)
                + QStringLiteral("<br>Bank statements into your books."),
            mkInformation);
}

} // namespace tillora

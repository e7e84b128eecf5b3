#include "workspace/ui/fbanksmain.h"

#include "core/broker.h"
#include "core/globals.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>

namespace tillora {

TfmBanksMain::TfmBanksMain(QWidget *parent) : QMainWindow(parent)
{
    resize(1100, 700);
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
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

void TfmBanksMain::ShowAbout()
{
    ShowMsg(QStringLiteral("<b>Tillora</b> ") + HtmlEscape(GlobalVars.AppVersion)
                + QStringLiteral("<br>Bank statements into your books."),
            mkInformation);
}

} // namespace tillora

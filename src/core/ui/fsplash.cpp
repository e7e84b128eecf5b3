/*
 * Puts up a frameless start-up window that ends itself without any input. ShowSplash blocks in
 * exec(), whose event loop delivers the timer ticks, and the second tick accepts the dialog and
 * lets the caller go on. The version text is read once while the window is built, so
 * GlobalVars.AppVersion has to be set before that.
 */
#include "core/ui/fsplash.h"

#include "core/globals.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tillora {

TfmSplash::TfmSplash(QWidget *parent, int tickMs)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    resize(420, 220);
    setObjectName(QStringLiteral("TfmSplash"));
    setStyleSheet(QStringLiteral("#TfmSplash { background-color: #1f4e79; } QLabel { color: white; }"));
    auto *title = new QLabel(QStringLiteral("Tillora"), this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() * 3);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    auto *tagline = new QLabel(QStringLiteral("Bank statements into your books"), this);
    tagline->setAlignment(Qt::AlignCenter);
    lblVersion = new QLabel(QStringLiteral("Version ") + GlobalVars.AppVersion, this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(tagline);
    layout->addStretch();
    layout->addWidget(lblVersion);

    Timer1 = new QTimer(this);
    Timer1->setInterval(tickMs);
    connect(Timer1, &QTimer::timeout, this, [this] {
        // With the default 1500 ms the ticks come at 1500 and 3000 ms. The timer stops before
        // accept(), so no third tick follows.
        if (++FTicks >= 2) {
            Timer1->stop();
            accept();
        }
    });
    Timer1->start();

    // With no screen the window is not moved. On a 1920 x 1040 area the centres are (959, 519) and
    // (209, 109), which puts the top left corner at (750, 410).
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void ShowSplash()
{
    TfmSplash splash;
    splash.exec();
}

} // namespace tillora

#include "core/ui/fwait.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tillora {

namespace {

// The QPointer turns null by itself when the window is destroyed, for instance together with its
// owner, so later calls do not reach a dead window.
QPointer<TfmWait> &WaitRef()
{
    static QPointer<TfmWait> wait;
    return wait;
}

} // namespace

TfmWait::TfmWait(int maximum, const QString &text, bool autoAdvance, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FState(maximum, text, autoAdvance)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(271, 98);
    lblm = new QLabel(this);
    QFont big = lblm->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    lblm->setFont(big);
    lbl = new QLabel(this);
    label1 = new QLabel(this);
    pg = new QProgressBar(this);
    pg->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblm);
    layout->addWidget(lbl);
    layout->addWidget(label1);
    layout->addWidget(pg);
    setObjectName(QStringLiteral("TfmWait"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TfmWait { border: 1px solid palette(dark); background-color: palette(window); }"));

    trw = new QTimer(this);
    trw->setInterval(1000);
    connect(trw, &QTimer::timeout, this, &TfmWait::TimerTick);
    trw->start();

    const QRect area = owner
        ? owner->frameGeometry()
        : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    Refresh();
}

void TfmWait::Refresh()
{
    lblm->setText(FState.Title());
    lbl->setText(FState.Text());
    // A maximum of 0 would turn the bar into Qt's endless busy display, so it is raised to 1. The
    // value is clamped because QProgressBar ignores values out of range: position 12 of 10 shows
    // as 10.
    pg->setMaximum(qMax(FState.Maximum(), 1));
    pg->setValue(qBound(0, FState.Position(), qMax(FState.Maximum(), 1)));
    pg->setVisible(FState.BarVisible());
    label1->setText(FState.PositionText());
    label1->setVisible(FState.BarVisible());
}

void TfmWait::SetText(const QString &text)
{
    FState.SetText(text);
    Refresh();
    // Paints at once instead of waiting for the next pass of the event loop.
    lbl->repaint();
}

void TfmWait::SetProgress(int position)
{
    FState.SetProgress(position);
    Refresh();
    pg->repaint();
}

void TfmWait::TimerTick()
{
    // A tick that arrives while another is still being handled is dropped.
    if (FBusy)
        return;
    FBusy = true;
    FState.Tick();
    Refresh();
    FBusy = false;
}

TfmWait *WaitWindow() { return WaitRef().data(); }

void ShowWaitWindow(int maximum, QWidget *owner, const QString &text, bool autoAdvance)
{
    if (WaitRef())
        return; // the first window keeps its texts
    auto *w = new TfmWait(maximum, text, autoAdvance, owner);
    WaitRef() = w;
    w->show();
    w->repaint();
    QApplication::processEvents();
}

void HideWaitWindow()
{
    if (auto *w = WaitRef().data()) {
        // Cleared before close(), since the window is deleted only later. Otherwise a
        // ShowWaitWindow soon afterwards could still find the closing window and open nothing.
        WaitRef() = nullptr;
        w->close();
    }
    QApplication::processEvents();
}

void SetWaitWindowText(const QString &text)
{
    if (auto *w = WaitRef().data()) {
        w->SetText(text);
        QApplication::processEvents();
    }
}

void SetWaitWindowProgress(int position)
{
    if (auto *w = WaitRef().data()) {
        w->SetProgress(position);
        QApplication::processEvents();
    }
}

} // namespace tillora

/*
 * Carries the broker's calls over to the desktop's message boxes, wait window and event loop. Most
 * methods only forward, while the timed works and the termination flag are kept here.
 */
#include "core/ui/guibroker.h"

#include "core/ui/fmsgbox.h"
#include "core/ui/fwait.h"

#include <QApplication>

namespace tillora {

// The broker owns the works it started, and deleting them here ends their use of the callbacks
// they hold.
TGuiBroker::~TGuiBroker() { qDeleteAll(FWorks); }

void TGuiBroker::ProcessMessages() { QApplication::processEvents(); }

void TGuiBroker::ShowError(const QString &text) { ShowErrorMsg(text, 0); }

bool TGuiBroker::Terminated() { return FTerminated || QCoreApplication::closingDown(); }

void TGuiBroker::ShowWait(int maximum, QObject *owner, const QString &text, bool)
{
    // An owner that is not a widget becomes null, which centres the window on the screen. The
    // unnamed flag is not used: auto-advance is always off here.
    ShowWaitWindow(maximum, qobject_cast<QWidget *>(owner), text, false);
}

void TGuiBroker::StartWaitTimer(TWaitAction work, TWaitAction finish, int seconds, TWaitAction timeout)
{
    // Finished works are few and small; they go with the broker at exit.
    auto *timed = new TTimedWork(std::move(work), std::move(finish), seconds, std::move(timeout));
    FWorks.append(timed);
    timed->Start();
}

void TGuiBroker::HideWait() { HideWaitWindow(); }

void TGuiBroker::SetWaitText(const QString &text) { SetWaitWindowText(text); }

void TGuiBroker::SetWaitProgress(int position) { SetWaitWindowProgress(position); }

int TGuiBroker::ShowMessage(const QString &text, int kind, int seconds) { return ShowMsgTimed(text, kind, seconds); }

int TGuiBroker::ShowMsgBox(const QString &text, int kind, int mode, int seconds)
{
    return ExecMsgBox(text, kind, mode, seconds);
}

} // namespace tillora

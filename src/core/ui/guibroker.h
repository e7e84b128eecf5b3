// The desktop's broker: questions and notices in the program's message box, progress in the
// wait window, events through the application object.
#pragma once

#include "core/broker.h"

#include <QList>

namespace tillora {

class TGuiBroker : public TTilloraGuiBroker {
public:
    ~TGuiBroker() override;
    void ProcessMessages() override;
    void ShowError(const QString &text) override;
    bool Terminated() override;
    void ShowWait(int maximum, QObject *owner, const QString &text, bool flag) override;
    void StartWaitTimer(TWaitAction work, TWaitAction finish, int seconds, TWaitAction timeout) override;
    void HideWait() override;
    void SetWaitText(const QString &text) override;
    void SetWaitProgress(int position) override;
    int ShowMessage(const QString &text, int kind, int seconds) override;
    int ShowMsgBox(const QString &text, int kind, int mode, int seconds) override;

    // Set when the application starts to quit.
    void SetTerminated() { FTerminated = true; }

private:
    bool FTerminated = false;
    QList<TTimedWork *> FWorks;
};

} // namespace tillora

// A broker for tests: answers questions from a script (6, 7 or 1) and records every message
// and every wait-window call, so a test can check what the user would have been told.
#pragma once

#include "core/broker.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <memory>

namespace tillora::test {

struct TRecordedMessage {
    QString Text;
    int Kind = 0;
    int Mode = 0;
    int Seconds = 0;
};

class TFakeBroker : public TTilloraGuiBroker {
public:
    void ProcessMessages() override {}
    void ShowError(const QString &text) override { ShowMsgBox(text, mkError, mmNotice, 0); }
    bool Terminated() override { return false; }
    void ShowWait(int maximum, QObject *owner, const QString &text, bool flag) override;
    void StartWaitTimer(TWaitAction work, TWaitAction finish, int seconds, TWaitAction timeout) override;
    void HideWait() override { WaitShown = false; }
    void SetWaitText(const QString &text) override { WaitTexts.append(text); }
    void SetWaitProgress(int position) override { WaitProgress.append(position); }
    int ShowMessage(const QString &text, int kind, int seconds) override;
    int ShowMsgBox(const QString &text, int kind, int mode, int seconds) override;

    // Answers for the next questions, in order; when they run out, DefaultAnswer.
    std::deque<int> Answers;
    int DefaultAnswer = mrYes;

    QList<TRecordedMessage> Messages;
    QStringList WaitTexts;
    QList<int> WaitProgress;
    bool WaitShown = false;
};

// Installs a fake broker for the life of a test and puts the previous one back afterwards.
class TScopedFakeBroker {
public:
    TScopedFakeBroker();
    ~TScopedFakeBroker();
    TFakeBroker &operator*() { return *FBroker; }
    TFakeBroker *operator->() { return FBroker; }

private:
    TFakeBroker *FBroker;
    std::unique_ptr<TTilloraGuiBroker> FPrevious;
};

} // namespace tillora::test

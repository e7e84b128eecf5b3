// The broker of tillora-cli: messages go to the error stream as plain text, questions are
// answered by a preset answer (--yes/--no), at the terminal, or refused (No) when there is
// no terminal, and progress is shown as a line that updates.
#pragma once

#include "core/broker.h"

#include <QList>

#include <cstdio>
#include <memory>

namespace tillora {

class TConsoleBroker : public TTilloraGuiBroker {
public:
    // `presetAnswer` 6 or 7 answers every question; 0 asks at the terminal.
    explicit TConsoleBroker(int presetAnswer = 0, FILE *out = stderr, FILE *in = stdin);
    ~TConsoleBroker() override;

    void ProcessMessages() override;
    void ShowError(const QString &text) override;
    bool Terminated() override { return FTerminated; }
    void ShowWait(int maximum, QObject *owner, const QString &text, bool flag) override;
    void StartWaitTimer(TWaitAction work, TWaitAction finish, int seconds, TWaitAction timeout) override;
    void HideWait() override;
    void SetWaitText(const QString &text) override;
    void SetWaitProgress(int position) override;
    int ShowMessage(const QString &text, int kind, int seconds) override;
    int ShowMsgBox(const QString &text, int kind, int mode, int seconds) override;

    void SetTerminated(bool value) { FTerminated = value; }

private:
    void Print(const QString &line);
    int Ask(const QString &question);

    int FPresetAnswer;
    FILE *FOut;
    FILE *FIn;
    bool FTerminated = false;
    std::unique_ptr<TWaitState> FWait;
    int FLastPercent = -1;
    QList<TTimedWork *> FWorks;
};

} // namespace tillora

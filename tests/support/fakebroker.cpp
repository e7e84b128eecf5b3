/*
 * Records what the program would have shown and answers at once. ShowMessage and ShowError both
 * end in ShowMsgBox, which logs the call and serves questions from the script.
 */
#include "support/fakebroker.h"

namespace tillora::test {

void TFakeBroker::ShowWait(int, QObject *, const QString &text, bool)
{
    // Until HideWait clears the flag, a second ShowWait leaves no trace in WaitTexts.
    if (WaitShown)
        return;
    WaitShown = true;
    WaitTexts.append(text);
}

void TFakeBroker::StartWaitTimer(TWaitAction work, TWaitAction finish, int, TWaitAction)
{
    // Runs the work at once on the calling thread: tests of callers want the outcome, not timing.
    if (work)
        work();
    if (finish)
        finish();
}

int TFakeBroker::ShowMessage(const QString &text, int kind, int seconds)
{
    return ShowMsgBox(text, kind, mmNotice, seconds);
}

int TFakeBroker::ShowMsgBox(const QString &text, int kind, int mode, int seconds)
{
    Messages.append({text, kind, mode, seconds});
    // Only a question uses up an answer: with Answers {7}, a notice returns mrOk and the next
    // question still gets 7.
    if (mode != mmQuestion)
        return mrOk;
    if (Answers.empty())
        return DefaultAnswer;
    const int answer = Answers.front();
    Answers.pop_front();
    return answer;
}

TScopedFakeBroker::TScopedFakeBroker() : FBroker(new TFakeBroker)
{
    FPrevious = SetGuiBroker(std::unique_ptr<TTilloraGuiBroker>(FBroker));
}

TScopedFakeBroker::~TScopedFakeBroker() { SetGuiBroker(std::move(FPrevious)); }

} // namespace tillora::test

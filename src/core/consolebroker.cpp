/*
 * Carries the program's messages, questions and wait progress to a text stream, one plain line at
 * a time. Messages and errors all pass through ShowMsgBox, which turns to Ask only for a question.
 * Progress lives in one wait state: ShowWait creates it, SetWaitText and SetWaitProgress do
 * nothing without it, and HideWait drops it.
 */
#include "core/consolebroker.h"

#include <QCoreApplication>

#include <unistd.h>

namespace tillora {

TConsoleBroker::TConsoleBroker(int presetAnswer, FILE *out, FILE *in) : FPresetAnswer(presetAnswer), FOut(out), FIn(in)
{
}

// Started works are owned here and stay listed until the broker goes.
TConsoleBroker::~TConsoleBroker() { qDeleteAll(FWorks); }

void TConsoleBroker::Print(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), FOut);
    std::fputc('\n', FOut);
    // Flushed per line, so output shows at once even when FOut is a buffered file or pipe.
    std::fflush(FOut);
}

void TConsoleBroker::ProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TConsoleBroker::ShowError(const QString &text) { ShowMsgBox(text, mkError, mmNotice, 0); }

void TConsoleBroker::ShowWait(int maximum, QObject *, const QString &text, bool)
{
    if (FWait)
        return; // a second ShowWait keeps the first text
    FWait = std::make_unique<TWaitState>(maximum, text, false);
    // -1 matches no percentage, so the first visible position prints even at 0.
    FLastPercent = -1;
    if (!text.isEmpty())
        Print(HtmlToPlainText(text));
}

void TConsoleBroker::StartWaitTimer(TWaitAction work, TWaitAction finish, int seconds, TWaitAction timeout)
{
    auto *timed = new TTimedWork(std::move(work), std::move(finish), seconds, std::move(timeout));
    FWorks.append(timed);
    timed->Start();
}

void TConsoleBroker::HideWait()
{
    FWait.reset();
    ProcessMessages();
}

void TConsoleBroker::SetWaitText(const QString &text)
{
    if (!FWait || FWait->Text() == text)
        return;
    FWait->SetText(text);
    Print(HtmlToPlainText(text));
}

void TConsoleBroker::SetWaitProgress(int position)
{
    if (!FWait)
        return;
    FWait->SetProgress(position);
    // Only every tenth of the way, so a long import does not flood the log.
    const int max = FWait->Maximum();
    // Widened to 64 bits before multiplying so a large position cannot overflow; 37 of 80 gives
    // 370 / 80 = 4, hence 40.
    const int percent = max > 0 ? int(int64_t(position) * 10 / max) * 10 : 0;
    if (FWait->BarVisible() && percent != FLastPercent) {
        FLastPercent = percent;
        Print(FWait->PositionText());
    }
}

int TConsoleBroker::ShowMessage(const QString &text, int kind, int seconds)
{
    return ShowMsgBox(text, kind, mmNotice, seconds);
}

int TConsoleBroker::Ask(const QString &question)
{
    if (FPresetAnswer == mrYes || FPresetAnswer == mrNo) {
        Print(
            QStringLiteral("  answered %1").arg(FPresetAnswer == mrYes ? QStringLiteral("Yes") : QStringLiteral("No")));
        return FPresetAnswer;
    }
    // Redirected input is never read, so a script cannot hang on a question.
    if (!FIn || !isatty(fileno(FIn))) {
        Print(QStringLiteral("  no terminal to answer: taken as No (use --yes or --no)"));
        return mrNo;
    }
    for (;;) {
        std::fputs("  [y/n] ", FOut);
        std::fflush(FOut);
        char buf[64];
        // End of input counts as No; asking again would loop forever.
        if (!std::fgets(buf, sizeof buf, FIn))
            return mrNo;
        // Only the first character counts: "yes" is Yes, an empty line asks again.
        const char c = buf[0];
        if (c == 'y' || c == 'Y')
            return mrYes;
        if (c == 'n' || c == 'N')
            return mrNo;
    }
}

// The time limit is ignored, and anything but a question returns mrOk without waiting.
int TConsoleBroker::ShowMsgBox(const QString &text, int kind, int mode, int)
{
    const TMsgKindInfo info = MsgKindInfo(kind);
    const QString caption = info.Known ? info.Caption : QStringLiteral("Tillora");
    Print(caption + QStringLiteral(": ") + HtmlToPlainText(text));
    if (mode == mmQuestion)
        return Ask(text);
    return mrOk;
}

} // namespace tillora

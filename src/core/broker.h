// How code without a window talks to the user: the interface broker. The desktop installs a
// broker over the message box and wait window, tillora-cli a console broker, tests a scripted
// fake. Also here: what the message box and wait window decide (captions, keys, countdown,
// progress), kept free of widgets so headless tests reach it.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace tillora {

// Message kinds; the caption and the picture follow the kind.
enum TMsgKind : int { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3, mkMessage = 4 };
// Message box modes.
enum TMsgMode : int { mmNotice = 0, mmQuestion = 1 };
// Message box results.
constexpr int mrOk = 1;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// Optional translation of the fixed texts of the message box, by text number.
using TTranslateHook = std::function<QString(int textNo, const QString &text)>;
void SetTranslateHook(TTranslateHook hook);
QString TranslateText(int textNo, const QString &text);

struct TMsgKindInfo {
    bool Known = false; // an unknown kind keeps the window's own caption
    QString Caption;
    int Picture = 0;
};
TMsgKindInfo MsgKindInfo(int kind);

// Escapes a value before it is put into a message (messages are small HTML fragments).
QString HtmlEscape(const QString &value);
// A message as plain text for a console: <br> becomes a line end, tags go, entities are read.
QString HtmlToPlainText(const QString &html);

// The state of one message box between showing and closing.
class TMsgBoxState {
public:
    TMsgBoxState(int kind, int mode, int seconds);

    bool IsQuestion() const { return FMode == mmQuestion; }
    int Result() const { return FResult; }
    int Kind() const { return FKind; }
    int Remaining() const { return FRemaining; }
    bool CountdownActive() const { return FRemaining > 0; }
    QString YesCaption() const;
    QString OkCaption() const { return FOkCaption; }
    // The message area: the kind's picture, two blanks, then the message.
    QString MessageHtml(const QString &message) const;

    void PressYes();
    void PressOk();
    // A key typed into the box; true when it pressed a button (the box then closes).
    bool PressKey(QChar key, bool isEnter);
    // One second of the countdown; gives the new caption of the Ok/No button.
    QString Tick();

private:
    int FKind;
    int FMode;
    int FResult;
    uint8_t FRemaining;
    QString FOkCaption;
};

// The state of the wait window: text, progress and the "Please Wait..." animation.
class TWaitState {
public:
    TWaitState(int maximum, const QString &text, bool autoAdvance);

    const QString &Text() const { return FText; }
    void SetText(const QString &text) { FText = text; }
    int Maximum() const { return FMaximum; }
    int Position() const { return FPosition; }
    bool BarVisible() const { return FBarVisible; }
    // "position/maximum" while the bar shows, else empty.
    QString PositionText() const;
    QString Title() const; // "Please Wait" and 0 to 3 dots

    void SetProgress(int position);
    // One tick of the window's one-second timer.
    void Tick();

private:
    QString FText;
    int FMaximum;
    int FPosition = 0;
    bool FAutoAdvance;
    bool FBarVisible;
    int FDots = 0;
};

using TWaitAction = std::function<void()>;

// Work run on a worker thread with a time limit. Exactly one `finish` reaches the main thread:
// after the work, or after `timeout` when the limit passes first (the work may then still be
// running; the caller makes it give up, e.g. by closing the connection it waits for).
class TTimedWork : public QObject {
    Q_OBJECT
public:
    TTimedWork(TWaitAction work, TWaitAction finish, int seconds, TWaitAction timeout, QObject *parent = nullptr);
    ~TTimedWork() override;

    void Start();
    // One second of the limit's clock; the owner's timer (or a test) drives it.
    void Tick(int elapsedMs = 1000);
    bool Running() const { return FState->Running.load(); }
    bool TimedOut() const { return FTimedOut; }

private:
    struct TShared {
        std::atomic<bool> Running{false};
        std::atomic<bool> FinishTaken{false};
    };
    void QueueFinish();

    TWaitAction FWork, FFinish, FTimeout;
    int FLimitSeconds;
    int64_t FElapsedMs = 0;
    bool FTimedOut = false;
    std::shared_ptr<TShared> FState;
    QTimer *FTimer = nullptr;
};

// The operations through which code without a window asks, reports and shows progress.
// The order of the operations is fixed; ShowMsgBox is ours and comes last.
class TTilloraGuiBroker {
public:
    virtual ~TTilloraGuiBroker() = default;
    virtual void ProcessMessages() = 0;
    virtual void ShowError(const QString &text) = 0;
    virtual bool Terminated() = 0;
    virtual void ShowWait(int maximum, QObject *owner, const QString &text, bool flag) {}
    virtual void StartWaitTimer(TWaitAction work, TWaitAction finish, int seconds, TWaitAction timeout) {}
    virtual void HideWait() = 0;
    virtual void SetWaitText(const QString &text) = 0;
    virtual void SetWaitProgress(int position) = 0;
    virtual int ShowMessage(const QString &text, int kind, int seconds) { return 0; }
    // A question (mode 1) or notice (mode 0); returns 6, 7 or 1.
    virtual int ShowMsgBox(const QString &text, int kind, int mode, int seconds) = 0;
};

// The process-wide broker; a console broker until another is installed.
TTilloraGuiBroker &GuiBroker();
// Installs a broker; returns the previous one.
std::unique_ptr<TTilloraGuiBroker> SetGuiBroker(std::unique_ptr<TTilloraGuiBroker> broker);

// Message box, through the broker.
int ShowMsgBox(const QString &text, int kind, int mode, int seconds);
int AskYesNo(const QString &text, int kind);
void ShowMsg(const QString &text, int kind);
int ShowMsgTimed(const QString &text, int kind, int seconds);
int ShowErrorMsg(const QString &text, int seconds);

// Wait window, through the broker.
void ShowWait(int maximum, QObject *owner, const QString &text, bool flag = false);
void HideWait();
void SetWaitText(const QString &text);
void SetWaitProgress(int position);
void StartWaitTimer(TWaitAction work, TWaitAction finish, int seconds, TWaitAction timeout);

} // namespace tillora

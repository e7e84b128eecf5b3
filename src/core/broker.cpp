#include "core/broker.h"

#include "core/consolebroker.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QPointer>
#include <QTimer>

#include <thread>

namespace tillora {

namespace {

// A static inside a function is built on first use, so the hook can be set or read even while
// other static objects are still being initialised.
TTranslateHook &HookRef()
{
    static TTranslateHook hook;
    return hook;
}

std::unique_ptr<TTilloraGuiBroker> &BrokerRef()
{
    static std::unique_ptr<TTilloraGuiBroker> broker;
    return broker;
}

struct TKindRow {
    const char *Caption;
    int TextNo;
};
// MsgKindInfo uses the message kind as the index into this table, so the rows must stay in the
// order of the kind values: kind 1 gives "Error" with text number 194.
constexpr TKindRow kKinds[] = {
    {"Warning", 195}, {"Error", 194}, {"Information", 196}, {"Confirmation", 192}, {"Message", 193},
};

constexpr int kTextYes = 190;
constexpr int kTextNo = 191;
constexpr int kTextOk = 1;

} // namespace

void SetTranslateHook(TTranslateHook hook) { HookRef() = std::move(hook); }

QString TranslateText(int textNo, const QString &text)
{
    const auto &hook = HookRef();
    // Without a hook the English text passed in is returned, so callers always supply one as the
    // fallback.
    return hook ? hook(textNo, text) : text;
}

TMsgKindInfo MsgKindInfo(int kind)
{
    TMsgKindInfo info;
    // A kind outside the table returns the info as default-constructed, with no caption looked up.
    if (kind < 0 || kind >= int(std::size(kKinds)))
        return info;
    info.Known = true;
    info.Caption = TranslateText(kKinds[kind].TextNo, QString::fromLatin1(kKinds[kind].Caption));
    info.Picture = kind;
    return info;
}

QString HtmlEscape(const QString &value) { return value.toHtmlEscaped(); }

QString HtmlToPlainText(const QString &html)
{
    static const QRegularExpression br(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = html;
    // Line breaks are replaced before the tags go, since the tag pattern would swallow "<br>" too.
    // Entities come after the tags, so "&lt;b&gt;" survives as the visible text "<b>".
    text.replace(br, QStringLiteral("\n"));
    text.remove(tag);
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&")); // last, so "&amp;lt;" stays "&lt;"
    return text;
}

TMsgBoxState::TMsgBoxState(int kind, int mode, int seconds)
    : FKind(kind), FMode(mode), FResult(mode), FRemaining(uint8_t(seconds > 0 ? qMin(seconds, 255) : 0))
{
    FOkCaption =
        IsQuestion() ? TranslateText(kTextNo, QStringLiteral("No")) : TranslateText(kTextOk, QStringLiteral("Ok"));
}

QString TMsgBoxState::YesCaption() const { return TranslateText(kTextYes, QStringLiteral("Yes")); }

QString TMsgBoxState::MessageHtml(const QString &message) const
{
    // The texts are written with "\r\n" line ends as often as with "<br>"; rich text would run
    // them together.
    QString body = message;
    // The pair has to go first; otherwise each "\r\n" would become two breaks.
    body.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    body.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    body.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<IMG src=\"idx:%1\">  ").arg(MsgKindInfo(FKind).Picture) + body;
}

void TMsgBoxState::PressYes() { FResult = IsQuestion() ? mrYes : mrOk; }

// In a question this button means No, which is why PressKey calls it for the N key.
void TMsgBoxState::PressOk() { FResult = IsQuestion() ? mrNo : mrOk; }

bool TMsgBoxState::PressKey(QChar key, bool isEnter)
{
    const QChar k = key.toUpper();
    // Enter counts as Yes in a question and as Ok in a notice. Y and O work only in their own
    // mode, and other keys return false.
    if (isEnter || (IsQuestion() && k == QLatin1Char('Y')) || (!IsQuestion() && k == QLatin1Char('O'))) {
        PressYes();
        return true;
    }
    if (IsQuestion() && k == QLatin1Char('N')) {
        PressOk();
        return true;
    }
    return false;
}

QString TMsgBoxState::Tick()
{
    // The box never closes by itself; the count stops at zero.
    if (FRemaining > 0)
        --FRemaining;
    return FOkCaption + QStringLiteral(" [%1 s]").arg(FRemaining);
}

TWaitState::TWaitState(int maximum, const QString &text, bool autoAdvance)
    : FText(text), FMaximum(maximum), FAutoAdvance(autoAdvance), FBarVisible(autoAdvance)
{
}

QString TWaitState::PositionText() const
{
    return FBarVisible ? QStringLiteral("%1/%2").arg(FPosition).arg(FMaximum) : QString();
}

QString TWaitState::Title() const { return QStringLiteral("Please Wait") + QString(FDots, QLatin1Char('.')); }

void TWaitState::SetProgress(int position)
{
    // Once shown, the bar stays: going back to position 0 does not hide it.
    if (position >= 1)
        FBarVisible = true;
    FPosition = position;
}

void TWaitState::Tick()
{
    if (FAutoAdvance) {
        // Moves a tenth of the maximum per tick and starts again at 0 once past it. With a maximum
        // of 25 the step is 2, so the bar runs 2, 4, up to 24, then 0. A maximum below 10 gives a
        // step of 0 and the bar stands still.
        const int step = FMaximum / 10 + FPosition;
        FPosition = FMaximum < step ? 0 : step;
    }
    FDots = FDots >= 3 ? 0 : FDots + 1;
}

TTimedWork::TTimedWork(TWaitAction work, TWaitAction finish, int seconds, TWaitAction timeout, QObject *parent)
    : QObject(parent), FWork(std::move(work)), FFinish(std::move(finish)), FTimeout(std::move(timeout)),
      FLimitSeconds(seconds), FState(std::make_shared<TShared>())
{
}

TTimedWork::~TTimedWork()
{
    // A timed-out work may still run; it only touches the shared state, never this object.
    FState->FinishTaken = true;
}

void TTimedWork::QueueFinish()
{
    // The exchange lets just one caller through, so a work that ends as its time runs out cannot
    // queue the finish action twice.
    if (FState->FinishTaken.exchange(true))
        return;
    if (FFinish)
        QMetaObject::invokeMethod(this, FFinish, Qt::QueuedConnection);
}

void TTimedWork::Start()
{
    FElapsedMs = 0;
    FState->Running = true;
    // The thread gets its own copies of the state and the action, because this object may be gone
    // before the work ends.
    auto state = FState;
    auto work = FWork;
    QPointer<TTimedWork> self(this);
    std::thread([state, work, self]() {
        try {
            if (work)
                work();
        } catch (...) {
            // The caller learns the outcome from its own fields or the time-out.
        }
        state->Running = false;
        // The call is queued to the application object, so that self is tested and used in the
        // application's thread and not in the worker.
        if (!state->FinishTaken.load())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self]() {
                    if (self)
                        self->QueueFinish();
                },
                Qt::QueuedConnection);
    }).detach();
    if (FLimitSeconds > 0) {
        FTimer = new QTimer(this);
        FTimer->setInterval(1000);
        connect(FTimer, &QTimer::timeout, this, [this]() { Tick(1000); });
        FTimer->start();
    }
}

void TTimedWork::Tick(int elapsedMs)
{
    const int64_t limitMs = int64_t(FLimitSeconds) * 1000;
    // The elapsed time is compared before this tick is added, and must exceed the limit. With a
    // limit of 5 seconds, the seventh tick sees 6000 and is the first to time out.
    if (limitMs > 0 && limitMs < FElapsedMs && FState->Running && !FState->FinishTaken) {
        if (FTimeout)
            FTimeout();
        // A negative limit keeps later ticks from timing out again. The finish action is only
        // queued, so it runs after the time-out action has returned.
        FLimitSeconds = -1;
        FTimedOut = true;
        QueueFinish();
        if (FTimer)
            FTimer->stop();
    }
    FElapsedMs += elapsedMs;
}

TTilloraGuiBroker &GuiBroker()
{
    auto &broker = BrokerRef();
    // Also covers a broker that was set to null: the next call creates a console broker.
    if (!broker)
        broker = std::make_unique<TConsoleBroker>();
    return *broker;
}

std::unique_ptr<TTilloraGuiBroker> SetGuiBroker(std::unique_ptr<TTilloraGuiBroker> broker)
{
    // The old broker is handed to the caller, who can put it back later. It is null if none had
    // been set or created, and dropping the result destroys it.
    auto old = std::move(BrokerRef());
    BrokerRef() = std::move(broker);
    return old;
}

int ShowMsgBox(const QString &text, int kind, int mode, int seconds)
{
    return GuiBroker().ShowMsgBox(text, kind, mode, seconds);
}

int AskYesNo(const QString &text, int kind) { return ShowMsgBox(text, kind, mmQuestion, 0); }

void ShowMsg(const QString &text, int kind) { ShowMsgBox(text, kind, mmNotice, 0); }

int ShowMsgTimed(const QString &text, int kind, int seconds) { return ShowMsgBox(text, kind, mmNotice, seconds); }

int ShowErrorMsg(const QString &text, int seconds) { return ShowMsgTimed(text, mkError, seconds); }

void ShowWait(int maximum, QObject *owner, const QString &text, bool flag)
{
    GuiBroker().ShowWait(maximum, owner, text, flag);
}

void HideWait() { GuiBroker().HideWait(); }

void SetWaitText(const QString &text) { GuiBroker().SetWaitText(text); }

void SetWaitProgress(int position) { GuiBroker().SetWaitProgress(position); }

void StartWaitTimer(TWaitAction work, TWaitAction finish, int seconds, TWaitAction timeout)
{
    GuiBroker().StartWaitTimer(std::move(work), std::move(finish), seconds, std::move(timeout));
}

} // namespace tillora

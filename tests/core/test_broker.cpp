/*
 * Checks the parts that put messages, waits and long work before the user, without opening a
 * window. The message box and wait states are driven by direct calls, with Tick standing for the
 * passing of time. The timed work runs on a thread of its own and reports back through the main
 * thread's event queue, so its tests have to keep processing events. The last tests send
 * questions, notices and progress through a console broker writing to a temporary file, and
 * through a fake broker that records what the free functions pass on.
 */
#include "core/broker.h"
#include "core/consolebroker.h"

#include "support/fakebroker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

using namespace tillora;

namespace {

// Lets queued calls run until `done` or `ms` pass.
template <typename Pred>
bool WaitFor(Pred done, int ms = 5000)
{
    // Events have to be processed here, because a call queued to the main thread cannot run while
    // the test merely sleeps.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Asks once more, so that a condition met just as the time ran out still counts.
    return done();
}

} // namespace

TEST(MsgBoxState, KeysAndButtons)
{
    // Key 0 with Enter set stands for the Enter key alone. It answers Yes to a question and Ok to
    // a notice. In rows that do not close the box, Result is the mode: 1 for a question, 0 for a
    // notice.
    struct Row {
        int Mode;
        char Key;
        bool Enter;
        bool Closes;
        int Result;
    };
    const Row rows[] = {
        {mmQuestion, 'y', false, true, mrYes}, {mmQuestion, 'Y', false, true, mrYes},
        {mmQuestion, 'n', false, true, mrNo},  {mmQuestion, 'N', false, true, mrNo},
        {mmQuestion, 0, true, true, mrYes},    {mmQuestion, 'o', false, false, 1},
        {mmQuestion, 'x', false, false, 1},    {mmNotice, 'o', false, true, mrOk},
        {mmNotice, 'O', false, true, mrOk},    {mmNotice, 0, true, true, mrOk},
        {mmNotice, 'y', false, false, 0},      {mmNotice, 'n', false, false, 0},
    };
    for (const Row &r : rows) {
        TMsgBoxState box(mkConfirmation, r.Mode, 0);
        EXPECT_EQ(box.PressKey(QLatin1Char(r.Key), r.Enter), r.Closes) << "mode " << r.Mode << " key " << r.Key;
        // A box closed without a button keeps its mode as the result.
        EXPECT_EQ(box.Result(), r.Result) << "mode " << r.Mode << " key " << r.Key;
    }
    // In a question the Ok button serves as No, in caption and in result, so PressOk gives mrNo
    // there and mrOk in a notice.
    TMsgBoxState question(mkWarning, mmQuestion, 0);
    EXPECT_EQ(question.YesCaption(), QStringLiteral("Yes"));
    EXPECT_EQ(question.OkCaption(), QStringLiteral("No"));
    question.PressOk();
    EXPECT_EQ(question.Result(), mrNo);
    TMsgBoxState notice(mkWarning, mmNotice, 0);
    EXPECT_EQ(notice.OkCaption(), QStringLiteral("Ok"));
    notice.PressOk();
    EXPECT_EQ(notice.Result(), mrOk);
}

TEST(MsgBoxState, CaptionsPicturesAndTranslation)
{
    const char *captions[] = {"Warning", "Error", "Information", "Confirmation", "Message"};
    // The kinds 0 to 4 index the captions above and are their own picture numbers.
    for (int kind = 0; kind < 5; ++kind) {
        const TMsgKindInfo info = MsgKindInfo(kind);
        EXPECT_TRUE(info.Known);
        EXPECT_EQ(info.Caption, QString::fromLatin1(captions[kind]));
        EXPECT_EQ(info.Picture, kind);
    }
    // An unknown kind is reported as such but still has picture 0, so a message of that kind can
    // be shown.
    EXPECT_FALSE(MsgKindInfo(9).Known);
    EXPECT_EQ(MsgKindInfo(9).Picture, 0);
    EXPECT_EQ(TMsgBoxState(9, mmNotice, 0).MessageHtml(QStringLiteral("<b>Hi</b>")),
              QStringLiteral("<IMG src=\"idx:0\">  <b>Hi</b>"));
    EXPECT_EQ(TMsgBoxState(2, mmNotice, 0).MessageHtml(QStringLiteral("x")), QStringLiteral("<IMG src=\"idx:2\">  x"));
    // Line ends of every kind become line breaks; escaped text stays escaped.
    EXPECT_EQ(TMsgBoxState(2, mmNotice, 0).MessageHtml(QStringLiteral("a\r\nb\nc\rd &lt;e&gt;")),
              QStringLiteral("<IMG src=\"idx:2\">  a<br>b<br>c<br>d &lt;e&gt;"));

    // The hook is shared by the whole program and is asked for a text by number, here replacing
    // text 196 alone. It has to be taken out again below, or later tests would get "Info" as a
    // caption.
    SetTranslateHook([](int no, const QString &text) { return no == 196 ? QStringLiteral("Info") : text; });
    EXPECT_EQ(MsgKindInfo(mkInformation).Caption, QStringLiteral("Info"));
    EXPECT_EQ(MsgKindInfo(mkError).Caption, QStringLiteral("Error"));
    SetTranslateHook(nullptr);
}

TEST(MsgBoxState, CountdownStopsAtZeroAndNeverCloses)
{
    // Five seconds: the first tick shows 4, the three in the loop bring it to 1, and the fifth
    // shows 0 and ends the countdown. A further tick stays at 0 instead of going negative.
    TMsgBoxState box(mkInformation, mmNotice, 5);
    EXPECT_TRUE(box.CountdownActive());
    EXPECT_EQ(box.Tick(), QStringLiteral("Ok [4 s]"));
    for (int i = 0; i < 3; ++i)
        box.Tick();
    EXPECT_EQ(box.Tick(), QStringLiteral("Ok [0 s]"));
    EXPECT_FALSE(box.CountdownActive());
    EXPECT_EQ(box.Tick(), QStringLiteral("Ok [0 s]"));
    // The result is still the mode, which shows that running out of time pressed no button.
    EXPECT_EQ(box.Result(), mmNotice);
    EXPECT_FALSE(TMsgBoxState(mkInformation, mmNotice, 0).CountdownActive());
}

TEST(WaitState, ProgressAnimationAndAutoAdvance)
{
    TWaitState wait(100, QStringLiteral("Importing"), false);
    EXPECT_FALSE(wait.BarVisible());
    EXPECT_EQ(wait.PositionText(), QString());
    // Progress 0 does not bring up the bar; it appears with the first position above that.
    wait.SetProgress(0);
    EXPECT_FALSE(wait.BarVisible());
    wait.SetProgress(30);
    EXPECT_TRUE(wait.BarVisible());
    EXPECT_EQ(wait.PositionText(), QStringLiteral("30/100"));

    QStringList titles;
    // The dots go round in four steps: one, two, three, none, and then one again.
    for (int i = 0; i < 5; ++i) {
        wait.Tick();
        titles << wait.Title();
    }
    EXPECT_EQ(
        titles,
        (QStringList{QStringLiteral("Please Wait."), QStringLiteral("Please Wait.."), QStringLiteral("Please Wait..."),
                     QStringLiteral("Please Wait"), QStringLiteral("Please Wait.")}));
    EXPECT_EQ(wait.Position(), 30); // no auto-advance

    // With automatic advance and a maximum of 100, a tick adds 10. The tenth reaches 100 and the
    // eleventh starts again at 0.
    TWaitState advancing(100, QString(), true);
    QList<int> positions;
    for (int i = 0; i < 11; ++i) {
        advancing.Tick();
        positions << advancing.Position();
    }
    EXPECT_EQ(positions, (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0}));
}

TEST(Html, EscapeAndPlainText)
{
    EXPECT_EQ(HtmlEscape(QStringLiteral("<b>R&D</b>")), QStringLiteral("&lt;b&gt;R&amp;D&lt;/b&gt;"));
    // Entities are decoded once only: "&amp;lt;" becomes "&lt;" and not "<". Both spellings of the
    // line break give a new line, and other tags are dropped.
    EXPECT_EQ(HtmlToPlainText(QStringLiteral("<b>Done</b><br>A&amp;B &lt;x&gt;<BR/>&amp;lt;")),
              QStringLiteral("Done\nA&B <x>\n&lt;"));
}

TEST(TimedWork, FinishRunsOnceOnTheMainThreadAfterTheWork)
{
    // Atomic because the work sets it from another thread. The counters are plain integers, since
    // their callbacks run on the main thread.
    std::atomic<bool> worked{false};
    int finished = 0;
    int timeouts = 0;
    QThread *finishThread = nullptr;
    TTimedWork work([&] { worked = true; },
                    [&] {
                        ++finished;
                        finishThread = QThread::currentThread();
                    },
                    30, [&] { ++timeouts; });
    work.Start();
    ASSERT_TRUE(WaitFor([&] { return finished > 0; }));
    // Gives a second finish, were one queued, the chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(worked);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(timeouts, 0);
    EXPECT_EQ(finishThread, QCoreApplication::instance()->thread());
    EXPECT_FALSE(work.TimedOut());
}

TEST(TimedWork, TimeoutThenOneFinishWhileWorkHangs)
{
    std::atomic<bool> release{false};
    std::atomic<bool> workDone{false};
    int finished = 0;
    int timeouts = 0;
    {
        // The work blocks until it is released, which stands for work that hangs. The variables it
        // refers to are declared outside this scope and so outlive it.
        TTimedWork work(
            [&] {
                while (!release)
                    QThread::msleep(5);
                workDone = true;
            },
            [&] { ++finished; }, 2, [&] { ++timeouts; });
        work.Start();
        // The limit is 2 s: the clock must pass it before the time-out runs.
        work.Tick();
        work.Tick();
        work.Tick();
        EXPECT_EQ(timeouts, 0);
        // The first three ticks leave the count at 0, and this fourth one takes the clock past the
        // limit.
        work.Tick();
        EXPECT_EQ(timeouts, 1);
        EXPECT_TRUE(work.TimedOut());
        // The finish has to arrive although the work is still blocked, so it must come from the
        // time-out.
        ASSERT_TRUE(WaitFor([&] { return finished == 1; }));

        release = true; // the work ends late; no second finish may come
        ASSERT_TRUE(WaitFor([&] { return workDone.load(); }));
        // The condition is never true, so this processes events for the full 300 ms, and its
        // result does not matter.
        WaitFor([] { return false; }, 300); // let late queued calls arrive
        work.Tick();
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(timeouts, 1);
}

TEST(ConsoleBroker, QuestionsNoticesAndProgress)
{
    FILE *out = std::tmpfile();
    FILE *in = std::tmpfile(); // not a terminal
    ASSERT_NE(out, nullptr);
    {
        // An answer of 0 means none was given in advance. As the input is not a terminal, nobody
        // can be asked, and the question is taken as No.
        TConsoleBroker refusing(0, out, in);
        EXPECT_EQ(refusing.ShowMsgBox(QStringLiteral("Delete <b>all</b>?"), mkConfirmation, mmQuestion, 0), mrNo);
        EXPECT_EQ(refusing.ShowMsgBox(QStringLiteral("Saved"), mkInformation, mmNotice, 0), mrOk);
        TConsoleBroker yes(mrYes, out, in);
        EXPECT_EQ(yes.ShowMsgBox(QStringLiteral("Go on?"), mkConfirmation, mmQuestion, 0), mrYes);
        TConsoleBroker no(mrNo, out, in);
        EXPECT_EQ(no.ShowMsgBox(QStringLiteral("Go on?"), mkConfirmation, mmQuestion, 0), mrNo);

        refusing.ShowWait(200, nullptr, QStringLiteral("Importing"), false);
        // A wait is already showing, so this one must be ignored: its text may not appear in the
        // output.
        refusing.ShowWait(200, nullptr, QStringLiteral("Second"), false);
        // 200 steps must not give 200 lines. The check below counts the slashes in texts like
        // "200/200" and allows 12, two more than the ten tenths.
        for (int p = 1; p <= 200; ++p)
            refusing.SetWaitProgress(p);
        refusing.HideWait();
    }
    // A stream that was written to has to be repositioned before it is read.
    std::rewind(out);
    QByteArray text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, out))
        text += buf;
    std::fclose(out);
    std::fclose(in);
    EXPECT_TRUE(text.contains("Confirmation: Delete all?\n")) << text.constData();
    EXPECT_TRUE(text.contains("taken as No")) << text.constData();
    EXPECT_TRUE(text.contains("Information: Saved\n")) << text.constData();
    EXPECT_TRUE(text.contains("answered Yes")) << text.constData();
    EXPECT_FALSE(text.contains("Second")) << text.constData();
    EXPECT_TRUE(text.contains("200/200")) << text.constData();
    EXPECT_LE(text.count('/'), 12) << "progress should be printed once per tenth: " << text.constData();
}

TEST(Broker, FreeFunctionsReachTheInstalledBroker)
{
    test::TScopedFakeBroker fake;
    // One prepared answer for two questions: the first uses it up, and the second gets the fake's
    // default, Yes.
    fake->Answers = {mrNo};
    EXPECT_EQ(AskYesNo(QStringLiteral("Delete?"), mkConfirmation), mrNo);
    EXPECT_EQ(AskYesNo(QStringLiteral("Really?"), mkConfirmation), mrYes); // default answer
    ShowMsg(QStringLiteral("Done"), mkInformation);
    EXPECT_EQ(ShowErrorMsg(QStringLiteral("Bad"), 5), mrOk);
    ShowWait(10, nullptr, QStringLiteral("Working"));
    SetWaitProgress(3);
    HideWait();
    // Two questions, a notice and an error make four messages. The wait is recorded in lists of
    // its own and does not count here.
    ASSERT_EQ(fake->Messages.size(), 4);
    EXPECT_EQ(fake->Messages[0].Mode, mmQuestion);
    EXPECT_EQ(fake->Messages[2].Kind, mkInformation);
    EXPECT_EQ(fake->Messages[3].Kind, mkError);
    EXPECT_EQ(fake->Messages[3].Seconds, 5);
    EXPECT_EQ(fake->WaitTexts, QStringList{QStringLiteral("Working")});
    EXPECT_EQ(fake->WaitProgress, QList<int>{3});
}

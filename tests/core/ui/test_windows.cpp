/*
 * Drives the shared windows as a user would and compares their texts, sizes and results. A modal
 * call blocks the test in an event loop of its own, so the key press or click is queued before the
 * call and runs inside that loop on the window found there. The other tests build or show a window
 * directly and read its widgets. The wait window and GlobalVars.AppVersion are shared by the whole
 * process, so the wait window test hides its window again and the caption tests set the version
 * first.
 */
#include "core/globals.h"
#include "core/ui/finput.h"
#include "core/ui/fmsgbox.h"
#include "core/ui/fsplash.h"
#include "core/ui/fwait.h"
#include "core/ui/gridfinish.h"
#include "core/ui/windowfinish.h"
#include "workspace/ui/fbanksmain.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "support/modalwindow.h"

#include <gtest/gtest.h>

using namespace tillora;

namespace {

// Runs `action` on the modal message box once it is shown.
void WhenBoxShows(std::function<void(TfmMsgBox *)> action)
{
    // A zero timer fires as soon as an event loop runs, which here is the one inside ExecMsgBox.
    // This helper must therefore be called before the box is opened, and the box is looked up only
    // when the timer fires, because it does not exist earlier.
    QTimer::singleShot(0, [action] {
        auto *box = qobject_cast<TfmMsgBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        action(box);
    });
}

} // namespace

TEST(MsgBoxWindow, QuestionAnsweredByKeysAndClosed)
{
    WhenBoxShows([](TfmMsgBox *box) { QTest::keyClick(box, Qt::Key_Y); });
    EXPECT_EQ(ExecMsgBox(QStringLiteral("Delete?"), mkConfirmation, mmQuestion, 0), mrYes);

    WhenBoxShows([](TfmMsgBox *box) { QTest::keyClick(box, Qt::Key_N); });
    EXPECT_EQ(ExecMsgBox(QStringLiteral("Delete?"), mkConfirmation, mmQuestion, 0), mrNo);

    // Nobody answers here, yet the call returns 1, so a caller has to compare with mrYes instead
    // of testing for a non-zero result.
    WhenBoxShows([](TfmMsgBox *box) { box->close(); });
    EXPECT_EQ(ExecMsgBox(QStringLiteral("Delete?"), mkConfirmation, mmQuestion, 0), 1);

    WhenBoxShows([](TfmMsgBox *box) { QTest::mouseClick(box->btnYes, Qt::LeftButton); });
    EXPECT_EQ(ExecMsgBox(QStringLiteral("Delete?"), mkConfirmation, mmQuestion, 0), mrYes);
}

TEST(MsgBoxWindow, NoticeCaptionsAndCountdown)
{
    TfmMsgBox info(QStringLiteral("Saved"), mkInformation, mmNotice, 0);
    EXPECT_EQ(info.windowTitle(), QStringLiteral("Information"));
    // The box was never shown, so isVisible() would be false for each of its buttons;
    // isVisibleTo() tells whether the button would appear along with the box.
    EXPECT_FALSE(info.btnYes->isVisibleTo(&info));
    EXPECT_EQ(info.btnok->text(), QStringLiteral("Ok"));

    // Kind 9 has no caption of its own: the title falls back to the application's name and the
    // message carries an idx mark.
    TfmMsgBox unknown(QStringLiteral("?"), 9, mmNotice, 0);
    EXPECT_EQ(unknown.windowTitle(), QApplication::applicationDisplayName());
    EXPECT_TRUE(unknown.lblMsg->toHtml().contains(QStringLiteral("idx:0")));

    // The last argument starts a countdown on the Ok button. The wait ends at the first match, one
    // second into the five, so the box must still be open when the O key closes it.
    TfmMsgBox timed(QStringLiteral("Closing soon"), mkInformation, mmNotice, 5);
    timed.show();
    QTRY_COMPARE_WITH_TIMEOUT(timed.btnok->text(), QStringLiteral("Ok [4 s]"), 3000);
    EXPECT_TRUE(timed.isVisible());
    QTest::keyClick(&timed, Qt::Key_O);
    EXPECT_FALSE(timed.isVisible());
    EXPECT_EQ(timed.Result(), mrOk);
}

TEST(MsgBoxWindow, LineEndsShowAsLinesAndOutsideTextStaysText)
{
    // The message is read as markup, so text from outside must arrive escaped: "&lt;b&gt;" shows
    // as the characters <b> and does not turn on bold.
    TfmMsgBox box(QStringLiteral("First line\r\nSecond line\nThird &lt;b&gt;"), mkWarning, mmNotice, 0);
    // Depending on how the document breaks its lines, the plain text may hold paragraph
    // separators, line separators or newlines, so all are brought to newlines before splitting.
    const QStringList lines = box.lblMsg->toPlainText()
                                  .split(QChar::ParagraphSeparator)
                                  .join(QChar('\n'))
                                  .split(QChar::LineSeparator)
                                  .join(QChar('\n'))
                                  .split(QChar('\n'));
    ASSERT_GE(lines.size(), 3);
    // Only the end of the first line is compared, which leaves room for anything the box puts
    // ahead of the message.
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("First line")));
    EXPECT_EQ(lines.at(1), QStringLiteral("Second line"));
    EXPECT_EQ(lines.at(2), QStringLiteral("Third <b>"));
}

TEST(WindowFinish, DialogOpensWideEnoughForItsTitle)
{
    // Has to come before show(), since the widening happens as a dialog opens. Only the width is
    // adjusted; the height of 80 stays.
    InstallWindowFinish();
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Replace Text In Every Selected Bank Description"));
    dialog.resize(120, 80);
    dialog.show();
    EXPECT_GE(dialog.width(), TitleWidth(&dialog));
    EXPECT_EQ(dialog.height(), 80);

    QDialog fixedWidth; // a dialog that cannot grow keeps its limit
    fixedWidth.setWindowTitle(dialog.windowTitle());
    fixedWidth.setFixedWidth(200);
    fixedWidth.show();
    EXPECT_EQ(fixedWidth.width(), 200);
}

TEST(WindowFinish, GridColumnsFitTheirTitlesAndOneTakesTheRoomLeft)
{
    QTableWidget grid(3, 3);
    grid.setHorizontalHeaderLabels(
        {QStringLiteral("Ledger Description"), QStringLiteral("Memo"), QStringLiteral("Amt")});
    for (int c = 0; c < 3; ++c)
        grid.setColumnWidth(c, 20);
    grid.setItem(0, 1,
                 new QTableWidgetItem(QStringLiteral("A bank text far longer than its column\nwith a second line")));
    // Column 1 is the one that stretches. The others start at 20 pixels, too narrow for their
    // titles, and must grow to fit them. The two-line text sits in the stretching column to show
    // that it neither wraps nor makes row 0 taller than the empty row 1.
    FinishGrid(&grid, 1);
    grid.resize(900, 200);
    grid.show();
    const QFontMetrics metrics(grid.horizontalHeader()->font());
    EXPECT_GE(grid.columnWidth(0), metrics.horizontalAdvance(QStringLiteral("Ledger Description")));
    EXPECT_GE(grid.columnWidth(2), metrics.horizontalAdvance(QStringLiteral("Amt")));
    // Equal sums mean that the columns leave no gap on the right and nothing to scroll sideways.
    EXPECT_EQ(grid.columnWidth(0) + grid.columnWidth(1) + grid.columnWidth(2), grid.viewport()->width());
    EXPECT_EQ(grid.rowHeight(0), grid.rowHeight(1)) << "rows stay one line high";
    EXPECT_FALSE(grid.wordWrap());
    grid.resize(1400, 200);
    EXPECT_EQ(grid.columnWidth(0) + grid.columnWidth(1) + grid.columnWidth(2), grid.viewport()->width())
        << "the stretching column grows with the window";

    // Columns wider than the window: the stretching column keeps its starting width and the
    // grid scrolls, rather than squeezing it to nothing.
    QTableWidget wide(1, 3);
    wide.setColumnWidth(0, 500);
    wide.setColumnWidth(1, 240);
    wide.setColumnWidth(2, 500);
    FinishGrid(&wide, 1);
    wide.resize(600, 200);
    wide.show();
    EXPECT_EQ(wide.columnWidth(1), 240);
    // The starting widths add up to 1240, which is more than 600 and less than 2000, so this
    // resize takes the grid from scrolling back to filling its window.
    wide.resize(2000, 200);
    EXPECT_GT(wide.columnWidth(1), 240);
    EXPECT_EQ(wide.columnWidth(0) + wide.columnWidth(1) + wide.columnWidth(2), wide.viewport()->width());
}

TEST(WaitWindow, ProgressAndSingleInstance)
{
    ShowWaitWindow(100, nullptr, QStringLiteral("Importing"), false);
    TfmWait *wait = WaitWindow();
    ASSERT_NE(wait, nullptr);
    // The bar stays hidden until the first progress value arrives, so work that reports none shows
    // just its text.
    EXPECT_FALSE(wait->pg->isVisible());
    SetWaitWindowProgress(30);
    EXPECT_EQ(wait->label1->text(), QStringLiteral("30/100"));
    EXPECT_TRUE(wait->pg->isVisible());
    EXPECT_TRUE(wait->label1->isVisible());

    // A second request while the window is open changes neither the window nor its text; a new
    // text needs SetWaitWindowText.
    ShowWaitWindow(50, nullptr, QStringLiteral("Other"), false);
    EXPECT_EQ(WaitWindow(), wait);
    EXPECT_EQ(wait->lbl->text(), QStringLiteral("Importing"));
    SetWaitWindowText(QStringLiteral("Saving"));
    EXPECT_EQ(wait->lbl->text(), QStringLiteral("Saving"));

    HideWaitWindow();
    EXPECT_EQ(WaitWindow(), nullptr);
    SetWaitWindowText(QStringLiteral("ignored")); // no window: nothing happens
}

TEST(Splash, ShowsVersionAndClosesAtSecondTick)
{
    GlobalVars.AppVersion = QStringLiteral("1.2.3.4");
    TfmSplash splash(nullptr, 20);
    EXPECT_EQ(splash.lblVersion->text(), QStringLiteral("Version 1.2.3.4"));
    // Nothing is clicked: the splash's own timer ends exec() at the second tick, and the small
    // interval keeps the test short.
    EXPECT_EQ(splash.exec(), QDialog::Accepted);
    EXPECT_EQ(splash.Ticks(), 2);
}

TEST(MainWindow, Caption)
{
    GlobalVars.AppVersion = QStringLiteral("1.2.3.4");
    TfmBanksMain main;
    main.SetDatabaseName(QStringLiteral("/data/acme.fdb"));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Tillora 1.2.3.4 -  [/data/acme.fdb]"));
}

TEST(InputBox, StartsEmptyHidesAPasswordAndGivesTheDefaultUnlessOk)
{
    QString value = QStringLiteral("before");
    // Queued before InputText, which blocks until the box closes.
    test::WhenModalShown<TfrmInput>([](TfrmInput *box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Zip file Password needed"));
        EXPECT_EQ(box->lblPrompt->text(), QStringLiteral("Password"));
        // Neither the old value nor the default "dflt" is offered in the field.
        EXPECT_EQ(box->edtValue->text(), QString());
        EXPECT_EQ(box->edtValue->echoMode(), QLineEdit::Password);
        QTest::keyClicks(box->edtValue, QStringLiteral("s3cret"));
        box->btnOk->click();
    });
    EXPECT_TRUE(InputText(QStringLiteral("Zip file Password needed"), QStringLiteral("Password"),
                          QStringLiteral("dflt"), value, true));
    EXPECT_EQ(value, QStringLiteral("s3cret"));

    test::WhenModalShown<TfrmInput>([](TfrmInput *box) {
        EXPECT_EQ(box->edtValue->echoMode(), QLineEdit::Normal);
        QTest::keyClicks(box->edtValue, QStringLiteral("typed"));
        box->btnCancel->click();
    });
    // Cancel drops the typed text and overwrites value, which still held "s3cret", with the
    // default. The return value alone tells a cancelled box from a typed "dflt".
    EXPECT_FALSE(InputText(QStringLiteral("Account"), QStringLiteral("Number"), QStringLiteral("dflt"), value, false));
    EXPECT_EQ(value, QStringLiteral("dflt"));
}

// The export assistant offscreen on personal books: its steps with the Prior/Next rules in
// file and direct mode, the folder it starts in and the browse button, and the run: success
// closes it with the number of lines, a failure says why and keeps it open.
#include "export/ui/fexportassistant.h"

#include "export/exportbooks.h"

#include "core/globals.h"
#include "support/fakebroker.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Broker is declared before B, so it exists before the books are built and is destroyed after
// them. The messages the assistant shows are read back through Broker->Messages, and B gives the
// connector, the output folder and the record numbers marked as exported.
class ExportAssist : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldModule = GlobalVars.ModuleType;
        // The clock is frozen because the name of the exported file carries the date and time;
        // 14:05:09 on 2 March 2024 comes back as "02-03-2024 14-05-09" in the file name checked
        // further down.
        SetNowProvider([] { return QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9)); });
        B.Connector->DatabaseName = B.Books.Dir.filePath(QStringLiteral("obbnkdnl.dat"));
        B.Connector->WriteSetting(0, QStringLiteral("Tillora_Export_Path"), B.Out.path(), QString());
        // The two lines come to -11.00 and -12.00, dated 2024-03-01 and 2024-03-02. Their sum of
        // -23.00 and their record numbers 1 and 2 are what the tests look for later, so a change
        // here changes those expectations too.
        for (int i = 1; i <= 2; ++i) {
            TLine l;
            l.RecordNo = i;
            l.Date = QStringLiteral("2024-03-0%1").arg(i);
            l.Amount = QStringLiteral("-1%1.00").arg(i);
            l.Allocate = QStringLiteral("4000");
            l.Description = QStringLiteral("Line %1").arg(i);
            B.Add(l);
        }
        B.SelectAccount(QStringLiteral("111"), QStringLiteral("1000"));
    }
    // The clock and the module type are global and outlive the fixture, so both are put back or
    // they would leak into the next test in the same process.
    void TearDown() override
    {
        SetNowProvider(nullptr);
        GlobalVars.ModuleType = FOldModule;
    }
    static void Choose(TfmExportAssist &w, const QString &caption)
    {
        // A caption that is not in the list makes findText return -1, which clears the selection;
        // Next then stays disabled and the page checks that follow fail.
        w.cbExportType->setCurrentIndex(w.cbExportType->findText(caption));
    }
    // Page, Prior enabled, Next shown and enabled, Export shown.
    static std::string State(const TfmExportAssist &w)
    {
        // Booleans print as 0 or 1, and Next gives two digits: "next 10" is shown but disabled,
        // "next 11" shown and enabled, "next 00" neither. isVisible is false for a child of a
        // window that is not shown, so a test must call show() before it asks for the state.
        return QStringLiteral("page %1 prior %2 next %3%4 export %5")
            .arg(w.pcMain->currentIndex())
            .arg(w.btnPrior->isEnabled())
            .arg(w.btnNext->isVisible())
            .arg(w.btnNext->isEnabled())
            .arg(w.btnExpo->isVisible())
            .toStdString();
    }

    TModuleType FOldModule = mtnone;
    TScopedFakeBroker Broker;
    TExportBooks B;
};

} // namespace

TEST_F(ExportAssist, FileModeStepsAndTheFolderRule)
{
    // The module type is set before the assistant is built because the type it preselects depends
    // on it: none here, key 3 under mtosf in the next test.
    GlobalVars.ModuleType = mtnone;
    TfmExportAssist w(*B.Connector);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Export Assistant"));
    EXPECT_EQ(w.cbExportType->count(), 11);
    EXPECT_EQ(w.cbExportType->currentIndex(), -1) << "personal books preselect nothing";
    EXPECT_EQ(w.edtDirName->text(), B.Out.path());
    EXPECT_EQ(w.edtFileName->text(), QStringLiteral("BankFiles 1000"));
    EXPECT_EQ(State(w), "page 0 prior 0 next 10 export 0") << "no step without an export type";

    Choose(w, QStringLiteral("Xero CashBook export"));
    EXPECT_EQ(State(w), "page 0 prior 0 next 11 export 0");
    // isHidden looks at the widget's own flag, whereas isVisible would also be false because the
    // page holding it is not the current one.
    EXPECT_FALSE(w.rdToFiles->isHidden());
    EXPECT_TRUE(w.rbDirect->isHidden()) << "this type writes files only";
    w.btnNext->click();
    EXPECT_EQ(State(w), "page 1 prior 1 next 11 export 0");
    EXPECT_TRUE(w.rdToFiles->isChecked());
    EXPECT_FALSE(w.rbDirect->isEnabled());
    w.btnNext->click();
    EXPECT_EQ(State(w), "page 2 prior 1 next 11 export 0");
    w.edtDirName->clear();
    EXPECT_FALSE(w.btnNext->isEnabled()) << "no folder, no way on";
    // A lambda takes the place of the folder dialog, which would block an offscreen run. It
    // returns the path without a trailing slash, and the assistant adds one both in the edit box
    // and in the stored setting.
    w.DirectoryDialog = [&](const QString &) { return B.Out.path(); };
    w.btnBrowse->click();
    EXPECT_EQ(w.edtDirName->text(), B.Out.path() + QLatin1Char('/'));
    EXPECT_TRUE(w.btnNext->isEnabled());
    EXPECT_EQ(B.Connector->ReadSetting(0, QStringLiteral("Tillora_Export_Path")), B.Out.path() + QLatin1Char('/'))
        << "the chosen folder is kept for the next time";
    w.btnNext->click();
    EXPECT_EQ(State(w), "page 3 prior 1 next 00 export 1");
    EXPECT_EQ(w.lblToGo->text(), QStringLiteral("2 lines to export, -23.00 in all.")) << "what goes, before Export";
    w.btnPrior->click();
    EXPECT_EQ(State(w), "page 2 prior 1 next 11 export 0");
    // Two clicks go from page 2 over page 1 to page 0. The chosen type survives the way back, so
    // Next is still enabled there, unlike on a fresh assistant.
    w.btnPrior->click();
    w.btnPrior->click();
    EXPECT_EQ(State(w), "page 0 prior 0 next 11 export 0");
}

TEST_F(ExportAssist, DirectModeSkipsTheFolderStepBothWays)
{
    GlobalVars.ModuleType = mtosf;
    TfmExportAssist w(*B.Connector);
    w.show();
    EXPECT_EQ(w.SelectedKey(), 3);
    EXPECT_TRUE(w.rbDirect->isChecked());
    // No type is chosen here: the preselected one already enables Next.
    w.btnNext->click();
    EXPECT_TRUE(w.rbDirect->isEnabled());
    EXPECT_FALSE(w.cbUsers->isHidden());
    w.btnNext->click();
    // One click leads from page 1 to page 3, and Prior returns from 3 to 1, so the folder on page
    // 2 is never asked for.
    EXPECT_EQ(State(w), "page 3 prior 1 next 00 export 1");
    w.btnPrior->click();
    EXPECT_EQ(State(w), "page 1 prior 1 next 11 export 0");

    // These books have no package users to post under: the run says so, nothing is marked.
    w.btnNext->click();
    EXPECT_EQ(w.cbUsers->count(), 0);
    w.btnExpo->click();
    EXPECT_EQ(w.LastResult.Status, TExportResult::Failed);
    ASSERT_FALSE(Broker->Messages.isEmpty());
    EXPECT_TRUE(Broker->Messages.last().Text.contains(QLatin1String("Selected User not Found")));
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(B.Marked().isEmpty());
}

TEST_F(ExportAssist, StoredRootFolderStartsInTheBooksFolder)
{
    // The value written by SetUp is replaced before the assistant is built, since the constructor
    // reads the setting. The literal is a single backslash.
    B.Connector->WriteSetting(0, QStringLiteral("Tillora_Export_Path"), QStringLiteral("\\"), QString());
    TfmExportAssist w(*B.Connector);
    EXPECT_EQ(w.edtDirName->text(), B.Connector->GetBooksFolder() + QStringLiteral("To Import/"));
}

TEST_F(ExportAssist, AFailedRunSaysWhyAndStaysOpenThenTheRunCompletes)
{
    GlobalVars.ModuleType = mtnone;
    TfmExportAssist w(*B.Connector);
    w.show();
    // Personal books know no financial periods, so a Pastel run stops at its first line.
    Choose(w, QStringLiteral("Pastel Cashbook Entry Type"));
    // In file mode three steps lead from page 0 to page 3, where Export is found.
    for (int i = 0; i < 3; ++i)
        w.btnNext->click();
    w.btnExpo->click();
    EXPECT_EQ(w.LastResult.Status, TExportResult::Failed);
    // ASSERT rather than EXPECT, because the next lines index the list and must not run on an
    // empty one.
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Broker->Messages[0].Kind, mkError);
    EXPECT_TRUE(Broker->Messages[0].Text.contains(QLatin1String("The export failed")));
    EXPECT_TRUE(Broker->Messages[0].Text.contains(QLatin1String("Date out of financial Year")));
    EXPECT_FALSE(Broker->Messages[0].Text.contains(QLatin1String("Export Completed")));
    EXPECT_TRUE(w.isVisible()) << "the assistant stays open";
    EXPECT_TRUE(B.OutputFiles().isEmpty());
    EXPECT_TRUE(B.Marked().isEmpty());

    // The same window goes back to page 0 and runs again with another type, which shows that the
    // failed run left nothing behind that blocks a second try.
    for (int i = 0; i < 3; ++i)
        w.btnPrior->click();
    Choose(w, QStringLiteral("Xero CashBook export"));
    for (int i = 0; i < 3; ++i)
        w.btnNext->click();
    w.btnExpo->click();
    EXPECT_EQ(w.LastResult.Status, TExportResult::Done);
    ASSERT_EQ(Broker->Messages.size(), 2);
    EXPECT_EQ(Broker->Messages[1].Kind, mkInformation);
    EXPECT_EQ(Broker->Messages[1].Text, QStringLiteral("Export Completed<br>2 lines exported"));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The name is "BankFiles 1000" from the selected account, then the frozen clock with no blank
    // between, so "1000" and the day "02" run together as "100002".
    EXPECT_EQ(B.OutputFiles(), QStringList{QStringLiteral("BankFiles 100002-03-2024 14-05-09 .csv")});
    EXPECT_EQ(B.Marked(), (QList<qint64>{1, 2}));
}

TEST_F(ExportAssist, AStaleAssistantExportsNothingTwice)
{
    GlobalVars.ModuleType = mtnone;
    // Both windows are built and taken to the last page before either exports, so the second one
    // still rests on what it saw when the lines were unexported.
    TfmExportAssist first(*B.Connector), stale(*B.Connector);
    for (TfmExportAssist *w : {&first, &stale}) {
        w->show();
        Choose(*w, QStringLiteral("Sage One Historic CSV"));
        for (int i = 0; i < 3; ++i)
            w->btnNext->click();
    }
    first.btnExpo->click();
    EXPECT_EQ(first.LastResult.Lines, 2);
    // The second window was opened before the run; its run finds the lines exported already.
    SetNowProvider([] { return QDateTime(QDate(2024, 3, 2), QTime(14, 6, 0)); });
    stale.btnExpo->click();
    EXPECT_EQ(stale.LastResult.Status, TExportResult::Done);
    EXPECT_EQ(stale.LastResult.Lines, 0);
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("Export Completed<br>0 lines exported"));
    // The clock was moved on to 14:06:00 before the second run, so a file written by it would get
    // its own name and raise the count to 2 instead of overwriting the first.
    EXPECT_EQ(B.OutputFiles().size(), 1) << "no second file";
    EXPECT_EQ(B.Marked(), (QList<qint64>{1, 2}));
}

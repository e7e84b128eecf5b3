// The export assistant offscreen on Corvan books: it starts on "Corvan Accounting" posting into
// the cash book, offers the package's users, posts under the one picked, and a grid left open
// over the view shows the posted lines as exported once it is refreshed.
#include "corvanfixture.h"
#include "statementfixture.h"

#include "core/globals.h"
#include "export/ui/fexportassistant.h"
#include "import/uimporter.h"
#include "workspace/bankgrid.h"
#include "workspace/gridcolumns.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

class CorvanPostAssist : public TCorvanBooksTest {
protected:
    void SetUp() override
    {
        TCorvanBooksTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the books are opened. The same holds for the import further down,
        // which must have succeeded before the account is shown.
        if (HasFatalFailure())
            return;
        // The module type is global to the whole test program, so the previous value is kept and
        // TearDown puts it back for the tests that follow.
        FOldModule = GlobalVars.ModuleType;
        GlobalVars.ModuleType = mtCorvan;
        FGuard = std::make_unique<TConnectionGuard>(OpenBooks());
        C = OpenConnector(FGuard->Db());
        ImportOwnStatement(*C, FDir.path(),
                           "2026-03-05,CASH SALES,230.00,10230.00,G,1000000,5,,0,,,ID-1\n"
                           "2026-03-06,RENT MARCH,-8000.00,2230.00,G,2000000,,,0,,,ID-2\n");
        if (HasFatalFailure())
            return;
        ShowStatementAccount(*C, QStringLiteral("8400000"));
    }
    void TearDown() override
    {
        // The connector was opened on the guard's connection, so it is dropped before the guard.
        C.reset();
        FGuard.reset();
        GlobalVars.CurrentBank = {};
        GlobalVars.ModuleType = FOldModule;
        TCorvanBooksTest::TearDown();
    }

    TModuleType FOldModule = mtnone;
    QTemporaryDir FDir;
    std::unique_ptr<TConnectionGuard> FGuard;
    std::unique_ptr<TdmCorvan> C;
};

} // namespace

TEST_F(CorvanPostAssist, PostsUnderTheChosenUserAndTheGridShowsTheLinesExported)
{
    TBankGridModel grid(*C, DefaultGridColumns(mtCorvan));
    C->RefreshTransactions(QStringLiteral("DPostedDate"), 0, true);
    grid.Refresh();
    // Both imported lines are shown, the receipt of 230.00 and the payment of 8000.00. This is the
    // grid that stays open while the assistant posts.
    ASSERT_EQ(grid.rowCount(), 2);

    TfmExportAssist w(*C);
    w.show();
    // Nothing in the test picks a type, so 9 is the assistant's own choice on opening.
    EXPECT_EQ(w.SelectedKey(), 9);
    w.btnNext->click();
    EXPECT_TRUE(w.rbDirect->isChecked());
    QStringList offered;
    for (int i = 0; i < w.cbUsers->count(); ++i)
        offered << QStringLiteral("%1=%2").arg(w.cbUsers->itemText(i)).arg(w.cbUsers->itemData(i).toInt());
    EXPECT_EQ(offered, (QStringList{QStringLiteral("DEFAULT User=0"), QStringLiteral("Thandi=3")}));
    // Index 1 is Thandi, whose item data is 3. The batch rows are checked for that id further
    // down, and the CB_USER setting for the name.
    w.cbUsers->setCurrentIndex(1);
    w.btnNext->click();
    ASSERT_TRUE(w.btnExpo->isVisible()) << "posting skips the folder step";
    w.btnExpo->click();

    ASSERT_EQ(w.LastResult.Status, TExportResult::Done) << w.LastResult.Message.toStdString();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_FALSE(FBroker->Messages.isEmpty());
    EXPECT_EQ(FBroker->Messages.last().Text,
              QStringLiteral("Export Completed<br>2 lines exported<br>payments batch 1 (entry type 11): 1 lines<br>"
                             "receipts batch 2 (entry type 12): 1 lines"));
    EXPECT_EQ(C->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM batchentry WHERE WUser=3")), 2);
    EXPECT_EQ(C->ReadSetting(0, QStringLiteral("CB_USER")), QStringLiteral("Thandi"));

    // Only the grid is refreshed here. The connector's RefreshTransactions is not called again by
    // the test, so the new marks have to show through the grid's own refresh.
    grid.Refresh();
    ASSERT_EQ(grid.rowCount(), 2);
    for (int row = 0; row < grid.rowCount(); ++row) {
        ASSERT_NE(grid.Row(row), nullptr);
        EXPECT_EQ(grid.Row(row)->Rec.BExported, 1) << row;
        EXPECT_EQ(grid.FieldText(row, QStringLiteral("BCanExport")), QStringLiteral("0")) << row;
    }
}

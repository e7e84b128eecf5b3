// The export assistant offscreen on Firebird books of the OSF package: it offers the package's
// users with the one chosen last time preselected, posts under the user picked, and a grid
// left open over the view shows the posted lines as exported once it is refreshed.
#include "osffixture.h"
#include "statementfixture.h"

#include "core/globals.h"
#include "export/ui/fexportassistant.h"
#include "import/uimporter.h"
#include "support/fakebroker.h"
#include "workspace/bankgrid.h"
#include "workspace/gridcolumns.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Member order matters here: the connector is declared after the books it comes from, so even
// without TearDown it would be destroyed before them. Each test starts with two statement lines,
// one deposit and one withdrawal, already shown in the view.
class OsfPostAssist : public ::testing::Test {
protected:
    void SetUp() override
    {
        Books = std::make_unique<TFirebirdBooks>(TFbRoute::Embedded);
        Books->AddPackageTables();
        // User 4 is added here, while user 3, whom the test expects as Thandi, has to exist
        // already. The bank row ties account 5 to batch 1 for payments and batch 2 for receipts.
        Books->ExecAll({
            QStringLiteral("INSERT INTO users VALUES (4, 'Sipho')"),
            QStringLiteral("CREATE TABLE bank (WAccountid INTEGER, WPAYMENTSID INTEGER, WRECEIPTSID INTEGER)"),
            QStringLiteral("INSERT INTO bank VALUES (5, 1, 2)"),
        });
        // Makes BAT3T1, BAT3T2, BAT4T1 and BAT4T2. User 4 has tables as well, so a posting under
        // the wrong user shows as a row count there instead of stopping on a table that does not
        // exist.
        for (const char *user : {"3", "4"})
            for (const char *batch : {"1", "2"})
                Books->Exec(
                    QStringLiteral("CREATE TABLE BAT%1T%2 (WLineID INTEGER, SREFERENCE VARCHAR(20), DDATE TIMESTAMP, "
                                   "DALLOCATEDDATE TIMESTAMP, SDESCRIPTION VARCHAR(35), FAMOUNT NUMERIC(12,2), "
                                   "FDEBIT NUMERIC(12,2), FCREDIT NUMERIC(12,2), FTAXAMOUNT NUMERIC(12,2), "
                                   "SCONTRAACCOUNT VARCHAR(10), BEXCLUSIVE SMALLINT, BRECONCILED SMALLINT, "
                                   "WCONTRAACCOUNTID INTEGER, WTAXID INTEGER, STAX VARCHAR(10), WACCOUNTID INTEGER, "
                                   "SACCOUNT VARCHAR(10), WLinkedID INTEGER, WPROFILEID INTEGER)")
                        .arg(QLatin1String(user), QLatin1String(batch)));
        // The module type is shared by the whole process, so it is read before the connector for
        // mtosf is made and put back in TearDown.
        FOldModule = GlobalVars.ModuleType;
        C = Books->Connector(mtosf);
        C->UpgradeDatabase();
        ImportOwnStatement(*C, FDir.path(),
                           "2021-05-03,CASH SALES,230.00,10230.00,G,1000010,9500000,,0,,,ID-1\n"
                           "2021-05-04,RENT MAY,-8000.00,2230.00,G,2000000,,,0,,,ID-2\n");
        // A fatal failure inside a helper only leaves that helper, so SetUp has to look for it
        // before it goes on with a statement that may not have been imported.
        if (HasFatalFailure())
            return;
        ShowStatementAccount(*C, QStringLiteral("8400000"));
    }
    void TearDown() override
    {
        // The connector was obtained from the books, so it is let go before them.
        C.reset();
        Books.reset();
        GlobalVars.CurrentBank = {};
        GlobalVars.ModuleType = FOldModule;
    }
    // The table name is joined into the text because SQL parameters cannot stand for names. A
    // query that fails is recorded as a test failure and gives -1, which no real count can equal.
    int Count(const QString &table)
    {
        QSqlQuery q(Books->Db());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table));
        return q.next() ? q.value(0).toInt() : -1;
    }

    TModuleType FOldModule = mtnone;
    TScopedFakeBroker Broker;
    QTemporaryDir FDir;
    std::unique_ptr<TFirebirdBooks> Books;
    std::unique_ptr<TdmOSf> C;
};

} // namespace

TEST_F(OsfPostAssist, PostsUnderTheChosenUserAndTheGridShowsTheLinesExported)
{
    // The stored name is in lower case while the user is "Sipho", so the preselection expected
    // below also shows that the two are matched without regard to case.
    C->WriteSetting(0, QStringLiteral("CB_USER"), QStringLiteral("sipho"), QString());
    // The main window's grid, open over the view while the assistant posts.
    TBankGridModel grid(*C, DefaultGridColumns(mtosf));
    C->RefreshTransactions(QStringLiteral("DPostedDate"), 0, true);
    grid.Refresh();
    ASSERT_EQ(grid.rowCount(), 2);

    TfmExportAssist w(*C);
    w.show();
    EXPECT_EQ(w.SelectedKey(), 3);
    w.btnNext->click();
    // Name and item data are joined into one text per entry, so a single comparison checks the
    // names, the user ids and their order.
    QStringList offered;
    for (int i = 0; i < w.cbUsers->count(); ++i)
        offered << QStringLiteral("%1=%2").arg(w.cbUsers->itemText(i)).arg(w.cbUsers->itemData(i).toInt());
    EXPECT_EQ(offered,
              (QStringList{QStringLiteral("DEFAULT User=0"), QStringLiteral("Thandi=3"), QStringLiteral("Sipho=4")}));
    EXPECT_EQ(w.cbUsers->currentText(), QStringLiteral("Sipho")) << "the user chosen last time";
    // Entry 1 is Thandi, user 3. Picking someone other than the remembered user proves that the
    // posting follows the box and not the setting.
    w.cbUsers->setCurrentIndex(1);
    w.btnNext->click();
    ASSERT_TRUE(w.btnExpo->isVisible());
    w.btnExpo->click();

    ASSERT_EQ(w.LastResult.Status, TExportResult::Done) << w.LastResult.Message.toStdString();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_FALSE(Broker->Messages.isEmpty());
    // The 230.00 deposit and the 8000.00 withdrawal go to different batches of user 3, which gives
    // one line in each.
    EXPECT_EQ(Broker->Messages.last().Text,
              QStringLiteral("Export Completed<br>2 lines exported<br>BAT3T1: 1 lines<br>BAT3T2: 1 lines"));
    EXPECT_EQ(Count(QStringLiteral("BAT3T1")), 1);
    EXPECT_EQ(Count(QStringLiteral("BAT3T2")), 1);
    EXPECT_EQ(Count(QStringLiteral("BAT4T1")) + Count(QStringLiteral("BAT4T2")), 0);
    // The setting holds the user's name, not the id, and now names the one just picked.
    EXPECT_EQ(C->ReadSetting(0, QStringLiteral("CB_USER")), QStringLiteral("Thandi"));

    // Only the grid is refreshed; the test does not reload the connector's view itself, so the
    // marks must already be within the grid's reach.
    grid.Refresh();
    ASSERT_EQ(grid.rowCount(), 2);
    for (int row = 0; row < grid.rowCount(); ++row) {
        ASSERT_NE(grid.Row(row), nullptr);
        EXPECT_EQ(grid.Row(row)->Rec.BExported, 1) << row;
        EXPECT_EQ(grid.FieldText(row, QStringLiteral("BCanExport")), QStringLiteral("0")) << row;
    }
}

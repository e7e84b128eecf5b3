// The accounts manager of stand-alone books, offscreen: what it adds is what the grid accepts.
#include "core/config.h"
#include "core/globals.h"
#include "localfixture.h"
#include "support/fakebroker.h"
#include "workspace/bankgrid.h"
#include "workspace/gridedit.h"
#include "workspace/ui/faccmngr.h"
#include "workspace/ui/fbankgrid.h"
#include "workspace/ui/fbanksmain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Call this before the step that opens the modal window, because that step does not return until
// the window closes. The zero timer fires inside the window's own event loop, when it is the
// active modal widget. If another kind of window is active, or none, the action is skipped without
// a message. The action is copied into the timer since this function has returned by then.
template <typename T>
void WhenShown(std::function<void(T *)> action)
{
    QTimer::singleShot(0, [action] {
        if (auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget()))
            action(dlg);
    });
}

// Counts the rows the table really holds, hidden ones included, so a search passes the checks
// below only if it takes the other rows out. A cell without an item reads as an empty string.
QStringList Column(QTableWidget *grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid->rowCount(); ++r)
        texts << (grid->item(r, column) ? grid->item(r, column)->text() : QString());
    return texts;
}

} // namespace

TEST(AccountManager, AnAddedLedgerAccountIsAcceptedByTheGrid)
{
    TLocalBooks books(mtTillora);
    LoadConfig();
    TScopedFakeBroker broker;
    for (const char *sql :
         {"INSERT INTO ObkParams (WTypeID,WValue,SSEARCH,SAPPLY,SWORDS,SAccount) VALUES "
          "(3,19,'62512345678','8400','Cheque','')",
          "INSERT INTO DnlBanks (STransID,SAccountCode,DTransDate,DPostedDate,FAmount,WAmtSgn,FOriginAmt,SMemo,WLineID,"
          "WBatchID,WDaylineID,BDeposits,SACC) VALUES ('A1','62512345678','2021-03-01','2021-03-01',65.5,-1,-65.5,"
          "'STAFF TEA',1,100,1,0,'G')"})
        books.C().ExecSQL(QString::fromLatin1(sql));
    // The connector now belongs to the global slot, through which the windows reach the books. The
    // reference c below points to the same object and is valid until the connector is taken back
    // at the end.
    SetCurrentConnector(books.Take());
    TfdmdbBase &c = *CurrentConnector();

    TfmBanksMain main;
    main.show();
    ASSERT_TRUE(main.OpenCompany());
    ASSERT_TRUE(main.actAccountMasters->isVisible());

    // Declared outside the action so that they outlive the manager window and can be checked after
    // it has closed.
    QStringList shownPages, ledgerAfterAdd;
    // The action is queued here but runs during the trigger call further down. The whole session
    // with the manager, nested add windows included, takes place inside that call.
    WhenShown<TfmAccMngr>([&](TfmAccMngr *manager) {
        for (int i = 0; i < manager->PageCount(); ++i)
            shownPages << manager->pcPages->tabText(i);
        EXPECT_FALSE(manager->Page(0).Grid->isColumnHidden(0)) << "stand-alone books show their codes";
        QString offered;
        // Queued before the click on Add for the same reason: the click returns only when the add
        // window has closed, so the grid can be read right after it.
        WhenShown<TfrmAddAccount>([&offered](TfrmAddAccount *add) {
            EXPECT_EQ(add->windowTitle(), QStringLiteral("New - [GL Account]"));
            // The next free code is offered; the user may keep it or type another.
            EXPECT_TRUE(add->edtCode->isVisible());
            // Kept to compare with the code offered the second time, which must differ because
            // this one is used up by then.
            offered = add->edtCode->text();
            EXPECT_FALSE(offered.isEmpty());
            EXPECT_TRUE(add->cbCategory->findText(QStringLiteral("Expense")) >= 0)
                << "the books' categories are offered";
            add->edtDescription->setText(QStringLiteral("Staff Welfare"));
            add->cbCategory->setCurrentText(QStringLiteral("Expense"));
            QTest::mouseClick(add->btnOk, Qt::LeftButton);
        });
        QTest::mouseClick(manager->btnAdd, Qt::LeftButton);
        QTableWidget *ledger = manager->Page(0).Grid;
        ledgerAfterAdd = Column(ledger, 1);
        // The new account is the current row, wherever the order puts it.
        ASSERT_GE(ledger->currentRow(), 0);
        EXPECT_EQ(ledger->item(ledger->currentRow(), 1)->text(), QStringLiteral("Staff Welfare"));
        // The search keeps only the matching descriptions of the page.
        manager->edtSearch->setText(QStringLiteral("welf"));
        // The lower-case "welf" finds "Staff Welfare", so the search ignores case and matches
        // inside the text.
        EXPECT_EQ(Column(ledger, 1), QStringList{QStringLiteral("Staff Welfare")});
        // An account added while the search would hide it clears the search to show it.
        WhenShown<TfrmAddAccount>([&offered](TfrmAddAccount *add) {
            EXPECT_NE(add->edtCode->text(), offered) << "the offered code is the next free one";
            // Overwrites the offered code, which shows that a code of the user's own choice is
            // accepted.
            add->edtCode->setText(QStringLiteral("7150"));
            add->edtDescription->setText(QStringLiteral("Tea Fund"));
            QTest::mouseClick(add->btnOk, Qt::LeftButton);
        });
        QTest::mouseClick(manager->btnAdd, Qt::LeftButton);
        EXPECT_TRUE(Column(ledger, 0).contains(QStringLiteral("7150")));
        // A code the books already have is refused and the window stays open to change it.
        WhenShown<TfrmAddAccount>([&](TfrmAddAccount *add) {
            add->edtCode->setText(QStringLiteral("7150"));
            add->edtDescription->setText(QStringLiteral("Second Tea Fund"));
            QTest::mouseClick(add->btnOk, Qt::LeftButton);
            // A refused OK leaves the window open, so the action has to press Close itself.
            // Without that, the click on Add would never return.
            EXPECT_TRUE(add->isVisible());
            ASSERT_FALSE(broker->Messages.isEmpty());
            EXPECT_EQ(broker->Messages.last().Text, QStringLiteral("The code 7150 is already used; choose another"));
            QTest::mouseClick(add->btnClose, Qt::LeftButton);
        });
        QTest::mouseClick(manager->btnAdd, Qt::LeftButton);
        EXPECT_FALSE(Column(ledger, 1).contains(QStringLiteral("Second Tea Fund")));
        // The refused account changed nothing in the manager: the search is still empty from the
        // previous add, and "Tea Fund" is still the current row.
        EXPECT_TRUE(manager->edtSearch->text().isEmpty());
        EXPECT_TRUE(Column(ledger, 1).contains(QStringLiteral("Staff Welfare")));
        ASSERT_GE(ledger->currentRow(), 0);
        EXPECT_EQ(ledger->item(ledger->currentRow(), 1)->text(), QStringLiteral("Tea Fund"));
        manager->edtSearch->setText(QStringLiteral("welf"));
        // Closing the manager ends its event loop and lets the trigger call return to the test.
        QTest::mouseClick(manager->btnClose, Qt::LeftButton);
    });
    main.actAccountMasters->trigger();
    // The order matters as well as the names: Page(0), used above as the ledger, is the first of
    // these tabs.
    EXPECT_EQ(shownPages,
              (QStringList{QStringLiteral("General Ledger"), QStringLiteral("Customers"), QStringLiteral("Suppliers"),
                           QStringLiteral("Tax Types"), QStringLiteral("Cost Centre")}));
    EXPECT_TRUE(ledgerAfterAdd.contains(QStringLiteral("Staff Welfare")));

    // The code is read from the Account table, so it also proves that the account was stored and
    // not merely shown. The inner block releases the query before the grid writes to the same
    // books.
    QString code;
    {
        TQueryPtr q =
            c.OpenQuery(QStringLiteral("SELECT SAccountCode FROM Account WHERE SDescription='Staff Welfare'"));
        ASSERT_TRUE(q->First());
        code = q->Value(0).toString();
    }
    TBankGridView *grid = main.grdBank();
    ASSERT_NE(grid, nullptr);
    TBankGridModel &model = grid->Model();
    ASSERT_EQ(model.rowCount(), 1);
    // The column is looked up by its field name, so the test does not depend on the order of the
    // grid's columns.
    const QModelIndex cell = model.index(0, model.ColumnOf(QStringLiteral("SALLOCATE")));
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    // Opening the cell for editing creates a line edit inside the viewport, and the keys are sent
    // to that editor.
    auto *editor = grid->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // The refusal of code 7150 left a message behind. It is cleared so that a message found below
    // can come only from this edit.
    broker->Messages.clear();
    QTest::keyClicks(editor, code);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(broker->Messages.isEmpty()) << broker->Messages.value(0).Text.toStdString();
    // Only the code was typed, so the description stored beside it must have been looked up from
    // the new account.
    EXPECT_EQ(books.Column(QStringLiteral("SELECT SAllocate || '|' || SAccountDesc FROM DnlBanks WHERE STransID='A1'")),
              QStringList{code + QStringLiteral("|Staff Welfare")});
    main.close();
    // Takes the connector out of the global slot and destroys it once the window is closed, so a
    // later test does not find these books still open.
    TakeCurrentConnector().reset();
}

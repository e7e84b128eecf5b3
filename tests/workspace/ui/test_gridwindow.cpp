// The transaction grid in the main window, offscreen, on personal books.
#include "core/config.h"
#include "core/globals.h"
#include "store/fsql3database.h"
#include "support/personalbooks.h"
#include "support/fakebroker.h"
#include "workspace/bankgrid.h"
#include "workspace/bankview.h"
#include "workspace/gridedit.h"
#include "workspace/ui/fbankgrid.h"
#include "workspace/ui/fbanksmain.h"
#include "workspace/ui/fopenitem.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QLabel>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Each test runs against temporary personal books with one ledger account, one bank account linked
// to cash-book account 8400, and two statement lines: A1, a fee of -65.50, and A2, a deposit of
// 500. SetUp hands the books' connector to the program as the current one and TearDown takes it
// back, so a test can open the main window as the program would.
class GridWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Refers to the owner inside Books, so the move at the end of SetUp empties
        // Books.Connector itself.
        std::unique_ptr<TdmSQL3> &connector = Books.Connector;
        GlobalVars.ModuleType = mtnone;
        LoadConfig();
        for (const QString &sql :
             {QStringLiteral(
                  "INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('4000','Bank charges',0)"),
              QStringLiteral("INSERT INTO ObkParams (WTypeID,WValue,SSEARCH,SAPPLY,SWORDS,SAccount) VALUES "
                             "(3,19,'62512345678','8400','Cheque','')"),
              QStringLiteral(
                  "INSERT INTO DnlBanks (STransID,SAccountCode,DTransDate,DPostedDate,FAmount,WAmtSgn,FOriginAmt,"
                  "SMemo,WLineID,WBatchID,WDaylineID,BDeposits,SACC) VALUES "
                  "('A1','62512345678','2021-03-01','2021-03-01',65.5,-1,-65.5,'MONTHLY FEE',1,100,1,0,'G'),"
                  "('A2','62512345678','2021-03-02','2021-03-02',500,1,500,'DEPOSIT',3,100,1,1,'G')")}) {
            // The rows are written straight through the database, with no importer, so the tests
            // know the exact ids and amounts. A failed insert ends SetUp and the test body does
            // not run.
            QSqlQuery q(FDb);
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        }
        // The raw pointer has to be taken before the move, because afterwards the unique_ptr here
        // is null.
        C = connector.get();
        SetCurrentConnector(std::move(connector));
    }
    // Destroys the connector before the fixture's members go, so it never outlives the database
    // and the directory in Books.
    void TearDown() override { TakeCurrentConnector().reset(); }
    // Returns the first column of the first row. A failed query or an empty result gives "(none)",
    // which keeps a missing row apart from a row whose value is blank.
    QString Stored(const QString &sql)
    {
        QSqlQuery q(FDb);
        return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("(none)");
    }

    // Declared before the two references below, which bind to its members when the fixture is
    // constructed.
    TPersonalBooks Books;
    QTemporaryDir &FDir = Books.Dir;
    QSqlDatabase &FDb = Books.Db;
    // Does not own the connector; valid from the end of SetUp until TearDown.
    TdmSQL3 *C = nullptr;
    TScopedFakeBroker Broker;
};

} // namespace

// Drives the real cell editor with key presses, first with an account that is not in the books and
// then with one that is, and checks the database as well as the grid. The closing part checks what
// the window saves.
TEST_F(GridWindow, TypingAnUnknownAccountShowsOneErrorAndStoresNothing)
{
    TfmBanksMain main;
    main.show();
    ASSERT_TRUE(main.OpenCompany());
    ASSERT_NE(main.grdBank(), nullptr);
    EXPECT_EQ(main.cbBankAccList->count(), 1);
    EXPECT_TRUE(main.cbBankAccList->currentText().startsWith(QStringLiteral("62512345678")));
    TBankGridView *grid = main.grdBank();
    TBankGridModel &model = grid->Model();
    ASSERT_EQ(model.rowCount(), 2);
    // The order of the grid is not assumed: with two rows, the fee line is row 0 if its memo is
    // there and otherwise row 1.
    const int row =
        model.data(model.index(0, model.ColumnOf(QStringLiteral("SMemo")))).toString() == QLatin1String("MONTHLY FEE")
        ? 0
        : 1;
    const QModelIndex cell = model.index(row, model.ColumnOf(QStringLiteral("SALLOCATE")));

    grid->setCurrentIndex(cell);
    grid->edit(cell);
    // The editor is created as a child of the viewport, so it is looked up there after edit()
    // opens it.
    QWidget *editor = grid->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("9999"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Broker->Messages[0].Text, TBankGridEditor::InvalidAccountText());
    // An empty result means the row exists and its account is still blank; a missing row would
    // give "(none)".
    EXPECT_EQ(Stored(QStringLiteral("SELECT COALESCE(SAllocate,'') FROM DnlBanks WHERE STransID='A1'")), QString());
    EXPECT_TRUE(model.CellText(row, model.ColumnOf(QStringLiteral("SALLOCATE"))).isEmpty());

    // A known account is written, with its description.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The first editor has been removed by the deferred deletes sent above, so the search below
    // finds the new editor and not the old one.
    grid->edit(cell);
    editor = grid->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("4000"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Still the single message from the refused entry, so the accepted one raised none.
    EXPECT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Stored(QStringLiteral("SELECT SAllocate || '|' || SAccountDesc FROM DnlBanks WHERE STransID='A1'")),
              QStringLiteral("4000|Bank charges"));

    // Closing keeps the layout as the user left it and the selected account for next time.
    grid->horizontalHeader()->moveSection(0, 2);
    // The setting and the layout are checked after this call because closing the window is what is
    // expected to write them.
    main.close();
    EXPECT_EQ(C->ReadSetting(0, QStringLiteral("Main_AccountNbr")), QStringLiteral("62512345678"));
    const QDomElement stored =
        GlobalVars.ConfigDocument.documentElement().firstChildElement(QStringLiteral("maingrid"));
    ASSERT_FALSE(stored.isNull());
    // Moving the first heading two places to the right brings the next one, SMemo, to the front,
    // so it is expected first in the saved layout.
    EXPECT_EQ(stored.firstChildElement().attribute(QStringLiteral("name")), QStringLiteral("SMemo"));
}

// Turns the deposit A2 into a customer row with 500 unlinked and leaves A1 a ledger row, so both
// kinds of row can be compared in one grid.
TEST_F(GridWindow, UnlinkedAmountOpensThePaidDocumentsOnCustomerRowsAndIsNeverTyped)
{
    QSqlQuery q(FDb);
    ASSERT_TRUE(q.exec(QStringLiteral(
        "INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('CUST1','Customer One',1)")));
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE DnlBanks SET SACC='C', SAllocate='CUST1', SAccountDesc='Customer One', "
                                      "FUnlinkedAmt=500 WHERE STransID='A2'")));
    TfmBanksMain main;
    main.show();
    ASSERT_TRUE(main.OpenCompany());
    TBankGridView *grid = main.grdBank();
    TBankGridModel &model = grid->Model();
    ASSERT_EQ(model.rowCount(), 2);
    const int memo = model.ColumnOf(QStringLiteral("SMemo"));
    const int receipt = model.data(model.index(0, memo)).toString() == QLatin1String("DEPOSIT") ? 0 : 1;
    const int unlinked = model.ColumnOf(QStringLiteral("FUnlinkedAmt"));
    // With two rows, 1 - receipt is the other row: if the deposit is row 0, the fee is row 1.
    EXPECT_FALSE(model.flags(model.index(1 - receipt, unlinked)) & Qt::ItemIsEditable) << "a ledger row offers nothing";

    const QModelIndex cell = model.index(receipt, unlinked);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto *edit = grid->viewport()->findChild<QLineEdit *>();
    auto *button = grid->viewport()->findChild<QToolButton *>();
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    // Keys sent to the read-only editor must leave the formatted 500.00 as it is.
    QTest::keyClicks(edit, QStringLiteral("12"));
    EXPECT_EQ(edit->text(), QStringLiteral("500.00"));

    QString title, start;
    QTimer poll;
    // The document window is modal, so a timer reads and rejects it while the click or the wait
    // loop below is still running.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *window = qobject_cast<Tfopenitem *>(QApplication::activeModalWidget())) {
            title = window->windowTitle();
            start = window->lblStart->text();
            window->reject();
        }
    });
    // Started before the click, so the timer is already running if the click does not return until
    // the window closes.
    poll.start(10);
    QTest::mouseClick(button, Qt::LeftButton);
    // Waits at most 300 times 10 ms, about three seconds, and stops as soon as a title has been
    // read.
    for (int i = 0; i < 300 && title.isEmpty(); ++i)
        QTest::qWait(10);
    poll.stop();
    EXPECT_EQ(title, QStringLiteral("Paid Documents List"));
    EXPECT_EQ(start, QStringLiteral("500.00"));
    EXPECT_TRUE(Broker->Messages.isEmpty());
    EXPECT_EQ(Stored(QStringLiteral("SELECT FUnlinkedAmt FROM DnlBanks WHERE STransID='A2'")), QStringLiteral("500"));
    // The model refuses the write as well, so the rule does not rest on the read-only editor
    // alone.
    EXPECT_FALSE(model.setData(cell, QStringLiteral("1.00"), Qt::EditRole)) << "never typed";
    main.close();
}

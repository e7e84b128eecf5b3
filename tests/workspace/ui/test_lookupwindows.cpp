/*
 * Tests the dialogs for looking up accounts, editing abbreviations, finding and replacing text,
 * and linking a receipt to open documents. Two fixtures supply the data: personal books with four
 * ledger accounts, and embedded Firebird books with one customer who has two documents. Both make
 * their connector the current one, since some dialogs are opened through functions that take no
 * connector, and both release it in TearDown. Dialogs are either built on the stack and driven
 * directly, or opened by the program's own function while a queued action works on them from
 * inside their event loop.
 */
#include "osffixture.h"

#include "core/globals.h"
#include "store/fsql3database.h"
#include "support/personalbooks.h"
#include "workspace/ui/flookup.h"
#include "workspace/ui/fopenitem.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Personal books with a few accounts, made the current books for the windows.
class PersonalBooksWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::unique_ptr<TdmSQL3> &connector = Books.Connector;
        // Sets the sort column and direction on the connector before a window is built, so the
        // lookups start from a known order.
        connector->SortColumn = 1;
        connector->SortAscending = true;
        QSqlQuery q(FDb);
        ASSERT_TRUE(
            q.exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES "
                                  "('1000','Abc sales',0),('1100','Abdul consulting',0),('4000','Bank charges',0),"
                                  "('5200','Fuel',0)")));
        // Kept for the dialogs that take a connector by reference; ownership moves away in the
        // next line.
        C = connector.get();
        SetCurrentConnector(std::move(connector));
    }
    void TearDown() override { TakeCurrentConnector().reset(); }
    // Gives each row as "first=second", for example "r=Rent", so a whole table can be compared
    // with one list. No rows give an empty list.
    QStringList Rows(const QString &sql)
    {
        QStringList out;
        QSqlQuery q(FDb);
        EXPECT_TRUE(q.exec(sql));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        return out;
    }

    // Owns the directory and the database that the references below point to, so it has to stay
    // the first member.
    TPersonalBooks Books;
    QTemporaryDir &FDir = Books.Dir;
    QSqlDatabase &FDb = Books.Db;
    TdmSQL3 *C = nullptr;
};

// Runs `action` on the modal window of type T once it shows.
template <typename T>
void WhenShown(std::function<void(T *)> action)
{
    // Queue the action before the call that opens the window: the zero timer fires once an event
    // loop runs, which is then the dialog's own loop. The action is captured by copy because
    // WhenShown has returned by that time. A failed assertion leaves just this lambda, so the
    // action is skipped and the test is marked as failed.
    QTimer::singleShot(0, [action] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        action(window);
    });
}

} // namespace

// Follows one lookup from opening on the record's code, through filtering by typed keys, to the
// pick that ends up in the window's own bank record.
TEST_F(PersonalBooksWindows, TypingFiltersTheLookupAndEnterPicks)
{
    TBankRecord bank;
    bank.Account.Code = QStringLiteral("4000");
    TfmBaseLookup window(*C, akLedgerAccounts, bank, nullptr);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Select Gl Account "));
    EXPECT_EQ(window.grdList->rowCount(), 4);
    EXPECT_EQ(window.grdList->item(window.grdList->currentRow(), 0)->text(), QStringLiteral("4000"))
        << "opens on the record's code";

    // The keys go to the list, not to the search box, and must still arrive in the search text.
    // Case does not matter: "abc" finds "Abc sales", the description of 1000.
    QTest::keyClicks(window.grdList, QStringLiteral("abc"));
    EXPECT_EQ(window.edSearch->text(), QStringLiteral("abc"));
    ASSERT_EQ(window.grdList->rowCount(), 1);
    EXPECT_EQ(window.grdList->item(0, 0)->text(), QStringLiteral("1000"));
    QTest::keyClick(window.grdList, Qt::Key_Backspace);
    EXPECT_EQ(window.edSearch->text(), QStringLiteral("ab"));
    // With "ab" both "Abc sales" and "Abdul consulting" match, so taking a letter away widens the
    // list again.
    EXPECT_EQ(window.grdList->rowCount(), 2);

    // Down in the search box moves the list; Enter picks.
    window.edSearch->setFocus();
    // Starting on row 0 makes the result certain: one Down leads to row 1, which is account 1100.
    window.grdList->setCurrentCell(0, 0);
    QTest::keyClick(window.edSearch, Qt::Key_Down);
    QTest::keyClick(window.edSearch, Qt::Key_Return);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // The pick is read from Bank(), which now holds 1100 in place of the 4000 the window was
    // opened with.
    EXPECT_EQ(window.Bank().Account.Code, QStringLiteral("1100"));
    EXPECT_EQ(window.Bank().Account.Description, QStringLiteral("Abdul consulting"));
}

TEST_F(PersonalBooksWindows, TheLookupGridFillsItsWindowAndShowsItsSortColumn)
{
    TBankRecord bank;
    TfmBaseLookup window(*C, akLedgerAccounts, bank, nullptr);
    window.resize(900, 400);
    window.show();
    QHeaderView *header = window.grdList->horizontalHeader();
    int used = 0;
    // Adds up the visible columns; a hidden column counts as 0 because it takes no room in the
    // window.
    for (int c = 0; c < header->count(); ++c)
        used += window.grdList->isColumnHidden(c) ? 0 : window.grdList->columnWidth(c);
    // One pixel of rounding is allowed.
    EXPECT_GE(used, window.grdList->viewport()->width() - 1) << "no empty strip on the right";
    ASSERT_TRUE(header->isSortIndicatorShown());
    const int sorted = header->sortIndicatorSection();
    EXPECT_EQ(sorted, window.List().SortedColumn());
    // Clicks five pixels inside the sorted heading at half its height, on the header's viewport,
    // which is the widget that receives the mouse. After the click the indicator must be on the
    // same column and agree with the direction held by the list.
    auto clickSorted = [&] {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(sorted) + 5, header->height() / 2));
        EXPECT_EQ(header->sortIndicatorSection(), sorted);
        EXPECT_EQ(header->sortIndicatorOrder(), window.List().Ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
        return header->sortIndicatorOrder();
    };
    const Qt::SortOrder first = clickSorted();
    // Compares two clicks with each other, so the test holds whichever direction the first click
    // leads to.
    EXPECT_NE(clickSorted(), first) << "each further click on the sorted column turns it round";
    EXPECT_FALSE(window.grdList->wordWrap());
}

// Runs the same call twice on one record, first cancelled and then with a pick, to show that the
// caller's record changes on a pick alone.
TEST_F(PersonalBooksWindows, LookupAccountReturnsOnlyAPick)
{
    TAccountRecord account;
    account.Code = QStringLiteral("5200");
    // Queued before LookupAccount, which returns after its window has closed.
    WhenShown<TfmBaseLookup>([](TfmBaseLookup *w) { QTest::mouseClick(w->btnCancel, Qt::LeftButton); });
    EXPECT_FALSE(LookupAccount(nullptr, account, akLedgerAccounts));
    EXPECT_EQ(account.Code, QStringLiteral("5200"));
    EXPECT_TRUE(account.Description.isEmpty());

    WhenShown<TfmBaseLookup>([](TfmBaseLookup *w) {
        // The row is found by code, so the test does not depend on the sort order.
        w->grdList->setCurrentCell(w->List().FindCode(QStringLiteral("4000")), 0);
        QTest::mouseClick(w->btnSelect, Qt::LeftButton);
    });
    EXPECT_TRUE(LookupAccount(nullptr, account, akLedgerAccounts));
    EXPECT_EQ(account.Code, QStringLiteral("4000"));
    EXPECT_EQ(account.Description, QStringLiteral("Bank charges"));
}

// Edits the cells as a user would and reads the table after the steps, since this window writes
// without a separate save.
TEST_F(PersonalBooksWindows, AbbreviationsAreWrittenAsTheyAreEdited)
{
    TfmAbrev window(*C);
    window.show();
    QTest::mouseClick(window.btnAdd, Qt::LeftButton);
    // The new abbreviation is expected in the last row.
    const int row = window.grdAbrev->rowCount() - 1;
    window.grdAbrev->item(row, 0)->setText(QStringLiteral("rx"));
    EXPECT_EQ(window.grdAbrev->item(row, 0)->text(), QStringLiteral("r")) << "a key is one character";
    const QString table = QStringLiteral("SELECT SCode, SText FROM Abreviation ORDER BY SCode");
    // A key without a text is not stored yet; the row is written once both parts are there.
    EXPECT_TRUE(Rows(table).isEmpty());
    window.grdAbrev->item(row, 1)->setText(QStringLiteral("Rent"));
    EXPECT_EQ(Rows(table), QStringList{QStringLiteral("r=Rent")});
    window.grdAbrev->item(row, 0)->setText(QStringLiteral("t"));
    window.grdAbrev->item(row, 1)->setText(QStringLiteral("Rent paid"));
    // Changing the key moves the entry: one row is left under "t" and nothing remains under "r".
    EXPECT_EQ(Rows(table), QStringList{QStringLiteral("t=Rent paid")});
    // Delete works on the current row, so it has to be selected first.
    window.grdAbrev->setCurrentCell(row, 0);
    QTest::mouseClick(window.btnDelete, Qt::LeftButton);
    EXPECT_TRUE(Rows(table).isEmpty());
    EXPECT_EQ(window.grdAbrev->rowCount(), 0);
}

// Needs no books, so it uses no fixture. The first run confirms a search, the second clears the
// search text before confirming.
TEST(FindReplaceWindow, ConfirmedOnlyWithATextToFind)
{
    QString find = QStringLiteral("SPAR");
    QString replace;
    WhenShown<TfmReplace>([](TfmReplace *w) {
        EXPECT_EQ(w->edFind->text(), QStringLiteral("SPAR"));
        EXPECT_TRUE(w->lblNotice->isVisible());
        w->edReplace->setText(QStringLiteral("Spar"));
        QTest::mouseClick(w->btnReplaceAll, Qt::LeftButton);
    });
    // The replacement comes back through the second argument, and the notice is shown because the
    // third one is not empty.
    EXPECT_TRUE(FindReplace(find, replace, QStringLiteral("<b>3</b> rows selected")));
    EXPECT_EQ(replace, QStringLiteral("Spar"));

    WhenShown<TfmReplace>([](TfmReplace *w) {
        EXPECT_FALSE(w->lblNotice->isVisible());
        w->edFind->clear();
        QTest::mouseClick(w->btnReplaceAll, Qt::LeftButton);
    });
    // Without a text to find, the same button gives no confirmation and the caller's search text
    // stays "SPAR". An empty notice hides its label.
    EXPECT_FALSE(FindReplace(find, replace, QString()));
    EXPECT_EQ(find, QStringLiteral("SPAR"));
}

namespace {

// Gives each test one customer, CUST02, with documents D60 of 60.00 and D70 of 70.00, and one
// receipt of 100.00. The receipt is smaller than the two documents together, so it can pay one of
// them only in part.
class OpenItemWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        Books = std::make_unique<TFirebirdBooks>(TFbRoute::Embedded);
        // Has to come before the inserts below, which fill the package's tables.
        Books->AddPackageTables();
        Books->ExecAll(
            {QStringLiteral("INSERT INTO Account VALUES (10, 'CUST02', 'Second Customer', 1, 0, NULL, NULL)"),
             QStringLiteral("INSERT INTO OITransact VALUES (10, 'D60', '2024-03-01', 60.00, 11)"),
             QStringLiteral("INSERT INTO OITransact VALUES (10, 'D70', '2024-03-02', 70.00, 12)")});
        auto connector = Books->Connector();
        // Runs before the receipt is inserted into DnlBanks.
        connector->UpgradeDatabase();
        connector->ExecSQL(
            QStringLiteral("INSERT INTO DnlBanks (STRANSID,SACCOUNTCODE,DTRANSDATE,DPOSTEDDATE,FAMOUNT,WAMTSGN,"
                           "FOriginAmt,FUnlinkedAmt,SMEMO,WLINEID,WBatchID,WDaylineID) VALUES "
                           "('ID1','62500012345','2024-03-10','2024-03-10',100,1,100,100,'RECEIPT',0,1,1)"));
        Row.AccountCode = QStringLiteral("CUST02");
        Row.AccountName = QStringLiteral("Second Customer");
        Row.Gcs = QStringLiteral("C");
        Row.Ledger = QStringLiteral("RECEIPT");
        // The highest record number belongs to the receipt just inserted, so the row points at it
        // without a fixed number.
        Row.RecordNo = connector->QueryInteger(QStringLiteral("SELECT MAX(WRecordNo) FROM DnlBanks"));
        // In cents: 10000 is the 100.00 of the receipt.
        Row.BankAmount = 10000;
        C = connector.get();
        SetCurrentConnector(std::move(connector));
    }
    void TearDown() override
    {
        // The connector goes before the books it works on.
        TakeCurrentConnector().reset();
        Books.reset();
    }
    std::unique_ptr<TFirebirdBooks> Books;
    TdmOSf *C = nullptr;
    // Describes the receipt in the form the windows take; the tests pass it on unchanged.
    TOpenItemRow Row;
};

} // namespace

// Matches in one window, applies, and then opens a second window on the same row to see that the
// links were stored and not merely shown.
TEST_F(OpenItemWindows, AutoMatchDividesTheAmountAndTheLinksSurviveReopening)
{
    {
        Tfopenitem window(*C, Row);
        window.show();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Paid Documents List"));
        EXPECT_EQ(window.lblStill->text(), QStringLiteral("100.00"));
        QTest::mouseClick(window.btnAutoMatch, Qt::LeftButton);
        // The 100.00 is used up by both documents: 60.00 pays D60 in full and the remaining 40.00
        // goes to D70, leaving 0.00.
        EXPECT_EQ(window.grdLinks->rowCount(), 2);
        EXPECT_EQ(window.lblTotal->text(), QStringLiteral("100.00"));
        EXPECT_EQ(window.lblStill->text(), QStringLiteral("0.00"));
        // Once links have changed, Cancel is off, and with nothing left to divide no further
        // document can be added.
        EXPECT_FALSE(window.btnCancel->isEnabled());
        EXPECT_FALSE(window.btnAddDoc->isEnabled());
        // Neither reject() nor close() may get past the changed links, so both ways out are tried
        // before Apply.
        window.reject();
        EXPECT_TRUE(window.isVisible()) << "only Apply closes the window once links changed";
        window.close();
        EXPECT_TRUE(window.isVisible());
        QTest::mouseClick(window.btnApply, Qt::LeftButton);
        EXPECT_EQ(window.result(), QDialog::Accepted);
        EXPECT_EQ(window.StillToMatch(), 0);
    }
    // Apply has brought the stored unlinked amount down from 100.00 to 0.
    EXPECT_EQ(C->QueryAmount(QStringLiteral("SELECT FUnlinkedAmt FROM DnlBanks WHERE WRecordNo=?"),
                             {qlonglong(Row.RecordNo)}),
              0);

    // A value no match can give, so the check at the end shows that a cancelled window leaves it
    // untouched.
    TCents still = -1;
    WhenShown<Tfopenitem>([](Tfopenitem *w) {
        ASSERT_EQ(w->grdLinks->rowCount(), 2);
        QStringList paid;
        // Pairs the document number in column 1 with the paid amount in column 4. Sorting the
        // pairs afterwards makes the order of the rows irrelevant.
        for (int r = 0; r < 2; ++r)
            paid << w->grdLinks->item(r, 1)->text() + QLatin1Char('=') + w->grdLinks->item(r, 4)->text();
        paid.sort();
        EXPECT_EQ(paid, (QStringList{QStringLiteral("D60=60.00"), QStringLiteral("D70=40.00")}));
        // Cancel works here because nothing has been changed since this window opened.
        QTest::mouseClick(w->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(EditOpenItems(nullptr, Row, still));
    EXPECT_EQ(still, -1);
}

// Works on the document list with 10000 cents to divide and follows the remaining amount through a
// too large entry, an entry that is not a number, and a tick.
TEST_F(OpenItemWindows, TypedPaidAmountsAreLimitedAndRefusedWhenNotNumbers)
{
    TfmDocLookup window(*C, Row, 10000);
    window.show();
    ASSERT_EQ(window.grdDocs->rowCount(), 2);
    // Finds the row of D70; with two rows, 1 - d70 is then D60.
    const int d70 = window.grdDocs->item(0, TfmDocLookup::colDocNo)->text() == QLatin1String("D70") ? 0 : 1;
    window.grdDocs->item(d70, TfmDocLookup::colPaid)->setText(QStringLiteral("500.00"));
    // The 500.00 is cut down to the 70.00 of the document. The row ticks itself, and 100.00 less
    // 70.00 leaves 30.00.
    EXPECT_EQ(window.grdDocs->item(d70, TfmDocLookup::colPaid)->text(), QStringLiteral("70.00"));
    EXPECT_EQ(window.grdDocs->item(d70, TfmDocLookup::colSel)->checkState(), Qt::Checked);
    EXPECT_EQ(window.lblStill->text(), QStringLiteral("30.00"));

    // Not a number: an error, and the amount stays.
    QTimer::singleShot(0, [] {
        // The error box is modal and would hold up setText below until someone closes it, so the
        // close is queued first.
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    window.grdDocs->item(d70, TfmDocLookup::colPaid)->setText(QStringLiteral("70'; DROP TABLE DnlBanks"));
    EXPECT_EQ(window.grdDocs->item(d70, TfmDocLookup::colPaid)->text(), QStringLiteral("70.00"));
    // Ticking D60 fills in what is left, 30.00, and not its full 60.00, which brings the remainder
    // to 0.00.
    window.grdDocs->item(1 - d70, TfmDocLookup::colSel)->setCheckState(Qt::Checked);
    EXPECT_EQ(window.grdDocs->item(1 - d70, TfmDocLookup::colPaid)->text(), QStringLiteral("30.00"));
    EXPECT_EQ(window.lblStill->text(), QStringLiteral("0.00"));
}

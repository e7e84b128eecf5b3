// The settings window and the cash-book windows, offscreen, opened through the main window's
// commands on personal books: what the books hold afterwards and what the main window shows.
#include "core/config.h"
#include "core/globals.h"
#include "store/fsql3database.h"
#include "support/booksprobe.h"
#include "support/fakebroker.h"
#include "support/modalwindow.h"
#include "support/personalbooks.h"
#include "support/testenv.h"
#include "workspace/bankgrid.h"
#include "workspace/bankview.h"
#include "workspace/ui/fbankgrid.h"
#include "workspace/ui/fbanksmain.h"
#include "workspace/ui/fmantrans.h"
#include "workspace/ui/fsettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// The one statement account that the four prepared lines belong to. It starts without a cash book.
const QString kAccount = QStringLiteral("62512345678");

// Prepares personal books with one ledger account and four lines in March 2021, then makes their
// connector the current one, which the main window opens. Tests change the books through the
// windows and check them by SQL through Books, by settings through C, or by the text in the grid.
class SettingsWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Applying settings changes the format of the whole process, so it is saved before
        // anything can touch it and put back in TearDown. Otherwise a test that sets a decimal
        // comma would alter the amounts expected by later tests.
        SavedFormat = ProcessFormat();
        LoadConfig();
        GlobalVars.ModuleType = mtnone;
        Books.Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID,BSubAccounts,WFinCat) "
                                  "VALUES ('8400','Cheque Account',0,0,960)"));
        // Amounts are in cents, so 50000 shows as 500.00, and withdrawals are negative. The third
        // line is the only one already exported, which the renumbering test depends on.
        AddLine(1, 50000, QStringLiteral("DEPOSIT"), QStringLiteral("R1"));
        AddLine(2, -11500, QStringLiteral("CARD PURCHASE"), QStringLiteral("R2"));
        AddLine(3, -2010, QStringLiteral("MONTHLY FEE"), QStringLiteral("R3"), true);
        AddLine(4, -3000, QStringLiteral("DEBIT ORDER"), QStringLiteral("R4"));
        // The statement account came with an import that did not link it to a cash book.
        Books.Connector->WriteBankLedger(kAccount, QString(), QString());
        // Taken before the move, which leaves Books.Connector without the connector. Tests must go
        // through C from here on.
        C = Books.Connector.get();
        SetCurrentConnector(std::move(Books.Connector));
    }
    void TearDown() override
    {
        // Destroys the connector while the fixture's members, Books among them, still exist.
        // Windows are locals of the test body and are already gone by now; C must not be used
        // after this.
        TakeCurrentConnector().reset();
        ProcessFormat() = SavedFormat;
    }
    // Writes straight into the table and bypasses the import. `exported` sets two opposite flags:
    // an exported line has Exported 1 and CanExport 0, any other line the reverse.
    void AddLine(int day, TCents cents, const QString &memo, const QString &reference, bool exported = false)
    {
        TBankLine line;
        line.Account = kAccount;
        line.Date = QDate(2021, 3, day);
        line.Cents = cents;
        line.Memo = memo;
        line.Description = memo;
        line.Reference = reference;
        line.Batch = 100;
        line.CanExport = exported ? 0 : 1;
        line.Exported = exported ? 1 : 0;
        InsertBankLine(Books.Db, line);
    }
    // The main window open on the books, showing March 2021.
    void Open(TfmBanksMain &main)
    {
        main.show();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(main.OpenCompany());
        // The prepared lines are all dated 1 to 4 March 2021, so the period has to be set for them
        // to show. The row count at the end makes sure that each test starts from all four.
        main.View()->SetPeriod(QDate(2021, 3, 1), QDate(2021, 3, 31));
        main.UpdateSummaries();
        ASSERT_EQ(main.grdBank()->Model().rowCount(), 4);
    }
    // Returns the texts as displayed, top row first, so they follow the date and number format in
    // force. The column is looked up by field name and does not depend on its position in the
    // grid.
    QStringList GridColumn(TfmBanksMain &main, const QString &field)
    {
        TBankGridModel &model = main.grdBank()->Model();
        const int column = model.ColumnOf(field);
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.DisplayText(row, column);
        return out;
    }
    // Picks out the errors only. Questions and notices stay in Broker->Messages, where some tests
    // count or read them directly.
    QStringList Errors()
    {
        QStringList out;
        for (const TRecordedMessage &m : Broker->Messages)
            if (m.Kind == mkError)
                out << m.Text;
        return out;
    }

    // Members are built in this order and destroyed in reverse, so DataDir is there before Books
    // is made and goes after it.
    TScopedDataDir DataDir;
    TPersonalBooks Books;
    // Refers to the connector without owning it; valid from SetUp until TearDown.
    TdmSQL3 *C = nullptr;
    TScopedFakeBroker Broker;
    TProcessFormat SavedFormat;
};

} // namespace

TEST_F(SettingsWindows, AChangedDateFormatShowsInTheGridAfterApply)
{
    TfmBanksMain main;
    Open(main);
    // The grid shows the latest line first.
    EXPECT_EQ(GridColumn(main, QStringLiteral("DPostedDate")).first(), QStringLiteral("04/03/2021"));

    WhenModalShown<TfmSettings>([](TfmSettings *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Settings"));
        EXPECT_EQ(w->CurrentPage(), TfmSettings::pgGlobal);
        // A grouping symbol that reads as the decimal symbol is refused; nothing changes.
        w->edtGroup->setText(QStringLiteral("."));
        // Refused because the decimal symbol is still a point. The next attempt puts a comma in
        // both boxes and is refused as well, which gives the two errors counted below.
        w->btnOpen->click();
        w->edtGroup->setText(QStringLiteral(","));
        w->edtDec->setText(QStringLiteral(","));
        w->btnOpen->click();
        // Now a year-first date with dashes, amounts with a comma.
        w->cbDateFmt->setCurrentIndex(1);
        w->edtDtSep->setText(QStringLiteral("-"));
        // The decimal box still holds the comma from the refused attempt, so changing the grouping
        // alone makes the pair valid.
        w->edtGroup->setText(QStringLiteral(" "));
        w->btnOpen->click();
        EXPECT_TRUE(w->isVisible()) << "Apply leaves the window open";
    });
    main.actSettings->trigger();

    EXPECT_EQ(Errors().size(), 2) << Errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(C->ReadSetting(0, QStringLiteral("Date_Fmt")), QStringLiteral("1"));
    EXPECT_EQ(C->ReadSetting(0, QStringLiteral("Date_Sep")), QStringLiteral("-"));
    EXPECT_EQ(C->ReadSetting(0, QStringLiteral("NumDecPoint")), QStringLiteral(","));
    // The same first row, the line of 4 March, read 04/03/2021 before. The grid was redrawn in the
    // new format without being opened again.
    EXPECT_EQ(GridColumn(main, QStringLiteral("DPostedDate")).first(), QStringLiteral("2021-03-04"));
    // The last row is the oldest line, the deposit of 50000 cents, now shown with a decimal comma.
    EXPECT_EQ(GridColumn(main, QStringLiteral("FOriginAmt")).last(), QStringLiteral("500,00"));
    EXPECT_EQ(main.edtFrom->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(main.grdBank()->Model().rowCount(), 4) << "the period shown stays";
}

TEST_F(SettingsWindows, LinkingAStatementAccountShowsItsCashBookInTheCaptionPanel)
{
    TfmBanksMain main;
    Open(main);
    EXPECT_EQ(main.lblCaption->text(), QStringLiteral("Tillora"));

    WhenModalShown<TfmSettings>([](TfmSettings *w) {
        w->acBankAccounts->trigger();
        ASSERT_EQ(w->CurrentPage(), TfmSettings::pgBankAccounts);
        ASSERT_EQ(w->gdCBMap->rowCount(), 1);
        EXPECT_EQ(w->gdCBMap->item(0, TfmSettings::colStatement)->text(), kAccount);
        // A code that is not a bank account of the books is refused.
        w->gdCBMap->item(0, TfmSettings::colLedger)->setText(QStringLiteral("9999"));
        // This is the one refusal counted below; the second Apply, with 8400, goes through.
        w->btnOpen->click();
        w->gdCBMap->item(0, TfmSettings::colLedger)->setText(QStringLiteral("8400"));
        w->gdCBMap->item(0, TfmSettings::colWithdrawals)->setText(QStringLiteral("abc"));
        w->gdCBMap->item(0, TfmSettings::colDeposits)->setText(QStringLiteral("s"));
        // Read before Apply, so the cell is corrected as it is edited: "abc" is not taken over and
        // reads G, while "s" is only raised to upper case.
        EXPECT_EQ(w->gdCBMap->item(0, TfmSettings::colWithdrawals)->text(), QStringLiteral("G"));
        EXPECT_EQ(w->gdCBMap->item(0, TfmSettings::colDeposits)->text(), QStringLiteral("S"));
        w->btnOpen->click();
        // Nobody typed this text; Apply fills it in from the ledger account with code 8400.
        EXPECT_EQ(w->gdCBMap->item(0, TfmSettings::colDescription)->text(), QStringLiteral("Cheque Account"));
    });
    main.actSettings->trigger();

    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors().first().contains(QStringLiteral("9999 is not a bank account")))
        << Errors().first().toStdString();
    EXPECT_EQ(main.lblCaption->text(), QStringLiteral("Tillora [8400  Cheque Account]"));
    EXPECT_TRUE(main.cbBankAccList->currentText().contains(QStringLiteral("8400  Cheque Account")))
        << main.cbBankAccList->currentText().toStdString();
    // The two letters joined, withdrawals first: G and S give "GS". The single row also shows that
    // the refused attempt left no entry of its own.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SDefWCGS||SDefDCGS FROM ObkParams WHERE WTypeID=3")),
              QStringList{QStringLiteral("GS")});
}

TEST_F(SettingsWindows, DeletingAStatementAccountAsksAndKeepsOneWithTransactions)
{
    // A second statement account, linked and without transactions, so the test has one that can be
    // deleted and one that cannot.
    C->WriteBankLedger(QStringLiteral("4012345678"), QStringLiteral("8400"), QStringLiteral("Cheque Account"));
    TfmBanksMain main;
    Open(main);
    ASSERT_EQ(main.cbBankAccList->count(), 2);

    // One answer for each press of the delete button, used in this order. The question comes
    // before the check for transactions, so the refused deletion uses up a Yes as well.
    Broker->Answers = {mrNo, mrYes, mrYes};
    WhenModalShown<TfmSettings>([](TfmSettings *w) {
        w->acBankAccounts->trigger();
        ASSERT_EQ(w->gdCBMap->rowCount(), 2);
        // Ordered by cash-book account: the unlinked one first.
        w->gdCBMap->setCurrentCell(1, 0);
        w->btnDelBank->click(); // No
        ASSERT_EQ(w->gdCBMap->rowCount(), 2);
        w->gdCBMap->setCurrentCell(0, 0);
        w->btnDelBank->click(); // Yes, but it has transactions
        ASSERT_EQ(w->gdCBMap->rowCount(), 2);
        // Row 1 is again the linked account that was kept after the No; this time it is removed.
        w->gdCBMap->setCurrentCell(1, 0);
        w->btnDelBank->click(); // Yes
        ASSERT_EQ(w->gdCBMap->rowCount(), 1);
        EXPECT_EQ(w->gdCBMap->item(0, TfmSettings::colStatement)->text(), kAccount);
    });
    main.actSettings->trigger();

    EXPECT_EQ(Errors(),
              QStringList{QStringLiteral("Please Delete all transactions attached to this Bank Statement First")});
    // The first message is the question itself. The comparison is with the raw text, in which the
    // quotes around the account number are HTML entities.
    EXPECT_EQ(Broker->Messages.first().Text,
              QStringLiteral("Do you want to remove &quot;4012345678&quot; from the list"));
    EXPECT_EQ(main.cbBankAccList->count(), 1) << "the main window's list is read again";
}

TEST_F(SettingsWindows, TheRegisterNumbersNewEntriesAndSavesALogin)
{
    WhenModalShown<TfmSettings>([](TfmSettings *w) {
        w->acUsers->trigger();
        // Applying without a selection only gives a notice, the first of the two messages checked
        // at the end. Adding and removing entries raises none.
        w->btnOpen->click(); // nothing selected
        w->btnAddUser->click();
        w->btnAddUser->click();
        ASSERT_EQ(w->lbUsers->count(), 2);
        EXPECT_EQ(w->lbUsers->item(0)->text(), QStringLiteral("USER1"));
        EXPECT_EQ(w->lbUsers->item(1)->text(), QStringLiteral("USER2"));
        // Selecting an entry loads it into the boxes, so what is typed next is saved to USER2 and
        // leaves USER1 alone.
        w->lbUsers->setCurrentRow(1);
        EXPECT_EQ(w->edtLogin->text(), QStringLiteral("USER2"));
        w->edtLogin->setText(QStringLiteral("Anna"));
        // What is typed here is what GetBankAccountLedger returns for the same entry at the end of
        // the test.
        w->edtPwd->setText(QStringLiteral("8400"));
        w->btnOpen->click();
        EXPECT_EQ(w->lbUsers->item(1)->text(), QStringLiteral("Anna"));
        // Removing forgets the entry in the list only.
        w->lbUsers->setCurrentRow(0);
        w->btnDelUser->click();
        EXPECT_EQ(w->lbUsers->count(), 1);
    });
    TfmBanksMain main;
    Open(main);
    main.actSettings->trigger();

    ASSERT_EQ(Broker->Messages.size(), 2);
    EXPECT_EQ(Broker->Messages.at(0).Text, QStringLiteral("Please Select a user in the list"));
    EXPECT_EQ(Broker->Messages.at(1).Text, QStringLiteral("User Login Saved"));
    QList<TNamedId> register_;
    C->LoadBankAccounts(register_);
    // Still two: USER1 was taken off the list in the window but remains in the books, and the
    // renamed entry kept its place.
    ASSERT_EQ(register_.size(), 2);
    EXPECT_EQ(register_.at(0).Name, QStringLiteral("USER1"));
    EXPECT_EQ(register_.at(1).Name, QStringLiteral("Anna"));
    EXPECT_EQ(C->GetBankAccountLedger(register_.at(1).Id), QStringLiteral("8400"));
}

TEST_F(SettingsWindows, TheFeedPasswordIsNeverShownBackAndTheServiceStatusIsReported)
{
    // The Unix command `false` does nothing and ends with status 1, which gives the test a known
    // failure to look for. GlobalVars is shared by the whole process, so the attribute is removed
    // again at the end.
    GlobalVars.ConfigDefaults.setAttribute(QStringLiteral("bankfeedservice"), QStringLiteral("false"));
    WhenModalShown<TfmSettings>([](TfmSettings *w) {
        w->acBankFeed->trigger();
        w->cbFeedActive->setChecked(true);
        w->edtEmHost->setText(QStringLiteral("mail.example.test"));
        w->edtEmPwd->setText(QStringLiteral("mailbox-secret"));
        w->btnOpen->click();
        // Apply empties the box, and the placeholder text alone tells the user that a password is
        // held.
        EXPECT_EQ(w->edtEmPwd->text(), QString());
        EXPECT_FALSE(w->edtEmPwd->placeholderText().isEmpty());
    });
    TfmBanksMain main;
    Open(main);
    main.actSettings->trigger();
    // The failing service is reported, yet the settings entered before it are kept, as the second
    // window shows.
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors().first().contains(QStringLiteral("exit status 1"))) << Errors().first().toStdString();

    // Opened again: the box is empty and says a password is kept.
    TfmSettings again(*C);
    again.ShowPage(TfmSettings::pgBankFeed);
    EXPECT_EQ(again.edtEmPwd->text(), QString());
    EXPECT_EQ(again.edtEmPwd->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(again.cbFeedActive->isChecked());
    EXPECT_EQ(again.edtEmHost->text(), QStringLiteral("mail.example.test"));
    // Forgetting is offered because a password is kept, although the box itself is empty.
    EXPECT_TRUE(again.cbEmPwdForget->isEnabled());
    // Looks for the typed text anywhere within SAPPLY, in each row of the table; it must not occur
    // there in readable form.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE SAPPLY LIKE '%mailbox-secret%'")),
              QStringList{QStringLiteral("0")});
    GlobalVars.ConfigDefaults.removeAttribute(QStringLiteral("bankfeedservice"));
}

TEST_F(SettingsWindows, AManualWithdrawalIsStoredNegativeAndShowsInTheGrid)
{
    TfmBanksMain main;
    Open(main);
    WhenModalShown<TfmManTrans>([](TfmManTrans *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Manual Transaction"));
        EXPECT_EQ(w->edtDate->date(), QDate(2021, 3, 1)) << "the start of the period shown";
        EXPECT_TRUE(w->rbDeposit->isChecked());
        // Within the March period on show, so the new line appears in the grid without changing
        // the period.
        w->edtDate->setDate(QDate(2021, 3, 15));
        w->edtDesc1->setText(QStringLiteral("CHEQUE 100"));
        w->edtDesc2->setText(QStringLiteral("Office rent"));
        w->edtRef->setText(QStringLiteral("CHQ100"));
        w->rbWithdrawal->setChecked(true);
        // The third character is the letter O, not a zero.
        w->edtAmount->setText(QStringLiteral("25O.00"));
        w->btnInsert->click();
        EXPECT_TRUE(w->isVisible()) << "a mistyped amount is refused";
        // Only the amount is typed again; the refused insert left the other boxes as they were, as
        // the stored row confirms.
        w->edtAmount->setText(QStringLiteral("250.00"));
        w->btnInsert->click();
        EXPECT_FALSE(w->isVisible());
    });
    main.actManualTrans->trigger();

    EXPECT_EQ(Errors(), QStringList{QStringLiteral("'25O.00' is not an amount")});
    // The amount is stored twice: FAmount holds 250 without a sign, with the direction in WAmtSgn
    // as -1, and FOriginAmt holds the signed -250. BDeposits is 0 for a withdrawal.
    EXPECT_EQ(Books.Rows(
                  QStringLiteral("SELECT FAmount||'|'||WAmtSgn||'|'||FOriginAmt||'|'||BDeposits||'|'||SReference||'|'||"
                                 "DTransDate||'|'||SAccountCode FROM DnlBanks WHERE SReference='CHQ100'")),
              QStringList{QStringLiteral("250|-1|-250|0|CHQ100|2021-03-15|") + kAccount});
    EXPECT_EQ(main.grdBank()->Model().rowCount(), 5);
    EXPECT_TRUE(GridColumn(main, QStringLiteral("FOriginAmt")).contains(QStringLiteral("-250.00")));
}

TEST_F(SettingsWindows, ReferencesAreRenumberedInOneSequenceAroundTheExportedLine)
{
    TfmBanksMain main;
    Open(main);
    WhenModalShown<TfmResetRef>([](TfmResetRef *w) {
        EXPECT_TRUE(w->cbWithdrawals->isChecked());
        EXPECT_TRUE(w->cbDeposits->isChecked());
        // Typed only to have something to lose: choosing one sequence must hide this box and also
        // empty it.
        w->edtWithdrawal->setText(QStringLiteral("W1"));
        w->cbOneSequence->setChecked(true);
        // Asks whether the box itself was hidden, which isVisible would not tell apart from a
        // hidden parent.
        EXPECT_TRUE(w->edtWithdrawal->isHidden());
        EXPECT_EQ(w->edtWithdrawal->text(), QString());
        EXPECT_EQ(w->lblDeposit->text(), QStringLiteral("Unique Sequence"));
        // The spaces are there to be trimmed; the first reference comes out as "100".
        w->edtDeposit->setText(QStringLiteral(" 100 "));
        w->btnApply->click();
    });
    main.actResetRefs->trigger();

    // Top to bottom as the grid shows them, the latest first.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SReference FROM DnlBanks ORDER BY DPostedDate DESC")),
              (QStringList{QStringLiteral("100"), QStringLiteral("R3"), QStringLiteral("101"), QStringLiteral("102")}));
    // Counting starts at the top: 4 March gets 100, the exported line of 3 March keeps R3 and uses
    // up no number, 2 March gets 101 and 1 March gets 102. The last is a deposit, so withdrawals
    // and deposits share the one sequence.
    EXPECT_EQ(GridColumn(main, QStringLiteral("SReference")),
              (QStringList{QStringLiteral("100"), QStringLiteral("R3"), QStringLiteral("101"), QStringLiteral("102")}));

    // Cancel changes nothing.
    WhenModalShown<TfmResetRef>([](TfmResetRef *w) {
        w->edtDeposit->setText(QStringLiteral("X1"));
        w->btnCancel->click();
    });
    main.actResetRefs->trigger();
    // Had the entry been applied, the top line would no longer read 100.
    EXPECT_EQ(GridColumn(main, QStringLiteral("SReference")).first(), QStringLiteral("100"));
}

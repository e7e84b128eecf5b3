// The split, template and rule windows offscreen on personal books: what the bookkeeper types
// and clicks, and what the books hold afterwards.
#include "core/broker.h"
#include "support/booksprobe.h"
#include "support/fakebroker.h"
#include "support/personalbooks.h"
#include "workspace/bankgrid.h"
#include "workspace/evalstack.h"
#include "workspace/gridcolumns.h"
#include "workspace/splits.h"
#include "workspace/ui/cellbuttons.h"
#include "workspace/ui/flookup.h"
#include "workspace/ui/frules.h"
#include "workspace/ui/fsplit.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QToolButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QScrollBar>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Runs the split, save-template, rule-match and rule-list windows against a small set of books and
// then reads the tables back to see what was stored. A test adds bank lines, opens a window or the
// bank grid on them, sets cells and clicks buttons, and compares the rows as joined text. Modal
// windows block the call that opens them, so the input for one is queued on a timer before it is
// opened. Message boxes go to the fake broker, which records the texts in Messages and replies
// from Answers.
class SplitWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Type 0 marks the ledger accounts here, while the customer in AddLookupData has type 1.
        // The tests that expect a refusal use 9999, so that code must stay out of this table.
        Books.Exec(QStringLiteral(
            "INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('4000','Bank charges',0),"
            "('1000','Sales',0)"));
    }
    // Amounts are whole cents, negative for money going out, so -10000 is -100.00. A line added
    // with id 1 is later looked up under STransID 'ID1', and so on for the other ids.
    void AddLine(int id, TCents cents, const QString &memo, const QString &account = QString(), int exported = 0)
    {
        TBankLine line;
        line.RecordNo = line.LineId = id;
        line.Cents = cents;
        line.Memo = memo;
        line.Description = QString();
        // An empty account leaves the line unallocated, which the rule tests need in order to see
        // it filled in.
        line.Allocate = account;
        line.Batch = 100;
        // With 1 here the line counts as exported, and the tests expect templates and rules to
        // pass it by.
        line.Exported = exported;
        line.Splited = line.Sub = 0;
        InsertBankLine(Books.Db, line);
    }
    // Returns the parts of one bank transaction as cents, WSplited, BSubTransact and WDaylineID.
    // For example "-4000|0|1|100001" is a split line of -40.00. Ordering by BSubTransact puts the
    // parent first.
    QStringList Rows(const QString &transId)
    {
        // The amount is rounded before the cast because CAST to INTEGER cuts the fraction off: a
        // product of 14589.999 would otherwise read as 14589 and not 14590.
        return Books.Rows(
            QStringLiteral("SELECT CAST(round(FOriginAmt*100) AS INTEGER), WSplited, BSubTransact, WDaylineID "
                           "FROM DnlBanks WHERE STransID='")
            + transId + QStringLiteral("' ORDER BY BSubTransact, WDaylineID"));
    }
    // Takes the record number of the parent or of one of its split lines.
    std::unique_ptr<TfmSlipTransact> Open(int64_t record)
    {
        std::optional<TSplitTransaction> split = ReadSplit(*C, record);
        // A gtest ASSERT cannot be used in a function that returns a value, so a failed read is
        // recorded here and the window opens on an empty split, with no dereference of an empty
        // optional.
        EXPECT_TRUE(split.has_value());
        return std::make_unique<TfmSlipTransact>(*C, split.value_or(TSplitTransaction()));
    }
    // Enters amounts as a user would, one per split line from the top; setText raises the grid's
    // change signal, so the window's own checks run.
    static void TypeAmounts(TfmSlipTransact &w, const QStringList &amounts)
    {
        // The line count goes first because it creates the rows; item() returns null for a row
        // that does not exist yet. Whatever a new row is prefilled with is overwritten below.
        w.edtLines->setValue(int(amounts.size()));
        for (int r = 0; r < amounts.size(); ++r)
            w.grdSplit->item(r, TfmSlipTransact::colAmount)->setText(amounts.at(r));
    }
    // Builds the bank grid as it stands in the database now, so call it after the lines are added
    // or changed.
    std::unique_ptr<TBankGridModel> Grid()
    {
        C->BankAccount = QStringLiteral("111");
        // The account is bound to the question mark as a parameter and must match BankAccount
        // above.
        C->UserFilter = {QStringLiteral("SAccountCode=?"), {QStringLiteral("111")}};
        C->GridAscending = true;
        auto model = std::make_unique<TBankGridModel>(*C, DefaultGridColumns(mtnone));
        model->Refresh();
        return model;
    }
    // Marks the first occurrence of the text, as a user dragging over it would. The match is
    // case-sensitive.
    static void Select(QPlainTextEdit *memo, const QString &text)
    {
        const int at = int(memo->toPlainText().indexOf(text));
        // ASSERT leaves this helper but not its caller, so after a failure the caller goes on with
        // nothing newly selected.
        ASSERT_GE(at, 0) << text.toStdString();
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(at);
        // KeepAnchor holds the start while the cursor moves to the end: "CASH DEP" found at 0
        // gives a selection from 0 to 8.
        cursor.setPosition(at + int(text.size()), QTextCursor::KeepAnchor);
        // textCursor() handed out a copy, so the selection has no effect until it is set back.
        memo->setTextCursor(cursor);
    }
    // The condition goes into the SQL as it is, so it must be valid SQL. With several matches the
    // first row counts; with none the result is 0.
    int64_t Record(const QString &where)
    {
        const QStringList r = Books.Rows(QStringLiteral("SELECT WRecordNo FROM DnlBanks WHERE ") + where);
        return r.isEmpty() ? 0 : r.first().toLongLong();
    }

    // A customer, two tax codes (one valid on the lines' date 2021-03-01, one that ended
    // before it) and an abbreviation.
    void AddLookupData()
    {
        Books.Exec(
            QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('C100','Acme',1)"));
        // Rates are stored in hundredths of a percent, so 1500 is 15%.
        Books.Exec(QStringLiteral(
            "INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) VALUES "
            "('V15','VAT 15',1500,'2021-01-01','2021-12-31'),('V14','VAT 14',1400,'2018-01-01','2020-12-31')"));
        Books.Exec(QStringLiteral("INSERT INTO Abreviation (SCode,SText) VALUES ('b','Bank fees')"));
    }
    // Joins the kind, account, tax, ledger and account description cells of one row.
    // "C|C100|||Acme" is thus a customer line with neither tax code nor ledger text.
    static QString Line(const TfmSlipTransact &w, int row)
    {
        QStringList cells;
        for (int c : {TfmSlipTransact::colGcs, TfmSlipTransact::colAccount, TfmSlipTransact::colTax,
                      TfmSlipTransact::colLedger, TfmSlipTransact::colAccountDesc})
            cells << w.grdSplit->item(row, c)->text();
        return cells.join(QLatin1Char('|'));
    }

    TPersonalBooks Books;
    // A reference into Books, so Books has to be declared before it: members are initialised in
    // the order of their declaration.
    std::unique_ptr<TdmSQL3> &C = Books.Connector;
    // Declared last and therefore destroyed first, while the books still exist.
    TScopedFakeBroker Broker;
};

// Picks `code` in the next lookup window that shows, or cancels it when `code` is empty;
// counts the windows in `shown`. The timer stops at the first window.
std::unique_ptr<QTimer> PickInNextLookup(const QString &code, int *shown = nullptr)
{
    // The caller has to keep the returned timer alive until the lookup has been shown, since
    // destroying it cancels the pick. Polling works because a modal window runs its own event
    // loop, in which the timer keeps firing.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    // The handler needs the timer to stop it, but ownership goes to the caller, so it captures a
    // plain pointer. It also keeps the pointer to the counter, which must outlive the timer.
    QTimer *t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, code, shown] {
        auto *w = qobject_cast<TfmBaseLookup *>(QApplication::activeModalWidget());
        if (!w)
            return;
        // Stopped before the click, because the click can run further events and a second tick
        // would then act on the window again.
        t->stop();
        if (shown)
            ++*shown;
        if (code.isEmpty()) {
            // Cancelling closes an unexpected lookup, so a test that wanted none fails on its
            // count and does not hang in the modal loop.
            QTest::mouseClick(w->btnCancel, Qt::LeftButton);
            return;
        }
        const int row = w->List().FindCode(code);
        EXPECT_GE(row, 0) << code.toStdString();
        // The select button works on the current row, so the row has to be set first.
        w->grdList->setCurrentCell(row, 0);
        QTest::mouseClick(w->btnSelect, Qt::LeftButton);
    });
    t->start();
    return timer;
}

} // namespace

// Takes one line through a whole cycle: split it, reopen it from its split line, apply it
// unchanged, then remove the split line.
TEST_F(SplitWindows, SplitReopenApplyAgainAndRemoveTheOnlySplitLine)
{
    AddLine(1, -10000, QStringLiteral("CARD PURCHASE"), QStringLiteral("4000"));
    auto window = Open(1);
    EXPECT_EQ(window->grdSplit->rowCount(), 1);
    EXPECT_EQ(window->lblTransaction->text(), QStringLiteral("-100.00"));
    TypeAmounts(*window, {QStringLiteral("-60.00"), QStringLiteral("-30.00")});
    EXPECT_FALSE(window->btnApply->isEnabled()) << "10.00 still to split";
    // -60.00 and -30.00 make -90.00, which leaves -10.00 of the -100.00. Apply stays disabled
    // until the remainder is zero.
    EXPECT_EQ(window->lblRemain->text(), QStringLiteral("-10.00"));
    window->grdSplit->item(1, TfmSlipTransact::colAmount)->setText(QStringLiteral("-40.00"));
    ASSERT_TRUE(window->btnApply->isEnabled());
    QTest::mouseClick(window->btnApply, Qt::LeftButton);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    // The first part stays on the original row, now flagged WSplited, and the second becomes a new
    // row with BSubTransact 1. Together they are still -10000.
    EXPECT_EQ(Rows(QStringLiteral("ID1")),
              (QStringList{QStringLiteral("-6000|1|0|1"), QStringLiteral("-4000|0|1|100001")}));

    const int64_t splitLine = Record(QStringLiteral("BSubTransact=1"));
    // Opened from the split line and not from the parent, the window must still load both parts
    // and the full amount, with the cursor on the line it was opened from.
    window = Open(splitLine);
    ASSERT_EQ(window->grdSplit->rowCount(), 2);
    EXPECT_EQ(window->lblTransaction->text(), QStringLiteral("-100.00"));
    EXPECT_EQ(window->grdSplit->currentRow(), 1);
    // No account was typed on the second line; it took 4000 from the first.
    EXPECT_EQ(window->grdSplit->item(1, TfmSlipTransact::colAccount)->text(), QStringLiteral("4000"));
    ASSERT_TRUE(window->btnApply->isEnabled());
    QTest::mouseClick(window->btnApply, Qt::LeftButton);
    EXPECT_EQ(Rows(QStringLiteral("ID1")),
              (QStringList{QStringLiteral("-6000|1|0|1"), QStringLiteral("-4000|0|1|100001")}))
        << "applied again: the split lines are replaced, not added";

    auto grid = Grid();
    int subRow = -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->Row(r)->Rec.BSubTransact == 1)
            subRow = r;
    ASSERT_GE(subRow, 0);
    // The grid holds just these two rows, so the index that is not subRow is the parent's. This
    // goes first because the removal below would leave no split to refuse.
    EXPECT_FALSE(RemoveCurrentSplitTransaction(*grid, subRow == 0 ? 1 : 0)) << "not on the parent";
    ASSERT_TRUE(RemoveCurrentSplitTransaction(*grid, subRow));
    // The removed part goes back to the parent, -6000 and -4000 making -10000, and the WSplited
    // flag is cleared.
    EXPECT_EQ(Rows(QStringLiteral("ID1")), QStringList{QStringLiteral("-10000|0|0|1")});
}

// Lowering the count drops lines from the end after a question, while the delete button removes
// the current line wherever it is.
TEST_F(SplitWindows, ReducingTheLineCountAsksFirst)
{
    AddLine(1, -10000, QStringLiteral("CARD PURCHASE"), QStringLiteral("4000"));
    auto window = Open(1);
    TypeAmounts(*window, {QStringLiteral("-50.00"), QStringLiteral("-30.00"), QStringLiteral("-20.00")});
    ASSERT_EQ(window->grdSplit->rowCount(), 3);

    // The answer has to be in place before the count changes, since the question is asked inside
    // setValue.
    Broker->Answers = {mrNo};
    window->edtLines->setValue(2);
    EXPECT_EQ(window->grdSplit->rowCount(), 3);
    // After "No" the spin box must go back to 3, or it would disagree with the rows still in the
    // grid.
    EXPECT_EQ(window->edtLines->value(), 3);
    EXPECT_EQ(window->grdSplit->item(2, TfmSlipTransact::colAmount)->text(), QStringLiteral("-20.00"));
    ASSERT_FALSE(Broker->Messages.isEmpty());
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("The last 1 Rows and Values Will be deleted"));

    Broker->Answers = {mrYes};
    window->edtLines->setValue(2);
    EXPECT_EQ(window->grdSplit->rowCount(), 2);
    // The remaining -50.00 and -30.00 make -80.00, so -20.00 is open again.
    EXPECT_FALSE(window->btnApply->isEnabled());

    window->grdSplit->setCurrentCell(0, 0);
    QTest::mouseClick(window->btnDeleteRow, Qt::LeftButton);
    EXPECT_EQ(window->grdSplit->rowCount(), 1);
    EXPECT_EQ(window->edtLines->value(), 1);
    // With the first row gone, the former second line of -30.00 moves up to row 0.
    EXPECT_EQ(window->grdSplit->item(0, TfmSlipTransact::colAmount)->text(), QStringLiteral("-30.00"));
}

// Saves a 60/40 split as a template and checks that it also splits the other matching lines, with
// no cent lost in rounding.
TEST_F(SplitWindows, PercentageTemplateFromTheWindowSplitsStoredLinesToTheCent)
{
    AddLine(1, 10000, QStringLiteral("CASH DEP SPAR 1"), QStringLiteral("1000"));
    AddLine(2, 25000, QStringLiteral("CASH DEP SPAR 2"));
    AddLine(3, 10001, QStringLiteral("CASH DEP SPAR 3"));
    AddLine(4, 5000, QStringLiteral("CASH DEP SPAR 4"), QString(), /*exported*/ 1);
    auto window = Open(1);
    TypeAmounts(*window, {QStringLiteral("60.00"), QStringLiteral("40.00")});
    ASSERT_TRUE(window->btnSave->isEnabled());

    // Queued before the click because the click does not return while the save window is open. The
    // zero timer fires as soon as that window's event loop runs.
    QTimer::singleShot(0, [] {
        auto *save = qobject_cast<TfmSaveSplit *>(QApplication::activeModalWidget());
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->windowTitle(), QStringLiteral("Save Split Transaction"));
        EXPECT_TRUE(save->rbPercentage->isChecked());
        Select(save->memDescription, QStringLiteral("CASH DEP"));
        QTest::mouseClick(save->btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(window->btnSave, Qt::LeftButton);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(window->TemplateLines, 3) << "lines 1 to 3; the exported line 4 is left alone";
    ASSERT_FALSE(Broker->Messages.isEmpty());
    EXPECT_TRUE(Broker->Messages.last().Text.startsWith(QStringLiteral("3 lines")))
        << Broker->Messages.last().Text.toStdString();

    // Templates are stored as type 5 and plain rules as type 2. The search text is just what was
    // selected, not the whole description.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SSearch FROM ObkParams WHERE WTypeID=5")),
              QStringList{QStringLiteral("CASH DEP")});
    // Shares are hundredths of a percent: 60.00 of 100.00 is 6000.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT WPerc FROM ObkSplit ORDER BY WRowID")),
              (QStringList{QStringLiteral("6000"), QStringLiteral("4000")}));
    EXPECT_EQ(Rows(QStringLiteral("ID1")),
              (QStringList{QStringLiteral("6000|1|0|1"), QStringLiteral("4000|0|1|100001")}));
    EXPECT_EQ(Rows(QStringLiteral("ID2")),
              (QStringList{QStringLiteral("15000|1|0|1"), QStringLiteral("10000|0|1|100001")}));
    // 60% of 10001 is 6000.6 and 40% is 4000.4; they round to 6001 and 4000, which add up to 10001
    // again.
    EXPECT_EQ(Rows(QStringLiteral("ID3")),
              (QStringList{QStringLiteral("6001|1|0|1"), QStringLiteral("4000|0|1|100001")}));
    EXPECT_EQ(Rows(QStringLiteral("ID4")), QStringList{QStringLiteral("5000|0|0|1")});
}

TEST_F(SplitWindows, RuleFromADescriptionAllocatesMatchingLinesButNotAnExportedOne)
{
    AddLine(1, -2000, QStringLiteral("CASH DEP SPAR DEBIT 1"), QStringLiteral("4000"));
    AddLine(2, -3000, QStringLiteral("cash dep spar debit 2"));
    AddLine(3, -4000, QStringLiteral("CASH DEP SPAR DEBIT 3"), QString(), /*exported*/ 1);
    AddLine(4, -5000, QStringLiteral("OTHER"));
    auto grid = Grid();
    ASSERT_EQ(grid->rowCount(), 4);
    ASSERT_TRUE(CanMakeRuleFromRow(*grid, 0));
    EXPECT_TRUE(CanMakeRuleFromRow(*grid, 1)) << "the rule window asks for the account of a line without one";

    QTimer::singleShot(0, [] {
        auto *match = qobject_cast<TfrmMatch *>(QApplication::activeModalWidget());
        ASSERT_NE(match, nullptr);
        EXPECT_FALSE(match->btnApply->isEnabled());
        Select(match->memDescription, QStringLiteral("CASH DEP"));
        QTest::mouseClick(match->btnAdd, Qt::LeftButton);
        Select(match->memDescription, QStringLiteral("SPAR"));
        QTest::mouseClick(match->btnAdd, Qt::LeftButton);
        // The second click comes with the same text still selected, so it offers a term already in
        // the list.
        QTest::mouseClick(match->btnAdd, Qt::LeftButton);
        EXPECT_EQ(match->lstTerms->count(), 2) << "a term is added once";
        // The action's enum value is used as the combo box index, so the two must keep the same
        // order.
        match->cbAction->setCurrentIndex(raLook);
        EXPECT_TRUE(match->edtExtra->text().isEmpty());
        match->edtExtra->setText(QStringLiteral("DEBIT"));
        QTest::mouseClick(match->btnApply, Qt::LeftButton);
    });
    EXPECT_EQ(SaveDescriptionForAutoAllocation(*grid, 0, nullptr), 2);
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SSearch, SAccount FROM ObkParams WHERE WTypeID=2")),
              QStringList{QStringLiteral("@LOOK(DEBIT)CASH DEP AND()SPAR|4000")});
    EXPECT_EQ(Books.Rows(QStringLiteral(
                  "SELECT WRecordNo, COALESCE(SAllocate,''), SDescription FROM DnlBanks ORDER BY WRecordNo")),
              (QStringList{QStringLiteral("1|4000|DEBIT 1"), QStringLiteral("2|4000|debit 2"), QStringLiteral("3||"),
                           QStringLiteral("4||")}));
}

TEST_F(SplitWindows, TheRuleListFiltersAndDeletesATemplateWithItsLines)
{
    // PAY_1 and PAYX1 differ only where the underscore stands. In SQL LIKE an underscore matches
    // any one character, so a filter that passed it on unescaped would show both.
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("PAY_1"), QString(), QString(), QString(),
                RuleKindRule, 0);
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("PAYX1"), QString(), QString(), QString(),
                RuleKindRule, 0);
    // The last argument links the template to its lines: 2 here is the WSplitID of the two rows
    // inserted below.
    C->SaveRule(QStringLiteral("G"), QString(), QStringLiteral("RENT"), QStringLiteral("RENT"), QString(), QString(),
                RuleKindSplitTemplate, 2);
    Books.Exec(
        QStringLiteral("INSERT INTO ObkSplit (WSplitID,WRowID,FAmount,WPerc) VALUES (2,0,60,6000),(2,1,40,4000)"));
    TfmAutoAllocList list(*C);
    list.show();
    // Every title whole, and all five columns in the window as it opens.
    for (int c = 0; c < list.grdRules->columnCount(); ++c)
        EXPECT_GE(list.grdRules->columnWidth(c), list.grdRules->horizontalHeader()->sectionSizeHint(c)) << c;
    // Column 4 is counted at the width its title needs and not at its present width, so the sum is
    // what the window must hold to show all the titles. One pixel is allowed for.
    EXPECT_GE(list.grdRules->viewport()->width() + 1,
              list.grdRules->horizontalHeader()->length() - list.grdRules->columnWidth(4)
                  + list.grdRules->horizontalHeader()->sectionSizeHint(4));
    // The scroll bar's range is settled by pending layout events, so they must run before it is
    // read.
    QApplication::processEvents();
    EXPECT_EQ(list.grdRules->horizontalScrollBar()->maximum(), 0)
        << list.grdRules->viewport()->width() << " " << list.grdRules->horizontalHeader()->length();
    EXPECT_EQ(list.grdRules->rowCount(), 3);
    QTest::keyClicks(list.edtFilter, QStringLiteral("_"));
    ASSERT_EQ(list.grdRules->rowCount(), 1);
    EXPECT_EQ(list.grdRules->item(0, 0)->text(), QStringLiteral("PAY_1"));

    list.edtFilter->clear();
    list.SortBy(0);
    EXPECT_EQ(list.lblFilter->text(), QStringLiteral("From Bank Statement"));
    ASSERT_EQ(list.grdRules->rowCount(), 3);
    // RENT comes last however the underscore and the X of the other two are ordered, so row 2 is
    // certain to be the template.
    EXPECT_EQ(list.grdRules->item(2, 0)->text(), QStringLiteral("RENT"));
    list.grdRules->setCurrentCell(2, 1);
    QTest::mouseClick(list.btnDelete, Qt::LeftButton);
    EXPECT_EQ(list.grdRules->rowCount(), 2);
    // Deleting the template must take its two lines along; left behind, they would belong to no
    // template.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT COUNT(*) FROM ObkSplit")), QStringList{QStringLiteral("0")});

    // An account the package does not know is refused and the cell shows what is stored.
    list.grdRules->item(0, 2)->setText(QStringLiteral("9999"));
    EXPECT_EQ(list.grdRules->item(0, 2)->text(), QStringLiteral("4000"));
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("Invalid account code, Please use the lookup box"));
}

// Writes the rules to a file, empties the tables, and reads the file back twice.
TEST_F(SplitWindows, TheRuleListExportsAndImportsItsRulesAndSaysHowMany)
{
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("PAYROLL"), QString(), QString(), QString(),
                RuleKindRule, 0);
    C->SaveRule(QStringLiteral("G"), QString(), QStringLiteral("RENT"), QStringLiteral("RENT"), QString(), QString(),
                RuleKindSplitTemplate, 2);
    Books.Exec(
        QStringLiteral("INSERT INTO ObkSplit (WSplitID,WRowID,FAmount,WPerc) VALUES (2,0,60,6000),(2,1,40,4000)"));
    // Declared before the list, so the folder and the file in it outlast the window; the
    // destructor removes both.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rules.txt"));
    TfmAutoAllocList list(*C);
    // Replaces the file dialog, which would otherwise wait for a user.
    list.AskExportPath = [&](QWidget *) { return path; };
    list.AskImportPath = [&](QWidget *) { return path; };
    list.show();
    list.ExportCommand();
    ASSERT_FALSE(Broker->Messages.isEmpty());
    // One rule, one template and the template's two lines make 4.
    EXPECT_TRUE(Broker->Messages.last().Text.startsWith(QStringLiteral("4 rules and template lines were written to ")))
        << Broker->Messages.last().Text.toStdString();

    // The rules gone from the books come back from the file; the list shows them at once.
    Books.Exec(QStringLiteral("DELETE FROM ObkSplit"));
    Books.Exec(QStringLiteral("DELETE FROM ObkParams WHERE WTypeID IN (2,5)"));
    // The rows were deleted by SQL behind the list, so it has to be told to read again. Starting
    // from an empty list shows that the rows seen later come from the import.
    list.Reload();
    EXPECT_EQ(list.grdRules->rowCount(), 0);
    list.ImportCommand();
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("2 new, 0 replaced, 2 template lines, 0 lines skipped"));
    EXPECT_EQ(list.grdRules->rowCount(), 2);
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT COUNT(*) FROM ObkSplit")), QStringList{QStringLiteral("2")});

    // A second import of the same file replaces, never doubles.
    list.ImportCommand();
    // The same two entries are now found and counted as replaced. The template's lines are written
    // anew, and the count below stays at 2.
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("0 new, 2 replaced, 2 template lines, 0 lines skipped"));
    EXPECT_EQ(list.grdRules->rowCount(), 2);
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT COUNT(*) FROM ObkSplit")), QStringList{QStringLiteral("2")});
}

// A lookup pick must follow the same rules as a typed value: the kind decides which lookup opens,
// and the tax code's dates are checked.
TEST_F(SplitWindows, LookupsInTheSplitGridFillTheCellAndAreCheckedLikeTypedValues)
{
    AddLookupData();
    AddLine(1, -10000, QStringLiteral("CARD PURCHASE"), QStringLiteral("4000"));
    auto window = Open(1);
    window->show();
    TypeAmounts(*window, {QStringLiteral("-60.00"), QStringLiteral("-40.00")});
    window->grdSplit->item(1, TfmSlipTransact::colGcs)->setText(QStringLiteral("C"));
    EXPECT_EQ(Line(*window, 1), QStringLiteral("C||||")) << "a new kind empties the allocation";

    // The button of the account cell opens the customer lookup; the pick fills the line.
    const QModelIndex account = window->grdSplit->model()->index(1, TfmSlipTransact::colAccount);
    window->grdSplit->setCurrentIndex(account);
    window->grdSplit->edit(account);
    // The cell with the button exists just while the account is being edited, as a child of the
    // viewport.
    auto *cell = window->grdSplit->viewport()->findChild<TEllipsisCell *>();
    ASSERT_NE(cell, nullptr);
    auto pick = PickInNextLookup(QStringLiteral("C100"));
    QTest::mouseClick(cell->Button, Qt::LeftButton);
    // Waiting keeps the event loop running, so the pick may also arrive after the click has
    // returned.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->grdSplit->item(1, TfmSlipTransact::colAccount)->text() == QLatin1String("C100"); }));
    EXPECT_EQ(Line(*window, 1), QStringLiteral("C|C100|||Acme"));

    // A customer line has no tax code: no editor, no lookup.
    const QModelIndex tax = window->grdSplit->model()->index(1, TfmSlipTransact::colTax);
    window->grdSplit->setCurrentIndex(tax);
    // Closed editors are removed through deleteLater, which is handled in the event loop. Forcing
    // it here keeps the account cell's old editor from being found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window->grdSplit->viewport()->findChild<TEllipsisCell *>(), nullptr);
    window->grdSplit->edit(tax);
    EXPECT_EQ(window->grdSplit->viewport()->findChild<TEllipsisCell *>(), nullptr);
    int shown = 0;
    pick = PickInNextLookup(QString(), &shown);
    window->LookupCell(1, TfmSlipTransact::colTax);
    // Four timer intervals of 5 ms, enough for a lookup that did open to be noticed and counted.
    QTest::qWait(20);
    EXPECT_EQ(shown, 0);

    // Tax codes picked on the ledger line are checked against the statement's date.
    struct Case {
        const char *code;
        const char *stored;
        bool refused;
    };
    // The line is dated 2021-03-01. V14 ended on 2020-12-31, so it is refused and the cell stays
    // empty; V15 runs through 2021 and is stored without a message. V14 goes first, while the cell
    // is still empty.
    for (const Case &k : {Case{"V14", "", true}, Case{"V15", "V15", false}}) {
        Broker->Messages.clear();
        // Assigning also destroys the previous timer. The one from the tax check above met no
        // lookup and is still polling, and if it lived on it could cancel this window.
        pick = PickInNextLookup(QString::fromLatin1(k.code));
        window->LookupCell(0, TfmSlipTransact::colTax);
        EXPECT_EQ(window->grdSplit->item(0, TfmSlipTransact::colTax)->text(), QString::fromLatin1(k.stored)) << k.code;
        ASSERT_EQ(Broker->Messages.size(), k.refused ? 1 : 0) << k.code;
        if (k.refused) {
            EXPECT_TRUE(
                Broker->Messages.last().Text.startsWith(QStringLiteral("Invalid tax date range for [V14]<br>[")))
                << Broker->Messages.last().Text.toStdString();
        }
    }

    // The abbreviation lookup writes the abbreviation's text, not its key.
    pick = PickInNextLookup(QStringLiteral("b"));
    window->LookupCell(1, TfmSlipTransact::colLedger);
    EXPECT_EQ(Line(*window, 1), QStringLiteral("C|C100||Bank fees|Acme"));

    ASSERT_TRUE(window->btnApply->isEnabled());
    QTest::mouseClick(window->btnApply, Qt::LeftButton);
    // The first line has no account description because AddLine stored the code alone; the second
    // got "Acme" with the pick.
    EXPECT_EQ(Books.Rows(
                  QStringLiteral("SELECT SACC, SAllocate, COALESCE(STaxAccount,''), COALESCE(SDescription,''), "
                                 "COALESCE(SAccountDesc,'') FROM DnlBanks WHERE STransID='ID1' ORDER BY BSubTransact")),
              (QStringList{QStringLiteral("G|4000|V15||"), QStringLiteral("C|C100||Bank fees|Acme")}));
}

// Copying an account in this grid carries its kind along, so pasting can change the kind of the
// target line.
TEST_F(SplitWindows, AnAccountCopiedInTheSplitGridKeepsItsKindWhenPasted)
{
    AddLookupData();
    AddLine(1, -10000, QStringLiteral("CARD PURCHASE"), QStringLiteral("4000"));
    auto window = Open(1);
    window->show();
    TypeAmounts(*window, {QStringLiteral("-60.00"), QStringLiteral("-40.00")});
    QTableWidget *grid = window->grdSplit;
    grid->item(0, TfmSlipTransact::colTax)->setText(QStringLiteral("V15"));
    // The kind goes before the account, because changing it empties the allocation and the account
    // is checked against the kind of its line.
    grid->item(1, TfmSlipTransact::colGcs)->setText(QStringLiteral("C"));
    grid->item(1, TfmSlipTransact::colAccount)->setText(QStringLiteral("C100"));
    ASSERT_EQ(Line(*window, 0), QStringLiteral("G|4000|V15||"));
    ASSERT_EQ(Line(*window, 1), QStringLiteral("C|C100|||Acme"));
    grid->setFocus();
    // Copies one cell and pastes it into the account column of another row, through the keyboard
    // shortcuts.
    auto copyPaste = [&](int from, int fromColumn, int to) {
        grid->setCurrentCell(from, fromColumn);
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        grid->setCurrentCell(to, TfmSlipTransact::colAccount);
        QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    };

    // A customer pasted onto a ledger line makes it a customer line, without its tax code.
    copyPaste(1, TfmSlipTransact::colAccount, 0);
    EXPECT_EQ(Line(*window, 0), QStringLiteral("C|C100|||Acme"));

    // A ledger account pasted onto a customer line makes it a ledger line.
    grid->item(1, TfmSlipTransact::colGcs)->setText(QStringLiteral("G"));
    grid->item(1, TfmSlipTransact::colAccount)->setText(QStringLiteral("1000"));
    copyPaste(1, TfmSlipTransact::colAccount, 0);
    EXPECT_EQ(Line(*window, 0), QStringLiteral("G|1000|||Sales"));
    EXPECT_TRUE(Broker->Messages.isEmpty());

    // Text that did not come from "Account" brings no kind: it is checked as the line's own.
    grid->item(0, TfmSlipTransact::colGcs)->setText(QStringLiteral("S"));
    grid->setCurrentCell(1, TfmSlipTransact::colAccount);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    // The grid's own copy of account 1000 is replaced by plain text from outside. The kind
    // remembered with that copy must not be applied to the new text.
    QApplication::clipboard()->setText(QStringLiteral("C100"));
    grid->setCurrentCell(0, TfmSlipTransact::colAccount);
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    // C100 exists as a customer but not under kind S, so the account is refused and the cell left
    // empty, while the line keeps its kind.
    EXPECT_EQ(Line(*window, 0), QStringLiteral("S||||"));
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("Invalid account code, Please use the lookup box"));
}

// Find and replace works on the column of the current cell and ignores case. The template contains
// matching text in both columns and must stay as it is.
TEST_F(SplitWindows, FindReplaceInTheRuleListChangesOnlyMatchingRulesOfItsColumn)
{
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("CARD"), QStringLiteral("Card FEE"),
                QString(), QString(), RuleKindRule, 0);
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("MONTHLY"), QStringLiteral("card fee card"),
                QString(), QString(), RuleKindRule, 0);
    C->SaveRule(QStringLiteral("G"), QStringLiteral("1000"), QStringLiteral("SALARY"), QStringLiteral("Salary"),
                QString(), QString(), RuleKindRule, 0);
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("CARD SPLIT"), QStringLiteral("card"),
                QString(), QString(), RuleKindSplitTemplate, 3);
    TfmAutoAllocList list(*C);
    list.show();
    ASSERT_EQ(list.grdRules->rowCount(), 4);
    // Picks the same three fields that the helper below reads from columns 0, 2 and 4, so both
    // give the same joined text.
    const QString stored =
        QStringLiteral("SELECT SSearch, SAccount, SApply FROM ObkParams WHERE WTypeID IN (2,5) ORDER BY SSearch");
    auto shown = [&] {
        QStringList rows;
        for (int r = 0; r < list.grdRules->rowCount(); ++r)
            rows << list.grdRules->item(r, 0)->text() + QLatin1Char('|') + list.grdRules->item(r, 2)->text()
                    + QLatin1Char('|') + list.grdRules->item(r, 4)->text();
        rows.sort();
        return rows;
    };
    // Both sides are sorted as joined text because SQL orders by SSearch alone. It puts CARD
    // before CARD SPLIT, but in joined text the space sorts before the bar, so "CARD SPLIT|" comes
    // first.
    auto sorted = [](QStringList rows) {
        rows.sort();
        return rows;
    };
    auto replaceIn = [&](int column, const QString &find, const QString &replace) {
        // The current column decides where the replacement takes place; the row does not matter.
        list.grdRules->setCurrentCell(0, column);
        QTimer::singleShot(0, [find, replace] {
            auto *w = qobject_cast<TfmReplace *>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            w->edFind->setText(find);
            w->edReplace->setText(replace);
            QTest::mouseClick(w->btnReplaceAll, Qt::LeftButton);
        });
        // Blocks while the replace window is open, so the timer above has to be queued first.
        list.actFindReplace->trigger();
    };

    // The rule text is never replaced.
    list.grdRules->setCurrentCell(0, 0);
    list.actFindReplace->trigger();
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Broker->Messages.last().Text,
              QStringLiteral("Please Select change the column<br> Cannot modify this column"));

    // The account was changed behind the open list; replacing in another column keeps that.
    Books.Exec(QStringLiteral("UPDATE ObkParams SET SAccount='1000' WHERE SSearch='MONTHLY'"));
    // "Card FEE" becomes "Bank FEE", and both hits in "card fee card" are replaced. MONTHLY keeps
    // the account 1000 set behind the list, so the write must not put back the list's old 4000.
    replaceIn(4, QStringLiteral("CARD"), QStringLiteral("Bank"));
    EXPECT_EQ(Books.Rows(stored),
              (QStringList{QStringLiteral("CARD|4000|Bank FEE"), QStringLiteral("CARD SPLIT|4000|card"),
                           QStringLiteral("MONTHLY|1000|Bank fee Bank"), QStringLiteral("SALARY|1000|Salary")}));
    EXPECT_EQ(shown(), sorted(Books.Rows(stored)));

    // An account the package does not know is put back without a message per rule.
    replaceIn(2, QStringLiteral("1000"), QStringLiteral("9999"));
    // Part of a cell is enough: 400 inside 4000 gives 1000, a known account, so the CARD rule
    // changes. The replacement before this one gave 9999, so both rules with 1000 kept it.
    replaceIn(2, QStringLiteral("400"), QStringLiteral("100"));
    // The one message is still the refusal of column 0 at the start.
    EXPECT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Books.Rows(stored),
              (QStringList{QStringLiteral("CARD|1000|Bank FEE"), QStringLiteral("CARD SPLIT|4000|card"),
                           QStringLiteral("MONTHLY|1000|Bank fee Bank"), QStringLiteral("SALARY|1000|Salary")}));
    EXPECT_EQ(shown(), sorted(Books.Rows(stored)));

    // A cell typed into the open list keeps what another window changed in the rule's other cells.
    Books.Exec(QStringLiteral("UPDATE ObkParams SET SApply='Salaries' WHERE SSearch='SALARY'"));
    // The rule is searched by its text, so the test does not depend on the list's sort order.
    int salary = -1;
    for (int r = 0; r < list.grdRules->rowCount(); ++r)
        if (list.grdRules->item(r, 0)->text() == QLatin1String("SALARY"))
            salary = r;
    ASSERT_GE(salary, 0);
    list.grdRules->item(salary, 2)->setText(QStringLiteral("4000"));
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SAccount, SApply FROM ObkParams WHERE SSearch='SALARY'")),
              QStringList{QStringLiteral("4000|Salaries")});
    // The list takes up the other window's text as well, so the row shows what is stored.
    EXPECT_EQ(list.grdRules->item(salary, 4)->text(), QStringLiteral("Salaries"));
}

// Checks lookup picks in the rule grid and in the default accounts, again with no tax code for a
// customer.
TEST_F(SplitWindows, TheRuleListAndItsDefaultsTakeLookupPicks)
{
    AddLookupData();
    C->SaveRule(QStringLiteral("C"), QStringLiteral("C100"), QStringLiteral("ACME"), QStringLiteral("Acme"), QString(),
                QString(), RuleKindRule, 0);
    C->SaveRule(QStringLiteral("G"), QStringLiteral("1000"), QStringLiteral("SALES"), QStringLiteral("Sales"),
                QString(), QString(), RuleKindRule, 0);
    TfmAutoAllocList list(*C);
    list.show();
    ASSERT_EQ(list.grdRules->rowCount(), 2);
    // Rows are 0 and 1, so once the sales rule is found the customer rule is at 1 - sales.
    const int sales = list.grdRules->item(0, 0)->text() == QLatin1String("SALES") ? 0 : 1;

    auto pick = PickInNextLookup(QStringLiteral("4000"));
    list.LookupCell(sales, 2);
    pick = PickInNextLookup(QStringLiteral("V15"));
    list.LookupCell(sales, 3);
    int shown = 0;
    pick = PickInNextLookup(QString(), &shown);
    list.LookupCell(1 - sales, 3);
    QTest::qWait(20);
    EXPECT_EQ(shown, 0) << "a customer rule has no tax code";
    EXPECT_EQ(Books.Rows(QStringLiteral(
                  "SELECT SSearch, SACC, SAccount, COALESCE(STaxAccount,'') FROM ObkParams WHERE WTypeID=2 "
                  "ORDER BY SSearch")),
              (QStringList{QStringLiteral("ACME|C|C100|"), QStringLiteral("SALES|G|4000|V15")}));
    EXPECT_EQ(list.grdRules->item(sales, 2)->text(), QStringLiteral("4000"));
    EXPECT_EQ(list.grdRules->item(sales, 3)->text(), QStringLiteral("V15"));

    // The withdrawal default: a customer picked from the customer lookup, and no tax lookup.
    list.cbDefaultGcs[1]->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // the test sends it itself.
    Q_EMIT list.cbDefaultGcs[1]->activated(1);
    EXPECT_FALSE(list.btnDefaultTax[1]->isEnabled());
    pick = PickInNextLookup(QStringLiteral("C100"));
    QTest::mouseClick(list.btnDefaultAccount[1], Qt::LeftButton);
    EXPECT_EQ(list.edtDefaultAccount[1]->text(), QStringLiteral("C100"));
    // Index 1 holds the withdrawal defaults and index 0 the deposit ones. The value is trimmed so
    // that padding in the stored setting does not count.
    EXPECT_EQ(C->ReadSetting(1, QStringLiteral("withdrawdefault")).trimmed(), QStringLiteral("C100"));
    pick = PickInNextLookup(QStringLiteral("V15"));
    QTest::mouseClick(list.btnDefaultTax[0], Qt::LeftButton);
    EXPECT_EQ(C->ReadSetting(1, QStringLiteral("deptaxdefault")).trimmed(), QStringLiteral("V15"));
    EXPECT_TRUE(Broker->Messages.isEmpty());
}

// A split typed to the cent and saved as a percentage template keeps its amounts on the line
// it was made from; another line of the same amount takes the template's shares, which add up
// to its amount exactly.
TEST_F(SplitWindows, ASplitTypedToTheCentKeepsItsAmountsWhenSavedAsATemplate)
{
    AddLine(1, -24590, QStringLiteral("WOOLWORTHS SANDTON"));
    AddLine(2, -24590, QStringLiteral("WOOLWORTHS ROSEBANK"));
    auto window = Open(1);
    TypeAmounts(*window, {QStringLiteral("-145.90"), QStringLiteral("-100.00")});
    QTimer::singleShot(0, [] {
        auto *save = qobject_cast<TfmSaveSplit *>(QApplication::activeModalWidget());
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(save->rbPercentage->isChecked());
        Select(save->memDescription, QStringLiteral("WOOLWORTHS"));
        QTest::mouseClick(save->btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(window->btnSave, Qt::LeftButton);
    // Counts the line the template was made from as well as the other match.
    EXPECT_EQ(window->TemplateLines, 2);
    EXPECT_EQ(Rows(QStringLiteral("ID1")),
              (QStringList{QStringLiteral("-14590|1|0|1"), QStringLiteral("-10000|0|1|100001")}));
    // 145.90 of 245.90 is 59.33% and 100.00 is 40.67%. Of 24590 cents that gives 14589.2 and
    // 10000.8, rounded to 14589 and 10001, so a cent moves compared with the typed split.
    EXPECT_EQ(Rows(QStringLiteral("ID2")),
              (QStringList{QStringLiteral("-14589|1|0|1"), QStringLiteral("-10001|0|1|100001")}));
}

// Enter on a selected split line edits it or moves on; it never presses "Delete Current Row",
// and that button asks before a typed line goes.
TEST_F(SplitWindows, EnterNeverDeletesALineAndDeletingAsks)
{
    AddLine(1, -10000, QStringLiteral("CASH WITHDRAWAL"));
    auto window = Open(1);
    window->show();
    TypeAmounts(*window, {QStringLiteral("-60.00"), QStringLiteral("-40.00")});
    window->grdSplit->setCurrentCell(1, TfmSlipTransact::colAmount);
    // In a dialog, an Enter that the focused widget ignores goes to the default button. Giving the
    // delete button the focus first sets up the case in which it might be that button.
    window->btnDeleteRow->setFocus();
    window->grdSplit->setFocus();
    QTest::keyClick(window->grdSplit, Qt::Key_Return);
    // Enter may have opened a cell editor, which then has the focus inside the grid. Escape is
    // sent to it to close the editor, or to the grid if there is none.
    QTest::keyClick(window->grdSplit->focusWidget() ? window->grdSplit->focusWidget() : window->grdSplit,
                    Qt::Key_Escape);
    EXPECT_EQ(window->grdSplit->rowCount(), 2);
    EXPECT_TRUE(window->isVisible()) << "Enter closed the window";

    Broker->Answers = {mrNo};
    QTest::mouseClick(window->btnDeleteRow, Qt::LeftButton);
    EXPECT_EQ(window->grdSplit->rowCount(), 2) << "declined";
    Broker->Answers = {mrYes};
    QTest::mouseClick(window->btnDeleteRow, Qt::LeftButton);
    EXPECT_EQ(window->grdSplit->rowCount(), 1);
}

// A rule made from a line without an account asks for the account in the rule window, checks
// it like a typed cell, and allocates the matching lines with it.
TEST_F(SplitWindows, ARuleFromALineWithoutAnAccountTakesTheAccountTypedInTheWindow)
{
    AddLine(1, -2000, QStringLiteral("SERVICE FEE MARCH"));
    AddLine(2, -2500, QStringLiteral("SERVICE FEE APRIL"));
    auto grid = Grid();
    ASSERT_EQ(grid->rowCount(), 2);
    // Runs the rule window once on row 0 with the given account and returns the number of lines
    // allocated, or -1 if the account is refused.
    const auto makeRule = [&](const QString &account) {
        QTimer::singleShot(0, [account] {
            auto *match = qobject_cast<TfrmMatch *>(QApplication::activeModalWidget());
            ASSERT_NE(match, nullptr);
            Select(match->memDescription, QStringLiteral("SERVICE FEE"));
            QTest::mouseClick(match->btnAdd, Qt::LeftButton);
            EXPECT_FALSE(match->btnApply->isEnabled()) << "no account yet";
            match->edtAccount->setText(account);
            // Typed text is enough to enable the button, 9999 included; whether the account exists
            // is checked after Apply.
            EXPECT_TRUE(match->btnApply->isEnabled());
            QTest::mouseClick(match->btnApply, Qt::LeftButton);
        });
        return SaveDescriptionForAutoAllocation(*grid, 0, nullptr);
    };
    EXPECT_EQ(makeRule(QStringLiteral("9999")), -1);
    ASSERT_FALSE(Broker->Messages.isEmpty());
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("Invalid account code, Please use the lookup box"));
    // A refused account must leave no rule behind, and the second attempt then starts from the
    // same state.
    EXPECT_TRUE(Books.Rows(QStringLiteral("SELECT SSearch FROM ObkParams WHERE WTypeID=2")).isEmpty());

    EXPECT_EQ(makeRule(QStringLiteral("4000")), 2);
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SSearch || '|' || SAccount FROM ObkParams WHERE WTypeID=2")),
              QStringList{QStringLiteral("SERVICE FEE|4000")});
    // The description comes from the Account table, so both lines get it along with the code.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SAllocate || '|' || SAccountDesc FROM DnlBanks ORDER BY WRecordNo")),
              (QStringList{QStringLiteral("4000|Bank charges"), QStringLiteral("4000|Bank charges")}));
}

// A line added to a split takes what the lines so far leave of the bank amount.
TEST_F(SplitWindows, ANewSplitLineTakesTheRemainder)
{
    AddLine(1, -24590, QStringLiteral("WOOLWORTHS"));
    auto window = Open(1);
    TypeAmounts(*window, {QStringLiteral("-145.90")});
    // Raised through the spin box and not by TypeAmounts, which would overwrite the amount under
    // test.
    window->edtLines->setValue(2);
    ASSERT_EQ(window->grdSplit->rowCount(), 2);
    // -245.90 less -145.90 leaves -100.00, so the split adds up without further typing.
    EXPECT_EQ(window->grdSplit->item(1, TfmSlipTransact::colAmount)->text(), QStringLiteral("-100.00"));
    EXPECT_TRUE(window->btnApply->isEnabled()) << "the lines add up";
}

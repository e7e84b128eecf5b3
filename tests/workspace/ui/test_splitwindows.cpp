// The split, template and rule windows offscreen on personal books: what the bookkeeper types
// and clicks, and what the books hold afterwards.
#include "core/broker.h"
#include "support/fakebroker.h"
#include "support/personalbooks.h"
#include "workspace/bankgrid.h"
#include "workspace/evalstack.h"
#include "workspace/gridcolumns.h"
#include "workspace/splits.h"
#include "workspace/ui/frules.h"
#include "workspace/ui/fsplit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

class SplitWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        Books.Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('4000','Bank charges',0),"
                                  "('1000','Sales',0)"));
    }
    void AddLine(int id, TCents cents, const QString &memo, const QString &account = QString(), int exported = 0)
    {
        Books.Exec(QStringLiteral("INSERT INTO DnlBanks (WRecordNo,STransID,SAccountCode,DTransDate,DPostedDate,FAmount,WAmtSgn,"
                                  "FOriginAmt,SMemo,SDescription,WLineID,WBatchID,WDaylineID,BDeposits,SACC,SAllocate,BCanExport,"
                                  "BExported,WSplited,BSubTransact) VALUES (?,?,'111','2021-03-01','2021-03-01',?,?,?,?,'',?,100,1,"
                                  "?,'G',?,1,?,0,0)"),
                   {id, QStringLiteral("ID%1").arg(id), double(std::abs(cents)) / 100, cents < 0 ? -1 : 1, double(cents) / 100,
                    memo, id, cents > 0 ? 1 : 0, account, exported});
    }
    QStringList Rows(const QString &transId)
    {
        return Books.Rows(QStringLiteral("SELECT CAST(round(FOriginAmt*100) AS INTEGER), WSplited, BSubTransact, WDaylineID "
                                         "FROM DnlBanks WHERE STransID='")
                          + transId + QStringLiteral("' ORDER BY BSubTransact, WDaylineID"));
    }
    std::unique_ptr<TfmSlipTransact> Open(int64_t record)
    {
        std::optional<TSplitTransaction> split = ReadSplit(*C, record);
        EXPECT_TRUE(split.has_value());
        return std::make_unique<TfmSlipTransact>(*C, split.value_or(TSplitTransaction()));
    }
    static void TypeAmounts(TfmSlipTransact &w, const QStringList &amounts)
    {
        w.edtLines->setValue(int(amounts.size()));
        for (int r = 0; r < amounts.size(); ++r)
            w.grdSplit->item(r, TfmSlipTransact::colAmount)->setText(amounts.at(r));
    }
    std::unique_ptr<TBankGridModel> Grid()
    {
        C->BankAccount = QStringLiteral("111");
        C->UserFilter = {QStringLiteral("SAccountCode=?"), {QStringLiteral("111")}};
        C->GridAscending = true;
        auto model = std::make_unique<TBankGridModel>(*C, DefaultGridColumns(mtnone));
        model->Refresh();
        return model;
    }
    static void Select(QPlainTextEdit *memo, const QString &text)
    {
        const int at = int(memo->toPlainText().indexOf(text));
        ASSERT_GE(at, 0) << text.toStdString();
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(at);
        cursor.setPosition(at + int(text.size()), QTextCursor::KeepAnchor);
        memo->setTextCursor(cursor);
    }
    int64_t Record(const QString &where)
    {
        const QStringList r = Books.Rows(QStringLiteral("SELECT WRecordNo FROM DnlBanks WHERE ") + where);
        return r.isEmpty() ? 0 : r.first().toLongLong();
    }

    TPersonalBooks Books;
    std::unique_ptr<TdmSQL3> &C = Books.Connector;
    TScopedFakeBroker Broker;
};

} // namespace

TEST_F(SplitWindows, SplitReopenApplyAgainAndRemoveTheOnlySplitLine)
{
    AddLine(1, -10000, QStringLiteral("CARD PURCHASE"), QStringLiteral("4000"));
    auto window = Open(1);
    EXPECT_EQ(window->grdSplit->rowCount(), 1);
    EXPECT_EQ(window->lblTransaction->text(), QStringLiteral("-100.00"));
    TypeAmounts(*window, {QStringLiteral("-60.00"), QStringLiteral("-30.00")});
    EXPECT_FALSE(window->btnApply->isEnabled()) << "10.00 still to split";
    EXPECT_EQ(window->lblRemain->text(), QStringLiteral("-10.00"));
    window->grdSplit->item(1, TfmSlipTransact::colAmount)->setText(QStringLiteral("-40.00"));
    ASSERT_TRUE(window->btnApply->isEnabled());
    QTest::mouseClick(window->btnApply, Qt::LeftButton);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(Rows(QStringLiteral("ID1")), (QStringList{QStringLiteral("-6000|1|0|1"), QStringLiteral("-4000|0|1|100001")}));

    const int64_t splitLine = Record(QStringLiteral("BSubTransact=1"));
    window = Open(splitLine);
    ASSERT_EQ(window->grdSplit->rowCount(), 2);
    EXPECT_EQ(window->lblTransaction->text(), QStringLiteral("-100.00"));
    EXPECT_EQ(window->grdSplit->currentRow(), 1);
    EXPECT_EQ(window->grdSplit->item(1, TfmSlipTransact::colAccount)->text(), QStringLiteral("4000"));
    ASSERT_TRUE(window->btnApply->isEnabled());
    QTest::mouseClick(window->btnApply, Qt::LeftButton);
    EXPECT_EQ(Rows(QStringLiteral("ID1")), (QStringList{QStringLiteral("-6000|1|0|1"), QStringLiteral("-4000|0|1|100001")}))
        << "applied again: the split lines are replaced, not added";

    auto grid = Grid();
    int subRow = -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->Row(r)->Rec.BSubTransact == 1)
            subRow = r;
    ASSERT_GE(subRow, 0);
    EXPECT_FALSE(RemoveCurrentSplitTransaction(*grid, subRow == 0 ? 1 : 0)) << "not on the parent";
    ASSERT_TRUE(RemoveCurrentSplitTransaction(*grid, subRow));
    EXPECT_EQ(Rows(QStringLiteral("ID1")), QStringList{QStringLiteral("-10000|0|0|1")});
}

TEST_F(SplitWindows, ReducingTheLineCountAsksFirst)
{
    AddLine(1, -10000, QStringLiteral("CARD PURCHASE"), QStringLiteral("4000"));
    auto window = Open(1);
    TypeAmounts(*window, {QStringLiteral("-50.00"), QStringLiteral("-30.00"), QStringLiteral("-20.00")});
    ASSERT_EQ(window->grdSplit->rowCount(), 3);

    Broker->Answers = {mrNo};
    window->edtLines->setValue(2);
    EXPECT_EQ(window->grdSplit->rowCount(), 3);
    EXPECT_EQ(window->edtLines->value(), 3);
    EXPECT_EQ(window->grdSplit->item(2, TfmSlipTransact::colAmount)->text(), QStringLiteral("-20.00"));
    ASSERT_FALSE(Broker->Messages.isEmpty());
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("The last 1 Rows and Values Will be deleted"));

    Broker->Answers = {mrYes};
    window->edtLines->setValue(2);
    EXPECT_EQ(window->grdSplit->rowCount(), 2);
    EXPECT_FALSE(window->btnApply->isEnabled());

    window->grdSplit->setCurrentCell(0, 0);
    QTest::mouseClick(window->btnDeleteRow, Qt::LeftButton);
    EXPECT_EQ(window->grdSplit->rowCount(), 1);
    EXPECT_EQ(window->edtLines->value(), 1);
    EXPECT_EQ(window->grdSplit->item(0, TfmSlipTransact::colAmount)->text(), QStringLiteral("-30.00"));
}

TEST_F(SplitWindows, PercentageTemplateFromTheWindowSplitsStoredLinesToTheCent)
{
    AddLine(1, 10000, QStringLiteral("CASH DEP SPAR 1"), QStringLiteral("1000"));
    AddLine(2, 25000, QStringLiteral("CASH DEP SPAR 2"));
    AddLine(3, 10001, QStringLiteral("CASH DEP SPAR 3"));
    AddLine(4, 5000, QStringLiteral("CASH DEP SPAR 4"), QString(), /*exported*/ 1);
    auto window = Open(1);
    TypeAmounts(*window, {QStringLiteral("60.00"), QStringLiteral("40.00")});
    ASSERT_TRUE(window->btnSave->isEnabled());

    QTimer::singleShot(0, [this] {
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
    EXPECT_TRUE(Broker->Messages.last().Text.startsWith(QStringLiteral("3 lines"))) << Broker->Messages.last().Text.toStdString();

    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SSearch FROM ObkParams WHERE WTypeID=5")), QStringList{QStringLiteral("CASH DEP")});
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT WPerc FROM ObkSplit ORDER BY WRowID")),
              (QStringList{QStringLiteral("6000"), QStringLiteral("4000")}));
    EXPECT_EQ(Rows(QStringLiteral("ID1")), (QStringList{QStringLiteral("6000|1|0|1"), QStringLiteral("4000|0|1|100001")}));
    EXPECT_EQ(Rows(QStringLiteral("ID2")), (QStringList{QStringLiteral("15000|1|0|1"), QStringLiteral("10000|0|1|100001")}));
    EXPECT_EQ(Rows(QStringLiteral("ID3")), (QStringList{QStringLiteral("6001|1|0|1"), QStringLiteral("4000|0|1|100001")}));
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
    EXPECT_FALSE(CanMakeRuleFromRow(*grid, 1)) << "no account";

    QTimer::singleShot(0, [] {
        auto *match = qobject_cast<TfrmMatch *>(QApplication::activeModalWidget());
        ASSERT_NE(match, nullptr);
        EXPECT_FALSE(match->btnApply->isEnabled());
        Select(match->memDescription, QStringLiteral("CASH DEP"));
        QTest::mouseClick(match->btnAdd, Qt::LeftButton);
        Select(match->memDescription, QStringLiteral("SPAR"));
        QTest::mouseClick(match->btnAdd, Qt::LeftButton);
        QTest::mouseClick(match->btnAdd, Qt::LeftButton);
        EXPECT_EQ(match->lstTerms->count(), 2) << "a term is added once";
        match->cbAction->setCurrentIndex(raLook);
        EXPECT_TRUE(match->edtExtra->text().isEmpty());
        match->edtExtra->setText(QStringLiteral("DEBIT"));
        QTest::mouseClick(match->btnApply, Qt::LeftButton);
    });
    EXPECT_EQ(SaveDescriptionForAutoAllocation(*grid, 0, nullptr), 2);
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SSearch, SAccount FROM ObkParams WHERE WTypeID=2")),
              QStringList{QStringLiteral("@LOOK(DEBIT)CASH DEP AND()SPAR|4000")});
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT WRecordNo, COALESCE(SAllocate,''), SDescription FROM DnlBanks ORDER BY WRecordNo")),
              (QStringList{QStringLiteral("1|4000|DEBIT 1"), QStringLiteral("2|4000|debit 2"), QStringLiteral("3||"),
                           QStringLiteral("4||")}));
}

TEST_F(SplitWindows, TheRuleListFiltersAndDeletesATemplateWithItsLines)
{
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("PAY_1"), QString(), QString(), QString(),
                RuleKindRule, 0);
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("PAYX1"), QString(), QString(), QString(),
                RuleKindRule, 0);
    C->SaveRule(QStringLiteral("G"), QString(), QStringLiteral("RENT"), QStringLiteral("RENT"), QString(), QString(),
                RuleKindSplitTemplate, 2);
    Books.Exec(QStringLiteral("INSERT INTO ObkSplit (WSplitID,WRowID,FAmount,WPerc) VALUES (2,0,60,6000),(2,1,40,4000)"));
    TfmAutoAllocList list(*C);
    list.show();
    EXPECT_EQ(list.grdRules->rowCount(), 3);
    QTest::keyClicks(list.edtFilter, QStringLiteral("_"));
    ASSERT_EQ(list.grdRules->rowCount(), 1);
    EXPECT_EQ(list.grdRules->item(0, 0)->text(), QStringLiteral("PAY_1"));

    list.edtFilter->clear();
    list.SortBy(0);
    EXPECT_EQ(list.lblFilter->text(), QStringLiteral("From Bank Statement"));
    ASSERT_EQ(list.grdRules->rowCount(), 3);
    EXPECT_EQ(list.grdRules->item(2, 0)->text(), QStringLiteral("RENT"));
    list.grdRules->setCurrentCell(2, 1);
    QTest::mouseClick(list.btnDelete, Qt::LeftButton);
    EXPECT_EQ(list.grdRules->rowCount(), 2);
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT COUNT(*) FROM ObkSplit")), QStringList{QStringLiteral("0")});

    // An account the package does not know is refused and the cell shows what is stored.
    list.grdRules->item(0, 2)->setText(QStringLiteral("9999"));
    EXPECT_EQ(list.grdRules->item(0, 2)->text(), QStringLiteral("4000"));
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("Invalid account code, Please use the lookup box"));
}

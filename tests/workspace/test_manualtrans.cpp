// Lines typed by hand and the renumbering of references, on personal books: what a manual line
// holds, that its date stays a date, the reference counter, and renumbering that never touches
// a line the package already has, even when the grid showed it before it was exported.
#include "workspace/manualtrans.h"

#include "core/errors.h"
#include "core/globals.h"
#include "store/fsql3database.h"
#include "support/booksprobe.h"
#include "support/fakebroker.h"
#include "support/personalbooks.h"
#include "workspace/bankgrid.h"
#include "workspace/gridcolumns.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// ---- the reference counter --------------------------------------------------------------------

struct TIncrementRow {
    // Becomes the end of the GoogleTest test name, so it must be unique within its table and free
    // of blanks and punctuation.
    const char *Name;
    const char *Text;
    const char *Next;
};

class NextReference : public ::testing::TestWithParam<TIncrementRow> {};

TEST_P(NextReference, CountsTheLastRunOfDigitsKeepingItsWidth)
{
    EXPECT_EQ(IncrementReference(QString::fromUtf8(GetParam().Text)), QString::fromUtf8(GetParam().Next));
}

// The last run of digits is counted wherever it stands: "12-7X" becomes "12-8X" and the 12 is
// left. Padding is kept, so 009 becomes 010, while 999 grows to 1000. Text without digits gets a 1
// appended. Counting goes on past 2147483647, but a run of eleven nines starts again at 1, padded
// to the same width.
INSTANTIATE_TEST_SUITE_P(
    References, NextReference,
    ::testing::Values(TIncrementRow{"PaddedNumber", "INV009", "INV010"}, TIncrementRow{"DigitsInside", "A99B", "A100B"},
                      TIncrementRow{"LeadingZeros", "0099", "0100"}, TIncrementRow{"Overflows", "999", "1000"},
                      TIncrementRow{"NoDigits", "ABC", "ABC1"}, TIncrementRow{"LastRunOnly", "12-7X", "12-8X"},
                      TIncrementRow{"Empty", "", "1"}, TIncrementRow{"Largest32Bit", "2147483647", "2147483648"},
                      TIncrementRow{"PastThirtyTwoBitsStartsAgain", "X99999999999", "X00000000001"}),
    [](const ::testing::TestParamInfo<TIncrementRow> &info) { return std::string(info.param.Name); });

// ---- books with a grid ------------------------------------------------------------------------

class CashBook : public ::testing::Test {
protected:
    // The connector's account and filter are set before the model is made from it. Rows are shown
    // in ascending order, so row numbers follow the days given to AddLine().
    void SetUp() override
    {
        C.BankAccount = QStringLiteral("111");
        C.UserFilter = {QStringLiteral("SAccountCode=?"), {QStringLiteral("111")}};
        C.GridAscending = true;
        Model = std::make_unique<TBankGridModel>(C, DefaultGridColumns(mtnone));
    }
    // The day is in March 2021. Give each line of a test its own, since References() sorts by
    // posted date alone and equal dates would have no fixed order. An exported line is also marked
    // as not exportable.
    void AddLine(int day, TCents cents, const QString &reference, bool exported = false)
    {
        TBankLine line;
        line.Date = QDate(2021, 3, day);
        line.Cents = cents;
        line.Memo = QStringLiteral("LINE");
        line.Description = QStringLiteral("LINE");
        line.Reference = reference;
        line.CanExport = exported ? 0 : 1;
        line.Exported = exported ? 1 : 0;
        InsertBankLine(Books.Db, line);
    }
    QStringList References()
    {
        return Books.Rows(QStringLiteral("SELECT SReference FROM DnlBanks ORDER BY DPostedDate"));
    }
    QStringList Column(const QString &sql) { return Books.Rows(sql); }

    // Books owns the connector that C refers to, so it must be declared before C and Model.
    // Members are destroyed in reverse order, so the model goes before the books it was built on.
    TPersonalBooks Books;
    TdmSQL3 &C = *Books.Connector;
    std::unique_ptr<TBankGridModel> Model;
    TScopedFakeBroker Broker;
};

// ---- manual transactions ------------------------------------------------------------------------

struct TManualRow {
    const char *Name;
    bool Withdrawal;
    TCents Amount;
    // These amounts are in whole currency units although Amount is in cents: 25000 is stored as
    // 250.
    const char *Stored; // FAmount|WAmtSgn|FOriginAmt|FUnlinkedAmt|BDeposits|BCanExport
};

class ManualLines : public CashBook, public ::testing::WithParamInterface<TManualRow> {};

TEST_P(ManualLines, AreStoredWithTheirSignAndReference)
{
    const TManualRow &r = GetParam();
    TManualTransaction line;
    line.BankAccount = QStringLiteral("111");
    line.Date = QDate(2021, 3, 5);
    line.Description1 = QStringLiteral("CHEQUE 12");
    line.Description2 = QStringLiteral("Rent March");
    line.Reference = QStringLiteral("CHQ012");
    line.Amount = r.Amount;
    line.Withdrawal = r.Withdrawal;
    // Read before the insert, because this is the number the line is expected to carry.
    const int batch = C.NextBatchNumber();
    InsertManualTransaction(C, line);

    EXPECT_EQ(
        Column(QStringLiteral("SELECT FAmount||'|'||WAmtSgn||'|'||FOriginAmt||'|'||FUnlinkedAmt||'|'||BDeposits||'|'||"
                              "BCanExport FROM DnlBanks")),
        QStringList{QString::fromUtf8(r.Stored)});
    // SMemo is both descriptions joined by a blank, SDescription the second one alone.
    // WTransTypeID is compared with today's serial number, not with the line's own date of 5
    // March.
    EXPECT_EQ(Column(QStringLiteral(
                  "SELECT SReference||'|'||SAccountCode||'|'||SMemo||'|'||SDescription||'|'||BReconciled||'|'"
                  "||WLineID||'|'||WDaylineID||'|'||WBatchID||'|'||BUseForBatch||'|'||WTransTypeID FROM DnlBanks")),
              QStringList{QStringLiteral("CHQ012|111|CHEQUE 12 Rent March|Rent March|1|10|1|%1|0|%2")
                              .arg(batch)
                              .arg(DateToSerial(Today()))});
    EXPECT_EQ(C.NextBatchNumber(), batch) << "the batch number is read, not advanced";
    const QStringList id = Column(QStringLiteral("SELECT STransID FROM DnlBanks"));
    ASSERT_EQ(id.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id.first()).hasMatch())
        << id.first().toStdString();
}

// The Withdrawal flag sets the direction, not the typed sign: -4000 with Withdrawal true is stored
// as 40 with sign -1, and the two signed amounts as -40. A nil line entered as a deposit keeps
// sign 1 and BDeposits 1 but has BCanExport 0.
INSTANTIATE_TEST_SUITE_P(Typed, ManualLines,
                         ::testing::Values(TManualRow{"Withdrawal", true, 25000, "250|-1|-250|-250|0|1"},
                                           TManualRow{"Deposit", false, 12345, "123.45|1|123.45|123.45|1|1"},
                                           TManualRow{"NegativeTypedAmountKeepsTheChosenDirection", true, -4000,
                                                      "40|-1|-40|-40|0|1"},
                                           TManualRow{"NilIsNotMarkedForExport", false, 0, "0|1|0|0|1|0"}),
                         [](const ::testing::TestParamInfo<TManualRow> &info) { return std::string(info.param.Name); });

TEST_F(CashBook, AManualLineKeepsItsDateWhateverTheDisplayFormatAndShowsInTheGrid)
{
    const TProcessFormat saved = ProcessFormat();
    // The display format changes between the two inserts. A date that went through display text on
    // its way to the books could come back with day and month swapped, 5 March as 3 May.
    ProcessFormat().DateYmd = false;
    TManualTransaction line{
        QStringLiteral("111"), QDate(2021, 3, 5), QStringLiteral("CASH"), QString(), QStringLiteral("R1"), 1000, false};
    InsertManualTransaction(C, line);
    ProcessFormat().DateYmd = true;
    ProcessFormat().DateSeparator = QLatin1Char('-');
    line.Date = QDate(2021, 3, 6);
    InsertManualTransaction(C, line);
    EXPECT_EQ(
        Column(QStringLiteral("SELECT DTransDate||'|'||DPostedDate||'|'||DCashFlow FROM DnlBanks ORDER BY DTransDate")),
        (QStringList{QStringLiteral("2021-03-05|2021-03-05|2021-03-05"),
                     QStringLiteral("2021-03-06|2021-03-06|2021-03-06")}));
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(DISTINCT STransID) FROM DnlBanks")),
              QStringList{QStringLiteral("2")});

    // The inserts went straight to the books, so the model has to be told to read them again.
    Model->Refresh();
    ASSERT_EQ(Model->rowCount(), 2);
    const int date = Model->ColumnOf(QStringLiteral("DPostedDate"));
    ASSERT_GE(date, 0);
    // The expected text depends on the year-first format with hyphens set above, so this check
    // comes before the format is restored.
    EXPECT_EQ(Model->DisplayText(0, date), QStringLiteral("2021-03-05"));
    ProcessFormat() = saved;
}

TEST_F(CashBook, AManualLineThatDoesNotFitIsRefusedWhole)
{
    // The reference has 20 characters, more than the fifteen that fit. Each bad value is taken out
    // before the next one is put in, so the refusals have separate causes: the long reference, the
    // blank account, the invalid date. The count at the end shows that none of them left a line
    // behind.
    TManualTransaction line{QStringLiteral("111"),
                            QDate(2021, 3, 5),
                            QStringLiteral("CASH"),
                            QString(),
                            QStringLiteral("A-REFERENCE-TOO-LONG"),
                            1000,
                            false};
    EXPECT_THROW(InsertManualTransaction(C, line), TTilloraError);
    line.Reference.clear();
    line.BankAccount = QStringLiteral(" ");
    EXPECT_THROW(InsertManualTransaction(C, line), TTilloraError);
    line.BankAccount = QStringLiteral("111");
    line.Date = QDate();
    EXPECT_THROW(InsertManualTransaction(C, line), TTilloraError);
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM DnlBanks")), QStringList{QStringLiteral("0")});
}

// ---- renumbering --------------------------------------------------------------------------------

struct TRenumberRow {
    const char *Name;
    // An empty start leaves the references of that kind alone. With OneSequence this start serves
    // deposits and withdrawals alike.
    const char *DepositStart;
    const char *WithdrawalStart;
    bool OneSequence;
    // Nil lines get an empty reference and use up no number.
    bool EmptyNil;
    const char *References; // of the six lines, by date, joined with ","
};

class Renumbering : public CashBook, public ::testing::WithParamInterface<TRenumberRow> {};

TEST_P(Renumbering, FollowsTheSequencesAndLeavesExportedLines)
{
    const TRenumberRow &r = GetParam();
    AddLine(1, 10000, QStringLiteral("old1"));
    AddLine(2, -5000, QStringLiteral("old2"));
    AddLine(3, 2000, QStringLiteral("old3"));
    AddLine(4, 0, QStringLiteral("old4"));
    AddLine(5, 3000, QStringLiteral("EXP5"), true);
    AddLine(6, -1000, QStringLiteral("old6"));
    Model->Refresh();
    TResetRefOptions options;
    options.DepositStart = QString::fromUtf8(r.DepositStart);
    options.WithdrawalStart = QString::fromUtf8(r.WithdrawalStart);
    options.OneSequence = r.OneSequence;
    options.EmptyNil = r.EmptyNil;
    const TRenumberResult result = RenumberReferences(*Model, options);
    EXPECT_EQ(References().join(QLatin1Char(',')), QString::fromUtf8(r.References));
    EXPECT_EQ(result.Exported, 1);
    // The grid shows what the books hold.
    const int ref = Model->ColumnOf(QStringLiteral("SReference"));
    ASSERT_GE(ref, 0);
    // Read from the model without another Refresh() in the test, so RenumberReferences() itself
    // must bring the grid up to date.
    QStringList shown;
    for (int row = 0; row < Model->rowCount(); ++row)
        shown << Model->DisplayText(row, ref);
    EXPECT_EQ(shown.join(QLatin1Char(',')), QString::fromUtf8(r.References));
}

// With separate sequences the deposits of days 1 and 3 take D1 and D2. The nil line of day 4
// counts with the withdrawals of days 2 and 6, which gives W1, W2 and W3. The exported deposit of
// day 5 keeps EXP5 and uses no number. With one sequence the five open lines take 100 to 104; once
// nil lines are emptied, day 6 moves up to 103.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Renumbering,
    ::testing::Values(TRenumberRow{"SeparateSequences", "D1", "W1", false, false, "D1,W1,D2,W2,EXP5,W3"},
                      TRenumberRow{"OneSequence", "100", "", true, false, "100,101,102,103,EXP5,104"},
                      TRenumberRow{"DepositsOnly", "D1", "", false, false, "D1,old2,D2,old4,EXP5,old6"},
                      TRenumberRow{"WithdrawalsOnly", "", "CHQ009", false, false,
                                   "old1,CHQ009,old3,CHQ010,EXP5,CHQ011"},
                      TRenumberRow{"NilLinesEmptied", "D1", "W1", false, true, "D1,W1,D2,,EXP5,W2"},
                      TRenumberRow{"OneSequenceWithNil", "100", "", true, true, "100,101,102,,EXP5,103"}),
    [](const ::testing::TestParamInfo<TRenumberRow> &info) { return std::string(info.param.Name); });

TEST_F(CashBook, ALineExportedAfterTheGridWasShownKeepsItsReference)
{
    AddLine(1, 10000, QStringLiteral("old1"));
    AddLine(2, 2000, QStringLiteral("old2"));
    AddLine(3, 3000, QStringLiteral("old3"));
    Model->Refresh();
    Model->Row(2); // the grid read the lines while none was exported
    // This change bypasses the model, which is not refreshed afterwards: renumbering has to find
    // out from the books that the line is exported, because the rows the grid read still say
    // otherwise.
    Books.Exec(QStringLiteral("UPDATE DnlBanks SET BExported=1, BCanExport=0 WHERE SReference='old2'"));
    // The second string is the deposit start, and all three lines are deposits. The exported one
    // uses no number, so the third line gets D2 and not D3.
    RenumberReferences(*Model, {QString(), QStringLiteral("D1"), false, false});
    EXPECT_EQ(References(), (QStringList{QStringLiteral("D1"), QStringLiteral("old2"), QStringLiteral("D2")}));
}

TEST_F(CashBook, ASequenceThatOutgrowsTheColumnRenumbersNothing)
{
    AddLine(1, 10000, QStringLiteral("old1"));
    AddLine(2, 2000, QStringLiteral("old2"));
    Model->Refresh();
    // Fifteen characters fit; the next reference would take sixteen.
    EXPECT_THROW(RenumberReferences(*Model, {QString(), QStringLiteral("REFERENCE-ABC99"), false, false}),
                 TTilloraError);
    // REFERENCE-ABC99 would fit the first line, but the second would need REFERENCE-ABC100. The
    // first must not be written either, or the books would be left half renumbered.
    EXPECT_EQ(References(), (QStringList{QStringLiteral("old1"), QStringLiteral("old2")}));
}

} // namespace

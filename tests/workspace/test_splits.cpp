// Split transactions on personal books: applying, reopening and re-applying a split, removing
// split lines, saving templates (and replacing one by its exact name), template amounts, and
// applying a template to stored lines as one unit.
#include "workspace/splits.h"

#include "core/broker.h"
#include "core/errors.h"
#include "support/booksprobe.h"
#include "support/fakebroker.h"
#include "support/personalbooks.h"

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// The defaults give an open, unexported line on account 111. Tests override single fields by name,
// as in {.Closed = 1}, so one property differs and the rest stay ordinary.
struct TLineOptions {
    int Exported = 0;
    int Closed = 0;
    QString Account = QStringLiteral("111");
};

class Splits : public ::testing::Test {
protected:
    void AddLine(int id, TCents cents, const QString &memo, TLineOptions o = {})
    {
        TBankLine line;
        line.RecordNo = line.LineId = id;
        line.Account = o.Account;
        line.Cents = cents;
        line.Memo = memo;
        line.Description = QStringLiteral("ledger %1").arg(id);
        line.Reference = QStringLiteral("REF%1").arg(id);
        line.Batch = 100;
        line.Exported = o.Exported;
        line.Closed = o.Closed;
        line.Splited = line.Sub = 0;
        InsertBankLine(Books.Db, line);
    }
    // Each row of the transaction: record, cents, split flag, sub flag, day line.
    QStringList Rows(const QString &transId)
    {
        // A row reads as signed cents, unsigned cents, sign, split flag, sub flag and day line:
        // "-6000|6000|-1|1|0|1" is a parent holding -60.00. The amounts are rounded before the
        // cast because CAST cuts off the fraction, and a stored value just under a whole cent
        // would lose one. The order puts the parent before its split lines, so expected lists can
        // be compared directly.
        return Books.Rows(
            QStringLiteral("SELECT CAST(round(FOriginAmt*100) AS INTEGER), CAST(round(FAmount*100) AS INTEGER), "
                           "WAmtSgn, WSplited, BSubTransact, WDaylineID FROM DnlBanks WHERE STransID='")
            + transId + QStringLiteral("' ORDER BY BSubTransact, WDaylineID"));
    }
    // Takes the columns with SELECT *, so a before and after comparison also notices a change in a
    // column that Rows leaves out.
    QStringList Everything() { return Books.Rows(QStringLiteral("SELECT * FROM DnlBanks ORDER BY WRecordNo")); }
    static TSplitPart Part(TCents cents, const QString &account, const QString &ledger = QString())
    {
        TSplitPart p;
        p.Amount = cents;
        p.Gcs = QStringLiteral("G");
        p.Account = account;
        p.LedgerDescription = ledger;
        return p;
    }
    TSplitTransaction Read(int64_t record)
    {
        // An EXPECT is used because gtest's fatal ASSERT needs a function that returns void. If
        // nothing was read, the test is marked failed and goes on with an empty split instead of
        // touching an empty optional.
        std::optional<TSplitTransaction> s = ReadSplit(*Books.Connector, record);
        EXPECT_TRUE(s.has_value()) << "record " << record;
        return s.value_or(TSplitTransaction());
    }
    // Split lines get their record numbers when they are written, so tests look them up by
    // transaction and day line. The result is 0 when no such row exists.
    int64_t SplitLineRecord(const QString &transId, int dayLine)
    {
        const QStringList r =
            Books.Rows(QStringLiteral("SELECT WRecordNo FROM DnlBanks WHERE STransID='%1' AND WDaylineID=%2")
                           .arg(transId)
                           .arg(dayLine));
        return r.isEmpty() ? 0 : r.first().toLongLong();
    }

    // gtest builds a new fixture object for each test, so lines and templates stored by one test
    // are not seen by the next.
    TPersonalBooks Books;
    TScopedFakeBroker Broker;
};

} // namespace

TEST_F(Splits, ApplyReopenReapplyAndRemoveKeepTheBankAmount)
{
    AddLine(1, -10000, QStringLiteral("CARD PURCHASE"));
    TSplitTransaction split = Read(1);
    EXPECT_EQ(split.TransactionAmount, -10000);
    // An unsplit line already reads as a split of one part, so the same read and apply calls serve
    // plain and split lines.
    ASSERT_EQ(split.Parts.size(), 1u);

    ApplySplit(*Books.Connector, split,
               {Part(-6000, QStringLiteral("4000")), Part(-4000, QStringLiteral("1000"), QStringLiteral("fees"))});
    EXPECT_EQ(Rows(QStringLiteral("ID1")),
              (QStringList{QStringLiteral("-6000|6000|-1|1|0|1"), QStringLiteral("-4000|4000|-1|0|1|100001")}));
    const int64_t second = SplitLineRecord(QStringLiteral("ID1"), 100001);
    // The new row takes its memo and bank account 111 from the bank line, while the allocation
    // 1000 and the text "fees" come from the part.
    EXPECT_EQ(Books.Rows(
                  QStringLiteral("SELECT SMemo, SAllocate, SDescription, SAccountCode FROM DnlBanks WHERE WRecordNo=%1")
                      .arg(second)),
              QStringList{QStringLiteral("CARD PURCHASE|1000|fees|111")});

    // Reopened from the split line: every part, the full bank amount, that line current.
    split = Read(second);
    EXPECT_EQ(split.ParentRecordNo, 1);
    EXPECT_EQ(split.TransactionAmount, -10000);
    ASSERT_EQ(split.Parts.size(), 2u);
    EXPECT_EQ(split.Parts[1].Account, QStringLiteral("1000"));
    // CurrentPart counts from 0 with the parent as part 0, so the first split line is 1.
    EXPECT_EQ(split.CurrentPart, 1);

    // This split was read through the split line, yet applying it rewrites the whole transaction.
    // The row 100001 goes from -4000 to -3000, a row 100002 is added, and the parent drops to
    // -5000.
    ApplySplit(*Books.Connector, split,
               {Part(-5000, QStringLiteral("4000")), Part(-3000, QStringLiteral("1000")),
                Part(-2000, QStringLiteral("2000"))});
    EXPECT_EQ(Rows(QStringLiteral("ID1")),
              (QStringList{QStringLiteral("-5000|5000|-1|1|0|1"), QStringLiteral("-3000|3000|-1|0|1|100001"),
                           QStringLiteral("-2000|2000|-1|0|1|100002")}));

    EXPECT_FALSE(RemoveSplitLine(*Books.Connector, 1)) << "the parent is no split line";
    // Removing a split line gives its amount back to the parent: -5000 and -2000 make -7000. The
    // split flag stays set because 100001 is still there.
    ASSERT_TRUE(RemoveSplitLine(*Books.Connector, SplitLineRecord(QStringLiteral("ID1"), 100002)));
    EXPECT_EQ(Rows(QStringLiteral("ID1")),
              (QStringList{QStringLiteral("-7000|7000|-1|1|0|1"), QStringLiteral("-3000|3000|-1|0|1|100001")}));
    // With the last split line gone the parent holds -7000 - 3000 = -10000 again, and its split
    // flag returns to 0.
    ASSERT_TRUE(RemoveSplitLine(*Books.Connector, SplitLineRecord(QStringLiteral("ID1"), 100001)));
    EXPECT_EQ(Rows(QStringLiteral("ID1")), QStringList{QStringLiteral("-10000|10000|-1|0|0|1")});

    // Brought back to one part in the window: the line is plain again.
    ApplySplit(*Books.Connector, Read(1), {Part(-7000, QStringLiteral("4000")), Part(-3000, QStringLiteral("1000"))});
    // The split is read again so that it starts from the two rows just stored. Applying a single
    // part must delete row 100001 as well as clear the flag, or the transaction would no longer
    // add up to the bank amount.
    ApplySplit(*Books.Connector, Read(1), {Part(-10000, QStringLiteral("4000"))});
    EXPECT_EQ(Rows(QStringLiteral("ID1")), QStringList{QStringLiteral("-10000|10000|-1|0|0|1")});
}

TEST_F(Splits, AnIncompleteSplitWritesNothing)
{
    AddLine(1, -10000, QStringLiteral("CARD PURCHASE"));
    // The snapshot is compared after both refusals, so a split that throws after a partial write
    // would show up here.
    const QStringList before = Everything();
    const TSplitTransaction split = Read(1);
    // The parts make -9999, one cent short of the bank amount, which is enough to be refused.
    EXPECT_THROW(
        ApplySplit(*Books.Connector, split, {Part(-6000, QStringLiteral("4000")), Part(-3999, QStringLiteral("1000"))}),
        TTilloraError);
    // These amounts do add up to -10000, so the ledger text of 81 characters is what gets the
    // split refused.
    TSplitPart tooLong = Part(-4000, QStringLiteral("1000"), QString(81, QLatin1Char('x')));
    EXPECT_THROW(ApplySplit(*Books.Connector, split, {Part(-6000, QStringLiteral("4000")), tooLong}), TTilloraError);
    EXPECT_EQ(Everything(), before);
}

TEST_F(Splits, SplitLinesComeBackInDayLineOrder)
{
    AddLine(1, -10000, QStringLiteral("CARD PURCHASE"));
    // Stored in the opposite order of their day lines (as a repaired or copied split may be).
    Books.Exec(QStringLiteral("UPDATE DnlBanks SET WSplited=1, FOriginAmt=-50, FAmount=50 WHERE WRecordNo=1"));
    // Record 5 holds the later day line and record 6 the earlier one, so reading by record number
    // would give B before A.
    for (const auto &[record, dayLine, account] : {std::tuple{5, 100002, "B"}, std::tuple{6, 100001, "A"}})
        Books.Exec(
            QStringLiteral("INSERT INTO DnlBanks (WRecordNo,STransID,SAccountCode,DTransDate,DPostedDate,FAmount,"
                           "WAmtSgn,FOriginAmt,SMemo,WLineID,WDaylineID,SAllocate,WSplited,BSubTransact) VALUES "
                           "(?,'ID1','111','2021-03-01','2021-03-01',25,-1,-25,'CARD PURCHASE',1,?,?,0,1)"),
            {record, dayLine, QString::fromLatin1(account)});
    const TSplitTransaction split = Read(1);
    ASSERT_EQ(split.Parts.size(), 3u);
    // Part 0 is the parent line, so the split lines start at index 1.
    EXPECT_EQ(split.Parts[1].Account, QStringLiteral("A"));
    EXPECT_EQ(split.Parts[2].Account, QStringLiteral("B"));
    // The total is put together from the stored rows: -5000 - 2500 - 2500 = -10000.
    EXPECT_EQ(split.TransactionAmount, -10000);
}

// One row of the amount table. Name becomes part of the gtest test name, so it must be unique and
// hold only letters, digits and underscores.
struct TAmountCase {
    const char *Name;
    std::vector<std::pair<int, TCents>> Lines; // WPerc, or the exact amount when WPerc < 0
    TCents Bank;
    std::vector<TCents> Expected;
};

class TemplateAmountTable : public ::testing::TestWithParam<TAmountCase> {};

TEST_P(TemplateAmountTable, LinesAddUpToTheBankAmount)
{
    const TAmountCase &c = GetParam();
    std::vector<TSplitLine> lines;
    for (const auto &[perc, amount] : c.Lines) {
        TSplitLine l;
        // Percentages are in hundredths of a percent, so 6000 means 60%. A negative value in the
        // table marks an exact line, which is stored with percentage 0 and the fixed flag set.
        l.WPerc = perc < 0 ? 0 : perc;
        l.FAmount = amount;
        l.WFixedAmount = perc < 0 ? 1 : 0;
        lines.push_back(l);
    }
    const std::vector<TCents> got = TemplateAmounts(lines, c.Bank);
    EXPECT_EQ(got, c.Expected);
    TCents sum = 0;
    for (TCents a : got)
        sum += a;
    // The sum is checked apart from the expected list, so a new table row whose own figures do not
    // add up to the bank amount fails too.
    EXPECT_EQ(sum, c.Bank);
}

// The first line takes whatever the others leave. For 10001 at 60/40, the second share is 4000.4,
// rounded to 4000, and the first gets 6001. For 100 in thirds, two shares of 33 leave 34. With
// exact amounts the second keeps its 4000 and the first becomes 25000 - 4000 = 21000 instead of
// its own 6000. Withdrawals mirror the deposits, with the sign reversed.
INSTANTIATE_TEST_SUITE_P(
    Templates, TemplateAmountTable,
    ::testing::Values(TAmountCase{"SixtyFortyOf250", {{6000, 0}, {4000, 0}}, 25000, {15000, 10000}},
                      TAmountCase{"SixtyFortyOfOddCent", {{6000, 0}, {4000, 0}}, 10001, {6001, 4000}},
                      TAmountCase{"SixtyFortyOfWithdrawal", {{6000, 0}, {4000, 0}}, -10001, {-6001, -4000}},
                      TAmountCase{"ThirdsFirstAbsorbs", {{3333, 0}, {3333, 0}, {3334, 0}}, 100, {34, 33, 33}},
                      TAmountCase{"ExactFirstAbsorbs", {{-1, 6000}, {-1, 4000}}, 25000, {21000, 4000}},
                      TAmountCase{"ZeroShare", {{10000, 0}, {0, 0}}, 999, {999, 0}}),
    [](const auto &info) { return std::string(info.param.Name); });

// Adds six stored lines around one template text, chosen so that a line left out of a template run
// fails on a single condition.
class SplitTemplates : public Splits {
protected:
    void SetUp() override
    {
        AddLine(1, 25000, QStringLiteral("CASH DEP SPAR 1"));
        AddLine(2, 10001, QStringLiteral("cash dep spar 2"));
        AddLine(3, 5000, QStringLiteral("CASH DEP SPAR 3"), {.Exported = 1});
        AddLine(4, 7000, QStringLiteral("CASH DEP SPAR 4"), {.Closed = 1});
        AddLine(5, 3000, QStringLiteral("OTHER"));
        AddLine(6, 10000, QStringLiteral("CASH DEP SPAR 6"), {.Account = QStringLiteral("222")});
    }
    TTemplateSaveResult Save(const QString &name, bool exact = false)
    {
        const TSplitTransaction split = Read(6);
        return SaveTemplate(*Books.Connector, split,
                            {Part(6000, QStringLiteral("4000"), QStringLiteral("sixty")),
                             Part(4000, QStringLiteral("1000"), QStringLiteral("forty"))},
                            name, exact);
    }
};

TEST_F(SplitTemplates, PercentageTemplateSplitsMatchingStoredLines)
{
    const TTemplateSaveResult saved = Save(QStringLiteral("CASH DEP"));
    ASSERT_EQ(saved.Outcome, TTemplateSave::Saved);
    // The WValue of the search row is the split id, which ties it to the template's lines in
    // ObkSplit.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SSearch, SAPPLY, SACC, WValue FROM ObkParams WHERE WTypeID=5")),
              QStringList{QStringLiteral("CASH DEP|CASH DEP|G|%1").arg(saved.SplitId)});
    // FTotal is the amount of the line the template was made from, 10000 cents, and is repeated on
    // both template lines.
    EXPECT_EQ(
        Books.Rows(QStringLiteral("SELECT WRowID, WPerc, SAccount, SLDesc, WFixedAmount, CAST(FTotal*100 AS INTEGER) "
                                  "FROM ObkSplit ORDER BY WRowID")),
        (QStringList{QStringLiteral("0|6000|4000|sixty|0|10000"), QStringLiteral("1|4000|1000|forty|0|10000")}));

    EXPECT_EQ(ApplyTemplateToStored(*Books.Connector, saved.SplitId, QStringLiteral("CASH DEP")), 3)
        << "lines 1, 2 and 6; not the exported, closed or other ones";
    EXPECT_EQ(Rows(QStringLiteral("ID1")),
              (QStringList{QStringLiteral("15000|15000|1|1|0|1"), QStringLiteral("10000|10000|1|0|1|100001")}));
    // The odd cent goes to the bank line: 40% of 10001 is stored as 4000, and the parent keeps
    // 6001.
    EXPECT_EQ(Rows(QStringLiteral("ID2")),
              (QStringList{QStringLiteral("6001|6001|1|1|0|1"), QStringLiteral("4000|4000|1|0|1|100001")}));
    EXPECT_EQ(Rows(QStringLiteral("ID3")), QStringList{QStringLiteral("5000|5000|1|0|0|1")});
    EXPECT_EQ(Rows(QStringLiteral("ID4")), QStringList{QStringLiteral("7000|7000|1|0|0|1")});
    EXPECT_EQ(Rows(QStringLiteral("ID5")), QStringList{QStringLiteral("3000|3000|1|0|0|1")});
    // The bank line keeps its reference; the new line takes the template's ledger text.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SReference, SDescription, SAllocate FROM DnlBanks WHERE STransID='ID1' "
                                        "ORDER BY BSubTransact")),
              (QStringList{QStringLiteral("REF1|sixty|4000"), QStringLiteral("|forty|1000")}));

    // A second run finds every matching line split already.
    EXPECT_EQ(ApplyTemplateToStored(*Books.Connector, saved.SplitId, QStringLiteral("CASH DEP")), 0);
}

TEST_F(SplitTemplates, ExactNameIsReplacedAfterAskingAndOverlapsAreRefused)
{
    const TTemplateSaveResult first = Save(QStringLiteral("CASH DEP"));
    ASSERT_EQ(first.Outcome, TTemplateSave::Saved);

    Broker->Answers = {mrNo};
    // The name differs from the stored one only in case and still counts as the same template, so
    // the question is asked. After No, the percentage lines must still be there, which the
    // WFixedAmount of 0 shows.
    EXPECT_EQ(Save(QStringLiteral("cash dep"), true).Outcome, TTemplateSave::Declined);
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT DISTINCT WFixedAmount FROM ObkSplit")),
              QStringList{QStringLiteral("0")});

    Broker->Answers = {mrYes};
    const TTemplateSaveResult replaced = Save(QStringLiteral("CASH DEP"), true);
    EXPECT_EQ(replaced.Outcome, TTemplateSave::Saved);
    // The replacement keeps the old split id, so a reference to the template by that id stays
    // valid.
    EXPECT_EQ(replaced.SplitId, first.SplitId);
    // Exactly two rows, both fixed, show that the old percentage lines were replaced and not added
    // to.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT WSplitID, WRowID, WFixedAmount FROM ObkSplit ORDER BY WRowID")),
              (QStringList{QStringLiteral("%1|0|1").arg(first.SplitId), QStringLiteral("%1|1|1").arg(first.SplitId)}));
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE WTypeID=5")),
              QStringList{QStringLiteral("1")});
    ASSERT_FALSE(Broker->Messages.isEmpty());
    EXPECT_EQ(Broker->Messages.last().Text, TemplateReplaceQuestion());

    // Overlap is refused in both directions: "CASH" is contained in the stored "CASH DEP", and
    // "CASH DEP SPAR" contains it. Either way one memo could match two templates.
    for (const QString &overlapping : {QStringLiteral("CASH"), QStringLiteral("CASH DEP SPAR")}) {
        // Cleared on each pass so that the count below covers this save alone.
        Broker->Messages.clear();
        EXPECT_EQ(Save(overlapping).Outcome, TTemplateSave::Overlaps) << overlapping.toStdString();
        ASSERT_EQ(Broker->Messages.size(), 1);
        EXPECT_EQ(Broker->Messages.first().Text, TemplateOverlapText(overlapping));
    }
    EXPECT_EQ(Save(QStringLiteral("OTHER")).Outcome, TTemplateSave::Saved);
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE WTypeID=5")),
              QStringList{QStringLiteral("2")});
}

TEST_F(SplitTemplates, AFailureHalfWayLeavesEveryLineAsItWas)
{
    const TTemplateSaveResult saved = Save(QStringLiteral("CASH DEP"));
    ASSERT_EQ(saved.Outcome, TTemplateSave::Saved);
    // The second line to be split refuses its split line: the first one is written by then.
    Books.Exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON DnlBanks WHEN NEW.STransID='ID2' AND NEW.BSubTransact=1 "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    const QStringList before = Everything();
    // This value is kept in ObkParams, which the DnlBanks snapshot does not cover. It is compared
    // separately because a failed run must leave it unchanged too.
    const QStringList batch =
        Books.Rows(QStringLiteral("SELECT SAPPLY FROM ObkParams WHERE SSearch='GEN_NextBat_NBR'"));
    EXPECT_THROW(ApplyTemplateToStored(*Books.Connector, saved.SplitId, QStringLiteral("CASH DEP")), TTilloraError);
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SAPPLY FROM ObkParams WHERE SSearch='GEN_NextBat_NBR'")), batch);

    // The same failure while a window applies a split.
    const TSplitTransaction split = Read(2);
    EXPECT_THROW(
        ApplySplit(*Books.Connector, split, {Part(1, QStringLiteral("4000")), Part(10000, QStringLiteral("1000"))}),
        TTilloraError);
    EXPECT_EQ(Everything(), before);
}

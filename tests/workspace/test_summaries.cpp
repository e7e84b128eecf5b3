// The bank statement summary on personal books: the opening balance at any day of a statement
// is the balance before that day's first line, also when the period runs across statements.
#include "workspace/summaries.h"

#include "support/personalbooks.h"

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Two statements of one account, one after the other, and a third after a gap:
//   A 01-05 Oct, opens 1,000.00: 01 +100.00 -20.00, 03 -50.00, 05 +500.00 -30.00, closes 1,500.00
//   B 06-10 Oct, opens 1,500.00: 06 -200.00, 08 +1,000.00, 10 -300.00 -1.00,      closes 1,999.00
//   C 15-16 Oct, opens 1,999.00: 16 -9.00,                                          closes 1,990.00
class StatementSummary : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::pair<const char *, TCents> lines[] = {
            {"2021-10-01", 10000}, {"2021-10-01", -2000},  {"2021-10-03", -5000},  {"2021-10-05", 50000},
            {"2021-10-05", -3000}, {"2021-10-06", -20000}, {"2021-10-08", 100000}, {"2021-10-10", -30000},
            {"2021-10-10", -100},  {"2021-10-16", -900}};
        int id = 0;
        for (const auto &[date, cents] : lines) {
            ++id;
            Books.Exec(
                QStringLiteral("INSERT INTO DnlBanks (STransID,SAccountCode,DTransDate,DPostedDate,FAmount,WAmtSgn,"
                               "FOriginAmt,SMemo,WLineID,WBatchID,WDaylineID,BDeposits,SACC) VALUES "
                               "(?,'111',?,?,?,?,?,'LINE',?,1,?,?,'G')"),
                {QStringLiteral("T%1").arg(id), QString::fromLatin1(date), QString::fromLatin1(date),
                 double(std::abs(cents)) / 100, cents < 0 ? -1 : 1, double(cents) / 100, id, id, cents > 0 ? 1 : 0});
        }
        C.SaveBalance(QStringLiteral("111"), 1, Day("2021-10-01"), Day("2021-10-05"), 100000, 150000, 150000);
        C.SaveBalance(QStringLiteral("111"), 2, Day("2021-10-06"), Day("2021-10-10"), 150000, 199900, 199900);
        C.SaveBalance(QStringLiteral("111"), 3, Day("2021-10-15"), Day("2021-10-16"), 199900, 199000, 199000);
    }
    static QDate Day(const char *iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

    TPersonalBooks Books;
    TdmSQL3 &C = *Books.Connector;
};

struct TOpening {
    const char *Name;
    const char *Date;
    TCents Balance;
};

class OpeningBalance : public StatementSummary, public ::testing::WithParamInterface<TOpening> {};

} // namespace

TEST_P(OpeningBalance, IsTheBalanceBeforeTheDaysFirstLine)
{
    EXPECT_EQ(C.GetOpeningBalance(QStringLiteral("111"), Day(GetParam().Date)), GetParam().Balance);
}

INSTANTIATE_TEST_SUITE_P(
    Days, OpeningBalance,
    ::testing::Values(TOpening{"FirstDayOfA", "2021-10-01", 100000}, TOpening{"EarlyInA", "2021-10-02", 108000},
                      TOpening{"LateInA", "2021-10-04", 103000}, TOpening{"LastDayOfA", "2021-10-05", 103000},
                      TOpening{"FirstDayOfB", "2021-10-06", 150000}, TOpening{"LateInB", "2021-10-09", 230000},
                      TOpening{"LastDayOfB", "2021-10-10", 230000}, TOpening{"BetweenBAndC", "2021-10-12", 199900},
                      TOpening{"LastDayOfC", "2021-10-16", 199900}),
    [](const ::testing::TestParamInfo<TOpening> &info) { return std::string(info.param.Name); });

TEST_F(StatementSummary, APeriodAcrossTwoStatementsClosesWhereTheSecondCloses)
{
    TStatementSummary s = ComputeStatementSummary(C, QStringLiteral("111"), Day("2021-10-04"), Day("2021-10-10"));
    EXPECT_EQ(s.Starting, 103000);
    EXPECT_EQ(s.Deposits, 150000);
    EXPECT_EQ(s.Withdrawals, -53100);
    EXPECT_EQ(s.Closing, 199900);

    // The last day alone: what the day's lines took from the balance the statement closed at.
    s = ComputeStatementSummary(C, QStringLiteral("111"), Day("2021-10-10"), Day("2021-10-10"));
    EXPECT_EQ(s.Starting, 230000);
    EXPECT_EQ(s.Withdrawals, -30100);
    EXPECT_EQ(s.Closing, 199900);

    s = ComputeStatementSummary(C, QStringLiteral("111"), Day("1990-01-01"), Day("1990-12-31"));
    EXPECT_EQ(s.Starting + s.Deposits + s.Withdrawals + s.Closing, 0) << "periods up to 1990 show nothing";
}

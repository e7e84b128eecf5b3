// Statement continuity over a bookkeeper's months: statements imported in order meet; one left
// out is named at the next import and by the books' check, and the break closes when it comes;
// an overlapping statement whose balances disagree with the stored lines is named too.
#include "import/uimporter.h"

#include "workspace/continuity.h"

#include "support/personalbooks.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// A bank's CSV statement with a balance column (dates YYYYMMDD), lines as "date,text,amount,balance".
QByteArray Statement(const QStringList &lines)
{
    return ("Date,Description,Amount,Balance\r\n" + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
        .toLatin1();
}

const QStringList kJanuary = {QStringLiteral("20210104,CLIENT PAYMENT,1000.00,6000.00"),
                              QStringLiteral("20210129,RENT,-200.00,5800.00")};
const QStringList kFebruary = {QStringLiteral("20210201,DEBIT ORDER,-300.00,5500.00"),
                               QStringLiteral("20210226,CLIENT PAYMENT,700.00,6200.00")};
const QStringList kMarch = {QStringLiteral("20210301,BANK FEES,-100.00,6100.00"),
                            QStringLiteral("20210331,INTEREST,-50.00,6050.00")};

class Continuity : public ::testing::Test {
protected:
    // Imports the statement; the warnings its preview would show.
    QStringList Import(const QStringList &lines)
    {
        const QString path = Books.Dir.filePath(QStringLiteral("statement-%1.csv").arg(++FFiles));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Statement(lines));
        f.close();
        TTilloraImporter importer(*Books.Connector);
        importer.FileName = path;
        importer.LayoutCode = 34;
        importer.OnMissingAccount = [] { return QStringLiteral("4012345678"); };
        EXPECT_TRUE(importer.LoadFile());
        EXPECT_TRUE(importer.Save()) << importer.LastError.toStdString();
        return importer.ContinuityWarnings;
    }
    std::vector<TContinuityBreak> Breaks()
    {
        const std::vector<TAccountContinuity> books = ReadContinuity(*Books.Connector);
        EXPECT_EQ(books.size(), 1u);
        return books.empty() ? std::vector<TContinuityBreak>{} : books.front().Breaks;
    }

    TPersonalBooks Books;
    int FFiles = 0;
};

} // namespace

TEST_F(Continuity, StatementsImportedInOrderMeet)
{
    for (const QStringList &month : {kJanuary, kFebruary, kMarch})
        EXPECT_EQ(Import(month), QStringList());
    const std::vector<TAccountContinuity> books = ReadContinuity(*Books.Connector);
    ASSERT_EQ(books.size(), 1u);
    ASSERT_EQ(books.front().Statements.size(), 3u);
    const TStoredStatement &february = books.front().Statements[1];
    EXPECT_EQ(february.From, QDate(2021, 2, 1));
    EXPECT_EQ(february.To, QDate(2021, 2, 26));
    EXPECT_EQ(february.Opening, 580000);
    EXPECT_EQ(february.Closing, 620000);
    EXPECT_EQ(february.Lines, 2);
    EXPECT_TRUE(books.front().Breaks.empty());
}

TEST_F(Continuity, AMissingStatementIsNamedAndTheBreakClosesWhenItComes)
{
    Import(kJanuary);
    const QStringList warnings = Import(kMarch);
    EXPECT_EQ(
        warnings,
        (QStringList{QStringLiteral("The books close at 5 800.00 on 28/02/2021; this statement opens at 6 200.00 on "
                                    "01/03/2021 (400.00 apart). A statement may be missing between them."),
                     QStringLiteral("Nothing is stored from 30/01/2021 to 28/02/2021, the day before this "
                                    "statement starts. A statement may be missing between them.")}));
    const std::vector<TContinuityBreak> breaks = Breaks();
    ASSERT_EQ(breaks.size(), 2u);
    EXPECT_EQ(breaks[0].Kind, TContinuityBreak::Gap);
    EXPECT_EQ(breaks[0].Text, QStringLiteral("No statement and no line from 30/01/2021 to 28/02/2021."));
    EXPECT_EQ(breaks[1].Kind, TContinuityBreak::Balance);
    EXPECT_EQ(breaks[1].BooksBalance, 580000);
    EXPECT_EQ(breaks[1].StatementOpening, 620000);
    const std::vector<TAccountContinuity> books = ReadContinuity(*Books.Connector);
    EXPECT_EQ(books.front().Statements.back().Warning, warnings.join(QLatin1Char(' ')).left(254))
        << "the warning is kept with the batch";

    // The missing statement arrives late: it meets both neighbours, and the books close up.
    EXPECT_EQ(Import(kFebruary), QStringList());
    EXPECT_TRUE(Breaks().empty());
}

TEST_F(Continuity, AnOverlapWhoseBalancesDisagreeWithTheStoredLinesIsNamed)
{
    for (const QStringList &month : {kJanuary, kFebruary, kMarch})
        Import(month);
    // The bank's later download of the end of February and the start of March, its balances
    // 10.00 above what the statements said; its lines are all stored already.
    const QStringList warnings = Import({QStringLiteral("20210226,CLIENT PAYMENT,700.00,6210.00"),
                                         QStringLiteral("20210301,BANK FEES,-100.00,6110.00")});
    ASSERT_EQ(warnings.size(), 2) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(warnings[0],
              QStringLiteral("The books close at 5 500.00 on 25/02/2021; this statement opens at 5 510.00 "
                             "on 26/02/2021 (10.00 apart). A statement may be missing between them."));
    EXPECT_EQ(warnings[1],
              QStringLiteral("The statement of 01/03/2021 to 31/03/2021 in the books gives 6 100.00 on "
                             "01/03/2021; this statement closes at 6 110.00 (10.00 apart)."));
}

// Balances worked from a statement at any day: before it, inside it and after it.
TEST(ContinuityBalance, AtAnyDayFromOneStatement)
{
    TDailyMovements lines;
    lines.Add(QDate(2021, 3, 1), -10000);
    lines.Add(QDate(2021, 3, 15), 50000);
    lines.Add(QDate(2021, 4, 2), -2500);
    lines.Add(QDate(2021, 2, 20), 7000);
    const TStoredStatement march{100, QDate(2021, 3, 1), QDate(2021, 3, 31), 100000, 140000, 2, {}};
    struct TCase {
        QDate Day;
        TCents Balance;
    };
    for (const TCase &c :
         {TCase{QDate(2021, 2, 28), 100000}, TCase{QDate(2021, 2, 19), 93000}, TCase{QDate(2021, 3, 10), 90000},
          TCase{QDate(2021, 3, 31), 140000}, TCase{QDate(2021, 4, 5), 137500}})
        EXPECT_EQ(BooksBalanceAt(march, lines, c.Day), c.Balance) << c.Day.toString(Qt::ISODate).toStdString();
}

// A statement's opening and closing balances as the books keep them: every statement of the
// reader folder imported into personal books without lines, its Balances row read back and held
// to the balances its expected file gives (which the reader tests hold the reader to).
#include "import/uimporter.h"

#include "support/personalbooks.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

using namespace tillora;
using namespace tillora::test;

namespace {

TCents JsonCents(const QJsonObject &statement, const char *key)
{
    return TCents(std::llround(statement.value(QLatin1String(key)).toDouble() * 100));
}

// The rows of a query, one per line, readable when a check fails.
std::string Rows(TPersonalBooks &books, const QString &sql)
{
    return books.Rows(sql).join(QLatin1Char('\n')).toStdString();
}

} // namespace

// Every statement of the reader fixtures, imported into books without lines or balances,
// keeps its own opening and closing balance.
class StoredBalanceOf : public ::testing::TestWithParam<std::string> {};

TEST_P(StoredBalanceOf, TheStatementKeepsItsOwnOpeningAndClosing)
{
    const QDir dir(TestDataPath(QStringLiteral("import/statements")));
    const QFileInfo file(dir.filePath(QString::fromStdString(GetParam())));
    QFile expectedFile(dir.filePath(file.completeBaseName() + QStringLiteral(".json")));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const QJsonObject expected = QJsonDocument::fromJson(expectedFile.readAll()).object();
    if (expected.value(QStringLiteral("records")).toArray().isEmpty())
        GTEST_SKIP() << "a statement without lines stores no balance";

    TPersonalBooks books;
    TTilloraImporter importer(*books.Connector);
    importer.FileName = file.filePath();
    // The reader tests hold detection to this layout.
    importer.LayoutCode = expected.value(QStringLiteral("layout")).toInt();
    importer.OnMissingAccount = [] { return QStringLiteral("STATEMENT"); };
    ASSERT_TRUE(importer.LoadFile());
    ASSERT_TRUE(importer.Save()) << importer.LastError.toStdString();

    EXPECT_EQ(Rows(books, QStringLiteral("SELECT SBankAccount, WBatch FROM Balances")),
              (importer.Account + QLatin1Char('|') + QString::number(importer.BatchId)).toStdString());
    EXPECT_EQ(Rows(books,
                   QStringLiteral("SELECT CAST(round(FOpen*100) AS INTEGER), CAST(round(FClose*100) AS "
                                  "INTEGER) FROM Balances")),
              (QString::number(JsonCents(expected, "openingBalance")) + QLatin1Char('|')
               + QString::number(JsonCents(expected, "closingBalance")))
                  .toStdString());
}

INSTANTIATE_TEST_SUITE_P(StoredBalances, StoredBalanceOf,
                         ::testing::ValuesIn(FixtureFiles(QStringLiteral("import/statements"))),
                         [](const auto &info) { return FixtureTestName(info.param); });

// The account line of FNB's transaction history gives the balance after its newest line.
TEST(StoredBalances, FnbHistoryOpensBeforeItsLinesAndClosesAtTheAccountBalance)
{
    TPersonalBooks books;
    TTilloraImporter importer(*books.Connector);
    importer.FileName = TestDataPath(QStringLiteral("import/statements/fnb-closing-balance-24.csv"));
    importer.LayoutCode = 24;
    ASSERT_TRUE(importer.LoadFile());
    ASSERT_TRUE(importer.Save()) << importer.LastError.toStdString();
    EXPECT_EQ(Rows(books,
                   QStringLiteral("SELECT DStartDate, DEndDate, CAST(round(FOpen*100) AS INTEGER), "
                                  "CAST(round(FClose*100) AS INTEGER), CAST(round(FBalance*100) AS INTEGER) "
                                  "FROM Balances")),
              "2021-02-26|2021-03-01|1100000|1173500|73500");
}

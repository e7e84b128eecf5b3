// What every statement load checks once the reader is done: lines whose date or amount did not
// read are named, a file whose dates or amounts mostly do not read is refused, and the balances
// come from the balance column whichever way the bank lists its lines. The fixtures are in the
// form the banks write them (CR LF, newest lines first, a balance that is the balance now).
#include "core/errors.h"
#include "import/bnkstream.h"
#include "import/detect.h"
#include "statementcheck.h"
#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace tillora;

namespace {

QString CheckFile(const char *name)
{
    return QDir(test::TestDataPath(QStringLiteral("import/checks"))).filePath(QString::fromLatin1(name));
}

long long Cents(long double value) { return std::llroundl(value * 100.0L); }

struct TReadCase {
    const char *Name;
    const char *File;
    long long Opening; // cents
    long long Closing;
    bool Mismatch;
    int ProblemLines;
    const char *Warning; // a warning that holds this text; null for none
};

void PrintTo(const TReadCase &c, std::ostream *os) { *os << c.Name; }

class StatementCheck : public ::testing::TestWithParam<TReadCase> {};

TEST_P(StatementCheck, BalancesAndLinesAsTheFileHasThem)
{
    const TReadCase &c = GetParam();
    const QString path = CheckFile(c.File);
    TBnkImport import;
    import.LoadFromFile(path, DetectFileFormat(path));
    ASSERT_NE(import.Reader(), nullptr);
    const TBankStreamBase &r = *import.Reader();
    EXPECT_EQ(Cents(r.OpeningBalance), c.Opening);
    EXPECT_EQ(Cents(r.ClosingBalance), c.Closing);
    EXPECT_EQ(r.BalanceMismatch, c.Mismatch) << r.Warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.ProblemLines, c.ProblemLines) << r.Warnings.join(QLatin1Char('\n')).toStdString();
    if (c.Warning) {
        const QString all = r.Warnings.join(QLatin1Char('\n'));
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.Warning))) << all.toStdString();
    } else {
        EXPECT_TRUE(r.Warnings.isEmpty()) << r.Warnings.join(QLatin1Char('\n')).toStdString();
    }
    if (!c.Mismatch)
        test::ExpectAddsUp(r);
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, StatementCheck,
    ::testing::Values(
        // The balance line of the export is the balance after its newest line, listed first.
        TReadCase{"NewestFirstHistoryOpensBeforeItsOldestLine", "fnb-history-newest-first-26.csv", 250000, 241500,
                  false, 0, nullptr},
        TReadCase{"NewestFirstInvestecKeepsOpeningAndClosingApart", "investec-newest-first-42.csv", 500000, 1550000,
                  false, 0, nullptr},
        TReadCase{"ABalanceThatDisagreesIsNamed", "absa-balance-disagrees-34.csv", 500000, 1910000, true, 0,
                  "line 4 \"CASH DEP BRANCH\" shows 20100.00, but the balance before it and its amount give 20150.00"},
        // The first line that does not carry the balance on is named with both figures.
        TReadCase{"ARunningBalanceThatBreaksAtLine7", "absa-breaks-at-line-7-34.csv", 100000, 293750, true, 0,
                  "at 1 of the file's lines: line 7 \"ATM WITHDRAWAL\" shows 2950.00, but the balance before it and "
                  "its amount give 2900.00"},
        TReadCase{"AnImpossibleDayIsNamed", "malformed-lines-34.csv", 0, 84500, false, 2,
                  "Line 3 \"20120231,CARD PURCHASE,-100.00,900.00\": its date did not read and would be stored as "
                  "1990-01-01."},
        TReadCase{"AMissingAmountIsNamed", "malformed-lines-34.csv", 0, 84500, false, 2,
                  "Line 4 \"20120301,DEBIT ORDER,,900.00\": it has no amount (it would be stored as 0.00)."}),
    [](const auto &info) { return std::string(info.param.Name); });

struct TRefusedCase {
    const char *Name;
    const char *File;
    const char *Message;
    int Line;
};

void PrintTo(const TRefusedCase &c, std::ostream *os) { *os << c.Name; }

class StatementRefused : public ::testing::TestWithParam<TRefusedCase> {};

TEST_P(StatementRefused, SaysWhichLayoutItLookedLikeAndWhy)
{
    const TRefusedCase &c = GetParam();
    const QString path = CheckFile(c.File);
    TBnkImport import;
    try {
        import.LoadFromFile(path, DetectFileFormat(path));
        FAIL() << "the file was read";
    } catch (const TImportError &e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Message))) << e.Message().toStdString();
        EXPECT_EQ(e.LineNo(), c.Line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, StatementRefused,
    ::testing::Values(
        // Detected by its header line, its dates are not the layout's.
        TRefusedCase{"ForeignDatesUnderAKnownHeader", "foreign-dates-34.csv",
                     "This file looks like layout 34, but its dates are not in the form YYYYMMDD: 4 of its 4 lines", 2},
        TRefusedCase{"AmountsWhereTheLayoutHasNone", "standard-amounts-elsewhere-17.csv",
                     "This file looks like layout 17, but its amounts are not where that layout has them: 3 of its 3",
                     2}),
    [](const auto &info) { return std::string(info.param.Name); });

// The whole reading of each file, as `tillora-cli parse` prints it.
class CheckedStatementFile : public ::testing::TestWithParam<std::string> {};

TEST_P(CheckedStatementFile, ReadsAsExpected)
{
    const QFileInfo file(CheckFile(GetParam().c_str()));
    const QString actual = test::StatementJson(file.filePath(), nullptr, DetectFileFormat(file.filePath()));
    test::ExpectMatchesFile(actual, file.dir().filePath(file.completeBaseName() + QStringLiteral(".json")));
}

INSTANTIATE_TEST_SUITE_P(Checks, CheckedStatementFile,
                         ::testing::ValuesIn(test::FixtureFiles(QStringLiteral("import/checks"))),
                         [](const auto &info) { return test::FixtureTestName(info.param); });

} // namespace

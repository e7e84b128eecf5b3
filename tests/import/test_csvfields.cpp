/*
 * Pins down the helpers that turn one line of a bank CSV file into fields, amounts, dates and
 * header matches. Most tests feed a table of texts to several helpers at once, so that a row shows
 * where they agree and where they differ. Bad input is part of each table: an amount that cannot
 * be read gives 0 and a date gives 1 January 1990, with no exception. The statement dates are the
 * one helper here with state, so their reads depend on order.
 */
#include "import/csvfields.h"

#include "core/globals.h"

#include "import/strhelpers.h"

#include <gtest/gtest.h>

#include <random>

using namespace tillora;

namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }

} // namespace

TEST(CsvFields, QuotedFieldsKeepTheirSeparatorsAndLoseTheirQuotes)
{
    // Fields count from 1. Two commas in a row make the empty fourth field and a pair of quotes
    // the empty fifth, and QString compares a null and an empty string as equal, so both match
    // QString().
    const TCsvFields f(QStringLiteral("2021/03/01,\"SMITH, J\",-12.50,,\"\",\"half"));
    EXPECT_EQ(f.Count(), 6);
    EXPECT_EQ(f(1), QStringLiteral("2021/03/01"));
    EXPECT_EQ(f(2), QStringLiteral("SMITH, J"));
    EXPECT_EQ(f(3), QStringLiteral("-12.50"));
    EXPECT_EQ(f(4), QString());
    EXPECT_EQ(f(5), QString());
    // An unclosed quote runs to the end of the line and keeps its quote.
    EXPECT_EQ(f(6), QStringLiteral("\"half"));
    EXPECT_EQ(f(7), QString()) << "a field the line does not have is empty";
    EXPECT_EQ(f(0), QString());
    // Joining works on the fields after their quotes are gone, so the comma inside the name can no
    // longer be told from a separator.
    EXPECT_EQ(f.Joined(3), QStringLiteral("2021/03/01,SMITH, J,-12.50"));

    const TCsvFields semi(QStringLiteral("1;\"a;b\";c"), QLatin1Char(';'));
    EXPECT_EQ(semi.Count(), 3);
    EXPECT_EQ(semi(2), QStringLiteral("a;b"));
}

// One text with the result due from PlainNumber, LocaleAmount and SignedAmount, in that order.
struct TAmountCase {
    const char *Text;
    long double Plain;
    long double Locale;
    long double Signed;
};

TEST(CsvFields, AmountsReadAsEachHelperSays)
{
    // The rows where the columns differ matter most. In "-12,345,678" LocaleAmount takes the last
    // comma as the decimal sign and gives -12345.678, while the other two group by thousands. In
    // "1e3" it drops the letter and reads 13, where the others read an exponent. "R-12.50" defeats
    // only PlainNumber, and "--5" is a number only to SignedAmount.
    const TAmountCase cases[] = {
        {"  12.50 ", 12.5L, 12.5L, 12.5L},
        {"-100", -100, -100, -100},
        {"+7.25", 7.25L, 7.25L, 7.25L},
        {"1,234.56", 1234.56L, 1234.56L, 1234.56L},
        {"-12,345,678", -12345678, -12345.678L, -12345678},
        {"1 234.50", 1234.5L, 1234.5L, 1234.5L},
        {"1,23,456.00", 0, 123456, 0},
        {"1,2345.00", 0, 12345, 0},
        {"1 234,56", 0, 1234.56L, 0},
        {"100,00", 0, 100, 0},
        {"R-12.50", 0, -12.5L, -12.5L},
        {"1000.00-", 0, 0, 0},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"1e3", 1000, 13, 1000},
        {"--5", 0, 0, -5},
    };
    for (const TAmountCase &c : cases) {
        const QString text = QString::fromLatin1(c.Text);
        // The comparison is exact, so for a value such as 1234.56 the helper must return the very
        // long double that the literal has.
        EXPECT_EQ(PlainNumber(text), c.Plain) << c.Text;
        EXPECT_EQ(LocaleAmount(text), c.Locale) << c.Text;
        EXPECT_EQ(SignedAmount(text), c.Signed) << c.Text;
    }
    EXPECT_EQ(PlainNumber(QStringLiteral("1\u00A0234.50")), 1234.5L) << "a no-break space groups digits too";
    EXPECT_TRUE(IsPlainNumber(QStringLiteral(" 20210301 ")));
    EXPECT_FALSE(IsPlainNumber(QStringLiteral("2021/03/01")));
    EXPECT_FALSE(IsPlainNumber(QString()));
}

TEST(CsvFields, TextHelpers)
{
    EXPECT_EQ(TrimLeadingZeros(QStringLiteral(" 000123045 ")), QStringLiteral("123045"));
    // Nothing but zeros leaves an empty text, not a single 0.
    EXPECT_EQ(TrimLeadingZeros(QStringLiteral("000")), QString());
    EXPECT_EQ(CollapseBlanks(QStringLiteral("  POS   PURCHASE  SHOP ")), QStringLiteral("POS PURCHASE SHOP"));
    EXPECT_EQ(Unquoted(QStringLiteral(" \"12.50\" ")), QStringLiteral("12.50"));
    // A lone quote is not a pair, so it stays.
    EXPECT_EQ(Unquoted(QStringLiteral("\"")), QStringLiteral("\""));
}

// Form chooses the reader in the test below, and Text is what it gets.
struct TDateCase {
    const char *Form;
    const char *Text;
    QDate Expected;
};

TEST(CsvFields, DateForms)
{
    const int thisYear = Today().year();
    // The partial dates show what each reader falls back on. Under ymd8z "1503" is 15 March of
    // this year, but "3150" has no month 50 and fails. Under dmny a missing year becomes 1990, and
    // a month that is not a known name becomes January with the day kept. With dmny-num the number
    // 03 is a month, but 13 still falls back to January.
    const TDateCase cases[] = {
        {"ymd8", "20210315", D(2021, 3, 15)},
        {"ymd8", "2021-03-15", D(2021, 3, 15)},
        {"ymd8", "020210315x", D(2021, 3, 15)},
        {"ymd8", "20210230", D(1990, 1, 1)},
        {"ymd8", "", D(1990, 1, 1)},
        {"ymd8z", "1503", D(thisYear, 3, 15)},
        {"ymd8z", "20210315", D(2021, 3, 15)},
        {"ymd8z", "3150", D(1990, 1, 1)},
        {"dmy10", "15/03/2021", D(2021, 3, 15)},
        {"dmy10", "31/02/2021", D(1990, 1, 1)},
        {"ymd6", "210315", D(2021, 3, 15)},
        {"ymd6", "21031", D(2021, 3, 1)},
        {"ymd6", "2103xx", D(1990, 1, 1)},
        {"sep", "2021-03-15 10:11", D(2021, 3, 15)},
        {"sep", "2021/3/15", D(1990, 1, 1)},
        {"dmny", "15-Mar-2021", D(2021, 3, 15)},
        {"dmny", "15/Mar/21", D(2021, 3, 15)},
        {"dmny", "15 mar 2021", D(2021, 3, 15)},
        {"dmny", "15 March 2021", D(2021, 3, 15)},
        {"dmny", "15 Ma 2021", D(2021, 3, 15)},
        {"dmny", "15 Mar", D(1990, 3, 15)},
        {"dmny", "15/03/2021", D(2021, 1, 15)},
        {"dmny", "xx Mar 2021", D(1990, 1, 1)},
        {"dmny-num", "15/03/2021", D(2021, 3, 15)},
        {"dmny-num", "15/13/2021", D(2021, 1, 15)},
    };
    for (const TDateCase &c : cases) {
        const QString form = QString::fromLatin1(c.Form);
        const QString text = QString::fromLatin1(c.Text);
        QDateTime value;
        if (form == QLatin1String("ymd8"))
            value = DateYmd8(text);
        else if (form == QLatin1String("ymd8z"))
            value = DateYmd8z(text);
        else if (form == QLatin1String("dmy10"))
            value = DateDmy10(text);
        else if (form == QLatin1String("ymd6"))
            value = DateYmd6(text);
        else if (form == QLatin1String("sep"))
            value = DateYmdSeparated(text);
        else
            value = DateDayMonthNameYear(text, form == QLatin1String("dmny-num"));
        EXPECT_EQ(value.date(), c.Expected) << c.Form << " " << c.Text;
        EXPECT_EQ(value.time(), QTime(0, 0)) << c.Text;
        // Time and zone are checked for failed dates too, so the fallback must also be midnight
        // UTC.
        EXPECT_EQ(value.timeSpec(), Qt::UTC) << c.Text;
    }
}

TEST(CsvFields, FnbStatementDatesMoveIntoTheNextYearAtJanuary)
{
    // The object keeps its year between reads, so the order of these lines is part of the test.
    // January after December moves 2021 to 2022, and the second January line does not move it
    // again.
    TFnbStatementDates dates(2021);
    EXPECT_EQ(dates.Read(QStringLiteral("28 Dec")).date(), D(2021, 12, 28));
    EXPECT_EQ(dates.Read(QStringLiteral("02 Jan")).date(), D(2022, 1, 2));
    EXPECT_EQ(dates.Read(QStringLiteral("15 January")).date(), D(2022, 1, 15)) << "long names are known";
    EXPECT_EQ(dates.Read(QStringLiteral("01 Feb 2022")).date(), D(2022, 2, 1));
    EXPECT_EQ(dates.Year(), 2022);

    // A statement that starts in February does not move on at its first January line.
    TFnbStatementDates early(2021);
    EXPECT_EQ(early.Read(QStringLiteral("10 Feb")).date(), D(2021, 2, 10));
    EXPECT_EQ(early.Read(QStringLiteral("11 Jan")).date(), D(2021, 1, 11));
    EXPECT_EQ(early.Read(QStringLiteral("xx Feb")).date(), D(1990, 1, 1));
}

// HeaderStarts tells most lines apart by their first character before it cleans them; on
// lines made of the characters cleaning treats specially it must answer as the full
// comparison does.
TEST(CsvFields, HeaderStartsAgreesWithComparingCleanedLines)
{
    // Quotes, blanks, a comma, a tab and a control character stand beside letters, so short random
    // lines often begin with something that cleaning removes.
    const QString alphabet = QStringLiteral("\"' ,\taB\x01\u00e9");
    const char *const prefixes[] = {"a", ",a", "B,a", "\"a", ",", "a,B", "' a"};
    // The fixed seed gives the same 20000 lines in each run, so a failure can be repeated. Lengths
    // run from 0 to 6, which includes the empty line.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        QString line;
        const int length = int(random() % 7);
        for (int i = 0; i < length; ++i)
            line += alphabet.at(int(random() % uint32_t(alphabet.size())));
        for (const char *prefix : prefixes) {
            const QLatin1StringView p(prefix);
            // A match on the raw line or on the cleaned line is enough. The prefix is cleaned as
            // well, since some prefixes contain quotes and blanks themselves.
            const bool full =
                StartsText(line, p) || CleanCsvLine(line).startsWith(CleanCsvLine(QString(p)), Qt::CaseInsensitive);
            ASSERT_EQ(HeaderStarts(line, p), full) << "line [" << line.toStdString() << "] prefix [" << prefix << "]";
        }
    }
}

/*
 * Checks the helpers that turn raw statement text into dates, amounts and cleaned lines, and those
 * that hash a line into an id or key. Most checks are tables: a row holds a name, an input and the
 * expected result, a parameterised test feeds it to one helper, and RowName puts the row's name
 * into the test's name. The id and key tests build their expected values with StringCrc32, so they
 * rest on the CRC vectors, which hold that function to fixed numbers. Date tests read "today"
 * through a provider that TodayGuard replaces while a test body runs.
 */
#include "import/strhelpers.h"

#include "core/globals.h"

#include <gtest/gtest.h>

using namespace tillora;

namespace {

QString Hex(uint32_t value, int digits)
{
    // Pads with zeros on the left but never cuts: Hex(0x0415123F, 10) gives "000415123F", while a
    // value with more digits than asked for comes back whole.
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// The id's parts: date 0..7, description 8..16, amount 17..26, sequence 27..31.
QString AmountPart(const QString &id) { return id.mid(17, 10); }

// Works for any row type with a Name member. GoogleTest accepts only letters, digits and
// underscores in these names and refuses duplicates within one instantiation, so a new row needs a
// Name that fits.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row> &info)
{
    return std::string(info.param.Name);
}

// Two-digit years take the century of "today"; pin it so the table does not age.
struct TodayGuard {
    explicit TodayGuard(QDate day)
    {
        // The lambda keeps its own copy of the day, because the parameter is gone once the
        // constructor returns.
        SetTodayProvider([day] { return day; });
    }
    // Runs however the test body is left, so the pinned day does not reach later tests. It sets
    // nullptr rather than the provider found before, so guards must not be nested: the end of an
    // inner one would also drop the outer one's day.
    ~TodayGuard() { SetTodayProvider(nullptr); }
};

} // namespace

// ---- CRC-32 ---------------------------------------------------------------------------------

struct CrcRow {
    const char *Name;
    QString Text;
    uint32_t Crc;
};
// GoogleTest finds this overload through the row's type, so it has to stay in the namespace of
// that type. It makes a failure show the row's name instead of a dump of its bytes.
void PrintTo(const CrcRow &row, std::ostream *os) { *os << row.Name; }

class Crc32 : public ::testing::TestWithParam<CrcRow> {};

// Both sides go through Hex so that a mismatch is reported as eight hex digits, the form the table
// is written in.
TEST_P(Crc32, MatchesStandardCrc) { EXPECT_EQ(Hex(StringCrc32(GetParam().Text), 8), Hex(GetParam().Crc, 8)); }

// Non-ASCII text is hashed as the single-byte code page the statements were written in.
INSTANTIATE_TEST_SUITE_P(Vectors, Crc32,
                         ::testing::Values(CrcRow{"CheckString", QStringLiteral("123456789"), 0xCBF43926u},
                                           CrcRow{"Empty", QString(), 0x00000000u},
                                           CrcRow{"OneLetter", QStringLiteral("a"), 0xE8B7BE43u},
                                           CrcRow{"NegativeTenths", QStringLiteral("-123"), 0x0415123Fu},
                                           CrcRow{"LatinOneByte", QStringLiteral("Caf\u00e9"), 0x0B811F25u},
                                           CrcRow{"EuroIsByte80", QStringLiteral("\u20ac"), 0x3FBA6CADu}),
                         RowName<CrcRow>);

// ---- MakeTransId ----------------------------------------------------------------------------

TEST(MakeTransId, KnownLine)
{
    const QString id = MakeTransId(QStringLiteral("Deposit"), 1, -12.34, QDate(2021, 3, 15));
    EXPECT_EQ(id.size(), 32);
    // The date part is day, year, month in hex: 0F is 15, 07E5 is 2021 and 03 is March. With the
    // day in front, ids do not sort by date.
    EXPECT_TRUE(id.startsWith(QStringLiteral("0F07E503"))) << id.toStdString();
    EXPECT_TRUE(id.endsWith(QStringLiteral("00001"))) << id.toStdString();
    // The amount is hashed as text in whole tenths: -12.34 gives -123.4, cut to "-123". Its CRC
    // has eight hex digits, so the ten-digit part starts with two zeros. Amounts that differ only
    // past the first decimal, such as -12.34 and -12.39, share this part.
    EXPECT_EQ(AmountPart(id), Hex(StringCrc32(QStringLiteral("-123")), 10));
    // Every part checked against an independent CRC: 253ADE74 is CRC-32("Deposit1").
    EXPECT_EQ(id, QStringLiteral("0F07E5030253ADE74000415123F00001"));
}

// The sequence enters the id twice, once in decimal behind the description before hashing ("Fee2")
// and once as the last five hex digits. The amount part does not depend on it.
TEST(MakeTransId, SequenceSeparatesIdenticalLinesOfADay)
{
    const QDate day(2021, 3, 15);
    const QString first = MakeTransId(QStringLiteral("Fee"), 1, -5.0, day);
    const QString second = MakeTransId(QStringLiteral("Fee"), 2, -5.0, day);
    EXPECT_NE(first, second);
    EXPECT_EQ(second.mid(8, 9), Hex(StringCrc32(QStringLiteral("Fee2")), 9));
    EXPECT_EQ(AmountPart(first), AmountPart(second));
    // 0x12345 fills all five digits, which shows that the sequence is written in hex and not
    // shortened. Five digits reach up to 0xFFFFF, or 1048575.
    EXPECT_TRUE(MakeTransId(QStringLiteral("Fee"), 0x12345, -5.0, day).endsWith(QStringLiteral("12345")));
}

struct TenthsRow {
    const char *Name;
    double Amount;
    // The text that is hashed, not a number: cutting -0.05 to tenths must give "0", as a "-0"
    // would have another CRC.
    const char *Tenths;
};
void PrintTo(const TenthsRow &row, std::ostream *os) { *os << row.Name; }

class TransIdAmount : public ::testing::TestWithParam<TenthsRow> {};

// Needs a long double wider than double. The double nearest 0.30 lies just below it, so ten times
// that stays under 3 in extended precision and is cut to 2, while a product rounded to double
// becomes 3.
TEST_P(TransIdAmount, HashesTruncatedExtendedTenths)
{
    const QString id = MakeTransId(QStringLiteral("x"), 1, GetParam().Amount, QDate(2021, 3, 15));
    EXPECT_EQ(AmountPart(id), Hex(StringCrc32(QString::fromLatin1(GetParam().Tenths)), 10));
}

// 0.30 and 100.10 are just below 3 and 1001 tenths; a double product would round them up.
INSTANTIATE_TEST_SUITE_P(Amounts, TransIdAmount,
                         ::testing::Values(TenthsRow{"Withdrawal", -12.34, "-123"}, TenthsRow{"ThirtyCents", 0.30, "2"},
                                           TenthsRow{"HundredAndTen", 100.10, "1000"}, TenthsRow{"Zero", 0.0, "0"},
                                           TenthsRow{"SmallNegativeIsZero", -0.05, "0"},
                                           TenthsRow{"Million", 1000000.0, "10000000"}),
                         RowName<TenthsRow>);

// ---- MakeLineKey ----------------------------------------------------------------------------

TEST(MakeLineKey, HashesDaySerialTextAccountAndCents)
{
    // CRC-32 of "44270|Deposit|12345678|-1234": the extended -12.34 times 100 rounds to -1234.
    EXPECT_EQ(MakeLineKey(QDate(2021, 3, 15), QStringLiteral("Deposit"), QStringLiteral(" 12345678 "), -12.34L),
              -841562662);
    // The same amount arriving as a double is a hair above -1234 cents and truncates to -1233.
    EXPECT_EQ(MakeLineKey(QDate(2021, 3, 15), QStringLiteral("Deposit"), QStringLiteral("12345678"),
                          static_cast<long double>(-12.34)),
              1404194937);
    // Any text: the checksum of the pieces joined, characters past ASCII as Windows-1252 bytes,
    // blanks and control characters trimmed off the account, huge and negative amounts whole.
    struct TKeyRow {
        QDate Date;
        QString Description;
        QString Account;
        long double Amount;
        // Kept as text because two rows do not fit 64 bits: 1e17 is 10^19 cents and -1e19 is
        // -10^21. The row of -0.004 expects "0", without a sign.
        const char *Cents;
    };
    // The first row also has a "|" inside the description, which is hashed as it stands, and a day
    // before the serial count begins: where 15 March 2021 is 44270, 29 December 1899 is -1.
    const TKeyRow rows[] = {
        {QDate(1899, 12, 29), QStringLiteral("CAF\u00C9 \u20AC5 | \u4E2D"), QStringLiteral("\t 62 51\n"), 1e17L,
         "10000000000000000000"},
        {QDate(2021, 3, 15), QString(), QString(), -0.004L, "0"},
        {QDate(2021, 3, 15), QStringLiteral("X"), QStringLiteral("   "), -1e19L, "-1000000000000000000000"},
    };
    for (const TKeyRow &r : rows) {
        // Only the account is trimmed, and only at its ends: "\t 62 51\n" becomes "62 51", and
        // three blanks become an empty piece between two bars. The description goes in untouched.
        QString account = r.Account.trimmed();
        const QString text = QString::number(DateToSerial(r.Date)) + u'|' + r.Description + u'|' + account + u'|'
            + QLatin1String(r.Cents);
        // The key is the CRC's 32 bits read as a signed number, so a checksum of 2^31 or more
        // comes out negative: 3453404634 is the -841562662 expected above.
        EXPECT_EQ(MakeLineKey(r.Date, r.Description, r.Account, r.Amount), static_cast<int32_t>(StringCrc32(text)))
            << text.toStdString();
    }
}

// ---- ParseStatementDate ---------------------------------------------------------------------

struct DateRow {
    const char *Name;
    const char *Text;
    // Fills in the year only where the month is a name: "15 Mar" with 2019 gives 2019, but the
    // numeric "15/03" gets 1990 whatever stands here.
    int DefaultYear;
    // Exchanges day and month in separated numeric dates, year-first ones included: "2021-03-12"
    // becomes 3 December. Eight digits in a row are left as they are.
    bool Swap;
    // 1 January 1990 is the answer for text that cannot be read as a date, so a caller cannot tell
    // it from a real line of that day.
    QDate Expected;
};
void PrintTo(const DateRow &row, std::ostream *os) { *os << row.Name; }

class StatementDate : public ::testing::TestWithParam<DateRow> {};

TEST_P(StatementDate, Parses)
{
    const TodayGuard today(QDate(2024, 6, 1));
    const DateRow &r = GetParam();
    const QDateTime got = ParseStatementDate(QString::fromLatin1(r.Text), r.DefaultYear, r.Swap);
    EXPECT_EQ(got.date(), r.Expected);
    // Holds for unreadable text as well: the fallback date also comes with midnight, not with an
    // invalid time.
    EXPECT_EQ(got.time(), QTime(0, 0));
}

// Rows that look alike take different paths. "15-mar-21" reads 21 as a year, while in "Mar 15 21"
// it is ignored and the default year is used. "2021/03/150" has its day cut to 15, but the
// five-digit year of "15/03/20211" makes the whole date unreadable.
INSTANTIATE_TEST_SUITE_P(
    Forms, StatementDate,
    ::testing::Values(DateRow{"DayMonthNameYear", "15 Mar 2021", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"LongMonthName", "15 March 2021", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"CaseAndBlanksIgnored", "  15 MAR 2021 ", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"DashedWithTwoDigitYear", "15-mar-21", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"NameFirstWithYear", "Mar 15 2021", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"NameFirstCommaYear", "March 15, 2021", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"NameFirstNoYear", "Mar 15", 2022, false, QDate(2022, 3, 15)},
                      DateRow{"NameFirstSmallNumberIsNoYear", "Mar 15 21", 2022, false, QDate(2022, 3, 15)},
                      DateRow{"DayFirstNoYearTakesDefault", "15 Mar", 2022, false, QDate(2022, 3, 15)},
                      DateRow{"DayFirstNoYearOtherDefault", "15 Mar", 2019, false, QDate(2019, 3, 15)},
                      DateRow{"NameFirstNoYearOtherDefault", "Mar 15", 2019, false, QDate(2019, 3, 15)},
                      DateRow{"YearFirstSlashes", "2021/03/15", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"YearFirstSingleDigits", "2021-3-5", 2022, false, QDate(2021, 3, 5)},
                      DateRow{"YearFirstDayCutToTwoDigits", "2021/03/150", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"DayFirstTwoDigitYear", "15/03/21", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"DayFirstSingleDigits", "5.3.2021", 2022, false, QDate(2021, 3, 5)},
                      DateRow{"EightDigits", "20210315", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"EightDigitsAfterBlanksGo", "2021 03 15", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"NumericWithoutYearIs1990", "15/03", 2022, false, QDate(1990, 3, 15)},
                      DateRow{"SwapReadsMonthFirst", "03/15/2021", 2022, true, QDate(2021, 3, 15)},
                      DateRow{"SwapLeavesEightDigits", "20210315", 2022, true, QDate(2021, 3, 15)},
                      DateRow{"SwapOfDayFirstIsInvalid", "15/03/2021", 2022, true, QDate(1990, 1, 1)},
                      DateRow{"Empty", "", 2022, false, QDate(1990, 1, 1)},
                      DateRow{"Words", "opening balance", 2022, false, QDate(1990, 1, 1)},
                      DateRow{"ThreeLeadingDigits", "123/03/2021", 2022, false, QDate(1990, 1, 1)},
                      DateRow{"NoSuchDay", "31/02/2021", 2022, false, QDate(1990, 1, 1)},
                      DateRow{"YearBeyondDateRange", "15/03/20211", 2022, false, QDate(1990, 1, 1)},
                      DateRow{"NameWithoutDay", "mar", 2022, false, QDate(1990, 1, 1)},
                      // The shapes read without splitting, at their edges.
                      DateRow{"IsoDots", "2021.03.15", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"IsoTwoDigitYearTakesTheCentury", "0021-03-15", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"IsoNoSuchDay", "2021-02-30", 2022, false, QDate(1990, 1, 1)},
                      DateRow{"IsoYearZeroTakesTheCentury", "0000-03-15", 2022, false, QDate(2000, 3, 15)},
                      DateRow{"IsoSwapped", "2021-03-12", 2022, true, QDate(2021, 12, 3)},
                      DateRow{"DayFirstDashes", "15-03-2021", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"EightDigitsNoSuchMonth", "20211315", 2022, false, QDate(1990, 1, 1)},
                      DateRow{"MixedSeparators", "2021/03-15", 2022, false, QDate(2021, 3, 15)},
                      DateRow{"EightWithLetter", "2021031x", 2022, false, QDate(1990, 1, 1)}),
    RowName<DateRow>);

TEST(StatementDateCentury, TwoDigitYearTakesTodaysCentury)
{
    // A day in another century shows that the century is not fixed at 2000: 21 becomes 2121, in
    // the numeric form and in the one with a month name.
    const TodayGuard today(QDate(2105, 6, 1));
    EXPECT_EQ(ParseStatementDate(QStringLiteral("15/03/21"), 2022, false).date(), QDate(2121, 3, 15));
    EXPECT_EQ(ParseStatementDate(QStringLiteral("15 Mar 21"), 2022, false).date(), QDate(2121, 3, 15));
}

// ---- Line cleaning --------------------------------------------------------------------------

struct TextRow {
    const char *Name;
    QString Text;
    QString Expected;
};
void PrintTo(const TextRow &row, std::ostream *os) { *os << row.Name; }

class CleanCsv : public ::testing::TestWithParam<TextRow> {};

TEST_P(CleanCsv, Cleans) { EXPECT_EQ(CleanCsvLine(GetParam().Text), GetParam().Expected); }

// Quotes go where they touch a comma, but the one at the end goes only if the line also began with
// one. A quoted field that is last in an otherwise unquoted line therefore keeps its closing
// quote.
INSTANTIATE_TEST_SUITE_P(
    Lines, CleanCsv,
    ::testing::Values(TextRow{"BlanksAroundCommas", QStringLiteral("  a , b ,c  "), QStringLiteral("a,b,c")},
                      TextRow{"RunOfBlanksBeforeComma", QStringLiteral("a,  ,b"), QStringLiteral("a,,b")},
                      TextRow{"DoubleQuotedFields", QStringLiteral("\"Date\",\"Amount\""),
                              QStringLiteral("Date,Amount")},
                      TextRow{"SingleQuotedFields", QStringLiteral("'a','b'"), QStringLiteral("a,b")},
                      TextRow{"QuotedEmptyFieldStays", QStringLiteral("a,\"\",b"), QStringLiteral("a,,b")},
                      TextRow{"TrailingQuoteStaysWithoutLeadingOne", QStringLiteral("Date,\"Amount\""),
                              QStringLiteral("Date,Amount\"")},
                      TextRow{"ControlsAndNonAsciiGoTabStays",
                              QStringLiteral("a\x01"
                                             "b\u00e9c\td\r"),
                              QStringLiteral("abc\td")},
                      TextRow{"LoneQuote", QStringLiteral("\""), QString()}, TextRow{"Empty", QString(), QString()}),
    RowName<TextRow>);

struct SqueezeRow {
    const char *Name;
    QString Text;
    QChar Separator;
    QString Expected;
};
void PrintTo(const SqueezeRow &row, std::ostream *os) { *os << row.Name; }

class Squeeze : public ::testing::TestWithParam<SqueezeRow> {};

TEST_P(Squeeze, Squeezes) { EXPECT_EQ(SqueezeSeparators(GetParam().Text, GetParam().Separator), GetParam().Expected); }

// A separator is replaced only where a blank touches it, and the replacement is always a comma.
// The bare tab in "c\td" therefore stays, and "a;  b" keeps a blank: "; " becomes ",", after which
// no semicolon is left to take the second one.
INSTANTIATE_TEST_SUITE_P(Lines, Squeeze,
                         ::testing::Values(SqueezeRow{"CommaRuns", QStringLiteral("  a   ,   b,c "), QLatin1Char(','),
                                                      QStringLiteral("a,b,c")},
                                           SqueezeRow{"TabPairsBecomeCommas", QStringLiteral("a \tb\t c\td"),
                                                      QLatin1Char('\t'), QStringLiteral("a,b,c\td")},
                                           SqueezeRow{"SemicolonRunKeepsOneBlank", QStringLiteral("a;  b"),
                                                      QLatin1Char(';'), QStringLiteral("a, b")},
                                           SqueezeRow{"TrimsTabsAndLineEnds", QStringLiteral("\t a,b \r\n"),
                                                      QLatin1Char(','), QStringLiteral("a,b")}),
                         RowName<SqueezeRow>);

class Normalise : public ::testing::TestWithParam<TextRow> {};

TEST_P(Normalise, Normalises) { EXPECT_EQ(NormaliseLine(GetParam().Text), GetParam().Expected); }

INSTANTIATE_TEST_SUITE_P(
    Lines, Normalise,
    ::testing::Values(TextRow{"SemicolonsAndTabs", QStringLiteral("a;b\tc"), QStringLiteral("a,b,c")},
                      TextRow{"QuotedSemicolonFields", QStringLiteral("\"x\"; \"y\""), QStringLiteral("x,y")},
                      TextRow{"TabBesideBlank", QStringLiteral("Effective Date \tDescription"),
                              QStringLiteral("Effective Date,Description")}),
    RowName<TextRow>);

// ---- DigitsToAmount -------------------------------------------------------------------------

struct AmountRow {
    const char *Name;
    QString Text;
    long double Expected;
};
void PrintTo(const AmountRow &row, std::ostream *os) { *os << row.Name; }

class Digits : public ::testing::TestWithParam<AmountRow> {};

// Compares exactly, with no tolerance. Where long double is wider than double, a conversion that
// passed through double would miss values such as 1234.56L in the last bits.
TEST_P(Digits, Converts) { EXPECT_EQ(DigitsToAmount(GetParam().Text), GetParam().Expected); }

// Commas are dropped as thousands marks, so a decimal comma makes the amount a hundred times
// larger: "12,50" gives 1250. Text that is no number gives 0, which looks the same as a real zero
// amount.
INSTANTIATE_TEST_SUITE_P(
    Texts, Digits,
    ::testing::Values(AmountRow{"Plain", QStringLiteral("-12.34"), -12.34L},
                      AmountRow{"ThousandsBlankAndCurrency", QStringLiteral("R 1 234.56"), 1234.56L},
                      AmountRow{"ThousandsComma", QStringLiteral("-1,234.50"), -1234.5L},
                      AmountRow{"DecimalCommaVanishes", QStringLiteral("12,50"), 1250.0L},
                      AmountRow{"LeadingPlus", QStringLiteral("+5"), 5.0L},
                      AmountRow{"NoWholePart", QStringLiteral(".5"), 0.5L},
                      AmountRow{"Letters", QStringLiteral("abc"), 0.0L}, AmountRow{"Empty", QString(), 0.0L},
                      AmountRow{"SignAlone", QStringLiteral("-"), 0.0L},
                      AmountRow{"TwoSigns", QStringLiteral("+-5"), 0.0L},
                      AmountRow{"TrailingMinus", QStringLiteral("100.00-"), 0.0L},
                      AmountRow{"TwoFullStops", QStringLiteral("1.2.3"), 0.0L}),
    RowName<AmountRow>);

namespace {

// The pair-by-pair replacement the squeeze stands for, kept here as the reference.
QString SqueezeByPairs(QString s, QChar c)
{
    // Trimming comes first, so blanks, tabs and line ends at the edges are gone before any pair is
    // looked for.
    s = s.trimmed();
    const QString before = QString(QLatin1Char(' ')) + c;
    const QString after = QString(c) + QLatin1Char(' ');
    // One pass takes one blank from a run, so it repeats until no pair is left; each replacement
    // shortens the text, so the loop ends. Blanks before the separator must go first: "x \t x"
    // becomes "x, x", whereas the other order would give "x ,x".
    while (s.contains(before))
        s.replace(before, QStringLiteral(","));
    while (s.contains(after))
        s.replace(after, QStringLiteral(","));
    return s;
}

} // namespace

TEST(SqueezeSeparatorsReference, SameAsReplacingPairsUntilNoneIsLeft)
{
    // Every text of up to six characters over the letters that matter.
    const QString alphabet = QStringLiteral("a ,\t;");
    // Five letters at lengths one to six make 19530 texts for each separator. The alphabet holds
    // all three separators, so commas already in the text also meet those the replacement puts in.
    for (const QChar sep : {QLatin1Char(','), QLatin1Char('\t'), QLatin1Char(';')}) {
        QList<QString> texts{QString()};
        for (int len = 1; len <= 6; ++len) {
            QList<QString> next;
            for (const QString &t : texts) {
                for (const QChar c : alphabet)
                    next.append(t + c);
            }
            // The texts of one length are the stems of the next, each extended by every letter, so
            // none is missed or repeated.
            texts = next;
            for (const QString &t : texts) {
                const QString inner = QLatin1Char('x') + t + QLatin1Char('x'); // keep edge blanks inside
                ASSERT_EQ(SqueezeSeparators(inner, sep), SqueezeByPairs(inner, sep))
                    << "separator " << int(sep.unicode()) << " text '" << inner.toStdString() << "'";
            }
        }
    }
}

TEST(SqueezeSeparatorsReference, LongRunsOfBlanks)
{
    // Both long runs stand before a comma, so replacing pairs would need 200000 passes over the
    // line. The expected text is therefore written out instead of being taken from SqueezeByPairs.
    const QString line = QStringLiteral("x") + QString(200000, QLatin1Char(' ')) + QStringLiteral(",y")
        + QString(200000, QLatin1Char(' ')) + QStringLiteral(", z");
    EXPECT_EQ(SqueezeSeparators(line, QLatin1Char(',')), QStringLiteral("x,y,z"));
}

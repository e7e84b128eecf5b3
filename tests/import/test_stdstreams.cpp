#include "import/stdstreams.h"

#include "core/errors.h"
#include "import/detect.h"
#include "import/statementjson.h"
#include "statementcheck.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

QString StandardFolder() { return test::TestDataPath(QStringLiteral("import/standard")); }

// What a fixture's name asks of the reading: "-dmy"/"-mdy" name the date order, "-cp852" the
// encoding, as the user would on the command line.
struct TReading {
    QString Encoding;
    TDateOrder Order = TDateOrder::Undecided;
};

TReading ReadingOf(const QString &base)
{
    TReading reading;
    if (base.endsWith(QLatin1String("-dmy")))
        reading.Order = TDateOrder::DayMonth;
    if (base.endsWith(QLatin1String("-mdy")))
        reading.Order = TDateOrder::MonthDay;
    if (base.endsWith(QLatin1String("-cp852")))
        reading.Encoding = QStringLiteral("CP852");
    return reading;
}

// What `tillora-cli parse --statements` prints for the file, or {"error": message} when the
// reader refuses it; the warnings it prints beside it, one a line.
struct TParsed {
    QString Json;
    QString Warnings;
};

TParsed ParseStatements(const QString &path, int32_t layout, const TReading &reading)
{
    TParsed parsed;
    QStringList warnings;
    QTextStream stream(&parsed.Json);
    try {
        WriteFileStatementsJson(path, layout, reading.Encoding, reading.Order, stream, &warnings);
        stream.flush();
    } catch (const TTilloraError &e) {
        stream.flush();
        parsed.Json = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("error"), e.Message()}}).toJson(QJsonDocument::Indented));
    }
    for (const QString &warning : warnings)
        parsed.Warnings += warning + QLatin1Char('\n');
    return parsed;
}

} // namespace

// Every file in the folder is read as detection finds it and as the user would name its
// encoding or date order; <case>.json beside it holds what `parse --statements` prints, and
// <case>.warnings the warnings, where there are any.
class StandardStatementFile : public ::testing::TestWithParam<std::string> {};

TEST_P(StandardStatementFile, ReadsAsExpected)
{
    const QDir dir(StandardFolder());
    const QFileInfo file(dir.filePath(QString::fromStdString(GetParam())));
    const QString base = file.completeBaseName();
    const int32_t layout = DetectFileFormat(file.filePath());
    ASSERT_GE(layout, LayoutMt940) << "detected as " << layout;
    ASSERT_LE(layout, LayoutQif) << "detected as " << layout;

    const TParsed parsed = ParseStatements(file.filePath(), layout, ReadingOf(base));
    test::ExpectMatchesFile(parsed.Json, dir.filePath(base + QStringLiteral(".json")));
    const QString warningsPath = dir.filePath(base + QStringLiteral(".warnings"));
    if (!parsed.Warnings.isEmpty() || QFileInfo::exists(warningsPath))
        test::ExpectMatchesFile(parsed.Warnings, warningsPath);

    // A stream of the file reads the same as the file.
    QFile f(file.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    QBuffer buffer(&bytes);
    EXPECT_EQ(test::StatementJson(file.filePath(), &buffer, layout),
              test::StatementJson(file.filePath(), nullptr, layout));
}

INSTANTIATE_TEST_SUITE_P(StandardReaders, StandardStatementFile,
                         ::testing::ValuesIn(test::FixtureFiles(QStringLiteral("import/standard"),
                                                                {QStringLiteral(".json"),
                                                                 QStringLiteral(".warnings")})),
                         [](const auto &info) { return test::FixtureTestName(info.param); });

// A file of several accounts' statements hands out the lines of the account asked for, and says
// which it left out; an account the file does not hold is refused.
TEST(StandardReaders, ReadTheWantedAccountOfSeveral)
{
    struct TCase {
        const char *File;
        int32_t Layout;
        QStringList Accounts;
        QString Wanted;
        int Lines;
    };
    const TCase cases[] = {
        {"mt940-free-text.txt", LayoutMt940, {"BE12523080000000", "BE98523080000099"}, "BE98523080000099", 2},
        {"camt053-v08-accounts.xml", LayoutCamt053, {"NL91ABNA0417164300", "0417164301"}, "0417164301", 1},
        {"qif-sections-dmy.qif", LayoutQif, {"Huishoudrekening", "Creditcard"}, "Creditcard", 2},
    };
    for (const TCase &c : cases) {
        const QString path = QDir(StandardFolder()).filePath(QLatin1String(c.File));
        EXPECT_EQ(ReadStatementAccounts(path, c.Layout), c.Accounts) << c.File;
        TBnkImport import;
        import.WantedAccount = c.Wanted;
        import.LoadFromFile(path, c.Layout);
        const TBankStreamBase &reader = *import.Reader();
        EXPECT_EQ(reader.AccountNumber(), c.Wanted) << c.File;
        EXPECT_EQ(reader.GetCount(), c.Lines) << c.File;
        ASSERT_FALSE(reader.Warnings.isEmpty()) << c.File;
        EXPECT_TRUE(reader.Warnings.last().contains(c.Accounts.first())) << reader.Warnings.last().toStdString();

        TBnkImport other;
        other.WantedAccount = QStringLiteral("999");
        EXPECT_THROW(other.LoadFromFile(path, c.Layout), TImportError) << c.File;
    }
}

// Statements of one account in one file are read together: the opening of the first, the
// closing of the last, each statement checked by itself.
TEST(StandardReaders, DaysOfOneAccountAreOneStatementOfBalances)
{
    TBnkImport import;
    import.LoadFromFile(QDir(StandardFolder()).filePath(QStringLiteral("mt940-dutch-tags.940")), LayoutMt940);
    const TBankStreamBase &reader = *import.Reader();
    EXPECT_EQ(reader.StatementAccounts, QStringList{QStringLiteral("NL44ABNA0123456789")});
    ASSERT_EQ(reader.StatementSpans.size(), 2u);
    EXPECT_EQ(reader.OpeningBalance, 5000.0L);
    EXPECT_EQ(reader.ClosingBalance, 5415.5L);
    EXPECT_EQ(reader.Currency, QStringLiteral("EUR"));
    EXPECT_FALSE(reader.BalanceMismatch);
    EXPECT_TRUE(reader.Warnings.isEmpty()) << reader.Warnings.join(QLatin1Char('\n')).toStdString();
    test::ExpectAddsUp(reader);
}

struct TCentsRow {
    const char *Name;
    const char *Text;
    char Mark;
    bool Reads;
    int64_t Cents;
};
void PrintTo(const TCentsRow &row, std::ostream *os) { *os << row.Name; }

class DecimalText : public ::testing::TestWithParam<TCentsRow> {};

TEST_P(DecimalText, ReadsExactCents)
{
    int64_t cents = -1;
    QString fault;
    EXPECT_EQ(DecimalTextCents(QString::fromLatin1(GetParam().Text), QLatin1Char(GetParam().Mark), &cents, &fault),
              GetParam().Reads)
        << fault.toStdString();
    if (GetParam().Reads)
        EXPECT_EQ(cents, GetParam().Cents);
    else
        EXPECT_FALSE(fault.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    StandardReaders, DecimalText,
    ::testing::Values(
        TCentsRow{"CommaWithoutDecimals", "9,", ',', true, 900}, TCentsRow{"NoComma", "500", ',', true, 50000},
        TCentsRow{"LeadingZeros", "0000123,4", ',', true, 12340}, TCentsRow{"OneDecimal", "0,5", ',', true, 50},
        TCentsRow{"ZeroThirdDecimal", "1.230", '.', true, 123}, TCentsRow{"NoWholePart", ".25", '.', true, 25},
        TCentsRow{"FifteenDigits", "999999999999999,99", ',', true, 99999999999999999},
        TCentsRow{"SixteenDigits", "1000000000000000", ',', false, 0},
        TCentsRow{"ThirdDecimal", "1,005", ',', false, 0}, TCentsRow{"TwoMarks", "1,2,3", ',', false, 0},
        TCentsRow{"OtherMark", "1.50", ',', false, 0}, TCentsRow{"Sign", "-1,00", ',', false, 0},
        TCentsRow{"Empty", "", ',', false, 0}, TCentsRow{"MarkAlone", ",", ',', false, 0}),
    [](const auto &info) { return std::string(info.param.Name); });

// The user names the date order of a QIF file only where its dates cannot; the file's own
// evidence wins over a wrong name, and says so.
TEST(StandardReaders, TheFilesDatesDecideTheirOrder)
{
    const QString path = QDir(StandardFolder()).filePath(QStringLiteral("qif-sections-dmy.qif"));
    TBnkImport import;
    import.WantedDateOrder = TDateOrder::MonthDay;
    import.LoadFromFile(path, LayoutQif);
    EXPECT_EQ(import.Reader()->Records.Item(0).TransDate.date(), QDate(2021, 3, 15));
    ASSERT_FALSE(import.Reader()->Warnings.isEmpty());
    EXPECT_TRUE(import.Reader()->Warnings.first().contains(QLatin1String("day/month")));

    TBnkImport undecided;
    EXPECT_THROW(
        undecided.LoadFromFile(QDir(StandardFolder()).filePath(QStringLiteral("qif-undecided.qif")), LayoutQif),
        TDateOrderError);
}

TEST(StandardReaders, AnEncodingNoConverterKnowsIsRefused)
{
    TBnkImport import;
    import.WantedEncoding = QStringLiteral("no-such-encoding");
    EXPECT_THROW(
        import.LoadFromFile(QDir(StandardFolder()).filePath(QStringLiteral("mt940-gvc-blocks.sta")), LayoutMt940),
        TImportError);
}

/*
 * Turns statement bytes in several encodings into text and lines and compares them with fixed
 * expectations. Most cases are rows of parameterised tables, and the row's name becomes the name
 * of the test. One table follows bytes through decoding and splitting, another splits text that is
 * already decoded, and a third goes through the reader that takes a device. The remaining tests
 * cover empty input, the reported encoding name and the Windows-1252 conversion in both
 * directions.
 */
#include "import/textdecode.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

const QString Header = QStringLiteral("Date,Description,Amount");
// The euro sign tells Windows-1252 from Latin-1: it is byte 0x80 in the first and has no place in
// the second.
const QString Line = QStringLiteral("15/03/2021,Caf\u00e9 \u20ac5,-12.34");

// Writes the byte order mark, then two bytes for each UTF-16 unit. The euro sign U+20AC becomes 20
// AC in big-endian order and AC 20 in little-endian order.
QByteArray Utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo);
        bytes.append(bigEndian ? lo : hi);
    }
    return bytes;
}

struct DecodeRow {
    const char *Name;
    QByteArray Bytes;
    // What the reader reports to the user.
    const char *Encoding;
};
// GoogleTest finds this overload through the row's namespace and prints the name instead of
// dumping the bytes of the struct.
void PrintTo(const DecodeRow &row, std::ostream *os) { *os << row.Name; }

// Built from Header and Line at start-up, so it has to stay below them in this file.
const QString Crlf = Header + QStringLiteral("\r\n") + Line + QStringLiteral("\r\n");
// The literal is split after \x80 because a hex escape takes in as many hex digits as follow:
// unsplit, the 5 would become part of the escape.
const QByteArray Cp1252Bytes = "Date,Description,Amount\r\n15/03/2021,Caf\xE9 \x80"
                               "5,-12.34\r\n";

class SameLines : public ::testing::TestWithParam<DecodeRow> {};

} // namespace

// However the bank's software saved the file, the readers and the ids must see the same lines.
TEST_P(SameLines, WhateverTheEncoding)
{
    QString encoding;
    // Two lines are expected although the text ends in a line end, so the final one must not add
    // an empty line.
    EXPECT_EQ(StatementLines(DecodeStatementBytes(GetParam().Bytes, &encoding)), QStringList({Header, Line}));
    EXPECT_EQ(encoding, QLatin1String(GetParam().Encoding));
}

// The last row has a UTF-8 mark in front of bytes that are not valid UTF-8, since E9 is followed
// by a space. The mark has to give way to the content, and it must not show up as letters before
// "Date".
INSTANTIATE_TEST_SUITE_P(
    Files, SameLines,
    ::testing::Values(DecodeRow{"Utf8", Crlf.toUtf8(), "UTF-8"},
                      DecodeRow{"Utf8WithBom", QByteArray("\xEF\xBB\xBF") + Crlf.toUtf8(), "UTF-8"},
                      DecodeRow{"Utf8LfOnly", (Header + u'\n' + Line + u'\n').toUtf8(), "UTF-8"},
                      DecodeRow{"Utf16LittleEndian", Utf16(Crlf, false), "UTF-16LE"},
                      DecodeRow{"Utf16BigEndian", Utf16(Crlf, true), "UTF-16BE"},
                      DecodeRow{"Windows1252", Cp1252Bytes, "Windows-1252"},
                      DecodeRow{"BomOverWindows1252", QByteArray("\xEF\xBB\xBF") + Cp1252Bytes, "Windows-1252"}),
    [](const ::testing::TestParamInfo<DecodeRow> &info) { return std::string(info.param.Name); });

TEST(DecodeStatementBytes, EmptyAndBomOnly)
{
    EXPECT_TRUE(DecodeStatementBytes(QByteArray()).isEmpty());
    EXPECT_TRUE(DecodeStatementBytes(QByteArray("\xEF\xBB\xBF")).isEmpty());
    EXPECT_TRUE(DecodeStatementBytes(QByteArray("\xFF\xFE", 2)).isEmpty());
}

// All-ASCII text reads alike in every encoding; it is reported as UTF-8, as is nothing at all.
TEST(DecodeStatementBytes, PlainTextIsUtf8)
{
    for (const QByteArray &bytes :
         {QByteArray("Date,Description,Amount\r\n"), QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        // Starts from a value no decoder reports, so a call that leaves the argument untouched on
        // empty input fails.
        QString encoding = QStringLiteral("unset");
        DecodeStatementBytes(bytes, &encoding);
        EXPECT_EQ(encoding, QStringLiteral("UTF-8")) << bytes.toHex().toStdString();
    }
}

TEST(Windows1252, EveryByteSurvivesTheRoundTrip)
{
    QByteArray all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = Windows1252ToString(all);
    // One UTF-16 unit per byte is what makes the positions below equal to byte values. It also
    // covers the few bytes Windows-1252 leaves undefined, such as 0x81.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0x9F), QChar(0x0178));
    EXPECT_EQ(text.at(0xE9), QChar(0x00E9));
    EXPECT_EQ(StringToWindows1252(text), all);
    // A letter outside the code page, here a Cyrillic one, becomes a question mark, while the euro
    // sign goes back to 0x80.
    EXPECT_EQ(StringToWindows1252(QStringLiteral("\u0416\u20ac")), QByteArray("?\x80"));
}

struct LinesRow {
    const char *Name;
    QString Text;
    QStringList Expected;
};
void PrintTo(const LinesRow &row, std::ostream *os) { *os << row.Name; }

class Lines : public ::testing::TestWithParam<LinesRow> {};

TEST_P(Lines, Split) { EXPECT_EQ(StatementLines(GetParam().Text), GetParam().Expected); }

// CR LF, a lone CR and a lone LF each end one line. In "a\r\r\n" the first CR ends "a" and the CR
// LF ends an empty line, hence two entries.
INSTANTIATE_TEST_SUITE_P(Ends, Lines,
                         ::testing::Values(LinesRow{"CrLf", QStringLiteral("a\r\nb"), {"a", "b"}},
                                           LinesRow{"LoneCr", QStringLiteral("a\rb\r"), {"a", "b"}},
                                           LinesRow{"BlankLinesKept", QStringLiteral("a\n\n\nb\n"), {"a", "", "", "b"}},
                                           LinesRow{"CrBeforeCrLf", QStringLiteral("a\r\r\n"), {"a", ""}},
                                           LinesRow{"NoFinalLineEnd", QStringLiteral("a\nb"), {"a", "b"}},
                                           LinesRow{"OnlyALineEnd", QStringLiteral("\n"), {""}},
                                           LinesRow{"Empty", QString(), {}}),
                         [](const ::testing::TestParamInfo<LinesRow> &info) { return std::string(info.param.Name); });

namespace {

struct TableRow {
    const char *Name;
    QByteArray Bytes;
    QStringList Expected;
};
void PrintTo(const TableRow &row, std::ostream *os) { *os << row.Name; }

class UnicodeText : public ::testing::TestWithParam<TableRow> {};

// The quoted fields cover a comma, doubled quotes with and without a comma, and a TAB that is
// data.
const QString TabText = QStringLiteral("Date\tDescription\tAmount\r\n"
                                       "15/03/2021\t\"CAF\u00c9, TOWN\"\t-12.34\r\n"
                                       "16/03/2021\t\"5\"\" PIPE, \u20ac\"\t-1.00\r\n"
                                       "17/03/2021\t\"PAY \"\"RENT\"\"\"\t-2.00\r\n"
                                       "18/03/2021\t\"A\tB\"\t\r\n");
// Quotes return just where a comma needs them: PAY "RENT" stands bare, the field with PIPE keeps
// its doubled quotes. The empty last amount leaves a trailing comma.
const QStringList TabTextAsCsv = {QStringLiteral("Date,Description,Amount"),
                                  QStringLiteral("15/03/2021,\"CAF\u00c9, TOWN\",-12.34"),
                                  QStringLiteral("16/03/2021,\"5\"\" PIPE, \u20ac\",-1.00"),
                                  QStringLiteral("17/03/2021,PAY \"RENT\",-2.00"), QStringLiteral("18/03/2021,A\tB,")};

} // namespace

// A spreadsheet's "Unicode text" (UTF-16, TABs between the fields) reaches the readers as the
// CSV a bank writes: the spreadsheet's quotes go, a field with a comma is quoted. TABs in any
// other text are left as they are: Bidvest's statements are TAB-separated single-byte text, and
// a TAB inside a CSV field is data.
TEST_P(UnicodeText, ReachesTheReadersWithCommas)
{
    // QBuffer works on the array it is given and needs a writable one, so the constant parameter
    // is copied into a local that outlives the buffer.
    QByteArray bytes = GetParam().Bytes;
    QBuffer buffer(&bytes);
    EXPECT_EQ(ReadStatementLines(QStringLiteral("statement.txt"), &buffer), GetParam().Expected);
}

// The third row shows that UTF-16 alone does not turn TABs into commas: its fields are already
// separated by commas.
INSTANTIATE_TEST_SUITE_P(
    ReadStatementLines, UnicodeText,
    ::testing::Values(TableRow{"LittleEndian", Utf16(TabText, false), TabTextAsCsv},
                      TableRow{"BigEndian", Utf16(TabText, true), TabTextAsCsv},
                      TableRow{"Utf16WithCommas",
                               Utf16(QStringLiteral("Date,Description,Amount\r\n15/03/2021,A\tB,-1.00\r\n"), false),
                               {QStringLiteral("Date,Description,Amount"), QStringLiteral("15/03/2021,A\tB,-1.00")}},
                      TableRow{
                          "Utf8Tabs",
                          QStringLiteral("Txn date\tDescription\r\n2021-03-01\tCAF\u00c9, TOWN\r\n").toUtf8(),
                          {QStringLiteral("Txn date\tDescription"), QStringLiteral("2021-03-01\tCAF\u00c9, TOWN")}},
                      TableRow{"Windows1252Tabs",
                               QByteArray("Txn date\tDescription\r\n2021-03-01\tCAF\xC9\r\n"),
                               {QStringLiteral("Txn date\tDescription"), QStringLiteral("2021-03-01\tCAF\u00c9")}}),
    [](const ::testing::TestParamInfo<TableRow> &info) { return std::string(info.param.Name); });

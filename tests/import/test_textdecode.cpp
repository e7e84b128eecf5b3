#include "import/textdecode.h"

#include <gtest/gtest.h>

using namespace tillora;

namespace {

const QString Header = QStringLiteral("Date,Description,Amount");
const QString Line = QStringLiteral("15/03/2021,Caf\u00e9 \u20ac5,-12.34");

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
};
void PrintTo(const DecodeRow &row, std::ostream *os) { *os << row.Name; }

const QString Crlf = Header + QStringLiteral("\r\n") + Line + QStringLiteral("\r\n");
const QByteArray Cp1252Bytes = "Date,Description,Amount\r\n15/03/2021,Caf\xE9 \x80"
                               "5,-12.34\r\n";

class SameLines : public ::testing::TestWithParam<DecodeRow> {};

} // namespace

// However the bank's software saved the file, the readers and the ids must see the same lines.
TEST_P(SameLines, WhateverTheEncoding)
{
    EXPECT_EQ(StatementLines(DecodeStatementBytes(GetParam().Bytes)), QStringList({Header, Line}));
}

INSTANTIATE_TEST_SUITE_P(Files, SameLines,
                         ::testing::Values(DecodeRow{"Utf8", Crlf.toUtf8()},
                                           DecodeRow{"Utf8WithBom", QByteArray("\xEF\xBB\xBF") + Crlf.toUtf8()},
                                           DecodeRow{"Utf8LfOnly", (Header + u'\n' + Line + u'\n').toUtf8()},
                                           DecodeRow{"Utf16LittleEndian", Utf16(Crlf, false)},
                                           DecodeRow{"Utf16BigEndian", Utf16(Crlf, true)},
                                           DecodeRow{"Windows1252", Cp1252Bytes},
                                           DecodeRow{"BomOverWindows1252", QByteArray("\xEF\xBB\xBF") + Cp1252Bytes}),
                         [](const ::testing::TestParamInfo<DecodeRow> &info) { return std::string(info.param.Name); });

TEST(DecodeStatementBytes, EmptyAndBomOnly)
{
    EXPECT_TRUE(DecodeStatementBytes(QByteArray()).isEmpty());
    EXPECT_TRUE(DecodeStatementBytes(QByteArray("\xEF\xBB\xBF")).isEmpty());
    EXPECT_TRUE(DecodeStatementBytes(QByteArray("\xFF\xFE", 2)).isEmpty());
}

TEST(Windows1252, EveryByteSurvivesTheRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = Windows1252ToString(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0x9F), QChar(0x0178));
    EXPECT_EQ(text.at(0xE9), QChar(0x00E9));
    EXPECT_EQ(StringToWindows1252(text), all);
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

INSTANTIATE_TEST_SUITE_P(Ends, Lines,
                         ::testing::Values(LinesRow{"CrLf", QStringLiteral("a\r\nb"), {"a", "b"}},
                                           LinesRow{"LoneCr", QStringLiteral("a\rb\r"), {"a", "b"}},
                                           LinesRow{"BlankLinesKept", QStringLiteral("a\n\n\nb\n"), {"a", "", "", "b"}},
                                           LinesRow{"CrBeforeCrLf", QStringLiteral("a\r\r\n"), {"a", ""}},
                                           LinesRow{"NoFinalLineEnd", QStringLiteral("a\nb"), {"a", "b"}},
                                           LinesRow{"OnlyALineEnd", QStringLiteral("\n"), {""}},
                                           LinesRow{"Empty", QString(), {}}),
                         [](const ::testing::TestParamInfo<LinesRow> &info) { return std::string(info.param.Name); });

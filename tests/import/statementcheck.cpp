/*
 * Runs bank statements through TBnkImport and checks the outcome in three ways: as JSON against a
 * stored file, by adding up the balances, and by reading the same statement again in other
 * encodings. StatementJson is the common path: it turns a loaded reader, a refusal or a missing
 * reader into one text, so that results can be compared as strings. The stream check builds its
 * variants with the UTF-16 and Unicode text helpers and expects the same JSON from each. The
 * Expect functions report through GoogleTest, and their ASSERT lines leave just the helper, not
 * the calling test.
 */
#include "statementcheck.h"

#include "core/errors.h"
#include "import/bnkstream.h"
#include "import/detect.h"
#include "import/statementjson.h"
#include "import/textdecode.h"

#include <QBuffer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace tillora::test {

// The result refers to the reader held by `import`, so `import` must outlive it. The buffer and
// its bytes end with this call, so nothing may be read from the stream afterwards.
TBankStreamBase &LoadStatement(TBnkImport &import, const QByteArray &text, int32_t code, const QString &name)
{
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    import.Load(name, &buffer, code);
    // Load does not fail for a layout that has no reader; it leaves Reader() null, which would
    // otherwise be dereferenced below.
    if (!import.Reader())
        throw std::runtime_error("no reader for the layout");
    return *import.Reader();
}

QString StatementJson(const QString &fileName, QIODevice *stream, int32_t layout)
{
    try {
        TBnkImport import;
        import.Load(fileName, stream, layout);
        // A missing reader gives a plain text that is not JSON, so it cannot be mistaken for a
        // statement or for an error object.
        return import.Reader() ? StatementToJson(layout, *import.Reader()) : QStringLiteral("no reader\n");
    } catch (const TTilloraError &e) {
        return QStringLiteral("{\n  \"error\": \"%1\"\n}\n").arg(e.Message());
    }
}

void ExpectAddsUp(const TBankStreamBase &reader, int chargeSign)
{
    long double movement = 0;
    for (int i = 0; i < reader.GetCount(); ++i)
        movement += reader.GetRecord(i).Amount + chargeSign * reader.GetRecord(i).Charges;
    // Both sides are rounded to whole cents, so binary fractions do not matter. Opening 1000.00,
    // an amount of -115.00 and a charge of 5.00 with sign -1 move by -120.00, and 100000 - 12000
    // must equal a closing of 88000.
    EXPECT_EQ(std::llround(reader.OpeningBalance * 100 + movement * 100), std::llround(reader.ClosingBalance * 100))
        << "opening " << static_cast<double>(reader.OpeningBalance) << " + movement " << static_cast<double>(movement)
        << " != closing " << static_cast<double>(reader.ClosingBalance);
}

void ExpectMatchesFile(const QString &actual, const QString &expectedPath)
{
    QFile expected(expectedPath);
    // In update mode nothing is compared: the file is overwritten and the test goes on.
    if (QProcessEnvironment::systemEnvironment().value(QStringLiteral("TILLORA_UPDATE_EXPECTED"))
        == QLatin1String("1")) {
        ASSERT_TRUE(expected.open(QIODevice::WriteOnly | QIODevice::Truncate)) << expectedPath.toStdString();
        expected.write(actual.toUtf8());
        return;
    }
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << "no expected file " << expectedPath.toStdString();
    EXPECT_EQ(actual, QString::fromUtf8(expected.readAll()));
}

namespace {

// The fields of a line as a spreadsheet opening the file takes them: a field that starts with a
// double quote runs to the closing one (doubled quotes are one), anything else to the separator.
QStringList SpreadsheetFields(const QString &line, QChar separator)
{
    QStringList fields;
    QString field;
    // `quoted` means inside quotes; `started` means the field already has content, so a later
    // quote is an ordinary character. The line "a ""b""",c"d with a comma gives the fields a "b"
    // and c"d.
    bool quoted = false;
    bool started = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // The doubled quote is tested before the closing one, or the first of the pair would
            // end the field.
            if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == separator) {
            fields << field;
            field.clear();
            started = false;
        } else if (c == u'"' && !started) {
            quoted = started = true;
        } else {
            field += c;
            started = true;
        }
    }
    // The last field has no separator after it. An empty line therefore gives one empty field, and
    // a trailing separator an empty last field.
    fields << field;
    return fields;
}

} // namespace

QByteArray AsUtf16(const QString &text, bool bigEndian)
{
    // The encoder writes no byte-order mark by default, so the two bytes are put in front by hand.
    QStringEncoder encoder(bigEndian ? QStringEncoder::Utf16BE : QStringEncoder::Utf16LE);
    return (bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2)) + QByteArray(encoder.encode(text));
}

QByteArray AsUnicodeText(const QString &text)
{
    const QStringList lines = StatementLines(text);
    // Takes the first line that is not blank, as leading empty lines say nothing about the
    // separator.
    QString first;
    for (const QString &line : lines)
        if (first.isEmpty())
            first = line.trimmed();
    // A TAB wins outright; semicolons must outnumber commas, so "a;b,c" with one of each is split
    // at the comma.
    QChar separator = u',';
    if (first.contains(u'\t'))
        separator = u'\t';
    else if (first.count(u';') > first.count(u','))
        separator = u';';
    QString out;
    for (const QString &line : lines) {
        QStringList fields = SpreadsheetFields(line, separator);
        for (QString &field : fields)
            if (field.contains(u'\t') || field.contains(u'"'))
                field = u'"' + field.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        out += fields.join(u'\t') + QStringLiteral("\r\n");
    }
    return AsUtf16(out, false);
}

void ExpectSameFromStream(const QString &fileName, int32_t layout, const QString &actual, TResaved resaved)
{
    QFile source(fileName);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << fileName.toStdString();
    EXPECT_EQ(StatementJson(fileName, &source, layout), actual) << "from a stream";
    if (resaved == TResaved::No)
        return;
    // The first reading has moved the position, so the source is rewound before its raw bytes are
    // taken.
    source.seek(0);
    const QByteArray original = source.readAll();
    // Detection in the variants is checked just where the file itself is detected as this layout;
    // other files have their JSON compared and no more.
    const bool detected = DetectFileFormat(fileName) == layout;
    // The statement as the readers see it (a spreadsheet's Unicode text already with commas).
    const QString text = ReadStatementLines(fileName, nullptr).join(u'\n') + u'\n';
    const QString crlf = QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    std::vector<std::pair<const char *, QByteArray>> forms = {
        {"as UTF-8 with BOM and CR LF", "\xEF\xBB\xBF" + crlf.toUtf8()},
        {"as UTF-16LE with BOM and CR LF", AsUtf16(crlf, false)},
        {"as UTF-16BE with BOM", AsUtf16(text, true)},
    };
    // A single-byte file with a UTF-8 mark put in front, as some programs do.
    if (!original.startsWith("\xFF\xFE") && !original.startsWith("\xFE\xFF"))
        forms.emplace_back("with BOM and CR LF",
                           QByteArray(original).replace("\r\n", "\n").replace("\n", "\r\n").prepend("\xEF\xBB\xBF"));
    if (resaved == TResaved::EncodingsAndUnicodeText)
        forms.emplace_back("as Unicode text", AsUnicodeText(text));
    for (auto &[name, bytes] : forms) {
        QBuffer buffer(&bytes);
        EXPECT_EQ(StatementJson(fileName, &buffer, layout), actual) << name;
        if (detected) {
            EXPECT_EQ(DetectFileFormat(fileName, &buffer), layout) << name;
        }
    }
}

} // namespace tillora::test

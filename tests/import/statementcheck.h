// What the statement reader tests share: a file read into the JSON that `tillora-cli parse`
// prints, and the comparison with the expected file beside it.
#pragma once

#include <QIODevice>
#include <QString>

#include <cstdint>

namespace tillora {
class TBankStreamBase;
class TBnkImport;
} // namespace tillora

namespace tillora::test {

// Loads `text` as a statement file called `name` with the reader of `code`; the reader.
TBankStreamBase &LoadStatement(TBnkImport &import, const QByteArray &text, int32_t code,
                               const QString &name = QStringLiteral("statement.csv"));

// The statement as JSON, or {"error": message} when the reader refuses the file.
QString StatementJson(const QString &fileName, QIODevice *stream, int32_t layout);

// The statement adds up: its opening balance plus the amounts of its lines and their charges
// (times `chargeSign`; -1 where the fees are positive numbers taken off) is its closing
// balance, to the cent.
void ExpectAddsUp(const TBankStreamBase &reader, int chargeSign = 1);

// Compares `actual` with the file at `expectedPath`; with TILLORA_UPDATE_EXPECTED=1 in the
// environment the file is written instead (review the difference before committing it).
void ExpectMatchesFile(const QString &actual, const QString &expectedPath);

// The text in UTF-16 with its byte-order mark.
QByteArray AsUtf16(const QString &text, bool bigEndian);

// The lines of `text` as a spreadsheet that opened them saves them as "Unicode text": the fields
// (split at the first line's TABs, else semicolons or commas) with TABs between them, a field
// that holds a TAB or a double quote in quotes, CR LF, UTF-16 little-endian with its mark.
QByteArray AsUnicodeText(const QString &text);

// How ExpectSameFromStream saves a text statement again before it reads it once more.
enum class TResaved {
    // Not at all: a workbook.
    No,
    // With a UTF-8 byte-order mark and Windows line ends, and in UTF-16 of either byte order.
    Encodings,
    // Also as a spreadsheet saves a table as "Unicode text": UTF-16 little-endian with TABs
    // between the fields.
    EncodingsAndUnicodeText,
};

// The file read from a stream gives `actual` too, and so does every form `resaved` names; the
// layout detection finds in each what it finds in the file.
void ExpectSameFromStream(const QString &fileName, int32_t layout, const QString &actual, TResaved resaved);

} // namespace tillora::test

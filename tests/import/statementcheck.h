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

// The file read from a stream gives `actual` too; with `resaved`, so does the file saved again
// with a UTF-8 byte-order mark and Windows line ends (text formats only).
void ExpectSameFromStream(const QString &fileName, int32_t layout, const QString &actual, bool resaved);

} // namespace tillora::test

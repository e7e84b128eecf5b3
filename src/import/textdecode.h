// Turns the bytes of a statement file into the text and the lines every reader and the format
// detection see. Statements come from bank portals and spreadsheets in whatever encoding the
// bank's export used; the readers think in single-byte Windows-1252 text, as the banks' files do.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tillora {

// The largest text statement the program reads: a year of a busy account is a few megabytes,
// so anything far beyond this is not a statement and must not be read into memory whole.
constexpr int64_t MaxStatementTextBytes = int64_t(64) << 20;

// The bytes of a text statement: `stream` from its start when it is not null, else the file.
// A file that cannot be opened or is larger than MaxStatementTextBytes is a TImportError.
QByteArray ReadStatementBytes(const QString &fileName, QIODevice *stream);

// ReadStatementBytes, decoded and split into lines.
QStringList ReadStatementLines(const QString &fileName, QIODevice *stream);

// A UTF-8 byte-order mark is dropped; UTF-16 with a byte-order mark (either byte order) is
// decoded as such; bytes that are valid UTF-8 are read as UTF-8; anything else is Windows-1252.
// A file saved with and without a byte-order mark therefore gives the same text.
QString DecodeStatementBytes(const QByteArray &bytes);

// Lines end at LF, CR LF or a lone CR; the line end is not part of the line. A line end at the
// very end of the text does not start one more (empty) line, and an empty text has no lines.
QStringList StatementLines(const QString &text);

// Windows-1252 in both directions. Every byte has a character (the five bytes the code page
// leaves unassigned stand for the C1 control of the same code), so bytes -> text -> bytes gives
// back the bytes. A character the code page lacks becomes "?", as the Windows conversion does.
QString Windows1252ToString(const QByteArray &bytes);
QByteArray StringToWindows1252(const QString &text);

} // namespace tillora

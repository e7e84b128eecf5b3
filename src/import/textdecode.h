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

// ReadStatementBytes, decoded and split into lines; `encoding`, when not null, gets the name of
// the encoding the bytes were read in. A spreadsheet saves a statement as "Unicode text" in
// UTF-16 with TABs between the fields: the lines of a TAB-separated UTF-16 file come back with
// commas between them (TabsToCommas), so the readers and the layout detection see the CSV the
// bank wrote.
QStringList ReadStatementLines(const QString &fileName, QIODevice *stream, QString *encoding = nullptr);

// The names of the encodings statement text is read in, as the readers report them.
inline constexpr QLatin1StringView EncodingUtf8("UTF-8");
inline constexpr QLatin1StringView EncodingUtf16LE("UTF-16LE");
inline constexpr QLatin1StringView EncodingUtf16BE("UTF-16BE");
inline constexpr QLatin1StringView EncodingWindows1252("Windows-1252");

// A UTF-8 byte-order mark is dropped; UTF-16 with a byte-order mark (either byte order) is
// decoded as such; bytes that are valid UTF-8 are read as UTF-8; anything else is Windows-1252.
// A file saved with and without a byte-order mark therefore gives the same text. `encoding`,
// when not null, gets the name of the one used; text that is all ASCII reads the same in each
// and is "UTF-8", as is a UTF-8 mark over nothing else.
QString DecodeStatementBytes(const QByteArray &bytes, QString *encoding = nullptr);

// True when the encoding is one of UTF-16's, the encoding of a spreadsheet's "Unicode text".
bool IsUtf16Encoding(const QString &encoding);

// True when the fields of the lines are TAB-separated: outside double quotes the first hundred
// lines hold more TABs than commas.
bool IsTabSeparated(const QStringList &lines);

// The TAB-separated lines with commas between the fields instead. A field in double quotes
// loses them and its doubled quotes become single, as the spreadsheet wrote them; a field that
// holds a comma is put in double quotes with its own quotes doubled, as a bank's CSV writes it;
// any other field is written as it is.
QStringList TabsToCommas(const QStringList &lines);

// Lines end at LF, CR LF or a lone CR; the line end is not part of the line. A line end at the
// very end of the text does not start one more (empty) line, and an empty text has no lines.
QStringList StatementLines(const QString &text);

// Windows-1252 in both directions. Every byte has a character (the five bytes the code page
// leaves unassigned stand for the C1 control of the same code), so bytes -> text -> bytes gives
// back the bytes. A character the code page lacks becomes "?", as the Windows conversion does.
QString Windows1252ToString(const QByteArray &bytes);
QByteArray StringToWindows1252(const QString &text);

} // namespace tillora

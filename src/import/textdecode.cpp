/*
 * Reads a statement from a device or a named file under a size cap, works out its encoding and
 * gives its text as lines. ReadStatementLines drives the whole path: ReadStatementBytes, then
 * DecodeStatementBytes, then StatementLines. The encoding found in the second step decides whether
 * the lines are tested with IsTabSeparated and rewritten by TabsToCommas. The functions share no
 * state beyond a constant table, and a file that cannot be opened or is too large ends the path
 * with a TImportError.
 */
#include "import/textdecode.h"

#include "core/errors.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace tillora {

namespace {

// Bytes 0x80..0x9F of Windows-1252; the unassigned ones map to the C1 control of the same code.
constexpr std::array<char16_t, 32> Cp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Stateless flag makes a sequence cut off at the end of `bytes` an error instead of a state
// kept for a next call, so a truncated last character also clears `ok`.
QString DecodeStrict(QStringConverter::Encoding encoding, QByteArrayView bytes, bool *ok)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    *ok = !decoder.hasError();
    return text;
}

} // namespace

QString Windows1252ToString(const QByteArray &bytes)
{
    QString text;
    // One byte gives exactly one character, so the text gets its final size first and is filled
    // through a pointer. Byte 0x85 takes entry 5, U+2026; byte 0xE9 lies outside the table's range
    // and becomes U+00E9.
    text.resize(bytes.size());
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

QByteArray StringToWindows1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        // What reaches the table search is 0x80..0x9F or above 0xFF. U+2019 is entry 18 and gives
        // 0x92; U+0081 is entry 1 and gives 0x81; U+0085 has no entry and stays "?".
        char b = '?';
        for (std::size_t i = 0; i < Cp1252High.size(); ++i) {
            if (Cp1252High[i] == u) {
                b = static_cast<char>(0x80 + i);
                break;
            }
        }
        bytes.append(b);
    }
    return bytes;
}

QString DecodeStatementBytes(const QByteArray &bytes, QString *encoding)
{
    QString used;
    QString *const name = encoding ? encoding : &used;
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        bool ok = false;
        QString text = DecodeStrict(QStringConverter::Utf8, view.sliced(3), &ok);
        // A byte-order mark in front of bytes that are not UTF-8 is a mislabelled single-byte
        // file; its text must not turn into replacement characters.
        *name = ok ? EncodingUtf8 : EncodingWindows1252;
        return ok ? text : Windows1252ToString(bytes.mid(3));
    }
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
        const bool little = view.startsWith("\xFF\xFE");
        *name = little ? EncodingUtf16LE : EncodingUtf16BE;
        bool ok = false;
        return DecodeStrict(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, view.sliced(2), &ok);
    }
    // Most statements are plain ASCII, which reads the same in every one of these encodings.
    if (std::all_of(view.begin(), view.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        *name = EncodingUtf8;
        return QString::fromLatin1(view);
    }
    // An 0xE9 followed by an ASCII letter is not valid UTF-8, so such a file fails the strict
    // decoding and is read byte by byte as Windows-1252 instead.
    bool ok = false;
    QString text = DecodeStrict(QStringConverter::Utf8, view, &ok);
    *name = ok ? EncodingUtf8 : EncodingWindows1252;
    return ok ? text : Windows1252ToString(bytes);
}

bool IsUtf16Encoding(const QString &encoding) { return encoding == EncodingUtf16LE || encoding == EncodingUtf16BE; }

bool IsTabSeparated(const QStringList &lines)
{
    qsizetype tabs = 0;
    qsizetype commas = 0;
    for (const QString &line : lines.mid(0, 100)) {
        // Quoting starts afresh on each line, so an unclosed quote hides separators on its own
        // line and no other. A doubled quote flips the flag twice and changes nothing.
        bool quoted = false;
        for (const QChar c : line) {
            if (c == u'"')
                quoted = !quoted;
            else if (!quoted && c == u'\t')
                ++tabs;
            else if (!quoted && c == u',')
                ++commas;
        }
    }
    return tabs > commas;
}

namespace {

// The fields of one TAB-separated line as the spreadsheet meant them.
QStringList TabFields(const QString &line)
{
    QStringList fields;
    QString field;
    const qsizetype n = line.size();
    qsizetype i = 0;
    // Each pass takes one field. A TAB at the very end moves `i` to `n`, and one more pass adds
    // the empty field after it: "a" and a TAB give two fields, and an empty line gives one.
    for (;;) {
        field.clear();
        if (i < n && line.at(i) == u'"') {
            // A quoted field; what follows its closing quote up to the TAB still belongs to it.
            for (++i; i < n; ++i) {
                if (line.at(i) == u'"') {
                    if (i + 1 < n && line.at(i + 1) == u'"') {
                        field += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line.at(i);
            }
        }
        while (i < n && line.at(i) != u'\t')
            field += line.at(i++);
        fields.append(field);
        if (i >= n)
            return fields;
        ++i;
    }
}

} // namespace

QStringList TabsToCommas(const QStringList &lines)
{
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines) {
        // TabFields has already removed the spreadsheet's quotes, so a field such as 1,250 needs
        // new ones here or it would split in two at its comma.
        QStringList fields = TabFields(line);
        for (QString &field : fields)
            if (field.contains(u','))
                field = u'"' + QString(field).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        out.append(fields.join(u','));
    }
    return out;
}

QStringList StatementLines(const QString &text)
{
    QStringList lines;
    const qsizetype size = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r') {
            lines.append(text.mid(start, i - start));
            // CR LF is one line end: in "a\r\nb" `i` goes from 1 to 2 here and then to 3, where
            // the next line starts. Without this step the LF would add an empty line.
            if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            start = ++i;
            continue;
        }
        ++i;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

namespace {

[[noreturn]] void TooLarge(const QString &fileName)
{
    throw TImportError(QStringLiteral("The statement file is larger than %1 MB, too large to be a bank statement")
                           .arg(MaxStatementTextBytes >> 20),
                       fileName);
}

QByteArray ReadCapped(QIODevice &device, const QString &fileName)
{
    if (!device.isSequential()) {
        // Counts from the current position, as readAll does; a rest of exactly the cap still
        // passes.
        if (device.size() - device.pos() > MaxStatementTextBytes)
            TooLarge(fileName);
        return device.readAll();
    }
    // A pipe or socket has no size: read in pieces and stop once past the cap.
    QByteArray bytes;
    for (;;) {
        const QByteArray piece = device.read(1 << 16);
        if (piece.isEmpty())
            break;
        bytes += piece;
        // Tested after each piece, so the buffer passes the cap by at most 65536 bytes before the
        // error.
        if (bytes.size() > MaxStatementTextBytes)
            TooLarge(fileName);
    }
    return bytes;
}

} // namespace

QByteArray ReadStatementBytes(const QString &fileName, QIODevice *stream)
{
    if (stream) {
        if (!stream->isOpen() && !stream->open(QIODevice::ReadOnly))
            throw TImportError(QStringLiteral("Cannot read the statement: %1").arg(stream->errorString()), fileName);
        // The caller may have read from the device already. A sequential one cannot go back and is
        // read from where it stands.
        if (!stream->isSequential())
            stream->seek(0);
        return ReadCapped(*stream, fileName);
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TImportError(QStringLiteral("Cannot open the statement file: %1").arg(file.errorString()), fileName);
    return ReadCapped(file, fileName);
}

QStringList ReadStatementLines(const QString &fileName, QIODevice *stream, QString *encoding)
{
    // Kept locally because the encoding decides about the TABs below even when the caller passes
    // null.
    QString used;
    QStringList lines = StatementLines(DecodeStatementBytes(ReadStatementBytes(fileName, stream), &used));
    if (encoding)
        *encoding = used;
    // Only UTF-16 text is turned: single-byte statements with TABs (Bidvest's) are the bank's
    // own layout, read as they are.
    if (IsUtf16Encoding(used) && IsTabSeparated(lines))
        return TabsToCommas(lines);
    return lines;
}

} // namespace tillora

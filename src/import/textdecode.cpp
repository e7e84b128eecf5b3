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

QString DecodeStatementBytes(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        bool ok = false;
        QString text = DecodeStrict(QStringConverter::Utf8, view.sliced(3), &ok);
        // A byte-order mark in front of bytes that are not UTF-8 is a mislabelled single-byte
        // file; its text must not turn into replacement characters.
        return ok ? text : Windows1252ToString(bytes.mid(3));
    }
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
        const auto encoding = view.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        bool ok = false;
        return DecodeStrict(encoding, view.sliced(2), &ok);
    }
    // Most statements are plain ASCII, which reads the same in every one of these encodings.
    if (std::all_of(view.begin(), view.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(view);
    bool ok = false;
    QString text = DecodeStrict(QStringConverter::Utf8, view, &ok);
    return ok ? text : Windows1252ToString(bytes);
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
        if (!stream->isSequential())
            stream->seek(0);
        return ReadCapped(*stream, fileName);
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TImportError(QStringLiteral("Cannot open the statement file: %1").arg(file.errorString()), fileName);
    return ReadCapped(file, fileName);
}

QStringList ReadStatementLines(const QString &fileName, QIODevice *stream)
{
    return StatementLines(DecodeStatementBytes(ReadStatementBytes(fileName, stream)));
}

} // namespace tillora

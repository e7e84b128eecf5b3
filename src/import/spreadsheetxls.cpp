// XLS workbooks (BIFF) through FreeXL.
#include "import/spreadsheetparts.h"

#include "core/errors.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

#include <cmath>

namespace tillora::sheetparts {

namespace {

QDateTime FromFreexlText(const char *text, int type)
{
    const QString s = QString::fromLatin1(text);
    if (type == FREEXL_CELL_DATE)
        return QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (type == FREEXL_CELL_DATETIME)
        return QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
    return t.isValid() ? QDateTime(KSerialEpoch, t) : QDateTime();
}

// The first directory sector of the compound file, read the way the XLS library reads it to
// find the workbook stream: an entry's name size is taken from the file and the library copies
// that many bytes out of a 64-byte field, so a larger size would make it read far past its
// buffer. The entries it looks at (up to and including the workbook's) must name no more than
// the field holds. Anything else about the file is left to the library to judge.
bool DirectoryNamesFit(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray header = f.read(512);
    if (header.size() < 512)
        return true;
    auto word16 = [](const QByteArray &b, qsizetype at) {
        return unsigned(uchar(b[at])) | unsigned(uchar(b[at + 1])) << 8;
    };
    auto word32 = [&word16](const QByteArray &b, qsizetype at) {
        return quint32(word16(b, at)) | quint32(word16(b, at + 2)) << 16;
    };
    const unsigned shift = word16(header, 30);
    if (shift != 9 && shift != 12)
        return true;
    const quint32 sectorSize = quint32(1) << shift;
    // The library works the offset out in 32 bits, wrapping as it does.
    const quint32 offset = (word32(header, 48) + 1) * sectorSize;
    if (!f.seek(qint64(offset)))
        return true;
    const QByteArray block = f.read(qint64(sectorSize));
    if (block.size() < qsizetype(sectorSize))
        return true;
    constexpr qsizetype kEntry = 128;
    constexpr unsigned kNameField = 64;
    const int entries = sectorSize == 4096 ? 32 : 4;
    for (int i = 0; i < entries; ++i) {
        const qsizetype at = i * kEntry;
        const unsigned nameSize = word16(block, at + kNameField);
        if (nameSize > kNameField)
            return false;
        // The name is UTF-16 (little-endian), compared up to its first NUL.
        QString name;
        for (unsigned c = 0; c + 1 < nameSize; c += 2) {
            const char16_t unit = char16_t(word16(block, at + qsizetype(c)));
            if (unit == 0)
                break;
            name += QChar(unit);
        }
        const bool workbook = name == QLatin1String("Workbook") || name == QLatin1String("Book");
        if (workbook && word32(block, at + 116) != 0xFFFFFFFFu)
            break;
    }
    return true;
}

} // namespace

std::unique_ptr<TSpreadsheet> OpenXls(const QString &path, TSpreadsheetBuilder &out)
{
    // `path` is read; messages name the workbook as the builder does (a copy of a workbook
    // read from memory is no name the user knows).
    const QString &file = out.File();
    if (QFileInfo(path).size() > out.Limits().MaxEntryBytes)
        FailTooLarge(file,
                     QStringLiteral("the file is larger than %1 MiB")
                         .arg(out.Limits().MaxEntryBytes / (1024.0 * 1024.0), 0, 'g', 4));
    if (!DirectoryNamesFit(path))
        FailDamaged(file, QStringLiteral("a name in its directory is longer than the directory holds"));
    const void *handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    struct TCloser {
        const void *&Handle;
        ~TCloser()
        {
            if (Handle)
                freexl_close(Handle);
        }
    } closer{handle};
    if (rc != FREEXL_OK) {
        // A password-protected XLSX or ODS file is an OLE2 container too, holding only the
        // encrypted package.
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            // The size was checked against the cap above.
            const QByteArray all = f.readAll();
            const QString marker = QStringLiteral("EncryptedPackage");
            const QByteArray utf16(reinterpret_cast<const char *>(marker.utf16()), marker.size() * 2);
            if (all.contains(utf16))
                FailEncrypted(file);
        }
        if (rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND || rc == FREEXL_INVALID_CFBF_HEADER)
            Fail(file, QStringLiteral("The file %1 is not a workbook (XLS, XLSX or ODS)."));
        FailDamaged(file, QStringLiteral("its XLS contents cannot be read (reader error %1)").arg(rc));
    }

    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        FailEncrypted(file);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        Fail(file, QStringLiteral("The workbook %1 has no worksheet."));
    const char *name = nullptr;
    if (freexl_get_worksheet_name(handle, 0, &name) == FREEXL_OK && name)
        out.SetSheetName(QString::fromUtf8(name));
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
        FailDamaged(file, QStringLiteral("the first worksheet cannot be read"));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
        FailDamaged(file, QStringLiteral("the first worksheet has no dimensions"));
    // An XLS worksheet has at most 65,536 rows of 256 columns; a larger claim would only make
    // the cell walk below run for ages.
    if (std::uint64_t(rows) * cols > std::uint64_t(65536) * 256)
        FailDamaged(file, QStringLiteral("the first worksheet claims %1 rows of %2 columns").arg(rows).arg(cols));

    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            switch (v.type) {
            case FREEXL_CELL_INT:
                out.Add(r, c, TCellKind::Number, v.value.int_value, -1);
                break;
            case FREEXL_CELL_DOUBLE:
                out.Add(r, c, TCellKind::Number, v.value.double_value, -1);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: {
                const QString text = QString::fromUtf8(v.value.text_value);
                if (!text.isEmpty())
                    out.Add(r, c, TCellKind::Text, 0, out.AddText(text));
                break;
            }
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                const QDateTime when = FromFreexlText(v.value.text_value, v.type);
                if (when.isValid())
                    out.Add(r, c, TCellKind::DateTime, TSpreadsheet::DateTimeToSerial(when), -1);
                break;
            }
            default:
                break;
            }
        }
    }
    return out.Finish();
}

} // namespace tillora::sheetparts

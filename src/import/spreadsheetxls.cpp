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

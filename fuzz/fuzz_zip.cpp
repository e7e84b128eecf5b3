// The ZIP layer over any bytes: the workbook container (XLSX and ODS, read in memory) and the
// statement archives banks send (extracted into a private folder under the entry and size
// caps). Either ends with its result or a clear TTilloraError: no crash, no hang, nothing
// written outside the archive's folder.
//
// The first input byte chooses: even, the bytes are a workbook; odd, a statement archive
// (bit 1 gives it a password). The rest is the file.
#include "core/errors.h"
#include "import/spreadsheet.h"
#include "import/statementzip.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void ReadWorkbook(const QByteArray &bytes)
{
    // Small caps, so that a crafted container is refused quickly rather than read for long.
    tillora::TSpreadsheetLimits limits;
    limits.MaxEntryBytes = 4 * 1024 * 1024;
    limits.MaxCells = 100000;
    const std::unique_ptr<tillora::TSpreadsheet> sheet =
        tillora::TSpreadsheet::OpenData(QStringLiteral("/fuzz/statement.xlsx"), bytes, limits);
    for (int row = 0; row <= std::min(sheet->LastRow(), 50); ++row)
        for (int col = 0; col <= std::min(sheet->LastColumn(), 20); ++col) {
            sheet->CellText(row, col);
            sheet->CellDateTime(row, col);
        }
}

void ExtractArchive(const QByteArray &bytes, bool password)
{
    tillora::TZipLimits limits;
    limits.MaxEntries = 64;
    limits.MaxTotalBytes = 4 * 1024 * 1024;
    tillora::TExtractedStatements extracted;
    extracted.ExtractData(QStringLiteral("/fuzz/statements.zip"), bytes,
                          password ? QStringLiteral("secret") : QString(), limits);
    // Every file extracted lies directly in the archive's own folder.
    const QString folder = QDir(extracted.Folder()).canonicalPath();
    for (const QString &file : extracted.Files()) {
        const QFileInfo info(file);
        if (info.isSymLink() || !info.isFile() || info.dir().canonicalPath() != folder) {
            std::fprintf(stderr, "extracted outside the folder or not a plain file: %s\n", qPrintable(file));
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        if (data[0] & 1)
            ExtractArchive(bytes, data[0] & 2);
        else
            ReadWorkbook(bytes);
    } catch (const tillora::TTilloraError &) {
        // A clear error is a good answer to a bad file.
    }
    return 0;
}

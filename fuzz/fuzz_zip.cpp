// The ZIP layer over any bytes: the workbook container (XLSX and ODS, read in memory) and the
// statement archives banks send (extracted into a private folder under the entry and size
// caps). Either ends with its result or a clear TTilloraError: no crash, no hang, nothing
// written outside the archive's folder.
//
// The first input byte chooses: odd, the rest is a statement archive (bit 1 gives it a
// password); even, a workbook: the rest is the workbook's file, or with bit 2 set its parts,
// each after a line "@@ NAME" (see SplitFiles), packed here into a container twice, stored and
// deflated, so that changes reach the XML itself (a changed stored part would fail its
// checksum). Both containers must read alike.
#include "fuzzsupport.h"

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

#include <zip.h>

namespace {

// The sheet's first cells as text, or the refusal.
QString ReadWorkbook(const QByteArray &bytes)
{
    // Small caps, so that a crafted container is refused quickly rather than read for long.
    tillora::TSpreadsheetLimits limits;
    limits.MaxEntryBytes = 4 * 1024 * 1024;
    limits.MaxCells = 100000;
    QString cells;
    try {
        const std::unique_ptr<tillora::TSpreadsheet> sheet =
            tillora::TSpreadsheet::OpenData(QStringLiteral("/fuzz/statement.xlsx"), bytes, limits);
        cells = sheet->SheetName() + QLatin1Char('\n');
        for (int row = 0; row <= std::min(sheet->LastRow(), 50); ++row)
            for (int col = 0; col <= std::min(sheet->LastColumn(), 20); ++col) {
                cells += sheet->CellText(row, col) + QLatin1Char('|');
                sheet->CellDateTime(row, col);
            }
    } catch (const tillora::TTilloraError &e) {
        cells = QStringLiteral("refused: ") + e.Message();
    }
    return cells;
}

// The parts as a ZIP container in memory, each stored or deflated.
QByteArray PackParts(const std::vector<std::pair<QString, QByteArray>> &parts, bool deflate)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    QByteArray packed;
    if (!buffer)
        return packed;
    zip_source_keep(buffer);
    if (zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error)) {
        for (const auto &[name, bytes] : parts) {
            zip_source_t *part = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
            const zip_int64_t index =
                part ? zip_file_add(archive, name.toUtf8().constData(), part, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
            if (index < 0) {
                zip_source_free(part);
                continue;
            }
            zip_set_file_compression(archive, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        if (zip_close(archive) != 0)
            zip_discard(archive);
    }
    zip_stat_t st;
    if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
        packed.resize(qsizetype(st.size));
        if (zip_source_read(buffer, packed.data(), st.size) != zip_int64_t(st.size))
            packed.clear();
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return packed;
}

void ReadParts(const QByteArray &input)
{
    const auto parts = tillora::fuzz::SplitFiles(input);
    if (parts.empty())
        return;
    const QString stored = ReadWorkbook(PackParts(parts, false));
    const QString deflated = ReadWorkbook(PackParts(parts, true));
    if (stored != deflated)
        tillora::fuzz::Differs("zip",
                               QStringLiteral("stored and deflated parts read differently:\n") + stored
                                   + QStringLiteral("\n--- against ---\n") + deflated);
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
        else if (data[0] & 4)
            ReadParts(bytes);
        else
            ReadWorkbook(bytes);
    } catch (const tillora::TTilloraError &) {
        // A clear error is a good answer to a bad file.
    }
    return 0;
}

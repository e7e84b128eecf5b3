/*
 * Loads XLS, XLSX, ODS and CSV data into one list of cells and answers questions about it by row
 * and column. Open and OpenData choose the reader from the first bytes, while CSV is used only
 * when the caller asks for it. The readers put their cells into a TSpreadsheetBuilder.
 * TSpreadsheet::Finish must sort the cells before any lookup, because Find is a binary search that
 * all the Cell methods share. Dates stay day serials with a format until CellText or CellDateTime
 * converts them.
 */
#include "import/spreadsheet.h"

#include "core/errors.h"
#include "import/spreadsheetparts.h"
#include "import/textdecode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

#ifdef __linux__
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tillora {

using namespace sheetparts;

// ---------------------------------------------------------------- TSpreadsheet

namespace {

// Compared with the whole eight-byte head, so a file shorter than that cannot match.
const QByteArray KOle2Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

#ifdef __linux__
// Every byte of `bytes` into `fd`, from its start.
bool WriteAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call is repeated, and a result of 0 counts as failure, since retrying it
        // could loop for ever.
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}
#endif

// The format is told by the first bytes; `openZip` gives the ZIP container and `openXls` reads
// an XLS workbook, each from the file or from memory.
template <typename TOpenZip, typename TOpenXls>
std::unique_ptr<TSpreadsheet> OpenByContent(const QString &file, const QByteArray &head,
                                            const TSpreadsheetLimits &limits, const TOpenZip &openZip,
                                            const TOpenXls &openXls)
{
    // The function relies on Fail not returning: its last statement is a Fail with no return after
    // it.
    if (head.isEmpty())
        Fail(file, QStringLiteral("The file %1 is empty."));
    if (head == KOle2Signature) {
        TSpreadsheetBuilder out(file, limits, TWorkbookFormat::Xls);
        return openXls(out);
    }
    // The second signature is that of an archive without entries. It is let in here so that it
    // gets the message about a ZIP that is not a workbook.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) {
        const std::unique_ptr<TZipArchive> zip = openZip();
        // The XLSX workbook part is looked for first; content.xml is considered only when there is
        // none.
        const QString workbook = WorkbookPart(*zip, file);
        if (!workbook.isEmpty()) {
            TSpreadsheetBuilder out(file, limits, TWorkbookFormat::Xlsx);
            return OpenXlsx(*zip, workbook, out);
        }
        if (zip->Has(QStringLiteral("content.xml"))) {
            // Text documents and presentations share the container; only a spreadsheet has
            // cells, and its mimetype says so when it is there.
            const bool hasMime = zip->Has(QStringLiteral("mimetype"));
            // A missing mimetype is accepted, but one that is present has to name a spreadsheet.
            if (!hasMime || zip->Read(QStringLiteral("mimetype")).contains("spreadsheet")) {
                TSpreadsheetBuilder out(file, limits, TWorkbookFormat::Ods);
                return OpenOds(*zip, out);
            }
        }
        Fail(file, QStringLiteral("The file %1 is a ZIP archive but not a workbook (XLSX or ODS)."));
    }
    Fail(file, QStringLiteral("The file %1 is not a workbook (XLS, XLSX or ODS)."));
}

} // namespace

std::unique_ptr<TSpreadsheet> TSpreadsheet::Open(const QString &file, const TSpreadsheetLimits &limits)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw TImportError(QStringLiteral("The file %1 cannot be opened: %2.").arg(ShortName(file), f.errorString()),
                           file);
    // Eight bytes are enough to tell the formats apart. The file is closed again because the
    // chosen reader opens it by name, and only the lambda for that format runs.
    const QByteArray head = f.read(8);
    f.close();
    return OpenByContent(
        file, head, limits, [&] { return std::make_unique<TZipArchive>(file, limits); },
        [&](TSpreadsheetBuilder &out) { return OpenXls(file, out); });
}

// Does the same as Open for bytes already in memory. The name is not opened here: it serves the
// messages and gives the temporary copy its suffix.
std::unique_ptr<TSpreadsheet> TSpreadsheet::OpenData(const QString &file, const QByteArray &bytes,
                                                     const TSpreadsheetLimits &limits)
{
    return OpenByContent(
        file, bytes.left(8), limits, [&] { return std::make_unique<TZipArchive>(file, bytes, limits); },
        [&](TSpreadsheetBuilder &out) {
#ifdef __linux__
            // The XLS library reads only named files: a memory file gives the bytes a name
            // without writing them to disk (where /proc is there to name it by).
            const int fd = memfd_create("tillora-workbook", MFD_CLOEXEC);
            // If the memory file cannot be made or filled, control falls through to the temporary
            // copy below. An error raised by OpenXls itself leaves the function at once and is not
            // tried again there.
            if (fd >= 0) {
                const auto closeFd = qScopeGuard([fd] { ::close(fd); });
                const QString named = QStringLiteral("/proc/self/fd/%1").arg(fd);
                // The size check shows that the /proc name can be reached and leads to all the
                // bytes. The guard closes fd only after OpenXls has returned, so the name stays
                // valid while the library reads.
                if (WriteAll(fd, bytes) && QFileInfo(named).size() == bytes.size())
                    return OpenXls(named, out);
            }
#endif
            // The copy keeps the original suffix and is deleted when this object goes out of
            // scope, so OpenXls has to finish reading before the return.
            QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/tillora-XXXXXX.") + QFileInfo(file).suffix());
            if (!copy.open())
                throw TImportError(
                    QStringLiteral("Cannot make a temporary copy of the workbook: %1").arg(copy.errorString()), file);
            // Closing flushes the bytes before the library opens the file by name; the file itself
            // stays until the object is destroyed.
            copy.write(bytes);
            copy.close();
            return OpenXls(copy.fileName(), out);
        });
}

std::unique_ptr<TSpreadsheet> TSpreadsheet::OpenCsv(const QString &file, QChar delimiter,
                                                    const TSpreadsheetLimits &limits)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw TImportError(QStringLiteral("The file %1 cannot be opened: %2.").arg(ShortName(file), f.errorString()),
                           file);
    // Checked before reading, so an oversized file is turned away without being loaded. The
    // message shows the cap in MiB: 67108864 bytes appear as 64.
    if (f.size() > limits.MaxEntryBytes)
        FailTooLarge(
            file,
            QStringLiteral("the file is larger than %1 MiB").arg(limits.MaxEntryBytes / (1024.0 * 1024.0), 0, 'g', 4));
    // The size is known and under the cap: asking for the cap itself would set aside that much
    // memory for every file.
    const QByteArray bytes = f.size() > 0 ? f.read(f.size()) : f.read(limits.MaxEntryBytes);
    f.close();
    return OpenCsvData(file, bytes, delimiter, limits);
}

std::unique_ptr<TSpreadsheet> TSpreadsheet::OpenCsvData(const QString &file, const QByteArray &bytes, QChar delimiter,
                                                        const TSpreadsheetLimits &limits)
{
    // Repeated here because OpenStatementWorkbook passes stream bytes directly, without going
    // through OpenCsv.
    if (bytes.size() > limits.MaxEntryBytes)
        FailTooLarge(
            file,
            QStringLiteral("the file is larger than %1 MiB").arg(limits.MaxEntryBytes / (1024.0 * 1024.0), 0, 'g', 4));
    QString encoding;
    const QString text = DecodeStatementBytes(bytes, &encoding);
    // A UTF-16 file whose lines look TAB-separated overrides the caller's delimiter. Only the
    // first 65536 characters are examined, which keeps the test cheap on large files.
    if (IsUtf16Encoding(encoding) && IsTabSeparated(StatementLines(text.left(64 * 1024))))
        delimiter = u'\t';
    TSpreadsheetBuilder out(file, limits, TWorkbookFormat::Csv);
    out.SetSheetName(QFileInfo(file).completeBaseName());
    out.SetTextEncoding(encoding);
    // Accepts forms such as "-12.50", ".5" and "1e3". Text with spaces or thousands separators
    // inside, such as "1,234", does not match and stays text.
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));

    std::int64_t row = 0;
    std::int64_t col = 0;
    QString field;
    bool quotedField = false;
    // An empty field takes up its column but stores no cell, so "a,,b" gives cells in columns 0
    // and 2 only.
    auto endField = [&] {
        if (!field.isEmpty()) {
            bool ok = false;
            const QString trimmed = field.trimmed();
            const double number = plainNumber.match(trimmed).hasMatch() ? trimmed.toDouble(&ok) : 0;
            // The written form is stored beside the value: "007" has the number 7, but CellText
            // still returns "007". A number too large for a double, such as "1e999", stays text.
            if (ok && std::isfinite(number))
                out.Add(row, col, TCellKind::Number, number, out.AddText(trimmed));
            else
                out.Add(row, col, TCellKind::Text, 0, out.AddText(field));
        }
        field.clear();
        quotedField = false;
        ++col;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        // A quote opens a quoted part only at the start of a field and only once; elsewhere, as in
        // 5" pipe, it is an ordinary character.
        if (ch == u'"' && field.isEmpty() && !quotedField) {
            quotedField = true;
            // Inside quotes, delimiters and line ends belong to the field and a doubled quote
            // stands for one. A quote that is never closed runs to the end of the text.
            for (++i; i < n; ++i) {
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        ++i;
                    } else {
                        break;
                    }
                } else {
                    field += text.at(i);
                }
            }
        } else if (ch == delimiter) {
            endField();
        } else if (ch == u'\r' || ch == u'\n') {
            // CR LF counts as one line end; taken as two it would put an empty row after each
            // line. A blank line still advances the row number.
            if (ch == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            endField();
            ++row;
            col = 0;
        } else {
            field += ch;
        }
    }
    // Stores the last field when the text does not end with a line break. After a final line break
    // field is empty and col is 0, so nothing is added.
    if (!field.isEmpty() || col > 0)
        endField();
    return out.Finish();
}

void TSpreadsheet::Finish()
{
    // The sort must be stable: cells with the same position stay in the order they were written,
    // which lets the loop below keep the last one.
    std::stable_sort(FCells.begin(), FCells.end(),
                     [](const TCell &a, const TCell &b) { return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col; });
    // A cell written twice keeps its last value.
    std::vector<TCell> unique;
    unique.reserve(FCells.size());
    for (const TCell &c : FCells) {
        if (!unique.empty() && unique.back().Row == c.Row && unique.back().Col == c.Col)
            unique.back() = c;
        else
            unique.push_back(c);
    }
    FCells.swap(unique);
    FLastRow = FCells.empty() ? -1 : FCells.back().Row;
    // The last row follows from the sort, but the widest row can be anywhere, so the last column
    // needs a full pass. An empty sheet gives -1 for both, and loops up to the last row then do
    // nothing.
    FLastColumn = -1;
    for (const TCell &c : FCells)
        FLastColumn = std::max(FLastColumn, c.Col);
}

// Returns null for a position without a cell. The comparison has to match the order made by
// Finish, row first and then column.
const TSpreadsheet::TCell *TSpreadsheet::Find(int row, int col) const
{
    auto it = std::lower_bound(FCells.begin(), FCells.end(), std::pair(row, col),
                               [](const TCell &c, const std::pair<int, int> &key) {
                                   return c.Row != key.first ? c.Row < key.first : c.Col < key.second;
                               });
    // lower_bound gives the first cell not before the key, which may be a later cell, so the
    // position is compared again.
    if (it == FCells.end() || it->Row != row || it->Col != col)
        return nullptr;
    return &*it;
}

TCellKind TSpreadsheet::CellKind(int row, int col) const
{
    const TCell *c = Find(row, col);
    return c ? c->Kind : TCellKind::Empty;
}

QString TSpreadsheet::CellText(int row, int col) const
{
    const TCell *c = Find(row, col);
    if (!c)
        return {};
    // Text stored by the reader wins over formatting; a negative index means there is none and the
    // text is made from the number.
    if (c->Text >= 0)
        return FTexts.at(c->Text);
    const QString format = c->Format >= 0 ? FFormats.at(c->Format) : QString();
    switch (c->Kind) {
    case TCellKind::Number:
        return FormatSpreadsheetNumber(c->Number, format.isEmpty() ? QStringLiteral("General") : format);
    case TCellKind::DateTime: {
        if (IsDateFormatCode(format))
            return FormatSpreadsheetNumber(c->Number, format);
        const QDateTime when = SerialToDateTime(c->Number);
        if (!when.isValid())
            return GeneralNumber(c->Number);
        // A serial from 0 up to 1 has no day part and is shown as a time: 0.5 gives "12:00:00",
        // not the epoch's date.
        if (when.date() == KSerialEpoch && c->Number < 1)
            return when.time().toString(QStringLiteral("HH:mm:ss"));
        const QTime t = when.time();
        return t == QTime(0, 0) ? when.date().toString(Qt::ISODate)
                                : when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case TCellKind::Boolean:
        return c->Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        return {};
    }
}

// Text gives no value, even when it looks like a number. Dates give their day serial.
std::optional<double> TSpreadsheet::CellNumber(int row, int col) const
{
    const TCell *c = Find(row, col);
    if (!c || (c->Kind != TCellKind::Number && c->Kind != TCellKind::Boolean && c->Kind != TCellKind::DateTime))
        return std::nullopt;
    return c->Number;
}

std::optional<QDateTime> TSpreadsheet::CellDateTime(int row, int col) const
{
    const TCell *c = Find(row, col);
    if (!c || c->Kind != TCellKind::DateTime)
        return std::nullopt;
    const QDateTime when = SerialToDateTime(c->Number);
    if (!when.isValid())
        return std::nullopt;
    return when;
}

QDateTime TSpreadsheet::SerialToDateTime(double serial)
{
    // Past year 9999 no worksheet shows a date.
    if (!std::isfinite(serial) || serial < -700000 || serial > 2958466)
        return {};
    // floor keeps the time part positive for negative serials: -0.25 becomes day -1 and 0.75 of a
    // day, which is 18:00.
    double days = std::floor(serial);
    auto ms = qint64(std::llround((serial - days) * 86400000.0));
    // Rounding can reach a full day, as with 1.9999999999, and QTime has no such time; it becomes
    // midnight of the next day.
    if (ms >= 86400000) {
        days += 1;
        ms -= 86400000;
    }
    return QDateTime(KSerialEpoch.addDays(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// The reverse of SerialToDateTime: noon two days after the epoch gives 2.5. The zone of the value
// is ignored.
double TSpreadsheet::DateTimeToSerial(const QDateTime &value)
{
    return double(KSerialEpoch.daysTo(value.date())) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

// Without a stream the file is opened by name; with one the bytes come from the stream, and the
// name still goes along for messages. CSV is split at commas unless OpenCsvData switches to TAB.
std::unique_ptr<TSpreadsheet> OpenStatementWorkbook(const QString &fileName, QIODevice *stream, bool asCsv)
{
    if (!stream)
        return asCsv ? TSpreadsheet::OpenCsv(fileName, u',') : TSpreadsheet::Open(fileName);
    // Read as a statement is: from the start, and no further than the size cap.
    const QByteArray bytes = ReadStatementBytes(fileName, stream);
    return asCsv ? TSpreadsheet::OpenCsvData(fileName, bytes, u',') : TSpreadsheet::OpenData(fileName, bytes);
}

} // namespace tillora

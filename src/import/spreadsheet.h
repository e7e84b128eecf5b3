// The workbook reader behind the spreadsheet statement layouts and their detection: the first
// worksheet of an XLS, XLSX or ODS file (or a CSV file read as one sheet), cell by cell, as
// text, number and date-time.
// The format is chosen from the file's content, never its name, and hard caps keep a crafted
// workbook from exhausting memory.
#pragma once

#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tillora {

enum class TWorkbookFormat { Xls, Xlsx, Ods, Csv };

enum class TCellKind : std::uint8_t { Empty, Number, Text, DateTime, Boolean, Error };

// A ZIP entry, or an XLS or CSV file, larger than this is refused; a ZIP entry both by its
// declared size and by the bytes it really inflates to.
inline constexpr std::int64_t KMaxWorkbookEntryBytes = 64LL * 1024 * 1024;
// More stored cells than this in the first worksheet are refused.
inline constexpr std::int64_t KMaxWorkbookCells = 2'000'000;

struct TSpreadsheetLimits {
    std::int64_t MaxEntryBytes = KMaxWorkbookEntryBytes;
    std::int64_t MaxCells = KMaxWorkbookCells;
    // The XLS reader runs in a child process with this much address space and time; a workbook
    // it cannot read within them is refused as damaged.
    std::int64_t ReaderMemoryBytes = 1024LL * 1024 * 1024;
    int ReaderSeconds = 30;
};

// Rows and columns are counted from 0 (row 0 column 0 is cell A1). A cell outside the sheet is
// simply empty. Formula cells answer their stored result.
class TSpreadsheet {
public:
    // Throws TImportError when the file is missing, is not a workbook, is encrypted, is too
    // large, or is damaged.
    static std::unique_ptr<TSpreadsheet> Open(const QString &file, const TSpreadsheetLimits &limits = {});
    // A delimited text file as one worksheet named after the file. Quoted fields may hold the
    // delimiter, doubled quotes and line ends. A field, quoted or not, that is a plain decimal
    // number (sign, digits, one point, exponent) is a number cell shown as written; everything
    // else is text; dates are not guessed. An empty line stays an empty row. The text is decoded
    // as every statement is (DecodeStatementBytes); UTF-16 text with TABs between its fields is
    // a spreadsheet's "Unicode text", read with TABs as the delimiter whatever `delimiter` says.
    static std::unique_ptr<TSpreadsheet> OpenCsv(const QString &file, QChar delimiter = u',',
                                                 const TSpreadsheetLimits &limits = {});
    // The same from the file's bytes, already in memory; `file` names the workbook in messages
    // (and the CSV sheet). An XLS workbook's reader opens only named files: on Linux the bytes
    // get a name as a memory file, elsewhere as a private temporary copy.
    static std::unique_ptr<TSpreadsheet> OpenData(const QString &file, const QByteArray &bytes,
                                                  const TSpreadsheetLimits &limits = {});
    static std::unique_ptr<TSpreadsheet> OpenCsvData(const QString &file, const QByteArray &bytes,
                                                     QChar delimiter = u',', const TSpreadsheetLimits &limits = {});

    TWorkbookFormat Format() const { return FFormat; }
    QString SheetName() const { return FSheetName; }
    // The encoding a delimited text file was read in (see DecodeStatementBytes); empty for a
    // workbook.
    QString TextEncoding() const { return FTextEncoding; }
    // The last row and column that hold a value; -1 for an empty sheet. Cells that carry only
    // formatting do not count.
    int LastRow() const { return FLastRow; }
    int LastColumn() const { return FLastColumn; }
    std::int64_t CellCount() const { return static_cast<std::int64_t>(FCells.size()); }

    TCellKind CellKind(int row, int col) const;
    // The text as the worksheet shows it: a number through its cell's number format (ODS keeps
    // the shown text in the file), a date-time through its date format, booleans as TRUE/FALSE.
    QString CellText(int row, int col) const;
    // Numbers, booleans (1 or 0) and date-times, the last as a day serial counted from
    // 30 December 1899 whatever date system the workbook uses. Text answers nothing.
    std::optional<double> CellNumber(int row, int col) const;
    // Only cells that hold a date or time; a bare number is not taken for a date.
    std::optional<QDateTime> CellDateTime(int row, int col) const;

    // Day serial (30 December 1899 = 0) to a local date-time without time zone, rounded to the
    // millisecond; an invalid date-time when the serial is out of range.
    static QDateTime SerialToDateTime(double serial);
    static double DateTimeToSerial(const QDateTime &value);

private:
    // 24 bytes, so that the largest sheet allowed stays under 50 MB.
    struct TCell {
        int Row = 0;
        int Col = 0;
        TCellKind Kind = TCellKind::Empty;
        std::int32_t Text = -1;   // index into FTexts: text, error text or the shown text
        std::int32_t Format = -1; // index into FFormats (XLSX number format code)
        double Number = 0;        // number, boolean, or day serial of a date-time
    };

    TSpreadsheet() = default;
    const TCell *Find(int row, int col) const;
    void Finish();

    TWorkbookFormat FFormat = TWorkbookFormat::Xlsx;
    QString FSheetName;
    QString FTextEncoding;
    int FLastRow = -1;
    int FLastColumn = -1;
    std::vector<TCell> FCells; // sorted by row, then column
    QStringList FTexts;
    QStringList FFormats;

    friend class TSpreadsheetBuilder;
};

// The workbook of a statement: `stream` when it is not null (read in memory), else the file;
// as CSV with commas when `asCsv`.
// Throws as TSpreadsheet::Open does.
std::unique_ptr<TSpreadsheet> OpenStatementWorkbook(const QString &fileName, QIODevice *stream, bool asCsv = false);

// Formats a number the way a worksheet shows it under an XLSX/XLS number format code
// ("General", "0.00", "#,##0.00;(#,##0.00)", "0%", "dd/mm/yyyy hh:mm"...). English month and
// day names; unknown constructs fall back to the general form.
QString FormatSpreadsheetNumber(double value, const QString &formatCode);
// True when the format code's first section shows a date or time.
bool IsDateFormatCode(const QString &formatCode);

} // namespace tillora

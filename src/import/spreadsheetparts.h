// The parts of the workbook reader that its format files share: the ZIP container of XLSX and
// ODS, the cell collector, the refusals every format gives, and the entry point of each format.
// Private to the reader: nothing outside src/import/spreadsheet*.cpp and cellformats.cpp
// includes it.
#pragma once

#include "import/spreadsheet.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

class QXmlStreamReader;
struct zip;

namespace tillora {

namespace sheetparts {

// Far beyond any real sheet (a worksheet has at most 1,048,576 rows and 16,384 columns); a
// value placed further out can only come from a crafted file.
inline constexpr std::int64_t KRowLimit = std::int64_t(1) << 28;
inline constexpr std::int64_t KColumnLimit = std::int64_t(1) << 20;

inline const QDate KSerialEpoch(1899, 12, 30);

QString ShortName(const QString &file);
// `message` carries the file's name as %1.
[[noreturn]] void Fail(const QString &file, const QString &message);
[[noreturn]] void FailDamaged(const QString &file, const QString &why);
[[noreturn]] void FailEncrypted(const QString &file);
[[noreturn]] void FailTooLarge(const QString &file, const QString &what);

QStringView Attr(const QXmlStreamReader &x, QStringView localName);
QStringView AttrNs(const QXmlStreamReader &x, QStringView nsUri, QStringView localName);
// A damaged part stops the reading; a document that merely ends early is read as far as it goes.
void CheckXml(const QXmlStreamReader &x, const QString &file, const QString &part);

// A number as the "General" format shows it.
QString GeneralNumber(double value);

// The parts of a ZIP container, read under the entry size cap: the file, or the container's
// bytes when they are already in memory (`file` then only names it in messages).
class TZipArchive {
public:
    TZipArchive(const QString &file, const TSpreadsheetLimits &limits);
    TZipArchive(const QString &file, const QByteArray &bytes, const TSpreadsheetLimits &limits);
    ~TZipArchive();
    TZipArchive(const TZipArchive &) = delete;
    TZipArchive &operator=(const TZipArchive &) = delete;

    bool Has(const QString &name) const;
    QByteArray Read(const QString &name) const;

private:
    std::int64_t Locate(const QString &name) const;
    QString TooLargeEntry(const QString &name) const;
    [[noreturn]] void FailOpen(int error) const;

    QString FFile;
    TSpreadsheetLimits FLimits;
    // The container's bytes when it is read from memory; the archive reads them in place.
    QByteArray FBytes;
    struct zip *FZip = nullptr;
};

} // namespace sheetparts

// Collects the cells of one worksheet under the cell cap, whatever format they come from.
class TSpreadsheetBuilder {
public:
    TSpreadsheetBuilder(const QString &file, const TSpreadsheetLimits &limits, TWorkbookFormat format)
        : FFile(file), FLimits(limits), FSheet(new TSpreadsheet)
    {
        FSheet->FFormat = format;
    }

    void SetSheetName(const QString &name) { FSheet->FSheetName = name; }
    void SetTextEncoding(const QString &encoding) { FSheet->FTextEncoding = encoding; }

    // Refuses before anything is materialised, so a repeat count cannot run the memory out.
    void Reserve(std::int64_t cells)
    {
        if (cells < 0 || std::int64_t(FSheet->FCells.size()) + cells > FLimits.MaxCells)
            sheetparts::FailTooLarge(FFile, QStringLiteral("more than %1 cells").arg(FLimits.MaxCells));
    }

    void Add(std::int64_t row, std::int64_t col, TCellKind kind, double number, std::int32_t text,
             std::int32_t format = -1)
    {
        if (row < 0 || col < 0 || row >= sheetparts::KRowLimit || col >= sheetparts::KColumnLimit)
            sheetparts::FailDamaged(FFile, QStringLiteral("a cell lies outside any worksheet"));
        Reserve(1);
        TSpreadsheet::TCell cell;
        cell.Row = int(row);
        cell.Col = int(col);
        cell.Kind = kind;
        cell.Number = number;
        cell.Text = text;
        cell.Format = format;
        FSheet->FCells.push_back(cell);
    }

    std::int32_t AddText(const QString &text)
    {
        FSheet->FTexts.append(text);
        return std::int32_t(FSheet->FTexts.size() - 1);
    }

    std::int32_t AddFormat(const QString &code)
    {
        auto it = FFormatIndex.constFind(code);
        if (it != FFormatIndex.constEnd())
            return *it;
        FSheet->FFormats.append(code);
        const auto index = std::int32_t(FSheet->FFormats.size() - 1);
        FFormatIndex.insert(code, index);
        return index;
    }

    std::unique_ptr<TSpreadsheet> Finish()
    {
        FSheet->Finish();
        return std::move(FSheet);
    }

    const QString &File() const { return FFile; }
    const TSpreadsheetLimits &Limits() const { return FLimits; }

private:
    QString FFile;
    TSpreadsheetLimits FLimits;
    std::unique_ptr<TSpreadsheet> FSheet;
    QHash<QString, std::int32_t> FFormatIndex;
};

namespace sheetparts {

// The workbook part of an XLSX package; empty when the package is not one.
QString WorkbookPart(const TZipArchive &zip, const QString &file);
std::unique_ptr<TSpreadsheet> OpenXlsx(const TZipArchive &zip, const QString &workbookPart, TSpreadsheetBuilder &out);
std::unique_ptr<TSpreadsheet> OpenOds(const TZipArchive &zip, TSpreadsheetBuilder &out);
// Reads the XLS workbook at `path`, which may be a private copy of the one `out` names, through
// the XLS reader in a child process.
std::unique_ptr<TSpreadsheet> OpenXls(const QString &path, TSpreadsheetBuilder &out);
// The sheet of the XLS reader's answer (xlsread/xlscells.h) for the workbook at `path`.
std::unique_ptr<TSpreadsheet> ReadXlsAnswer(const QByteArray &answer, const QString &path, TSpreadsheetBuilder &out);

} // namespace sheetparts

} // namespace tillora

// Writes rows to a workbook the spreadsheet programs open: ".xlsx" (Office Open XML) or
// ".ods" (OpenDocument), chosen by the file's extension. The file is written whole or not at
// all. The preview's "Export To Spreadsheet" writes the statement lines with it.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tillora {

class TTilloraImporter;

struct TSheetCell {
    QString Text;
    std::optional<double> Number; // a number cell (shown as Text) when set
};

// Raises TTilloraError for another extension or when the file cannot be written.
void WriteSpreadsheet(const QString &path, const QStringList &headers,
                      const std::vector<std::vector<TSheetCell>> &rows);

// The importer's lines (deposits, then withdrawals) with the preview's column titles; the
// amount and balance columns as numbers.
void ExportImportedLines(TTilloraImporter &importer, const QString &path);

} // namespace tillora

// Turns a statement file into a layout code (0 to 60, 60 = unknown; the standard formats above) by its extension and by
// the signature lines the banks' exports carry, and asks a reader for the statement's account.
// Detection reads the same decoded lines the readers see.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "import/bnkstream.h"

namespace tillora {

// The layout of the file, reading `stream` instead of the file when it is not null. An empty
// file name, an unknown extension or no matching signature gives 60. A text file that cannot
// be opened is a TImportError; a workbook that cannot be read is 60.
int32_t DetectFileFormat(const QString &fileName, QIODevice *stream = nullptr);

// The signature scan of a text statement. `fileName` is the path as given: two banks are
// told apart by the file's name.
int32_t ContentScan(const QStringList &lines, const QString &fileName);

// The signature scan of a workbook's first worksheet; 60 when it cannot be read.
int32_t SpreadsheetScan(const QString &fileName, QIODevice *stream = nullptr);

// The same scan over any worksheet: rows from 0 to `lastRow`, `cellText` (row from 0, column
// from 1) answers a cell as the worksheet shows it.
int32_t ScanSheetRows(const QString &sheetName, int lastRow,
                      const std::function<QString(int row, int column)> &cellText);

// The account number the reader of `code` finds in the file's header; empty when there is
// none, and for code 60, which has no reader to ask.
QString ReadStatementAccount(const QString &fileName, int32_t code);

// The accounts whose statements the file holds, in file order: several where the file is an
// OFX or OFC download of several accounts, else the one account ReadStatementAccount finds (none
// when it finds none).
// `encoding` and `order` are the user's choices for a file that cannot tell them (a QIF file
// whose dates read either way is a TDateOrderError until the order is named).
QStringList ReadStatementAccounts(const QString &fileName, int32_t code, const QString &encoding = QString(),
                                  TDateOrder order = TDateOrder::Undecided);

} // namespace tillora

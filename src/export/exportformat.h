// The forms every export writer shares: texts that cannot break a line or a column, quoting,
// amounts from cents, the file names of a run (folder, base, time stamp) and the row of the
// books as the writers read it, taken from the selection once.
#pragma once

#include "core/records.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace tillora {

class TDbQuery;
class TfdmdbBase;

// A TAB, CR or LF inside a text would end a column or a line of the file: each becomes a blank.
QString ExportText(const QString &text);
// The text in double quotes, inner quotes doubled (after ExportText).
QString Quoted(const QString &text);
// A spreadsheet takes a cell that starts with "=", "+", "-" or "@" as a formula; a leading
// apostrophe keeps such a text a text.
QString SpreadsheetText(const QString &text);
// An amount in the general form: no trailing zeros, "." as decimal point, no grouping;
// "0" for zero, never "-0".
QString AmountText(TCents cents);

// A typed base name or an account code made safe as one file name inside the chosen folder:
// path separators, drive colons and control characters become "_", and ".." cannot remain.
QString SafeFileName(const QString &name);

// Where the files of one run go and what they are called.
struct TExportTarget {
    QString Folder;   // with a trailing "/"
    QString BaseName; // safe, without extension
    QDateTime Started;

    // folder + base + suffix + "DD-MM-YYYY HH-mm-SS" + extension, made unique.
    QString FileName(const QString &suffix, const QString &extension) const;
};

// `stem` + `extension`, or, when a file of that name exists, `stem` + " (2)" + `extension` and
// so on: a run never replaces the file of an earlier one (two runs in one second, or a clock
// pinned for a reproducible build), whose lines are already marked exported.
QString UniqueExportFileName(const QString &stem, const QString &extension);
// The target of an export path (folder + typed name); a path without a file-name part gets
// "bankfiles" + the bank account code; the base loses its extension.
TExportTarget MakeExportTarget(const QString &folder, const QString &fileName, const QString &bankCode,
                               const QDateTime &started);

// One selected bank transaction, read once from the selection.
struct TExportRow {
    qint64 RecordNo = 0;
    QDate PostedDate;
    TCents Amount = 0; // FOriginAmt, signed: positive = money received
    bool Deposit = false;
    int CanExport = 0;
    int LineType = 0;
    int Splited = 0;
    int SubTransact = 0;
    int DayLine = 0;
    QString Acc; // allocated account kind G, C, S (blank counts as G)
    QString Allocate;
    QString Reference;
    QString Description;
    QString TaxAccount;
    TCents TaxAmount = 0;
    QString CostCode;
    QString DiscTaxCode;
    TCents DiscountAmount = 0;
    QString TransId;
    QString Payee;
    QString AccountDesc;
    QString ExtraDescription;
    QString ProjectCode;
};

// The columns a selection reads; the books may lack some of them (older shapes, packages
// without payees), which then read as empty.
QStringList ExportRowColumns();

// Reads the current row of an open selection over the transaction table.
class TExportRowReader {
public:
    explicit TExportRowReader(const TDbQuery &query);
    TExportRow Read(const TDbQuery &query) const;

private:
    int FIndex[24];
};

} // namespace tillora

// The QuickBooks import file: the tab-separated IIF cash-book journal, one TRNS/SPL/ENDTRNS
// group per line. Deposits post from "Checking" to "Income"; withdrawals are written in the
// same shape as CHECK groups from "Checking" to "Expenses", so a statement goes over whole.
#pragma once

#include "export/exportformat.h"
#include "export/exportoutput.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <vector>

namespace tillora {

enum TQbType { tqbtaccounts, tqbtcashbook };

class TQBStream {
public:
    QSet<TQbType> ExportType;
    const std::vector<TExportRow> *cbDataset = nullptr;
    // The target name; its extension is replaced by the start time and ".iif". A missing
    // folder is made, as for the other export files.
    QString QBFileName;
    QDateTime Started;

    // Writes the cash-book journal when only tqbtcashbook is asked for; else nothing.
    void Execute(TExportOutput &out);

    // The file name Execute writes.
    QString TargetFileName() const;

private:
    void AddField(const QString &text);
    void WriteLine();
    void WriteCashBook(TExportOutput &out);

    TExportFile *FFile = nullptr;
    QString FLine;
};

} // namespace tillora

// What the main window shows around the grid: the bank statement summary, the export
// reconciliation summary, the help line of each column and the search over descriptions.
// All sums are whole cents.
#pragma once

#include "core/records.h"

#include <QDate>
#include <QString>

namespace tillora {

class TfdmdbBase;
class TBankGridModel;

struct TStatementSummary {
    TCents Starting = 0;
    TCents Deposits = 0;
    TCents Withdrawals = 0; // negative
    TCents Closing = 0;     // starting + deposits + withdrawals
};

// "Bank Statement Summary" of a bank account over a period; all zero when neither end of the
// period lies after 1990.
TStatementSummary ComputeStatementSummary(TfdmdbBase &connector, const QString &account, const QDate &from,
                                          const QDate &to);

struct TExportSummary {
    TCents CashBook = 0;       // "Balance per CashBook"
    TCents Deposits = 0;       // "Total Deposits"
    TCents Withdrawals = 0;    // "Total Withdrawals"
    TCents Net = 0;            // "Net Amount - To Export"
    TCents Reconciled = 0;     // "Reconciled per CashBook"
    TCents PackageBalance = 0; // the ledger account's balance in the package, as last read
};

// "Export Reconciliation Summary" over the lines of the grid's view marked for export. `overrideText` is what the
// user typed as the cash-book balance ("," thousands separators allowed); empty: the bank's
// ledger account balance in the package. False when the override is not a number.
bool ComputeExportSummary(TBankGridModel &model, const QString &overrideText, TExportSummary &summary);

// The help line's text for a column title; empty for a column without help.
QString ColumnHelpText(const QString &title);
// The whole hint line: the title in bold between double quotes and its text.
QString ColumnHelpLine(const QString &title);

// The search bar: the next cell of "Bank Description" or "Ledger Description" holding `text`,
// from (`row`, `column`) exclusive, going down (`forward`) or up; within a row the bank
// description comes first going down and last going up. False when there is none. A row of -1
// starts before the first row (or after the last one going up).
bool FindInGrid(TBankGridModel &model, const QString &text, bool matchCase, bool forward, int &row, int &column);

} // namespace tillora

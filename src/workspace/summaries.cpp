/*
 * Computes the figures and texts shown around the bank grid and steps its search from hit to hit.
 * The statement summary asks the connector about one account and period, while the export summary
 * takes its movements from the grid model and its starting balance from the user's text or from
 * the books. Between calls only the column help table is kept, so the search position and the last
 * package balance live with the caller.
 */
#include "workspace/summaries.h"

#include "core/broker.h"
#include "core/globals.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"
#include "workspace/bankgrid.h"
#include "workspace/lookups.h"

#include <map>

namespace tillora {

TStatementSummary ComputeStatementSummary(TfdmdbBase &connector, const QString &account, const QDate &from,
                                          const QDate &to)
{
    TStatementSummary s;
    // An unset QDate has year 0, so a period without dates also ends here, before any query runs.
    // One end after 1990 is enough to go on.
    if (from.year() <= 1990 && to.year() <= 1990)
        return s;
    s.Starting = connector.GetOpeningBalance(account, from);
    s.Deposits = connector.GetAccountMovement(account, 1, from, to);
    s.Withdrawals = connector.GetAccountMovement(account, -1, from, to);
    // Withdrawals are already negative, hence the plain sum: 100000 + 25000 - 40000 cents closes
    // at 85000.
    s.Closing = s.Starting + s.Deposits + s.Withdrawals;
    return s;
}

bool ComputeExportSummary(TBankGridModel &model, const QString &overrideText, TExportSummary &summary)
{
    // Everything is gathered in a local copy and handed over only at the end, so a typed balance
    // that cannot be read leaves the caller's summary as it was.
    TExportSummary s;
    model.ExportTotals(s.Deposits, s.Withdrawals);
    TfdmdbBase &connector = model.Connector();
    // With a typed balance the package is not asked again. The figure stays only if the caller
    // passes in the summary of the previous call.
    s.PackageBalance = summary.PackageBalance;
    QString typed = overrideText.trimmed();
    // Blanks alone count as nothing typed. Otherwise the separators go first, wherever they stand:
    // "1,234.50" becomes "1234.50" and then 123450 cents.
    if (!typed.isEmpty()) {
        typed.remove(QLatin1Char(','));
        typed.remove(QLatin1Char(' '));
        TCents cents = 0;
        if (!DecimalTextToCents(typed, QLatin1Char('.'), cents))
            return false;
        s.CashBook = cents;
    } else {
        // The account comes from the globally selected bank, not from the model, so the two have
        // to agree. The date lies far beyond ordinary postings and sets no practical cutoff.
        s.PackageBalance = connector.GetAccountBalance(GlobalVars.CurrentBank.Account.Code, QDate(9999, 1, 1));
        s.CashBook = s.PackageBalance;
    }
    s.Net = s.Deposits + s.Withdrawals;
    s.Reconciled = s.CashBook + s.Deposits + s.Withdrawals;
    summary = s;
    return true;
}

QString ColumnHelpText(const QString &title)
{
    // The lambda runs once, on the first call. The texts are UTF-16 literals because they hold
    // curly quotes, which the Latin-1 used for the titles cannot express.
    static const std::map<QString, QString> texts = [] {
        const std::pair<const char *, const char16_t *> table[] = {
            {"Date",
             u"Date column represents the Date when the transaction was posted. The Date column cannot be edited but "
             u"the user can click on the “Date” heading and the column will automatically change from earliest to "
             u"latest dates or vice versa."},
            {"Bank Description",
             u"This is the Bank transaction as on the bank statement and cannot be edited, BUT the user can use this "
             u"description (or part of it) to set up you recurring transaction allocations by selecting the portion or "
             u"groups of words/figures that they feel are KEY regular monthly transaction descriptions that would make "
             u"sure that Tillora would pick up and differentiate from other similar transactions."},
            {"Amount",
             u"Bank Amount is as on the bank statement and cannot be edited (but can be split and allocated across a "
             u"number of accounts by going to EDIT / Split Current transaction."},
            {"Rec",
             u"Editing Reconciled is optional and is used to assist in marking these transactions as “Reconciled” "
             u"before importing back into the accounting package being imported back into. The user can also go to "
             u"PROCESS / Toggle Reconciled / Set All as Reconcile (which will tick every line as reconciled)."},
            {"Tax",
             u"If the transaction is Taxable (or Vatable), then click and enter the Tax number from the look up box "
             u"type or enter the Tax/Vat type. Otherwise leave the transaction blank if no Tax/Vat applicable."},
            {"GCS",
             u"The GCS column sets the account type per line. The user can filter the account Lookup Box. Select \"G\" "
             u"for General ledger (Default), \"C\" for Customer or \"S\" for Supplier"},
            {"Account No",
             u"The Account selected in the look up box or displayed in this column is the account allocated for this "
             u"transaction. The selected account must exist in the accounts to be a valid account. If new accounts "
             u"(General Ledger/Customers/Suppliers) are opened in the accounting package, please click on the “Reload "
             u"Data” box and refresh the chart of accounts being used by Tillora and the new accounts will be included "
             u"in the Look up Box list."},
            {"Reference",
             u"The Reference column represents the transaction reference batch number. This can be changed according "
             u"to your cheque books or ledger references etc."},
            {"Ledger Description",
             u"Ledger Description displays the description that will end up in the general ledger/Customer/Supplier "
             u"accounts when imported into the accounting package."},
            {"Cost Code",
             u"If required and the set of accounts in the accounting package is using the cost code or project code, "
             u"click on the cost code in order allocate the cost/Project code correctly to each transaction line."},
            {"Account Description", u"This column displays the description of the selected account"},
            {"Export", u"Use this column to select transactions that will be exported when using the export function"},
            {"Tax Amount",
             u"is only for reference purposes and calculates the Tax/Vat Amount using the Tax/Vat code in the "
             u"accounting package"},
            {"Disc Amount",
             u"allows the “Settlement Discount” to be entered into Tillora manually before exporting the transaction "
             u"into the accounting package"},
            {"Disc Tax Code",
             u"is the default Tax/Vat code used by the accounting package but can be manually edited, if required"},
            {"Disc Tax Amt",
             u"is only for reference purposes and calculates the Discount Tax/Vat Amount using the Tax/Vat code in the "
             u"accounting package or as manually metered"},
            {"Payee", u"is the name of entity receiving or making the payment"},
        };
        std::map<QString, QString> map;
        for (const auto &[t, x] : table)
            map.emplace(QString::fromLatin1(t), QString::fromUtf16(x));
        return map;
    }();
    // The match is exact, case included, so a column renamed in the grid loses its help until its
    // key follows.
    const auto it = texts.find(title);
    return it == texts.end() ? QString() : it->second;
}

QString ColumnHelpLine(const QString &title)
{
    // Both parts are escaped, so only the bold tags act as markup. A title without help still
    // gives the bold title and a blank.
    return QStringLiteral("<b>\"") + HtmlEscape(title) + QStringLiteral("\"</b> ") + HtmlEscape(ColumnHelpText(title));
}

// Numbers the searchable cells row by row, starts one step beyond the given position and walks one
// way without wrapping round. `row` and `column` change only on a hit, so a failed search keeps
// the position and a repeated one continues from the last hit.
bool FindInGrid(TBankGridModel &model, const QString &text, bool matchCase, bool forward, int &row, int &column)
{
    if (text.isEmpty())
        return false;
    const int memo = model.ColumnOf(QStringLiteral("SMemo"));
    const int ledger = model.ColumnOf(QStringLiteral("SDescription"));
    // The cells in search order: each row's bank description, then its ledger description.
    std::vector<int> columns;
    for (const int c : {memo, ledger})
        if (c >= 0)
            columns.push_back(c);
    if (columns.empty() || model.rowCount() == 0)
        return false;
    const int perRow = int(columns.size());
    const int cells = model.rowCount() * perRow;
    int at;
    if (row < 0) {
        at = forward ? -1 : cells;
    } else {
        const auto found = std::find(columns.begin(), columns.end(), column);
        // With two columns, row 3 and the second column give 3 * 2 + 1 = 7. Going down, the first
        // cell tested is then 8, which opens row 4.
        at = row * perRow + (found == columns.end() ? (forward ? -1 : perRow) : int(found - columns.begin()));
        // From a cell outside the searched columns the whole row still counts. In row 3 with two
        // columns the start is 5 going down or 8 going up, so cell 6 or cell 7, both in that row,
        // comes first.
        if (found == columns.end())
            at = forward ? row * perRow - 1 : row * perRow + perRow;
    }
    const Qt::CaseSensitivity sensitivity = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = at + (forward ? 1 : -1); i >= 0 && i < cells; i += forward ? 1 : -1) {
        const int r = i / perRow;
        const int c = columns[size_t(i % perRow)];
        if (model.DisplayText(r, c).contains(text, sensitivity)) {
            row = r;
            column = c;
            return true;
        }
    }
    return false;
}

} // namespace tillora

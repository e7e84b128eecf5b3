/*
 * Turns the user's selection into connector state and has the grid model read its rows again.
 * Selecting an account sets the filter, the ledger account and the period, in that order, before
 * the refresh. The clear-screen flag and the current bank live in GlobalVars, so other code shares
 * them. ReadSettings only remembers the stored account; SelectAccount has to follow before it is
 * the view's account.
 */
#include "workspace/bankview.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/globals.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"
#include "workspace/bankgrid.h"

namespace tillora {

TBankView::TBankView(TfdmdbBase &connector, TBankGridModel &model) : FConnector(connector), FModel(model) {}

// Joins the parts with two spaces, so "4021", "1200" and "Current" give "4021  1200  Current".
// Without a ledger code the mapping's name stands in, unless it would only repeat the statement
// account.
QString AccountChoiceText(const TBankAccountEntry &entry)
{
    QStringList parts{entry.StatementAccount};
    if (!entry.LedgerCode.isEmpty()) {
        parts << entry.LedgerCode;
        if (!entry.LedgerDescription.trimmed().isEmpty())
            parts << entry.LedgerDescription.trimmed();
    } else if (!entry.Name.trimmed().isEmpty() && entry.Name.trimmed() != entry.StatementAccount) {
        parts << entry.Name.trimmed();
    }
    return parts.join(QStringLiteral("  "));
}

QList<TBankAccountEntry> TBankView::LoadAccounts()
{
    QList<TBankAccountEntry> list;
    TQueryPtr q = FConnector.OpenQuery(
        QStringLiteral("Select SSearch,SApply from obkparams where WTypeid=3 AND WValue = 19 Order by SApply "));
    while (q->Next()) {
        TBankAccountEntry entry;
        entry.StatementAccount = q->Value(0).toString().trimmed();
        entry.Name = q->Value(1).toString();
        list << entry;
    }
    // The rows are all copied and the query closed before the ledger lookups start, so none of
    // them runs while this one is open.
    FConnector.CloseQuery(q.get());
    for (TBankAccountEntry &entry : list) {
        TBankRecord bank;
        bank.StatementAccount = entry.StatementAccount;
        // A mapping whose lookup fails stays in the list with empty ledger fields, and
        // AccountChoiceText then falls back to its name.
        if (FConnector.LookupBankLedger(bank)) {
            entry.LedgerCode = bank.Account.Code;
            entry.LedgerDescription = bank.Account.Description;
        }
    }
    return list;
}

void TBankView::ReadSettings()
{
    // Stored values outside the known range are pulled into it: a stored 7 becomes 2.
    FShowOption = std::clamp(FConnector.ReadIntSetting(0, QStringLiteral("Sets_Show_Option"), 0), 0, 2);
    FBatchMode = std::clamp(FConnector.ReadIntSetting(0, QStringLiteral("Sets_Batch_Mode"), 0), 0, 1);
    GlobalVars.ClearScreen = FConnector.ReadIntSetting(0, QStringLiteral("Sets_ClearScreen"), 0) == 1;
    FStoredAccount = FConnector.ReadSetting(0, QStringLiteral("Main_AccountNbr")).trimmed();
    FConnector.ShowLastBatchOnly = FBatchMode == 1;
}

// Stores all the settings together, the current account included, so changing only the list or the
// batch mode also makes that account the stored one.
void TBankView::WriteSettings()
{
    FConnector.WriteSetting(0, QStringLiteral("Sets_Show_Option"), QString::number(FShowOption), QString());
    FConnector.WriteSetting(0, QStringLiteral("Sets_Batch_Mode"), QString::number(FBatchMode), QString());
    FConnector.WriteSetting(0, QStringLiteral("Sets_ClearScreen"),
                            GlobalVars.ClearScreen ? QStringLiteral("1") : QStringLiteral("0"), QString());
    FConnector.WriteSetting(0, QStringLiteral("Main_AccountNbr"), FAccount, QString());
    FStoredAccount = FAccount;
}

bool TBankView::ClearScreen() const { return GlobalVars.ClearScreen; }

void TBankView::ReadPeriod()
{
    // The earliest and latest posting of the account's lines; today when it has none.
    FConnector.RefreshTransactions(FModel.SortField(), FShowOption, FConnector.GridAscending);
    // Periods are kept per account, as the account is part of the setting's name. The posted dates
    // serve only as defaults when no period was stored.
    FFrom = FConnector.ReadDateSetting(1, QStringLiteral("saveAsFROM_") + FAccount, FConnector.GetMinPostedDate());
    FTo = FConnector.ReadDateSetting(1, QStringLiteral("saveAsTo_") + FAccount, FConnector.GetMaxPostedDate());
}

void TBankView::SelectAccount(const QString &accountIn, bool byUser)
{
    FAccount = accountIn.trimmed();
    FConnector.UserFilter = FAccount.isEmpty() ? TSqlText{} : TSqlText{QStringLiteral("SAccountCode=?"), {FAccount}};
    FConnector.BankAccount = FAccount;
    // Cleared first, so that nothing of the previous bank remains when the account is blank or its
    // lookup finds nothing.
    GlobalVars.CurrentBank = {};
    GlobalVars.CurrentBank.StatementAccount = FAccount;
    if (!FAccount.isEmpty())
        FConnector.LookupBankLedger(GlobalVars.CurrentBank);
    if (byUser) {
        GlobalVars.ClearScreen = false;
        WriteSettings();
    }
    ReadPeriod();
    Refresh();
}

void TBankView::SetShowOption(int option)
{
    FShowOption = std::clamp(option, 0, 2);
    GlobalVars.ClearScreen = false;
    WriteSettings();
    Refresh();
}

void TBankView::SetBatchMode(int mode)
{
    FBatchMode = std::clamp(mode, 0, 1);
    FConnector.ShowLastBatchOnly = FBatchMode == 1;
    GlobalVars.ClearScreen = false;
    WriteSettings();
    Refresh();
}

void TBankView::SetPeriod(const QDate &from, const QDate &to)
{
    FFrom = from;
    FTo = to;
    FConnector.WriteDateSetting(1, QStringLiteral("saveAsFROM_") + FAccount, from);
    FConnector.WriteDateSetting(1, QStringLiteral("saveAsTo_") + FAccount, to);
    Refresh();
}

// The wait window is closed on both ways out. A database error gets one retry after the columns
// are added; a second failure passes through the outer handler to the caller.
void TBankView::Refresh()
{
    ShowWait(100, nullptr, QStringLiteral("Refreshing ..."));
    try {
        SetWaitProgress(30);
        FConnector.ShowLastBatchOnly = FBatchMode == 1;
        SetWaitProgress(70);
        try {
            FModel.Refresh();
        } catch (const TDatabaseError &) {
            // Books that lack some transaction columns get them, and the view is read again.
            FConnector.EnsureTransactionColumns();
            FModel.Refresh();
        }
        SetWaitProgress(90);
    } catch (...) {
        HideWait();
        throw;
    }
    HideWait();
}

} // namespace tillora

// Which rows the transaction grid shows: the bank account, its period, the displayed list
// (all, deposits, withdrawals), the batch mode and the clear-screen flag, with the window
// settings they are kept in. The selectors of the main window only call these.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace tillora {

class TfdmdbBase;
class TBankGridModel;

struct TBankAccountEntry {
    QString StatementAccount; // the number statements carry
    QString Name;             // what the mapping calls it
    QString LedgerCode;       // the cash-book account, when mapped
    QString LedgerDescription;
};

// What the bank-account selector shows for a mapping: the statement account, then the cash-book
// account it is linked to with its name; the mapping's own code only while the books do not
// know that account.
QString AccountChoiceText(const TBankAccountEntry &entry);

class TBankView {
public:
    TBankView(TfdmdbBase &connector, TBankGridModel &model);

    // The bank accounts of the books: the statement-account mappings.
    QList<TBankAccountEntry> LoadAccounts();

    // The window settings ("Sets_Show_Option", "Sets_Batch_Mode", "Sets_ClearScreen",
    // "Main_AccountNbr").
    void ReadSettings();
    void WriteSettings();

    // Makes `account` the view's account (none for blank): its filter, ledger account and
    // period; then refreshes. `byUser` also turns the clear-screen flag off and stores the
    // settings.
    void SelectAccount(const QString &account, bool byUser);
    void SetShowOption(int option);
    void SetBatchMode(int mode);
    // Stores the account's period and refreshes.
    void SetPeriod(const QDate &from, const QDate &to);
    void Refresh();

    const QString &Account() const { return FAccount; }
    int ShowOption() const { return FShowOption; }
    int BatchMode() const { return FBatchMode; }
    bool ClearScreen() const;
    QDate From() const { return FFrom; }
    QDate To() const { return FTo; }
    // The account stored as the last one selected.
    const QString &StoredAccount() const { return FStoredAccount; }

private:
    void ReadPeriod();

    TfdmdbBase &FConnector;
    TBankGridModel &FModel;
    QString FAccount;
    QString FStoredAccount;
    int FShowOption = 0;
    int FBatchMode = 0;
    QDate FFrom;
    QDate FTo;
};

} // namespace tillora

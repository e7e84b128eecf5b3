// The connector for Pastel companies: the bank tables live in the SQLite books like the
// personal books', while accounts, contacts, tax codes, cost codes, open items and the
// financial periods are read from the company's Btrieve files and kept in local cache tables
// that the lists and checks query. Nothing is written into the company's files.
#pragma once

#include "btrieve/btrvtable.h"
#include "store/fsql3database.h"

#include <memory>

namespace tillora {

class TdmPastel : public TdmSQL3 {
    Q_OBJECT
public:
    TdmPastel();
    ~TdmPastel() override;

    void InitConnector() override;
    void OpenDatabase() override;
    void ClosePackage() override;
    void Reconnect() override;

    TQueryPtr OpenGLAccounts(const QString &exclude) override;
    TQueryPtr OpenBankLedgerAccounts() override;
    TQueryPtr OpenCustomers() override;
    TQueryPtr OpenSuppliers() override;
    TQueryPtr OpenTaxCodes() override;
    TQueryPtr OpenCostCodes() override;
    TQueryPtr OpenOpenItems(const QString &gcs, const QString &accountCode, const QString &reference) override;
    bool ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description) override;
    int GetPeriodOfDate(TPeriodInfo &periodInfo, const QDate &date) override;
    void ClearMasterList(int kind) override;
    TCents GetAccountBalance(const QString &account, const QDate &date) override;

    TBTRVDatabase &BtrieveDatabase() { return *FBtrv; }
    // How often each Pastel file was walked since the connector was made; a cache that
    // works reads each file once.
    int FileReads(const QString &tableName) const { return FReads.value(tableName.toLower()); }

private:
    void LoadLedgerAccounts();
    void LoadContacts(int typeId);
    void LoadTaxCodes();
    void LoadCostCodes();
    void LoadOpenItems(const QString &accountCode);
    void CloseBtrieve();
    // A table of the company, opened read-only with its layout from the dictionary.
    std::unique_ptr<TBTRVTable> OpenPastelTable(const QString &tableName,
                                                TBTRVTable::TOffsets offsets = TBTRVTable::foAuto);
    // The position of the first start date of the current year's periods, -1 when the layout has none.
    int FindPeriodBase(const TBTRVTable &parameters) const;

    std::unique_ptr<TBTRVDatabase> FBtrv;
    QString FLedgerCategoryField, FLedgerNumberField, FLedgerDescField;
    int FThisFirst = -1;
    int FPeriodBase = -1;
    bool FPeriodBaseKnown = false;
    QString FOpenItemAccount;
    QHash<QString, int> FReads;

    // The last balance asked for: date, account and answer.
    QDate FBalanceDate;
    QString FBalanceAccount;
    TCents FBalance = 0;
    bool FBalanceKnown = false;
};

} // namespace tillora

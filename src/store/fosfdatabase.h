// The standard connector: books in a Firebird database of the OSF family, where the package's
// own account tables sit beside the program's bank tables. It is also the factory's default
// and the parent of every other connector, which override only what differs.
#pragma once

#include "store/fdatabase.h"

namespace tillora {

class TdmOSf : public TfdmdbBase {
    Q_OBJECT
public:
    using TfdmdbBase::TfdmdbBase;

    void InitConnector() override;
    void LoadImportColumns(int kind) override {}
    void SetDefaultImportColumns(int kind) override {}
    void ClosePackage() override {}
    void ExecuteDirect(const QString &sql, const QVariantList &params = {}) override;
    void PrepareTransactionQuery() override;
    TQueryPtr OpenGLAccounts(const QString &exclude) override;
    TQueryPtr OpenCostCodes() override;
    TQueryPtr OpenSuppliers() override;
    TQueryPtr OpenCustomers() override;
    TQueryPtr OpenTaxCodes() override;
    TQueryPtr OpenOpenItems(const QString &gcs, const QString &accountCode, const QString &reference) override;
    void DeleteBankTransactions(const QString &bankAccount, bool lastBatchOnly) override;
    void DeleteAllTransactions() override;
    void RefreshTransactions(const QString &sortField, int showOption, bool ascending) override;
    TQueryPtr OpenBankLedgerAccounts() override;
    TQueryPtr OpenAbbreviations() override;
    QString GetDatabaseName() override;
    void SaveRule(const QString &gcs, const QString &account, const QString &search, const QString &apply,
                  const QString &taxAccount, const QString &words, int typeId, int value) override;
    QDate QueryDate(const QString &sql, int defaultValue, const QVariantList &params = {}) override;
    void ClearTable(const QString &tableName) override;
    bool GetTaxPeriod(const QString &taxCode, QDate &startDate, const QDate &date, QDate &endDate) override;
    void WriteSetting(int typeId, const QString &name, const QString &value, const QString &words) override;
    void WriteSettingPair(int typeId, const QString &name, const QString &value, const QString &words) override;
    bool ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description) override;
    void UpgradeDatabase() override;
    void SaveDbVersion(bool write) override;
    void OpenDatabase() override;
    bool CheckTable(const QString &tableName) override;
    QString DateToSql(const QDate &date) override;
    QString DateToDisplay(const QDate &date) override;
    bool GetTableNames(QStringList &list) override;
    void LoadBankAccounts(QList<TNamedId> &list) override;
    int AddBankAccount(const QString &name) override;
    QString GetBankAccountLedger(int bankId) override;
    void UpdateBankAccount(const QString &name, const QString &ledger, int bankId) override;
    TSqlText GetTransactionSelectSql(const TSqlText &filter) override;
    TCents GetAccountMovement(const QString &account, int sign, const QDate &fromDate, const QDate &toDate) override;
    void ClearMasterList(int kind) override {}
    QString GetAccountDescription(const QString &gcs, const QString &code) override;
    bool IsBankAccount(const QString &code) override;
    void EnsureTransactionColumns() override;
    void SaveBalance(const QString &bankAccount, int batch, const QDate &startDate, const QDate &endDate, TCents open,
                     TCents close, TCents balance) override;
    TCents GetOpeningBalance(const QString &bankAccount, const QDate &date) override;
    void SaveSplitLine(const TSplitLine &line) override;
    int NextSplitID() override;
    bool FindSavedSplit(const QString &name, int &splitId) override;
    bool SavedSplitExists(const QString &name) override;
    TCents GetTaxAmount(const QString &taxCode, TCents amount) override;
    void EnsureSplitAndBalanceTables() override;
    TCents GetAccountBalance(const QString &account, const QDate &date) override;
    void LoadUsers(QList<TNamedId> &list) override;
    int GetAccountID(const QString &code, int typeId) override;
    QString FormatAccountCode(const QString &code, int kind) override;
    void DeleteAccount(int kind, const QString &code) override {}
    void AddAccount(int kind, const TAccRecord &record) override {}
    void DeleteAllAccounts(int kind) override {}

    // ---- added by this connector, in order ----
    virtual void CreateDatabase();
    virtual void ApplySortOrder(TDbQuery &query, const QString &defaultField);
    virtual void LoadAccountCodeFormat();
    virtual void CreateTables();
    virtual bool UpgradeTo(int version);
    virtual void CheckCanExportColumn();

    // Like ExecuteDirect, but tells whether the statement ran.
    bool TryExecuteDirect(const QString &sql, const QVariantList &params = {});
    // Runs a "^"-terminated script statement by statement; false when one failed.
    bool RunScript(const QString &script);
    int NextGeneratorValue(const QString &name);

protected:
    // An account list: the query with the list's sort order applied, not yet opened.
    TQueryPtr SortedQuery(const QString &sql, const QString &defaultField, const QVariantList &params = {});
    // Sets the version and writes it; used at the end of every step.
    void SetVersion(int version);
    // The step's statements, script and fills; false when a statement failed.
    bool RunStep(int version);
    // Rebuilds tables through temporary copies; never drops a table whose rows were not
    // copied first.
    bool RebuildTables(int version);
    bool DropPrimaryKey(const QString &table);
    // The rule table's key of older books, (WTypeID, SSEARCH), lets only one register entry
    // or template exist per search text; widens it to the key of the current shape.
    void EnsureParamsKey();
    bool FNewTables = false;
    bool FParamsCreated = false;
};

} // namespace tillora

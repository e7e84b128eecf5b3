// The connector contract: every set of books is served by one object derived from
// TfdmdbBase, and every other unit reads and writes the books only through its operations.
// The virtual operations keep a fixed order; the base gives the shared behaviour (settings,
// query helpers, view and period filters, account-code completion), the connectors the rest.
#pragma once

#include "core/globals.h"
#include "core/records.h"
#include "store/dbquery.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

namespace tillora {

// Settings rows are ObkParams rows with WValue 19.
constexpr int SettingValue = 19;

class TfdmdbBase : public QObject {
    Q_OBJECT
public:
    explicit TfdmdbBase(QObject *parent = nullptr);
    ~TfdmdbBase() override;

    // Run by the factory right after construction: clears the company code and the
    // no-auto-commit flag, then InitConnector.
    void DataModuleCreate();

    // Asked before an existing rule is overwritten; installed by the main window.
    std::function<bool(TfdmdbBase *sender, const QString &ruleText, int kind)> OnCheckConfirmEditRule;

    // ---- virtual operations, in their fixed order ----
    virtual void InitConnector();
    virtual bool CheckConfirmEditRule(const QString &ruleText, int kind);
    virtual void LoadImportColumns(int kind);
    virtual void SetDefaultImportColumns(int kind);
    virtual QString GetCompanyCode();
    virtual void ClosePackage();
    virtual void ExecuteDirect(const QString &sql, const QVariantList &params = {});
    virtual QString GetBooksFolder();
    virtual QString GetDataFolder();
    virtual void PrepareTransactionQuery();
    virtual TQueryPtr OpenGLAccounts(const QString &exclude);
    virtual TQueryPtr OpenCostCodes();
    virtual TQueryPtr OpenSuppliers();
    virtual TQueryPtr OpenCustomers();
    virtual TQueryPtr OpenTaxCodes();
    virtual TQueryPtr OpenTaxRates();
    virtual TQueryPtr OpenBudgets();
    virtual TQueryPtr OpenProjects();
    virtual TQueryPtr OpenOpenItems(const QString &gcs, const QString &accountCode, const QString &reference);
    virtual void DeleteBankTransactions(const QString &bankAccount, bool lastBatchOnly);
    virtual void DeleteAllTransactions();
    virtual void RefreshTransactions(const QString &sortField, int showOption, bool ascending);
    virtual void Reconnect();
    virtual void ExecSQL(const QString &sql, const QVariantList &params = {});
    virtual TQueryPtr CreateQuery(const QString &sql, const QVariantList &params = {});
    virtual TQueryPtr OpenTable(const QString &tableName);
    virtual TQueryPtr OpenBankLedgerAccounts();
    virtual TQueryPtr OpenAbbreviations();
    virtual QString GetDatabaseName();
    virtual void SaveRule(const QString &gcs, const QString &account, const QString &search, const QString &apply,
                          const QString &taxAccount, const QString &words, int typeId, int value);
    virtual int QueryInteger(const QString &sql, const QVariantList &params = {});
    // -1 as default starts from now, anything else from the zero date.
    virtual QDate QueryDate(const QString &sql, int defaultValue, const QVariantList &params = {});
    virtual QString QueryString(const QString &sql, const QVariantList &params = {});
    virtual void ClearTable(const QString &tableName);
    virtual bool GetTaxPeriod(const QString &taxCode, QDate &startDate, const QDate &date, QDate &endDate);
    virtual void WriteSetting(int typeId, const QString &name, const QString &value, const QString &words);
    virtual QString ReadSetting(int typeId, const QString &name);
    virtual void WriteSettingPair(int typeId, const QString &name, const QString &value, const QString &words);
    virtual void ReadSettingPair(int typeId, const QString &name, QString &words, QString &value);
    virtual bool ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description);
    virtual TSqlText BuildCondition(const QString &field, const QString &op, const TSqlText &value);
    virtual void UpgradeDatabase();
    virtual void SaveDbVersion(bool write);
    virtual void SetConnection(const QSqlDatabase &connection);
    virtual void OpenDatabase();
    virtual bool CheckTable(const QString &tableName);
    virtual void CommitWork();
    virtual void CloseQuery(TDbQuery *query);
    // A failed helper query is offered here; true when the connector dealt with it.
    virtual bool HandleDatabaseError(QObject *sender, const TDatabaseError &error);
    virtual QString MaxSql(const QString &field);
    virtual QString MinSql(const QString &field);
    virtual QDate GetFieldDate(const QVariant &field);
    virtual QString DateToSql(const QDate &date);
    virtual QString DateToDisplay(const QDate &date);
    virtual QString DateTimeToDisplay(const QDateTime &dateTime);
    virtual QString GetAbbreviationTable();
    virtual QDate StrToDateValue(const QString &text);
    virtual bool TableExists(const QString &tableName);
    virtual bool GetTableNames(QStringList &list);
    virtual void LoadBankAccounts(QList<TNamedId> &list);
    virtual int AddBankAccount(const QString &name);
    virtual QString GetBankAccountLedger(int bankId);
    virtual void UpdateBankAccount(const QString &name, const QString &ledger, int bankId);
    virtual int GetPeriodOfDate(TPeriodInfo &periodInfo, const QDate &date);
    // A date as a bound SQL value (the dialect's date text).
    virtual TSqlText QuotedDateSql(const QDate &date);
    virtual TSqlText GetTransactionSelectSql(const TSqlText &filter);
    virtual TCents GetAccountMovement(const QString &account, int sign, const QDate &fromDate, const QDate &toDate);
    virtual void ClearMasterList(int kind);
    virtual TSqlText DateCondition(const QString &field, const QString &op, const QDate &date);
    virtual QString GetAccountDescription(const QString &gcs, const QString &code);
    virtual bool IsBankAccount(const QString &code);
    virtual bool IsNonTaxAccount(const QString &code);
    virtual void EnsureTransactionColumns();
    virtual void SaveBalance(const QString &bankAccount, int batch, const QDate &startDate, const QDate &endDate,
                             TCents open, TCents close, TCents balance);
    virtual TCents GetOpeningBalance(const QString &bankAccount, const QDate &date);
    virtual void SaveSplitLine(const TSplitLine &line);
    virtual int NextSplitID();
    virtual bool FindSavedSplit(const QString &name, int &splitId);
    virtual bool SavedSplitExists(const QString &name);
    virtual TCents GetTaxAmount(const QString &taxCode, TCents amount);
    virtual void EnsureSplitAndBalanceTables();
    virtual TCents GetAccountBalance(const QString &account, const QDate &date);
    virtual void LoadUsers(QList<TNamedId> &list);
    virtual int GetAccountID(const QString &code, int typeId);
    virtual QString FormatAccountCode(const QString &code, int kind);
    virtual int NextExportDocNumber();
    virtual void CompleteAccountCode(const QString &partial, QString &description, QString &code);
    virtual QString GetBranchCode();
    virtual void UpdateAccount(int kind, const TAccRecord &record);
    virtual void DeleteAccount(int kind, const QString &code);
    virtual void AddAccount(int kind, const TAccRecord &record);
    virtual void DeleteAllAccounts(int kind);
    virtual QString GetDefaultAccount(int kind);

    // ---- helpers shared by every connector ----
    double QueryFloat(const QString &sql, double defaultValue, const QVariantList &params = {});
    // The first column of the first row as the driver gives it; null when there is none or
    // the database refused the statement (the error is swallowed as QueryString does).
    QVariant QueryValue(const QString &sql, const QVariantList &params = {});
    // An amount sum or value as cents, read from the database's number itself.
    TCents QueryAmount(const QString &sql, const QVariantList &params = {});
    // The first two columns of the first row; errors reach the caller.
    void QueryPair(const QString &sql, QString &first, QString &second, const QVariantList &params = {});
    int ReadIntSetting(int typeId, const QString &name, int defaultValue);
    void WriteDateSetting(int typeId, const QString &name, const QDate &date);
    QDate ReadDateSetting(int typeId, const QString &name, const QDate &defaultValue);
    static bool FieldExists(const TDbQuery &query, const QString &name);
    int NextBatchNumber();
    void IncBatchNumber();
    // Outside a unit of work: makes sure the books have a batch counter to take.
    void EnsureBatchCounter();
    // Inside a unit of work: takes the batch counter, so that this connection is the one that
    // numbers a batch and stores statement lines until the unit ends. Another run holding it is
    // waited for, as long as the engine waits; raises TBooksBusyError when the books stay taken,
    // or when the other run's work conflicts with this unit (which can then start again). What
    // the unit reads after this includes everything the other runs stored.
    void TakeBatchCounter();
    QDate GetMinPostedDate();
    QDate GetMaxPostedDate();
    TSqlText BuildPeriodFilter();
    QString LookupAbbreviation(QChar key);
    QString FormatTaxCode(const QString &code);
    bool LookupBankLedger(TBankRecord &bank);
    void WriteBankLedger(const QString &statementAccount, const QString &ledgerCode, const QString &description);
    void SetBankTypeId(int number) { BankTypeId = QString::number(number); }
    int GetBankTypeId() const;
    void SetCompanyCode(const QString &text) { CompanyCode = text; }

    // One all-or-nothing unit on the connection: rolled back when it ends without Commit.
    // Helpers that commit after each statement (ExecSQL, QueryString, WriteSetting) join the
    // unit instead while it is open; units nest, and only the outermost commits or rolls back.
    // A strict unit also fails when a helper swallowed a database error inside it: Commit then
    // rolls everything back and raises that error.
    class TWork {
    public:
        enum TMode { Lenient, Strict };
        explicit TWork(TfdmdbBase &owner, TMode mode = Lenient);
        ~TWork();
        void Commit();
        TWork(const TWork &) = delete;
        TWork &operator=(const TWork &) = delete;

    private:
        TfdmdbBase &FOwner;
        TMode FMode;
        bool FDone = false;
    };

    // Starts the connector's transaction when none is active.
    void StartTransaction();
    bool TransactionActive() const { return FTransActive; }
    // Runs a query and gives it back open; errors reach the caller.
    TQueryPtr OpenQuery(const QString &sql, const QVariantList &params = {});

    // ---- state (the connector family reads and writes these directly) ----
    QString HostName;
    QString BankTypeId;
    QString DnlTable;
    QString BalanceTable;
    QString ParamTable;
    QString CompanyCode;
    bool NoAutoCommit = false;
    QString LastWords;
    int32_t DbVersion = 0;
    TSqlText ViewFilter;
    TSqlText UserFilter;
    int32_t SortColumn = -1;
    bool SortAscending = true;
    bool GridAscending = false;
    QString AmountField = QStringLiteral("FOriginAmt");
    QString BankAccount;
    uint8_t MainAccLen = 3;
    uint8_t SubAccLen = 3;
    QString LastAccountCode;
    TModuleType ModuleType = mtnone;
    QString DatabaseName;
    QSqlDatabase Connection;
    // The query over the bank transactions that the grid shows.
    TSqlText TransactionSql;
    // Set when the view shows only the last import batch.
    bool ShowLastBatchOnly = false;

protected:
    // The statements account-code completion runs on a package's chart: how many codes start
    // with a prefix ("?" is the prefix with "%"), the code and description of such a code, and
    // the nearest code under a main account ("?" the prefix with "%", then the main account's
    // own code, which it must not be), ordered by code.
    struct TCompletionSql {
        QString Count;
        QString Take;
        QString Nearest;
    };
    void CompleteAccountCodeFrom(const TCompletionSql &sql, const QString &partial, QString &description,
                                 QString &code);
    // An operation this connector does not provide was called: a programming error.
    [[noreturn]] void NotProvided(const char *operation) const;
    // The first or last posting date of the view; today when there is none.
    QDate PostedDateBound(const QString &boundSql);
    // Offers a helper's failure to HandleDatabaseError and drops it.
    void SwallowError(const TDatabaseError &error);

    bool FTransActive = false;

private:
    void BeginWork(TWork::TMode mode);
    void EndWork(bool commit, TWork::TMode mode);
    int FWorkDepth = 0;
    int FStrictDepth = 0;
    bool FWorkFailed = false;
    QString FSwallowedInWork;
    std::shared_ptr<TBooksBusyError> FSwallowedBusy;
    bool FSavedNoAutoCommit = false;
};

// The current connector: the one that serves the open books (null while none is open).
TfdmdbBase *CurrentConnector();
void SetCurrentConnector(std::unique_ptr<TfdmdbBase> connector);
std::unique_ptr<TfdmdbBase> TakeCurrentConnector();

} // namespace tillora

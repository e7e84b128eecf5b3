// The Palladium connector: the company's SQL Server database, reached through ODBC, holds both
// the package's own tables (accounts, customers, vendors, tax codes, journals) and ours under
// the "obk" prefix. Everything the connector runs of its own goes through a TSqlExecutor, so
// the statements can be recorded and checked without a SQL Server at hand.
#pragma once

#include "store/fosfdatabase.h"

#include <QVariant>

#include <memory>

namespace tillora {

// Where the connector's own statements run. Both calls raise TDatabaseError when the database
// refuses the statement.
class TSqlExecutor {
public:
    virtual ~TSqlExecutor() = default;
    virtual void Exec(const QString &sql, const QVariantList &params = {}) = 0;
    // The first column of the first row; null when there is no row.
    virtual QVariant Value(const QString &sql, const QVariantList &params = {}) = 0;
};

// Runs the statements on a connection.
class TConnectionExecutor : public TSqlExecutor {
public:
    explicit TConnectionExecutor(QSqlDatabase db) : FDb(std::move(db)) {}
    void Exec(const QString &sql, const QVariantList &params = {}) override;
    QVariant Value(const QString &sql, const QVariantList &params = {}) override;

private:
    QSqlDatabase FDb;
};

class TdmPallad : public TdmOSf {
    Q_OBJECT
public:
    using TdmOSf::TdmOSf;

    // Replaces where the statements run (the connection's executor is made by SetConnection).
    void SetExecutor(std::unique_ptr<TSqlExecutor> executor) { FExec = std::move(executor); }
    TSqlExecutor &Executor();

    QString GetCompanyCode() override;
    void ExecuteDirect(const QString &sql, const QVariantList &params = {}) override;
    QString GetBooksFolder() override;
    void PrepareTransactionQuery() override;
    TQueryPtr OpenGLAccounts(const QString &exclude) override;
    TQueryPtr OpenSuppliers() override;
    TQueryPtr OpenCustomers() override;
    TQueryPtr OpenTaxCodes() override;
    TQueryPtr OpenOpenItems(const QString &gcs, const QString &accountCode, const QString &reference) override;
    void ExecSQL(const QString &sql, const QVariantList &params = {}) override;
    TQueryPtr OpenBankLedgerAccounts() override;
    TQueryPtr OpenAbbreviations() override;
    QString GetDatabaseName() override;
    QString QueryString(const QString &sql, const QVariantList &params = {}) override;
    bool ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description) override;
    void UpgradeDatabase() override;
    void SaveDbVersion(bool write) override;
    void SetConnection(const QSqlDatabase &connection) override;
    void OpenDatabase() override;
    QString DateToSql(const QDate &date) override;
    QString DateToDisplay(const QDate &date) override;
    QString DateTimeToDisplay(const QDateTime &dateTime) override;
    QDate StrToDateValue(const QString &text) override;
    bool GetTableNames(QStringList &list) override;
    QString GetAccountDescription(const QString &gcs, const QString &code) override;
    bool IsBankAccount(const QString &code) override;
    void SaveBalance(const QString &bankAccount, int batch, const QDate &startDate, const QDate &endDate, TCents open,
                     TCents close, TCents balance) override;
    TCents GetTaxAmount(const QString &taxCode, TCents amount) override;
    TCents GetAccountBalance(const QString &account, const QDate &date) override;
    // Raises TDatabaseError when no number could be taken: a document must never go out
    // without a number of its own.
    int NextExportDocNumber() override;
    bool UpgradeTo(int version) override;

    // Why the last UpgradeTo failed.
    const QString &LastUpgradeError() const { return FUpgradeError; }

private:
    // The stored version; raises TDatabaseError when it cannot be read, so that no step that
    // drops tables runs on books whose state is unknown.
    int ReadVersion();
    void StoreVersion(int version);
    QString PrimaryKeyName(const QString &table);
    std::unique_ptr<TSqlExecutor> FExec;
    QString FUpgradeError;
};

// The company name of a Palladium database ("paldbACME" -> "ACME"); empty for other names.
QString PalladiumCompanyOfDatabase(const QString &database);

} // namespace tillora

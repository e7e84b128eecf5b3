// The connector of Corvan books: the program's own tables ("obk" tables) live inside the
// package's PostgreSQL database, reached through the ledger library's connection
// (TCorvanPQConnection); accounts, customers, suppliers, tax types and unpaid documents are
// read from the package's tables and functions. Values always go to the server bound.
#pragma once

#include "store/fosfdatabase.h"

#include <QDomElement>

namespace tillora {

class TdmCorvan : public TdmOSf {
    Q_OBJECT
public:
    using TdmOSf::TdmOSf;
    ~TdmCorvan() override;

    void InitConnector() override;
    void PrepareTransactionQuery() override;
    TQueryPtr OpenGLAccounts(const QString &exclude) override;
    TQueryPtr OpenSuppliers() override;
    TQueryPtr OpenCustomers() override;
    TQueryPtr OpenTaxCodes() override;
    TQueryPtr OpenOpenItems(const QString &gcs, const QString &accountCode, const QString &reference) override;
    TQueryPtr OpenBankLedgerAccounts() override;
    TQueryPtr OpenAbbreviations() override;
    bool GetTaxPeriod(const QString &taxCode, QDate &startDate, const QDate &date, QDate &endDate) override;
    bool ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description) override;
    void UpgradeDatabase() override;
    void SetConnection(const QSqlDatabase &connection) override;
    void OpenDatabase() override;
    bool HandleDatabaseError(QObject *sender, const TDatabaseError &error) override;
    QString DateToSql(const QDate &date) override;
    bool GetTableNames(QStringList &list) override;
    TSqlText QuotedDateSql(const QDate &date) override;
    QString GetAccountDescription(const QString &gcs, const QString &code) override;
    bool IsBankAccount(const QString &code) override;
    void EnsureTransactionColumns() override {}
    void SaveBalance(const QString &bankAccount, int batch, const QDate &startDate, const QDate &endDate, TCents open,
                     TCents close, TCents balance) override;
    TCents GetTaxAmount(const QString &taxCode, TCents amount) override;
    void EnsureSplitAndBalanceTables() override {}
    TCents GetAccountBalance(const QString &account, const QDate &date) override;
    void LoadUsers(QList<TNamedId> &list) override;
    void CompleteAccountCode(const QString &partial, QString &description, QString &code) override;
    QString GetBranchCode() override;
    void LoadAccountCodeFormat() override {}
    bool UpgradeTo(int version) override;

    // The native connection the ledger functions are handed; 0 without a connection.
    int32_t NativeHandle();
    // The open cash-book batch of a package user and entry type in the current branch.
    int32_t GetUserBatch(int32_t user, int32_t entryType);
    // The date format the ledger library names for the company's database.
    const QString &LedgerDateFormat() const { return FDateFormat; }

private:
    QString FDateFormat = QStringLiteral("DD/MM/YYYY");
    QString FBranchCode;
    bool FBranchRead = false;
    bool FLibraryLoaded = false;
};

// The folder the ledger library is loaded from: the Corvan books-type "dir" attribute, else
// the installation folder the registry names.
QString CorvanLibraryFolder();

struct TCorvanCompany;
// Appends the chosen Corvan company to the Corvan package's list with the server of its data
// repository (empty when the library lists no such repository) and the package login, the
// password stored protected. Needs the ledger library loaded.
QDomElement AddCorvanCompany(const TCorvanCompany &company, const QString &user, const QString &password);

} // namespace tillora

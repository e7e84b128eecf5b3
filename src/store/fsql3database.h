// The connector for books in an SQLite file (obbnkdnl.dat in the company folder): the personal
// books, where the chart of accounts and tax codes live beside the bank tables. It keeps the
// plain SQL of the Firebird connector and brings its own dialect, account lists, schema
// creation and upgrade chain. Upgrades run in transactions, so a failed step leaves the file
// as it was and is tried again at the next opening.
#pragma once

#include "store/fosfdatabase.h"
#include "store/schema.h"

namespace tillora {

// A date text that is not "YYYY-MM-DD..." was read where the books keep dates.
class TDateConversionError : public TTilloraError {
public:
    using TTilloraError::TTilloraError;
};

class TdmSQL3 : public TdmOSf {
    Q_OBJECT
public:
    using TdmOSf::TdmOSf;

    void InitConnector() override;
    QString GetDatabaseName() override;
    QString GetDataFolder() override;
    bool GetTableNames(QStringList &list) override;

    QDate StrToDateValue(const QString &text) override;
    QDate QueryDate(const QString &sql, int defaultValue, const QVariantList &params = {}) override;
    TSqlText BuildCondition(const QString &field, const QString &op, const TSqlText &value) override;
    TSqlText DateCondition(const QString &field, const QString &op, const QDate &date) override;
    QString MaxSql(const QString &field) override;
    QString MinSql(const QString &field) override;

    TQueryPtr OpenGLAccounts(const QString &exclude) override;
    TQueryPtr OpenBankLedgerAccounts() override;
    TQueryPtr OpenCostCodes() override;
    TQueryPtr OpenTaxCodes() override;
    TQueryPtr OpenBudgets() override;

    bool IsBankAccount(const QString &code) override;
    // Tax codes are those of the tax table, the list the tax lookup shows; other kinds as
    // the Firebird connector checks them.
    bool ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description) override;
    bool GetTaxPeriod(const QString &taxCode, QDate &startDate, const QDate &date, QDate &endDate) override;
    TCents GetTaxAmount(const QString &taxCode, TCents amount) override;
    TCents GetAccountMovement(const QString &account, int sign, const QDate &fromDate, const QDate &toDate) override;
    void SaveBalance(const QString &bankAccount, int batch, const QDate &startDate, const QDate &endDate, TCents open,
                     TCents close, TCents balance) override;

    void EnsureSplitAndBalanceTables() override;
    void CreateDatabase() override;
    void CreateTables() override;
    void UpgradeDatabase() override;
    bool UpgradeTo(int version) override;

    // The table's stored creation text contains `word` (any case); false for a missing table.
    // A catalogue that cannot be read raises: the upgrade must not guess a version from it.
    bool TableSqlContains(const QString &tableName, const QString &word);
    // Re-creates the table with the given key, keeping every row; false (and the table as it
    // was) when the rows could not all be copied.
    bool RebuildWithPrimaryKey(const QString &tableName, const QString &keyColumns);

    // Where the file was copied before tables with rows were dropped (empty when it was not).
    QString SavedCopyPath() const { return FSavedCopy; }

    void SaveDbVersion(bool write) override;
    // The refusal of a line write shows its reason; other errors as the Firebird connector.
    bool HandleDatabaseError(QObject *sender, const TDatabaseError &error) override;

    // True while DnlBanks lacks its key on WRecordNo: its record numbers are then not kept
    // unique, so an update by record number could change other lines too, and no line is
    // written until an opening manages the rebuild.
    bool RecordKeyMissing() const { return FRecordKeyMissing; }
    // What a refused line write says.
    static QString LinesRefusedText();

protected:
    // Runs one statement on the connection; a refusal raises.
    void RunDirect(const QString &sql);
    void DetectSchemaVersion();
    // Copies the file aside when the tables CreateDatabase drops hold rows.
    void KeepCopyBeforeRecreate();
    void RebuildTable(const schema::TRebuild &rebuild);
    void CreateSplitAndBalanceIfMissing();
    // A date column as the books store it (date value or "YYYY-MM-DD..." text).
    QDate FieldToDate(const QVariant &value);
    // DnlBanks' primary key is WRecordNo alone.
    bool HasRecordKey();
    // Gives every line a record number of its own, moves the key to WRecordNo and makes what
    // depends on it; false when the table could not be rebuilt.
    bool RebuildRecordKey(const schema::TKeyRebuild &key);
    // Lines may be written only while the key holds; the refusal lives in the connection.
    void GuardLineWrites();

private:
    bool FCreatedNow = false;
    QString FSavedCopy;
    bool FRecordKeyMissing = false;
    bool FRecordKeyTried = false;
};

} // namespace tillora

// Books of the hosted packages that the program reaches only through files: a local Firebird
// database per company, made by the program, holding the bank tables beside copies of the
// package's master data (ledger accounts, customers, suppliers, tax types, projects). The
// master data come from the CSV files the package exports, or are typed in the accounts
// manager. TdmSage1 is the base of the Xero and stand-alone connectors (fxerodatabase).
#pragma once

#include "store/fosfdatabase.h"

#include <QStringList>

#include <functional>

#include <vector>

namespace tillora {

// One default tax type: its description and rate in hundredths of a percent. The code is the
// two-digit index given with it.
struct TDefaultTaxType {
    int Index;
    const char *Description;
    int Rate;
};

// One row of a master file as the import reads it.
struct TMasterRow {
    QString Name, Category, TaxDescription, Code;
    TCents OpeningBalance = 0;
};

class TdmSage1 : public TdmOSf {
    Q_OBJECT
public:
    using TdmOSf::TdmOSf;

    void InitConnector() override;
    void ClosePackage() override;
    QString GetDataFolder() override;
    void LoadImportColumns(int kind) override;
    void SetDefaultImportColumns(int kind) override {}
    TQueryPtr OpenGLAccounts(const QString &exclude) override;
    TQueryPtr OpenBankLedgerAccounts() override;
    TQueryPtr OpenSuppliers() override;
    TQueryPtr OpenCustomers() override;
    TQueryPtr OpenTaxCodes() override;
    TQueryPtr OpenTaxRates() override;
    TQueryPtr OpenProjects() override;
    TQueryPtr OpenCostCodes() override;
    TQueryPtr OpenBudgets() override;
    TQueryPtr OpenOpenItems(const QString &gcs, const QString &accountCode, const QString &reference) override;
    void LoadUsers(QList<TNamedId> &list) override;
    bool ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description) override;
    bool GetTaxPeriod(const QString &taxCode, QDate &startDate, const QDate &date, QDate &endDate) override;
    TCents GetTaxAmount(const QString &taxCode, TCents amount) override;
    QString GetAccountDescription(const QString &gcs, const QString &code) override;
    bool IsBankAccount(const QString &code) override;
    TCents GetAccountBalance(const QString &account, const QDate &date) override;
    void CompleteAccountCode(const QString &partial, QString &description, QString &code) override;
    void ClearMasterList(int kind) override;
    void UpgradeDatabase() override;
    bool UpgradeTo(int version) override;
    void CreateDatabase() override {}
    void UpdateAccount(int kind, const TAccRecord &record) override;
    void DeleteAccount(int kind, const QString &code) override;
    void AddAccount(int kind, const TAccRecord &record) override;
    void DeleteAllAccounts(int kind) override;

    // The code a new ledger account, customer or supplier gets when none is typed: the next
    // number of its table's generator that no row uses yet (empty for other kinds). Reading it
    // takes no number; AddAccount with a typed code refuses one the table already has.
    QString NextFreeCode(int kind);

    // ---- added by this connector, in order ----
    virtual void CreateDefaultTaxAccounts();
    virtual void ImportAccountRecord(const QString &name, const QString &category, const QString &taxDescription,
                                     const QString &code, TCents openingBalance);
    virtual void CreateDefaultAccounts();
    // contactKind 1 a customer, 2 a supplier.
    virtual void AddContact(int contactKind, const QString &code, const QString &name, const QString &category,
                            TCents openingBalance);
    virtual void CreateMasterTables();
    // The imports read the file named by the setting inside the master-files folder. Each is one
    // unit of work: a malformed line raises TImportError with its line number and nothing of
    // the file is kept, as does a file that is no master file of the kind (see
    // CheckMasterFile). A missing file imports nothing and says nothing.
    virtual void ImportGLMasterFile();
    virtual void ImportSupplierMasterFile();
    virtual void ImportCustomerMasterFile();
    virtual void PrepareMasterReload(int kind) {}
    // These read one row of the loaded master file; a result other than 0 skips the row.
    virtual int GetDefaultGLAccount(int row, QString &name, QString &category, QString &taxDescription, QString &code,
                                    TCents &openingBalance);
    virtual int FindSupplierByName(int row, QString &code, QString &name);
    virtual int FindCustomerByName(int row, QString &code, QString &name);

    // The tax types CreateDefaultTaxAccounts writes.
    virtual std::vector<TDefaultTaxType> DefaultTaxTypes() const;

    // Refuses, with TImportError and its reason, a file that is no master file of the
    // ClearMasterList kind: one that cannot be read, is larger than MaxWholeFileBytes or not
    // text, has a malformed line, a first line that names no name column where the names are
    // read, or no line of an account. The books are not changed.
    void CheckMasterFile(const QString &fileName, int listKind);
    // Copies the file whole into the master-files folder, where the imports find it by the
    // name returned (a file already there is not copied); TImportError with the reason when it
    // cannot be read (or is larger than MaxWholeFileBytes) or written.
    QString CopyMasterFile(const QString &source);

    // Where copies of the master files live: the "Master Files" folder beside the books'
    // "Company" folder; the books' own folder when the database lies elsewhere.
    QString MasterFilesFolder();
    // Reads a CSV master file into the loaded sheet; the number of rows (header included), 0
    // when the file cannot be read. A quote left open raises TImportError with its line.
    int LoadMasterCsv(const QString &fileName);
    // A cell of the loaded sheet as text; empty outside it.
    QString Cell(int row, int column) const;
    // The column names of the loaded file, as LoadImportColumns found them.
    const QStringList &ImportColumns() const { return FImportColumns; }

protected:
    // The column the names of a kind of file (the LoadImportColumns kind) are read from.
    virtual int MasterNameColumn(int columnKind) const;
    // A row of the loaded file through the kind's row reader; false when the row is skipped.
    bool ReadMasterRow(int columnKind, int row, TMasterRow &out);
    // Loads the file and refuses it as CheckMasterFile says; the number of rows, 0 for a file
    // that cannot be opened.
    int LoadMasterFile(const QString &file, int columnKind);
    // The contact import shared by customers (contactKind 1) and suppliers (2).
    void ImportContactFile(int contactKind);
    // A tax code as stored: one character gets a "0" in front.
    static QString TaxCodeKey(const QString &code);
    // The table and key field of an account kind; false for a kind these books do not keep.
    static bool KindTable(int kind, QString &table, QString &key);
    // The generator that numbers new rows of a kind's table.
    static QString GeneratorOfKind(int kind);
    // Whether a row of the table has the code, in any case.
    bool CodeInUse(const QString &table, const QString &code);
    // The generator's next number that taken() says no row uses; empty when it cannot be read.
    QString NextGeneratedCode(int kind, const std::function<bool(const QString &)> &taken);
    // Rows of the loaded file with their line numbers in the file (1-based).
    std::vector<QStringList> FSheet;
    std::vector<int> FSheetLines;
    QStringList FImportColumns;
    QString FSheetFile;
};

// The program data folder's part that holds the companies of a kind of local books, with a
// trailing "/": "SageOne/", "Xero/" or "Standalone/" below the program data folder.
QString LocalBooksDataFolder(int module);

} // namespace tillora

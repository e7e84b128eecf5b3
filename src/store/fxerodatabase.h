// Xero books and stand-alone books: the local master-file books of fsage1database with the
// Xero tax types and master-file columns. Stand-alone books are the program used without any
// accounting package; the first time their books open empty they load a starter chart of
// accounts, customers and suppliers shipped with the program.
#pragma once

#include "store/fsage1database.h"

namespace tillora {

class TdmXero : public TdmSage1 {
    Q_OBJECT
public:
    using TdmSage1::TdmSage1;

    void InitConnector() override;
    QString GetDataFolder() override;
    void SetDefaultImportColumns(int kind) override;
    void LoadImportColumns(int kind) override;
    int GetDefaultGLAccount(int row, QString &name, QString &category, QString &taxDescription, QString &code,
                            TCents &openingBalance) override;
    int FindSupplierByName(int row, QString &code, QString &name) override;
    int FindCustomerByName(int row, QString &code, QString &name) override;
    void ImportAccountRecord(const QString &name, const QString &category, const QString &taxDescription,
                             const QString &code, TCents openingBalance) override;
    void AddContact(int contactKind, const QString &code, const QString &name, const QString &category,
                    TCents openingBalance) override;
    std::vector<TDefaultTaxType> DefaultTaxTypes() const override;
    void CreateDefaultAccounts() override {}
    void PrepareMasterReload(int kind) override;
    QString GetDefaultAccount(int kind) override;

    // Where the importer finds a value in the loaded file (counted from 0).
    int NameColumn = 2;
    int TypeColumn = 4;
    int TaxColumn = 5;
    int CodeColumn = 0;

protected:
    int MasterNameColumn(int) const override { return NameColumn; }
};

class TdmStandAlone : public TdmXero {
    Q_OBJECT
public:
    using TdmXero::TdmXero;

    QString GetDataFolder() override;
    int GetDefaultGLAccount(int row, QString &name, QString &category, QString &taxDescription, QString &code,
                            TCents &openingBalance) override;
    int FindSupplierByName(int row, QString &code, QString &name) override;
    int FindCustomerByName(int row, QString &code, QString &name) override;
    void UpgradeDatabase() override;

    // Fills new books with the starter master files once: the shipped files are copied into
    // the master-files folder (an existing file there is kept), imported, and
    // "First_Time_DB" is set so that it never runs again.
    void FirstTimeSetup();

protected:
    // Ledger files hold code, name and type; contact files name and code.
    int MasterNameColumn(int columnKind) const override { return columnKind == 0 ? 1 : 0; }
};

// The starter master files as "file name -> content": a file of the program's "obsql" folder
// (share/tillora/obsql of its installed layout) wins over the copy built into the program.
QList<QPair<QString, QByteArray>> StarterMasterFiles();

} // namespace tillora

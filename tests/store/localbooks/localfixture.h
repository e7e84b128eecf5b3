// Local master-file books for the tests: a company folder laid out as the program makes it
// ("Company/tilloradata.fdb" beside "Master Files"), an embedded Firebird database, and the
// connector of the wanted kind opened on it.
#pragma once

#include "store/fsage1database.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QTemporaryDir>

#include <memory>

namespace tillora::test {

class TLocalBooks {
public:
    explicit TLocalBooks(TModuleType module);
    ~TLocalBooks();

    // A connector of the books' kind on the database, opened (tables made or upgraded).
    TdmSage1 &C() { return *FConnector; }
    // Hands the connector over (to become the current connector); the books stay open.
    std::unique_ptr<TdmSage1> Take() { return std::move(FConnector); }
    QSqlDatabase &Db() { return FGuard->Db(); }
    // Closes the connector and opens a new one on the same database, as a second run does.
    void Reopen();
    // Writes a master file into the books' master-files folder and names it in the setting.
    void PutMasterFile(const QString &setting, const QString &fileName, const QByteArray &content);
    QString MasterFolder() const { return FDir.path() + QStringLiteral("/Master Files"); }

    int Count(const QString &sql, const QVariantList &params = {});
    // The first column of every row, in the order given.
    QStringList Column(const QString &sql, const QVariantList &params = {});

private:
    void Open();
    TScopedDataDir FData;
    QTemporaryDir FDir;
    TModuleType FModule;
    QString FPath;
    std::unique_ptr<TConnectionGuard> FGuard;
    std::unique_ptr<TdmSage1> FConnector;
};

} // namespace tillora::test

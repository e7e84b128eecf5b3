/*
 * Builds a throwaway set of books in a temporary folder and opens a connector on its Firebird
 * file. The constructor makes the folders and the database file once, and Open then makes the
 * connection and the connector. Reopen repeats only that second half on the same file, so the data
 * stays.
 */
#include "localfixture.h"

#include "store/dmmaindb.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tillora::test {

TLocalBooks::TLocalBooks(TModuleType module) : FModule(module)
{
    QDir(FDir.path()).mkpath(QStringLiteral("Company"));
    QDir(FDir.path()).mkpath(QStringLiteral("Master Files"));
    FPath = FDir.path() + QStringLiteral("/Company/tilloradata.fdb");
    CreateEmbeddedFirebirdFile(FPath);
    Open();
}

TLocalBooks::~TLocalBooks()
{
    // The connector works on the guard's connection, so it has to go first.
    FConnector.reset();
    FGuard.reset();
}

void TLocalBooks::Open()
{
    FGuard = std::make_unique<TConnectionGuard>(OpenFirebird(UniqueConnectionName(QStringLiteral("local")), QString(),
                                                             0, FPath, QStringLiteral("SYSDBA"), QString()));
    GlobalVars.ModuleType = FModule;
    TGlobalVars vars;
    vars.ModuleType = FModule;
    std::unique_ptr<TfdmdbBase> c = CreateConnector(vars);
    FConnector.reset(dynamic_cast<TdmSage1 *>(c.release()));
    // The cast gives null for a connector that is not a TdmSage1.
    if (!FConnector)
        throw std::runtime_error("not a local master-file connector");
    FConnector->SetConnection(FGuard->Db());
    FConnector->OpenDatabase();
}

void TLocalBooks::Reopen()
{
    FConnector.reset();
    FGuard.reset();
    Open();
}

void TLocalBooks::PutMasterFile(const QString &setting, const QString &fileName, const QByteArray &content)
{
    QFile f(MasterFolder() + QLatin1Char('/') + fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    // The setting takes the bare file name, not the path.
    C().WriteSetting(0, setting, fileName, QString());
}

int TLocalBooks::Count(const QString &sql, const QVariantList &params)
{
    TDbQuery q(Db(), sql, params);
    q.Open();
    // -1 means no row came back, which a count of 0 could not show.
    return q.First() ? q.Value(0).toInt() : -1;
}

QStringList TLocalBooks::Column(const QString &sql, const QVariantList &params)
{
    QStringList list;
    TDbQuery q(Db(), sql, params);
    q.Open();
    while (q.Next())
        list << q.Value(0).toString().trimmed();
    return list;
}

} // namespace tillora::test

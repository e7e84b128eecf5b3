// The master-file import of local books over any CSV bytes, on embedded Firebird books of each
// kind (Sage One, Xero, stand-alone). An import is all or nothing, and a second import of the
// same file changes nothing. A difference aborts, so the fuzzer keeps the input.
//
// The first input byte chooses the books (its value modulo 3) and the file: ledger accounts,
// customers or suppliers (its value divided by 3, modulo 3). The rest is the master file.
#include "fuzzsupport.h"

#include "core/errors.h"
#include "core/globals.h"
#include "store/dbquery.h"
#include "store/dmmaindb.h"
#include "store/fbcreate.h"
#include "store/fsage1database.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace tillora;

const TModuleType KKinds[] = {mtSageOne, mtXero, mtTillora};

struct TList {
    int Kind;
    const char *Setting;
};
const TList KLists[] = {{0, "MasterGlFile"}, {akCustomer, "MasterCust"}, {akSupplier, "MasterSupp"}};

// A company folder as the program lays it out, its books opened once for the whole run.
class TLocalBooks {
public:
    explicit TLocalBooks(TModuleType module)
    {
        const QString folder = fuzz::PrivateFolder() + QStringLiteral("/masters-%1").arg(int(module));
        QDir().mkpath(folder + QStringLiteral("/Company"));
        QDir().mkpath(folder + QStringLiteral("/Master Files"));
        TFirebirdCreateParams create;
        create.Path = folder + QStringLiteral("/Company/tilloradata.fdb");
        create.User = QStringLiteral("SYSDBA");
        CreateFirebirdDatabase(create);
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("masters-%1").arg(int(module)));
        FDb.setDatabaseName(create.Path);
        FDb.setUserName(QStringLiteral("SYSDBA"));
        if (!FDb.open())
            fuzz::Differs("masters", QStringLiteral("cannot open the books: ") + FDb.lastError().text());
        GlobalVars.ModuleType = module;
        TGlobalVars vars;
        vars.ModuleType = module;
        std::unique_ptr<TfdmdbBase> c = CreateConnector(vars);
        Connector.reset(dynamic_cast<TdmSage1 *>(c.release()));
        if (!Connector)
            fuzz::Differs("masters", QStringLiteral("not a local master-file connector"));
        Connector->SetConnection(FDb);
        Connector->OpenDatabase();
        MasterFile = Connector->MasterFilesFolder() + QStringLiteral("/master.csv");
    }

    // The master tables as text, in one order whatever the order of storing.
    QString Tables()
    {
        QString out;
        struct TTable {
            const char *Sql;
            int Columns;
        };
        for (const TTable &t :
             {TTable{"SELECT SAccountCode,SDescription,SCategory,FOpeningBal,STaxDesc,WTaxAccount,WAccountTypeID "
                     "FROM Account ORDER BY SAccountCode",
                     7},
              TTable{"SELECT SAccountCode,SDescription,SCategory,FOpeningBal FROM customers ORDER BY SAccountCode", 4},
              TTable{"SELECT SAccountCode,SDescription,SCategory,FOpeningBal FROM suppliers ORDER BY SAccountCode", 4},
              TTable{"SELECT SAccountCode,SDescription,WTaxRate FROM TaxAccount ORDER BY SAccountCode", 3}}) {
            TDbQuery q(FDb, QString::fromLatin1(t.Sql));
            q.Open();
            while (q.Next()) {
                for (int i = 0; i < t.Columns; ++i)
                    out += q.Value(i).toString() + QLatin1Char('|');
                out += QLatin1Char('\n');
            }
            out += QStringLiteral("--\n");
        }
        return out;
    }

    void Clear()
    {
        for (const char *table : {"Account", "customers", "suppliers"})
            Connector->ExecSQL(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }

    std::unique_ptr<TdmSage1> Connector;
    QString MasterFile;

private:
    QSqlDatabase FDb;
};

TLocalBooks &Books(int kind)
{
    static std::array<std::unique_ptr<TLocalBooks>, 3> books;
    if (!books[size_t(kind)])
        books[size_t(kind)] = std::make_unique<TLocalBooks>(KKinds[kind]);
    GlobalVars.ModuleType = KKinds[kind];
    return *books[size_t(kind)];
}

bool Import(TLocalBooks &books, int list)
{
    try {
        books.Connector->ClearMasterList(list);
        return true;
    } catch (const TTilloraError &) {
        // A malformed line (TImportError) or a value the books refuse (TDatabaseError).
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::PrepareFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    TLocalBooks &books = Books(data[0] % 3);
    const TList &list = KLists[(data[0] / 3) % 3];
    books.Clear();
    QFile file(books.MasterFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fuzz::Differs("masters", QStringLiteral("cannot write the master file"));
    file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    file.close();
    books.Connector->WriteSetting(0, QLatin1String(list.Setting), QStringLiteral("master.csv"), QString());

    const QString before = books.Tables();
    if (!Import(books, list.Kind)) {
        if (books.Tables() != before)
            fuzz::Differs("masters", QStringLiteral("a refused import kept rows"));
        return 0;
    }
    const QString once = books.Tables();
    if (!Import(books, list.Kind))
        fuzz::Differs("masters", QStringLiteral("the file imports once but not twice"));
    const QString twice = books.Tables();
    if (twice != once)
        fuzz::Differs("masters",
                      QStringLiteral("a second import changed the books:\n") + once + QStringLiteral("--- became ---\n")
                          + twice);
    return 0;
}

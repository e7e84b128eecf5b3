#include "store/sqliteconn.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <mutex>

namespace tillora {

namespace {

// lower(X) or upper(X) (user data set) of the program's mapping; NULL stays NULL.
void FoldCase(sqlite3_context *context, int, sqlite3_value **args)
{
    sqlite3_value *value = args[0];
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const QString in = QString::fromUtf8(text, sqlite3_value_bytes(value));
    const QByteArray out = (sqlite3_user_data(context) ? in.toUpper() : in.toLower()).toUtf8();
    sqlite3_result_text(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

int AddFolding(sqlite3 *db)
{
    static char upper = 1;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "lower", 1, flags, nullptr, FoldCase, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "upper", 1, flags, &upper, FoldCase, nullptr, nullptr, nullptr);
    return rc;
}

int FoldingExtension(sqlite3 *db, char **, const sqlite3_api_routines *) { return AddFolding(db); }

} // namespace

sqlite3 *SqliteHandle(const QSqlDatabase &db)
{
    if (db.driverName() != QLatin1String("QSQLITE") || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void InstallSqliteCaseFolding()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_auto_extension(reinterpret_cast<void (*)()>(FoldingExtension)); });
}

bool AddSqliteCaseFolding(const QSqlDatabase &db)
{
    sqlite3 *handle = db.isOpen() ? SqliteHandle(db) : nullptr;
    return handle && AddFolding(handle) == SQLITE_OK;
}

} // namespace tillora

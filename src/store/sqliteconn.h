// What the program adds to the SQLite connections under the Qt driver: SQLite's own handle,
// and letter case. SQLite's own lower() and upper() change the ASCII letters only, while the
// program folds a key with Qt's Unicode case mapping before it compares it with lower(column):
// CAFÉ would never meet café. Every SQLite connection of the program gets lower() and upper()
// through that same mapping, as Firebird and PostgreSQL books have them.
#pragma once

struct sqlite3;
class QSqlDatabase;

namespace tillora {

// SQLite's handle of an open QSQLITE connection; null for any other.
sqlite3 *SqliteHandle(const QSqlDatabase &db);

// Once per process: every SQLite connection opened afterwards folds with the program's mapping.
void InstallSqliteCaseFolding();
// The same on a connection that is already open; false when it is not an open SQLite one or
// SQLite refused (a statement still running on it).
bool AddSqliteCaseFolding(const QSqlDatabase &db);

} // namespace tillora

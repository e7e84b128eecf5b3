// Real databases for the db tests: the PostgreSQL and Firebird servers that the CTest fixtures
// start (their loopback ports and logins come from pg.env and fb.env), embedded Firebird files,
// and the ODBC route to PostgreSQL that stands in for SQL Server.
// Missing fixture files and failed connections throw, so a db test fails instead of skipping.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace tillora::test {

struct TPostgresServer {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;
    QString Database;
    QString DataDir;
};

struct TFirebirdServer {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;
    QString DatabaseDir; // where the server may create database files
};

// Read from TestServersDir(); throw std::runtime_error naming the fixture when it did not run.
TPostgresServer PostgresServer();
TFirebirdServer FirebirdServer();

// A connection name no other connection in this process uses.
QString UniqueConnectionName(const QString &prefix);

// Each Open... adds a connection under the given name (which must be unused), opens it and
// throws std::runtime_error with the driver's message when that fails, leaving nothing behind.
QSqlDatabase OpenPostgres(const QString &connectionName, const QString &database = QString());
QSqlDatabase OpenOdbcToPostgres(const QString &connectionName,
                                const QString &driverName = QStringLiteral("PostgreSQL Unicode"),
                                const QString &database = QString());
// Empty host: the embedded engine opens a local file. Port 0: the default service port.
QSqlDatabase OpenFirebird(const QString &connectionName, const QString &host, int port, const QString &path,
                          const QString &user, const QString &password);

// A new local Firebird file through the embedded engine, owned by SYSDBA.
void CreateEmbeddedFirebirdFile(const QString &path);
// A new database file on the fixture's Firebird server; returns its path as the server sees it.
QString CreateServerFirebirdFile(const QString &fileName);

// Closes the connection and removes it from Qt's registry when the test ends. Declare it before
// any QSqlQuery on the connection, so the queries are gone first.
class TConnectionGuard {
public:
    explicit TConnectionGuard(QSqlDatabase db);
    ~TConnectionGuard();
    TConnectionGuard(const TConnectionGuard &) = delete;
    TConnectionGuard &operator=(const TConnectionGuard &) = delete;

    QSqlDatabase &Db() { return FDb; }

private:
    QSqlDatabase FDb;
};

// A PostgreSQL database of its own for one test on the fixture server, dropped afterwards.
// Declare it before the connections to it.
class TScratchPostgresDatabase {
public:
    TScratchPostgresDatabase();
    ~TScratchPostgresDatabase();
    TScratchPostgresDatabase(const TScratchPostgresDatabase &) = delete;
    TScratchPostgresDatabase &operator=(const TScratchPostgresDatabase &) = delete;

    const QString &Name() const { return FName; }

private:
    QString FName;
};

} // namespace tillora::test

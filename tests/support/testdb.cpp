/*
 * Gives database tests their connections: it reads host, port and login from the files that belong
 * to the server fixtures, and opens PostgreSQL, ODBC or Firebird through Qt under a name the
 * caller picks. Opening goes through one helper that throws on failure after taking the name back
 * out, so a returned connection is open and stays registered until a guard or the caller removes
 * it. Scratch databases are made and dropped over short connections of their own. The server
 * settings are read again on each call.
 */
#include "support/testdb.h"

#include "store/fbcreate.h"
#include "support/testenv.h"

#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <atomic>
#include <functional>
#include <stdexcept>

namespace tillora::test {

namespace {

[[noreturn]] void Fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

class TServerEnv {
public:
    // Reads the whole file up front, so a missing file or a bad line throws before a value is
    // asked for.
    TServerEnv(const QString &fileName, const QString &fixture) : FPath(TestServersDir() + QLatin1Char('/') + fileName)
    {
        QFile file(FPath);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            Fail(QStringLiteral("%1 is missing: the %2 fixture did not start. Run the db tests "
                                "through ctest (ctest -L db), which starts the test servers.")
                     .arg(FPath, fixture));
        int lineNo = 0;
        while (!file.atEnd()) {
            ++lineNo;
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            // The first "=" splits the line, so a value may hold more of them: "NAME=a=b" gives
            // "a=b". A line without one, or with nothing before it, is refused.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // The line number only: the line itself may hold a password.
            if (eq <= 0)
                Fail(QStringLiteral("%1, line %2: expected NAME=value").arg(FPath).arg(lineNo));
            QString value = line.mid(eq + 1);
            // One pair of matching quotes is taken off. The size check keeps a lone quote as it
            // is, since that one character is both front and back.
            if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
                && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            // A name given twice keeps its last value.
            FValues.insert(line.left(eq), value);
        }
    }

    QString Value(const QString &key) const
    {
        // A missing name and an empty value look the same here, and both throw.
        const QString value = FValues.value(key);
        if (value.isEmpty())
            Fail(QStringLiteral("%1 has no value for %2").arg(FPath, key));
        return value;
    }

    int Port(const QString &key) const
    {
        bool ok = false;
        // Text that isn't a number clears ok; 0 and 65536 fail the range check.
        const int port = Value(key).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            Fail(QStringLiteral("%1: %2 is not a port number").arg(FPath, key));
        return port;
    }

private:
    QString FPath;
    QHash<QString, QString> FValues;
};

// Adds, configures and opens a connection; on failure nothing stays registered under the name.
QSqlDatabase AddAndOpen(const QString &driver, const QString &connectionName,
                        const std::function<void(QSqlDatabase &)> &configure)
{
    // Qt's addDatabase drops an existing connection of the same name, which would pull it from
    // under whoever still uses it.
    if (QSqlDatabase::contains(connectionName))
        Fail(QStringLiteral("The connection name \"%1\" is already in use").arg(connectionName));
    // Kept outside the block: db must be destroyed before removeDatabase, and the message is still
    // needed after that.
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, connectionName);
        if (!db.isValid()) {
            error = QStringLiteral("The Qt SQL driver %1 is not available (run scripts/install-deps.sh)").arg(driver);
        } else {
            configure(db);
            if (db.open())
                return db;
            error = QStringLiteral("Could not open the %1 connection \"%2\": %3")
                        .arg(driver, connectionName, db.lastError().text());
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
    Fail(error);
}

// Statements PostgreSQL refuses inside a transaction (CREATE/DROP DATABASE) on their own
// short-lived connection to the fixture database.
void ExecOnPostgres(const QString &sql)
{
    const QString name = UniqueConnectionName(QStringLiteral("pg_admin"));
    // Locals go in reverse order, so the query is gone before the guard closes and removes the
    // connection.
    TConnectionGuard admin(OpenPostgres(name));
    QSqlQuery query(admin.Db());
    if (!query.exec(sql))
        Fail(QStringLiteral("%1 failed: %2").arg(sql, query.lastError().text()));
}

} // namespace

TPostgresServer PostgresServer()
{
    const TServerEnv env(QStringLiteral("pg.env"), QStringLiteral("pg_server"));
    return {env.Value(QStringLiteral("PG_HOST")),     env.Port(QStringLiteral("PG_PORT")),
            env.Value(QStringLiteral("PG_USER")),     env.Value(QStringLiteral("PG_PASSWORD")),
            env.Value(QStringLiteral("PG_DATABASE")), env.Value(QStringLiteral("PG_DATA"))};
}

TFirebirdServer FirebirdServer()
{
    const TServerEnv env(QStringLiteral("fb.env"), QStringLiteral("fb_server"));
    return {env.Value(QStringLiteral("FB_HOST")), env.Port(QStringLiteral("FB_PORT")),
            env.Value(QStringLiteral("FB_USER")), env.Value(QStringLiteral("FB_PASSWORD")),
            env.Value(QStringLiteral("FB_DIR"))};
}

QString UniqueConnectionName(const QString &prefix)
{
    // One atomic counter serves all prefixes, so a number isn't handed out twice in the process,
    // even across threads.
    static std::atomic<int> counter{0};
    return prefix + QLatin1Char('_') + QString::number(++counter);
}

QSqlDatabase OpenPostgres(const QString &connectionName, const QString &database)
{
    const TPostgresServer server = PostgresServer();
    return AddAndOpen(QStringLiteral("QPSQL"), connectionName, [&](QSqlDatabase &db) {
        db.setHostName(server.Host);
        db.setPort(server.Port);
        // An empty name means the fixture's own database.
        db.setDatabaseName(database.isEmpty() ? server.Database : database);
        db.setUserName(server.User);
        db.setPassword(server.Password);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    });
}

QSqlDatabase OpenOdbcToPostgres(const QString &connectionName, const QString &driverName, const QString &database)
{
    const TPostgresServer server = PostgresServer();
    return AddAndOpen(QStringLiteral("QODBC"), connectionName, [&](QSqlDatabase &db) {
        // DSN-less, as the product connects: QODBC appends UID and PWD from the login fields.
        db.setDatabaseName(QStringLiteral("DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4")
                               .arg(driverName, server.Host, QString::number(server.Port),
                                    database.isEmpty() ? server.Database : database));
        db.setUserName(server.User);
        db.setPassword(server.Password);
    });
}

QSqlDatabase OpenFirebird(const QString &connectionName, const QString &host, int port, const QString &path,
                          const QString &user, const QString &password)
{
    return AddAndOpen(QStringLiteral("QIBASE"), connectionName, [&](QSqlDatabase &db) {
        db.setHostName(host);
        // A port of 0 or below leaves the driver's default in place.
        if (port > 0)
            db.setPort(port);
        db.setDatabaseName(path);
        db.setUserName(user);
        db.setPassword(password);
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    });
}

void CreateEmbeddedFirebirdFile(const QString &path)
{
    TFirebirdCreateParams params;
    params.Path = path;
    params.User = QStringLiteral("SYSDBA");
    CreateFirebirdDatabase(params);
}

QString CreateServerFirebirdFile(const QString &fileName)
{
    const TFirebirdServer server = FirebirdServer();
    TFirebirdCreateParams params;
    params.Host = server.Host;
    params.Port = server.Port;
    // The server opens this file, so the path returned below has to be used with a connection to
    // that server.
    params.Path = server.DatabaseDir + QLatin1Char('/') + fileName;
    params.User = server.User;
    params.Password = server.Password;
    CreateFirebirdDatabase(params);
    return params.Path;
}

// From here on the guard closes and removes the connection, so other handles and queries on it
// have to be gone before the guard is.
TConnectionGuard::TConnectionGuard(QSqlDatabase db) : FDb(db) {}

TConnectionGuard::~TConnectionGuard()
{
    const QString name = FDb.connectionName();
    FDb.close();
    // Our own handle must be gone before removeDatabase, or Qt reports the connection in use.
    FDb = QSqlDatabase();
    // A default-constructed QSqlDatabase has no name, and then there is nothing to remove.
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

// The name is 10 characters plus 32 hex digits, which stays within PostgreSQL's limit of 63 bytes
// and needs no quotes in the SQL.
TScratchPostgresDatabase::TScratchPostgresDatabase()
    : FName(QStringLiteral("tillora_t_") + QUuid::createUuid().toString(QUuid::Id128))
{
    ExecOnPostgres(QStringLiteral("CREATE DATABASE ") + FName);
}

TScratchPostgresDatabase::~TScratchPostgresDatabase()
{
    // A destructor that lets an exception out ends the program, so a failed drop only gives a
    // warning and the database stays behind.
    try {
        // FORCE: a connection the test forgot to close must not keep the database alive.
        ExecOnPostgres(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(FName));
    } catch (const std::exception &e) {
        qWarning("Could not drop the scratch database: %s", e.what());
    }
}

} // namespace tillora::test

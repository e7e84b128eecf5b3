// The PostgreSQL connection of Corvan books. Every native connection is opened and closed
// through the ledger library (which must know them), and every client call goes through the
// library's wrappers. TCorvanPQConnection keeps a pool of native connections, one per open
// transaction; TCorvanPQDriver puts it behind QSqlDatabase (driver name CorvanPQDriverName),
// so the connector and the query helper use it like any other connection.
#pragma once

#include "core/errors.h"
#include "store/corvanledger.h"

#include <QList>
#include <QSqlDriver>
#include <QSqlResult>
#include <QString>

#include <cstdint>

namespace tillora {

// A database error of the server with its fields.
class TCorvanPQError : public TDatabaseError {
public:
    TCorvanPQError(const QString &message, const QString &severity = QString(), const QString &sqlState = QString(),
                   const QString &primary = QString(), const QString &detail = QString(),
                   const QString &hint = QString(), const QString &position = QString())
        : TDatabaseError(message), Severity(severity), SqlState(sqlState), Primary(primary), Detail(detail), Hint(hint),
          Position(position)
    {
    }
    QString Severity, SqlState, Primary, Detail, Hint, Position;
};

class TCorvanPQConnection {
public:
    struct TPoolEntry {
        int32_t Handle = 0;
        bool InUse = false;
    };
    struct TLink {
        int32_t LinkId = 0;
        int32_t Handle = 0;
    };

    // Loads the ledger library from `folder` (the default folder when empty); raises when it cannot.
    explicit TCorvanPQConnection(const QString &folder = QString());
    ~TCorvanPQConnection();
    TCorvanPQConnection(const TCorvanPQConnection &) = delete;
    TCorvanPQConnection &operator=(const TCorvanPQConnection &) = delete;

    int DataRepo = -1;
    QString DatabaseName;
    QString HostName;
    QString UserName;
    QString Password;
    bool VerboseErrors = true;
    QString CorvanUser;
    QString CorvanPass;
    int Port = 5432;
    QString ClientEncoding = QStringLiteral("UTF8");
    // Shown before the failure text of an error.
    QString ComponentName = QStringLiteral("TCorvanPQConnection");

    // The record CorvanPQSelectdb connects with; raises when a value is longer than its field.
    QByteArray ConnectionInfoRecord(const QString &database) const;

    // False when the library declined the login (no error then); raises on a failure.
    bool Connect();
    // The library's status of the last declined login; 0 after a connection it took.
    int32_t DeclinedStatus() const { return FDeclined; }
    // What to tell the user of a declined login.
    QString DeclinedMessage() const;
    void Disconnect();
    bool Connected() const { return FConnected; }

    // A transaction on a pooled native connection; gives the pool index it holds.
    int StartTransaction();
    void Commit(int transaction);
    void Rollback(int transaction);
    void CommitRetaining(int transaction);
    void RollbackRetaining(int transaction);
    int32_t TransactionHandle(int transaction) const;
    // A native connection for a statement outside any transaction.
    int32_t IdleHandle();

    // Raises the server's error when the result is not a success; clears the result then.
    void CheckResult(int32_t result, int32_t handle, const QString &failureText);
    // Runs a statement that returns nothing; raises with the failure text.
    void ExecCommand(int32_t handle, const QByteArray &sql, const QString &failureText);

    void CreateDB();
    void DropDB();
    QString ServerVersion();
    bool IntegerDatetimes() const { return FIntegerDatetimes; }
    int NextStatementNumber() { return FStatementCounter++; }

    const QList<TPoolEntry> &Pool() const { return FPool; }
    const QList<TLink> &LinkList() const { return FLinks; }
    int FirstLinkId() const { return FFirstLink; }
    const TCorvanLedgerApi &Api() const { return *FApi; }

private:
    int32_t OpenNative(const QString &database);
    void CheckConnection(int32_t handle);
    void CloseLink(int32_t handle);
    void ServerCommand(const QString &sql);

    const TCorvanLedgerApi *FApi = nullptr;
    bool FConnected = false;
    QList<TPoolEntry> FPool;
    QList<TLink> FLinks;
    int FFirstLink = 0;
    int FStatementCounter = 0;
    bool FIntegerDatetimes = true;
    int32_t FDeclined = 0;
};

// The driver name under which QSqlDatabase::addDatabase makes a Corvan connection; the
// driver is registered by the first call.
QString CorvanPQDriverName();

class TCorvanPQDriver : public QSqlDriver {
    Q_OBJECT
public:
    explicit TCorvanPQDriver(QObject *parent = nullptr);
    ~TCorvanPQDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override;
    void close() override;
    QSqlResult *createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType type) const override;
    QSqlRecord record(const QString &tableName) const override;
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override;
    QVariant handle() const override;

    // Handed to the connection at open: the package's application login and data repository.
    QString CorvanUser;
    QString CorvanPass;
    int DataRepo = -1;
    bool VerboseErrors = true;

    // The connection behind the driver; null until the first open.
    TCorvanPQConnection *Connection() const { return FConnection.get(); }
    // The native connection a statement runs on now.
    int32_t StatementHandle() const;
    int CurrentTransaction() const { return FTransaction; }

private:
    std::unique_ptr<TCorvanPQConnection> FConnection;
    int FTransaction = -1;
};

} // namespace tillora

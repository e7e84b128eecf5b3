// Every route the program takes to a database, end to end against real engines: create a table,
// write rows with bound values, read them back. Amounts must come back to the cent on each
// route, the largest NUMERIC(12,2) included, because QIBASE carries NUMERIC through double.
#include "support/testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <string>

namespace tillora::test {
namespace {

struct TSmokeRow {
    int Id;
    std::string Payee; // UTF-8
    QString Amount;    // bound as text, the way amounts leave a statement file
    qint64 Cents;
};

// Each row aims at one way to lose data: an apostrophe that would end a quoted SQL text, letters
// outside ASCII, and amounts that suffer in binary. As a double 0.29 times 100 is slightly under
// 29, so cutting it off would give 28 cents. The last row fills all twelve digits.
const TSmokeRow SmokeRows[] = {
    {1, "O'Brien & Sons", QStringLiteral("-1234.56"), -123456},
    {2, "Caf\u00e9 M\u00fcller \u2013 Z\u00fcrich", QStringLiteral("0.29"), 29},
    {3, "Largest amount", QStringLiteral("9999999999.99"), 999999999999},
};

std::string ErrorText(const QSqlQuery &query) { return query.lastError().text().toStdString(); }

// Id128 gives 32 hex digits without braces or hyphens, so the name suits a file and runs sharing
// one server do not collide.
QString UniqueFileName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".fdb");
}

// Needs a database without a smoke_lines table, so each test passes in a new one. A failed ASSERT
// leaves only this function, not the calling test.
void ExpectRoundTrip(QSqlDatabase &db)
{
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE smoke_lines (id INTEGER NOT NULL PRIMARY KEY, "
                                          "payee VARCHAR(60), amount NUMERIC(12,2))")))
        << ErrorText(query);
    ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO smoke_lines (id, payee, amount) VALUES (?, ?, ?)")))
        << ErrorText(query);
    // The statement is prepared once and run per row. Values bind by position, so these calls must
    // keep the column order of the INSERT.
    for (const TSmokeRow &row : SmokeRows) {
        query.addBindValue(row.Id);
        query.addBindValue(QString::fromStdString(row.Payee));
        query.addBindValue(row.Amount);
        ASSERT_TRUE(query.exec()) << "row " << row.Id << ": " << ErrorText(query);
    }

    // The engine turns the amount into whole cents, -1234.56 into -123456, so reading back
    // involves no fraction and a wrong number points to the stored value. ORDER BY keeps the rows
    // in step with SmokeRows.
    ASSERT_TRUE(
        query.exec(QStringLiteral("SELECT id, payee, CAST(amount * 100 AS BIGINT) FROM smoke_lines ORDER BY id")))
        << ErrorText(query);
    for (const TSmokeRow &row : SmokeRows) {
        ASSERT_TRUE(query.next()) << "row " << row.Id << " missing";
        EXPECT_EQ(query.value(0).toInt(), row.Id);
        EXPECT_EQ(query.value(1).toString().toStdString(), row.Payee);
        EXPECT_EQ(query.value(2).toLongLong(), row.Cents) << "row " << row.Id;
    }
    // A further row would mean that an insert ran twice.
    EXPECT_FALSE(query.next());
}

TEST(TDatabaseRoutes, PostgresServerThroughQpsql)
{
    // Declared before the connection and so destroyed after it; PostgreSQL refuses to drop a
    // database that still has a session.
    TScratchPostgresDatabase scratch;
    TConnectionGuard conn(OpenPostgres(UniqueConnectionName(QStringLiteral("pg")), scratch.Name()));
    ExpectRoundTrip(conn.Db());
}

TEST(TDatabaseRoutes, FirebirdServerOverTcpThroughQibase)
{
    const TFirebirdServer server = FirebirdServer();
    const QString path = CreateServerFirebirdFile(UniqueFileName(QStringLiteral("route_")));
    TConnectionGuard conn(OpenFirebird(UniqueConnectionName(QStringLiteral("fb_tcp")), server.Host, server.Port, path,
                                       server.User, server.Password));
    {
        // The embedded engine could open the same file; the point here is the network route.
        QSqlQuery query(conn.Db());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT TRIM(MON$REMOTE_PROTOCOL) FROM MON$ATTACHMENTS "
                                              "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")))
            << ErrorText(query);
        ASSERT_TRUE(query.next());
        // Over IPv6 Firebird reports TCPv6, so the server's host has to resolve to an IPv4
        // address.
        EXPECT_EQ(query.value(0).toString().toStdString(), "TCPv4");
    }
    ExpectRoundTrip(conn.Db());
}

TEST(TDatabaseRoutes, EmbeddedFirebirdFileThroughQibase)
{
    // Outlives the connection for the same reason of order: the folder goes only after the file in
    // it is closed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("books.fdb"));
    CreateEmbeddedFirebirdFile(path);
    // No host and port 0 select the engine inside this process, which checks no password, so none
    // is given.
    TConnectionGuard conn(OpenFirebird(UniqueConnectionName(QStringLiteral("fb_embedded")), QString(), 0, path,
                                       QStringLiteral("SYSDBA"), QString()));
    ExpectRoundTrip(conn.Db());
}

TEST(TDatabaseRoutes, OdbcToPostgresThroughQodbc)
{
    TScratchPostgresDatabase scratch;
    // The driver must be registered under this name with the ODBC manager of the machine. The
    // check of driverName() makes sure that the trip does not go through QPSQL.
    TConnectionGuard conn(OpenOdbcToPostgres(UniqueConnectionName(QStringLiteral("odbc")),
                                             QStringLiteral("PostgreSQL Unicode"), scratch.Name()));
    EXPECT_EQ(conn.Db().driverName().toStdString(), "QODBC");
    ExpectRoundTrip(conn.Db());
}

} // namespace
} // namespace tillora::test

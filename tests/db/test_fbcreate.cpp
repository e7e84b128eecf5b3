// Creating Firebird databases through libfbclient: the statement's literals survive quotes, the
// options reach the engine, and a failure carries the engine's reason but never the password.
#include "core/errors.h"
#include "store/fbcreate.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tillora::test {
namespace {

// The quote means the password cannot go into a quoted literal as it stands, just like the path
// and user of the first test.
const QString SecretPassword = QStringLiteral("s3cr'et-Pa55");

// Runs the creation and hands back the error it must throw.
TDatabaseError CreateExpectingError(const TFirebirdCreateParams &params)
{
    try {
        CreateFirebirdDatabase(params);
    } catch (const TDatabaseError &e) {
        return e;
    }
    // Records the failure without stopping, because the fatal gtest macros cannot be used in a
    // function that returns a value. The empty error lets the caller run on to its own checks.
    ADD_FAILURE() << "no TDatabaseError for " << params.Path.toStdString();
    return TDatabaseError(QString());
}

// The password must not be empty: QString::contains() finds an empty string in every text, so all
// three checks would fail.
void ExpectNoPassword(const TDatabaseError &e, const QString &password)
{
    EXPECT_FALSE(e.Message().contains(password)) << e.Message().toStdString();
    EXPECT_FALSE(e.SqlText().contains(password)) << e.SqlText().toStdString();
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains(password));
}

TEST(TFirebirdCreate, QuotesInPathAndUserSurviveTheStatement)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder has to exist beforehand, since creation does not make it: a missing one is the
    // failure the next test expects.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("it's books")));
    TFirebirdCreateParams params;
    params.Path = dir.filePath(QStringLiteral("it's books/o'neil.fdb"));
    params.User = QStringLiteral("O'NEIL");
    params.PageSize = 16384;
    CreateFirebirdDatabase(params);

    // Declared after the temporary folder, so the connection closes before the folder is deleted.
    // Logging in as SYSDBA keeps the owner read below distinct from the login that reads it.
    TConnectionGuard conn(OpenFirebird(UniqueConnectionName(QStringLiteral("fb_quotes")), QString(), 0, params.Path,
                                       QStringLiteral("SYSDBA"), QString()));
    QSqlQuery query(conn.Db());
    // Both system tables hold one row, so the cross join gives one. TRIM takes off the blanks that
    // pad the fixed-width names.
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT m.MON$PAGE_SIZE, TRIM(d.RDB$CHARACTER_SET_NAME), TRIM(m.MON$OWNER) "
                                          "FROM MON$DATABASE m CROSS JOIN RDB$DATABASE d")))
        << query.lastError().text().toStdString();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 16384);
    // No character set is asked for above, so this one is what creation gives by itself.
    EXPECT_EQ(query.value(1).toString().toStdString(), "UTF8");
    EXPECT_EQ(query.value(2).toString().toStdString(), "O'NEIL");
}

TEST(TFirebirdCreate, MissingFolderFailsWithReasonButWithoutPassword)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TFirebirdCreateParams params;
    params.Path = dir.filePath(QStringLiteral("no such folder/books.fdb"));
    params.User = QStringLiteral("SYSDBA");
    params.Password = SecretPassword;

    const TDatabaseError e = CreateExpectingError(params);
    // The operating system's own reason, which has to come through the engine's error.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("No such file or directory"))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(params.Path)) << e.Message().toStdString();
    EXPECT_TRUE(e.SqlText().startsWith(QStringLiteral("CREATE DATABASE"))) << e.SqlText().toStdString();
    ExpectNoPassword(e, SecretPassword);
    EXPECT_FALSE(QFile::exists(params.Path));
}

TEST(TFirebirdCreate, ServerErrorsNeverShowThePassword)
{
    const TFirebirdServer server = FirebirdServer();
    TFirebirdCreateParams params;
    params.Host = server.Host;
    params.Port = server.Port;
    params.User = server.User;

    {
        SCOPED_TRACE("unwritable folder, right password");
        // /proc takes no new files, even from root, so creation fails although the login is right.
        params.Path = QStringLiteral("/proc/books.fdb");
        params.Password = server.Password;
        const TDatabaseError e = CreateExpectingError(params);
        EXPECT_TRUE(e.Message().contains(params.Path)) << e.Message().toStdString();
        ExpectNoPassword(e, server.Password);
    }
    {
        SCOPED_TRACE("wrong password");
        // A folder the server does use for databases, which leaves the password as the only thing
        // wrong.
        params.Path = server.DatabaseDir + QStringLiteral("/wrong-login.fdb");
        params.Password = SecretPassword;
        const TDatabaseError e = CreateExpectingError(params);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("user name and password"))) << e.Message().toStdString();
        ExpectNoPassword(e, SecretPassword);
    }
}

TEST(TFirebirdCreate, ConnectStringForEachKindOfHost)
{
    const QString path = QStringLiteral("/data/books.fdb");
    const auto connect = [&](const QString &host, int port) {
        return FirebirdConnectString(host, port, path).toStdString();
    };
    // Without a host the port is dropped too, and the bare path remains.
    EXPECT_EQ(connect(QString(), 3050), "/data/books.fdb");
    EXPECT_EQ(connect(QStringLiteral("127.0.0.1"), 3051), "127.0.0.1/3051:/data/books.fdb");
    // Port 0 leaves out the "/port" part.
    EXPECT_EQ(connect(QStringLiteral("ledger"), 0), "ledger:/data/books.fdb");
    // The brackets keep the colons of an IPv6 address apart from the one before the path.
    EXPECT_EQ(connect(QStringLiteral("::1"), 3050), "[::1]/3050:/data/books.fdb");
}

} // namespace
} // namespace tillora::test

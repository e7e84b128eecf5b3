/*
 * Sets up a small Corvan company on a scratch PostgreSQL database for each test and opens it by
 * either route. SetUp points the ledger library at a settings folder naming that database, then
 * loads the company script over a native connection. Tests go on with more native connections from
 * NewConnection, or pass the result of OpenBooks to OpenConnector.
 */
#include "corvanfixture.h"

#include <QFile>
#include <QSqlError>

#include <stdexcept>

namespace tillora::test {

namespace {

QString ReadFixture()
{
    QFile f(TestDataPath(QStringLiteral("store/corvan/company.sql")));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing Corvan company fixture");
    return QString::fromUtf8(f.readAll());
}

} // namespace

void TCorvanBooksTest::SetUp()
{
    FFolder.WriteServerIni(FDb.Name(), QStringLiteral("[SystemVars]\nWSubAccSize=5\n"));
    TCorvanLedger::SetDefaultFolder(FFolder.Path());
    // Dates the server writes as text would read 05/03/2026 here; nothing may depend on that.
    auto admin = NewConnection();
    ASSERT_TRUE(admin->Connect());
    // PostgreSQL applies this setting to sessions begun afterwards, so the script below still runs
    // under the server's own DateStyle while connections opened later get day before month.
    admin->ExecCommand(admin->IdleHandle(),
                       QStringLiteral("ALTER DATABASE \"%1\" SET DateStyle = 'SQL, DMY'").arg(FDb.Name()).toUtf8(),
                       QStringLiteral("fixture"));
    admin->ExecCommand(admin->IdleHandle(), ReadFixture().toUtf8(), QStringLiteral("fixture"));
}

// The default folder belongs to the class, not to this fixture, and would otherwise outlast the
// test.
void TCorvanBooksTest::TearDown() { TCorvanLedger::SetDefaultFolder(QString()); }

std::unique_ptr<TCorvanPQConnection> TCorvanBooksTest::NewConnection()
{
    auto c = std::make_unique<TCorvanPQConnection>(FFolder.Path());
    const TPostgresServer pg = PostgresServer();
    c->HostName = pg.Host;
    c->UserName = pg.User;
    c->Password = pg.Password;
    c->DatabaseName = FDb.Name();
    return c;
}

QSqlDatabase TCorvanBooksTest::OpenBooks()
{
    const TPostgresServer pg = PostgresServer();
    QSqlDatabase db = QSqlDatabase::addDatabase(CorvanPQDriverName(), UniqueConnectionName(QStringLiteral("corvan")));
    db.setHostName(pg.Host);
    db.setUserName(pg.User);
    db.setPassword(pg.Password);
    db.setDatabaseName(FDb.Name());
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    return db;
}

std::unique_ptr<TdmCorvan> TCorvanBooksTest::OpenConnector(const QSqlDatabase &db)
{
    auto c = std::make_unique<TdmCorvan>();
    c->ModuleType = mtCorvan;
    c->DataModuleCreate();
    c->SetConnection(db);
    // Opening works on the connection just set, so it comes last.
    c->OpenDatabase();
    return c;
}

} // namespace tillora::test

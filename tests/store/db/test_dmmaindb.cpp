/*
 * Exercises TdmMaindb, which opens the books of the selected company, together with the parsing of
 * interface parameters and the connector factory. Most tests add a company element to the
 * configuration, call ConnectBooks with GlobalVars, and then look at the connection objects,
 * LastConnectError and the messages caught by a fake broker. Tests that use a current connector
 * register the data module first, and release the connector before the module goes. GlobalVars is
 * shared state, so the module type is put back after the tests that change it.
 */
#include "store/dmmaindb.h"
#include "store/fsql3database.h"

#include "core/config.h"
#include "core/logins.h"
#include "support/fakebroker.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Gives each test a loaded configuration over a scoped data directory. gtest constructs the
// members before it calls SetUp, so FData is in place when LoadConfig runs, and it is destroyed
// only after TearDown.
class MainDataModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadConfig();
        FSavedModule = GlobalVars.ModuleType;
    }
    void TearDown() override
    {
        // TearDown runs even when a failed ASSERT has left the test body early, so the current
        // connector is dropped here as well as at the end of the tests that create one.
        SetCurrentConnector(nullptr);
        GlobalVars.ModuleType = FSavedModule;
    }
    // One company in the package's list, selected.
    QDomElement AddCompany(TModuleType module, std::initializer_list<std::pair<const char *, QString>> attrs)
    {
        QDomElement node = GetBooksNode(module);
        QDomElement c = GlobalVars.ConfigDocument.createElement(QStringLiteral("company"));
        for (const auto &[name, value] : attrs)
            c.setAttribute(QString::fromLatin1(name), value);
        node.appendChild(c);
        // The selection is a fixed 0 while the element is appended, so a test that adds a second
        // company to the same package must remove the first one beforehand.
        node.setAttribute(QStringLiteral("selected"), QStringLiteral("0"));
        GlobalVars.ModuleType = module;
        // A QDomElement is a handle on the node in the document, so a caller can still change
        // attributes of the listed company through it.
        return c;
    }
    TScopedDataDir FData;
    TModuleType FSavedModule = mtnone;
};

} // namespace

TEST_F(MainDataModule, CreatesAnEmptyBooksRegistry)
{
    // Constructing the data module is enough to create the registry file. The count of zero also
    // proves that the books table exists, since the query would fail without it.
    TdmMaindb dm;
    EXPECT_EQ(dm.RegistryFile(), FData.Path() + QStringLiteral("obdata.dat"));
    ASSERT_TRUE(QFile::exists(dm.RegistryFile()));
    QSqlQuery q(dm.LtCon);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM books")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_TRUE(dm.SelectBooks);
}

TEST_F(MainDataModule, PersonalBooksOpenTheirSqliteFile)
{
    TdmMaindb dm;
    AddCompany(mtnone,
               {{"name", QStringLiteral("Mine")},
                {"server", QStringLiteral("localhost")},
                {"database", FData.Path() + QStringLiteral("dbData/Mine")}});
    // For personal books the database attribute names a folder, and the file opened is
    // obbnkdnl.dat inside it.
    dm.ConnectBooks(GlobalVars);
    ASSERT_TRUE(dm.MainCon.isOpen());
    EXPECT_EQ(dm.MainCon.databaseName(), FData.Path() + QStringLiteral("dbData/Mine/obbnkdnl.dat"));
    EXPECT_TRUE(QFile::exists(dm.MainCon.databaseName()));
    SetMainDataModule(&dm);
    CreateCurrentConnector();
    ASSERT_NE(dynamic_cast<TdmSQL3 *>(CurrentConnector()), nullptr);
    CurrentConnector()->OpenDatabase();
    // The version is read only after OpenDatabase. Personal books stand at 150 here, Firebird
    // books at 160 in the next test.
    EXPECT_EQ(CurrentConnector()->DbVersion, 150);
    EXPECT_EQ(CurrentConnector()->GetDatabaseName(), QStringLiteral("Mine"));
    // The connector goes first, then the registration, and only then does dm leave scope, so
    // neither global refers to a destroyed module.
    SetCurrentConnector(nullptr);
    SetMainDataModule(nullptr);
}

TEST_F(MainDataModule, FirebirdBooksEmbeddedAndOnTheServer)
{
    TdmMaindb dm;
    SetMainDataModule(&dm);
    const QString file = FData.Path() + QStringLiteral("acme.fdb");
    CreateEmbeddedFirebirdFile(file);
    // An empty server attribute with a plain file path selects the embedded route; the second half
    // of the test gives a host and port instead.
    AddCompany(mtosf, {{"name", QStringLiteral("Acme")}, {"server", QString()}, {"database", file}});
    dm.ConnectBooks(GlobalVars);
    ASSERT_TRUE(dm.MainCon.isOpen());
    CreateCurrentConnector();
    ASSERT_NE(CurrentConnector(), nullptr);
    EXPECT_EQ(CurrentConnector()->ModuleType, mtosf);
    CurrentConnector()->OpenDatabase();
    EXPECT_EQ(CurrentConnector()->DbVersion, 160);

    const TFirebirdServer server = FirebirdServer();
    // The random name keeps this database apart from those of other runs on the same server.
    const QString path = CreateServerFirebirdFile(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".fdb"));
    // The company element added below carries no user or password, so the login has to be set
    // separately.
    SetFirebirdLogin({server.User, server.Password});
    // AddCompany selects entry 0 each time. Without this removal the server books would become the
    // second entry and the embedded ones would stay selected.
    GetBooksNode(mtosf).removeChild(GetBooksNode(mtosf).firstChildElement());
    AddCompany(mtosf,
               {{"name", QStringLiteral("Server books")},
                {"server", server.Host},
                {"port", QString::number(server.Port)},
                {"database", path}});
    // The old connector belongs to the embedded books, so it is released before ConnectBooks opens
    // MainCon on another database.
    SetCurrentConnector(nullptr);
    dm.ConnectBooks(GlobalVars);
    ASSERT_TRUE(dm.MainCon.isOpen());
    EXPECT_EQ(dm.MainCon.hostName(), server.Host);
    CreateCurrentConnector();
    ASSERT_NE(CurrentConnector(), nullptr);
    CurrentConnector()->OpenDatabase();
    EXPECT_EQ(CurrentConnector()->DbVersion, 160);
    SetCurrentConnector(nullptr);
    SetMainDataModule(nullptr);
}

TEST_F(MainDataModule, SqlServerRouteThroughOdbc)
{
    // No SQL Server exists here: the same code runs through the PostgreSQL ODBC driver.
    const TPostgresServer pg = PostgresServer();
    SetOdbcDriverName(QStringLiteral("PostgreSQL Unicode"));
    TdmMaindb dm;
    QDomElement c = AddCompany(mtpallad,
                               {{"name", QStringLiteral("Pallad Co")},
                                {"server", pg.Host},
                                {"port", QString::number(pg.Port)},
                                {"database", pg.Database},
                                {"user", pg.User},
                                {"configname", QStringLiteral("CFG1")}});
    WriteSecretAttribute(c, QStringLiteral("pwd"), pg.Password);
    TScopedFakeBroker broker;
    dm.ConnectBooks(GlobalVars);
    EXPECT_EQ(dm.LastConnectError, QString());
    ASSERT_TRUE(dm.MainCon.isOpen());
    EXPECT_TRUE(broker->Messages.isEmpty());
    // The configname attribute ends up in CompanyCode and the database name in PalladiumCompany,
    // which are two separate values for the same books.
    EXPECT_EQ(GlobalVars.CompanyCode, QStringLiteral("CFG1"));
    EXPECT_EQ(GlobalVars.PalladiumCompany, pg.Database);
    // The apostrophe must come back unchanged, which shows that the value is bound to the
    // placeholder and not pasted into the SQL text.
    TQueryPtr q = dm.OpenSqlServerQuery(QStringLiteral("SELECT ?"), {QStringLiteral("O'Brien")});
    q->Open();
    ASSERT_TRUE(q->First());
    EXPECT_EQ(q->Value(0).toString(), QStringLiteral("O'Brien"));

    // A wrong password is reported at once, not as a time-out.
    WriteSecretAttribute(c, QStringLiteral("pwd"), QStringLiteral("wrong;PWD=") + pg.Password);
    // The stored password now holds a semicolon and a PWD= part with the correct password. It has
    // to travel as one value: split into attributes, it could log in after all.
    dm.ConnectTimeoutSeconds = 30;
    QElapsedTimer clock;
    clock.start();
    dm.ConnectBooks(GlobalVars);
    // With a limit of 30 seconds, a result within 20 shows that the driver's refusal ended the
    // wait and not the limit.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_NE(dm.LastConnectError, QString());
    EXPECT_NE(dm.LastConnectError, QStringLiteral("TimeOut"));
    EXPECT_FALSE(dm.MsCon.isOpen());
    ASSERT_FALSE(broker->Messages.isEmpty());
    EXPECT_EQ(broker->Messages.last().Text,
              QStringLiteral("Unable to connection to Server \"") + pg.Host + QLatin1Char('"'));
}

TEST_F(MainDataModule, OdbcValuesCannotAddAttributes)
{
    TdmMaindb dm;
    SetOdbcDriverName(QStringLiteral("SQL Server"));
    // The password p;w}d contains a separator and a closing brace, so it is wrapped in braces and
    // its own brace doubled, giving {p;w}}d}. Plain values such as sa stay bare, and port 2000
    // follows the server after a comma.
    dm.ConfigureOdbc(dm.MsCon, QStringLiteral("db.local"), 2000, QStringLiteral("p;w}d"), QStringLiteral("sa"),
                     QStringLiteral("Books"));
    EXPECT_EQ(dm.OdbcConnectString(),
              QStringLiteral("DRIVER={SQL Server};MARS_Connection=YES;DATABASE=Books;"
                             "SERVER=db.local,2000;UID=sa;PWD={p;w}}d};"));
    // Port 1433 adds no suffix to the server. A password with a leading space and an equals sign
    // is wrapped too, and the space is kept.
    dm.ConfigureOdbc(dm.MsCon, QStringLiteral("db.local"), 1433, QStringLiteral(" x=1"), QStringLiteral("sa"),
                     QStringLiteral("B"));
    EXPECT_TRUE(dm.OdbcConnectString().contains(QStringLiteral("SERVER=db.local;")));
    EXPECT_TRUE(dm.OdbcConnectString().contains(QStringLiteral("PWD={ x=1};")));
}

TEST_F(MainDataModule, SilentServerTimesOut)
{
    // A loopback listener that accepts the connection and never answers.
    QTcpServer silent;
    // No port is given, so the system picks a free one, which serverPort() reports for the company
    // below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    SetOdbcDriverName(QStringLiteral("PostgreSQL Unicode"));
    TdmMaindb dm;
    dm.ConnectTimeoutSeconds = 2;
    AddCompany(mtpallad,
               {{"name", QStringLiteral("Silent")},
                {"server", QStringLiteral("127.0.0.1")},
                {"port", QString::number(silent.serverPort())},
                {"database", QStringLiteral("x")},
                {"user", QStringLiteral("u")}});
    TScopedFakeBroker broker;
    dm.ConnectBooks(GlobalVars);
    EXPECT_EQ(dm.LastConnectError, QStringLiteral("TimeOut"));
    EXPECT_FALSE(dm.MsCon.isOpen());
    // The flag must be cleared on a time-out even though the abandoned attempt may still be
    // waiting for the listener.
    EXPECT_FALSE(dm.Connecting);
    ASSERT_FALSE(broker->Messages.isEmpty());
    EXPECT_EQ(broker->Messages.last().Kind, mkError);
    // Closing the listener's sockets lets the abandoned attempt end by itself.
    while (QTcpSocket *s = silent.nextPendingConnection())
        s->abort();
    silent.close();
}

TEST_F(MainDataModule, CorvanBooksPrepareTheirOwnConnection)
{
    TdmMaindb dm;
    QDomElement c = AddCompany(mtCorvan,
                               {{"name", QStringLiteral("Corvan Co")},
                                {"server", QStringLiteral("127.0.0.1")},
                                {"database", QStringLiteral("corvan")},
                                {"user", QStringLiteral("clerk")}});
    WriteSecretAttribute(c, QStringLiteral("pwd"), QStringLiteral("app-secret"));
    // No ledger library where the package's folder points: the books cannot open.
    EXPECT_THROW(dm.ConnectBooks(GlobalVars), TDatabaseError);
    // The connection is prepared before the failure: it has a driver but is not open. Port 5432
    // stands in for the absent port attribute, and the company's user goes to CorvanAppUser while
    // the connection itself logs in as postgres.
    ASSERT_TRUE(dm.PgCon.isValid());
    EXPECT_FALSE(dm.PgCon.isOpen());
    EXPECT_EQ(dm.PgCon.port(), 5432);
    EXPECT_EQ(dm.PgCon.userName(), QStringLiteral("postgres"));
    EXPECT_EQ(GlobalVars.CorvanAppUser, QStringLiteral("clerk"));
    EXPECT_EQ(GlobalVars.CorvanAppPassword, QStringLiteral("app-secret"));
    EXPECT_FALSE(dm.MainCon.isValid());
}

TEST(InterfaceParams, ModuleFromParameters)
{
    // A number out of range, a negative one, text that is no number and a missing key all give
    // module 0. The key is also found after another pair, so "a=1,bo_intf_main=14" gives 14.
    const std::pair<const char *, int> rows[] = {
        {"bo_intf_main=3", 3},  {"bo_intf_main=99", 0}, {"bo_intf_main=x", 0}, {"a=1,bo_intf_main=14", 14}, {"", 0},
        {"bo_intf_main=-1", 0},
    };
    const TModuleType saved = GlobalVars.ModuleType;
    for (const auto &[params, module] : rows) {
        // Each row starts from the same module, so a result cannot be left over from the row
        // before.
        GlobalVars.ModuleType = mtosf;
        GlobalVars.InterfaceParams = QString::fromLatin1(params);
        ParseInterfaceParams();
        EXPECT_EQ(GlobalVars.ModuleType, module) << params;
    }
    GlobalVars.ModuleType = saved;
}

TEST(ConnectorFactory, PackagesWithoutBooksGetAnUnattachedStandardConnector)
{
    // A local TGlobalVars is passed in, so the factory is tested without touching the global one.
    TGlobalVars vars;
    vars.ModuleType = mtquickb;
    auto c = CreateConnector(vars);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ModuleType, mtquickb);
    EXPECT_EQ(c->GetBankTypeId(), 3);
    // The connector for a package without books still answers questions such as the bank type, but
    // its connection has no driver behind it.
    EXPECT_FALSE(c->Connection.isValid());
    vars.ModuleType = mtnone;
    auto personal = CreateConnector(vars);
    ASSERT_NE(dynamic_cast<TdmSQL3 *>(personal.get()), nullptr);
    EXPECT_EQ(personal->ModuleType, mtnone);
    EXPECT_EQ(personal->GetBankTypeId(), 960);
    vars.ModuleType = mtCorvan;
    EXPECT_THROW(CreateConnector(vars), TDatabaseError); // not supported by this build yet
}

TEST_F(MainDataModule, PalladiumCompaniesAreListedThroughOdbc)
{
    // The server's catalogue of databases is a view in a "master" database here.
    const TPostgresServer pg = PostgresServer();
    {
        // The guards live in their own blocks so that both set-up connections are gone before the
        // listing starts.
        TConnectionGuard admin(OpenPostgres(UniqueConnectionName(QStringLiteral("admin"))));
        QSqlQuery q(admin.Db());
        q.exec(QStringLiteral("CREATE DATABASE master")); // left by an earlier run otherwise
    }
    {
        TConnectionGuard master(OpenPostgres(UniqueConnectionName(QStringLiteral("master")), QStringLiteral("master")));
        QSqlQuery q(master.Db());
        // Only names that begin with paldb may be listed, and without that prefix: paldbACME
        // becomes ACME, while xpaldbNot, which has it in the middle, is left out.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE OR REPLACE VIEW sysdatabases AS SELECT * FROM (VALUES ('paldbACME'), "
                                          "('paldbBeta Co'), ('postgres'), ('xpaldbNot')) AS v(name)")))
            << q.lastError().text().toStdString();
    }
    SetOdbcDriverName(QStringLiteral("PostgreSQL Unicode"));
    TdmMaindb dm;
    QStringList companies;
    QString error;
    ASSERT_TRUE(dm.ListPalladiumCompanies(pg.Host, pg.Port, pg.User, pg.Password, companies, error))
        << error.toStdString();
    // The order of the listing is not part of the test, so it is sorted before the comparison.
    companies.sort();
    EXPECT_EQ(companies, (QStringList{QStringLiteral("ACME"), QStringLiteral("Beta Co")}));
    EXPECT_FALSE(dm.MsCon.isOpen()) << "the books' own connection is left alone";

    // Nothing listens on the port: the message comes at once.
    quint16 closedPort = 0;
    {
        // Listening briefly yields a port number that was free a moment ago; once the block ends
        // the listener is closed and a connection there is refused.
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        closedPort = gone.serverPort();
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(
        dm.ListPalladiumCompanies(QStringLiteral("127.0.0.1"), closedPort, pg.User, pg.Password, companies, error));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(error, QStringLiteral("Unable to connection to server \"127.0.0.1\""));
    // The list still held ACME and Beta Co from the first call, so a failed listing has to empty
    // it.
    EXPECT_TRUE(companies.isEmpty());
}

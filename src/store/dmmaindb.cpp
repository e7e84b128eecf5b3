#include "store/dmmaindb.h"

#include "core/broker.h"
#include "core/config.h"
#include "core/logins.h"
#include "store/corvanledger.h"
#include "store/corvanpq.h"
#include "store/fbcreate.h"
#include "store/fcorvandatabase.h"
#include "store/fosfdatabase.h"
#include "store/fpalladdatabase.h"
#include "store/fpasteldatabase.h"
#include "store/fsql3database.h"
#include "store/fxerodatabase.h"
#include "store/sqliteconn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <thread>

namespace tillora {

namespace {

// Hands out a reference, so the getter, the setter and the module's destructor all work on the
// same pointer.
TdmMaindb *&ModuleRef()
{
    static TdmMaindb *module = nullptr;
    return module;
}

// An ODBC attribute value. A value that could end itself early (";"), open or close a
// quoted value or lose its edge blanks goes in braces with "}" doubled, so a password cannot
// add attributes of its own; plain values stay plain, as every driver reads those.
QString OdbcValue(const QString &value)
{
    static const QRegularExpression special(QStringLiteral("[;{}=]|^\\s|\\s$"));
    if (!special.match(value).hasMatch())
        return value;
    // For example, "a;b}" becomes "{a;b}}}": the inner brace is doubled and the last one closes
    // the value.
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

constexpr int kBusyWaitMilliseconds = 10000;

QString Attr(const QDomElement &e, const char *name) { return e.attribute(QString::fromLatin1(name)); }

// Keeps the windows alive while a worker finishes, for at most `seconds`; false when it did
// not finish in time (or the program is closing).
bool WaitWhileAlive(const std::atomic<bool> &done, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done.load(std::memory_order_acquire) && !GuiBroker().Terminated()
           && clock.elapsed() < qint64(seconds) * 1000) {
        GuiBroker().ProcessMessages();
        QThread::msleep(20);
    }
    return done.load(std::memory_order_acquire);
}

void OpenOrThrow(QSqlDatabase &db)
{
    if (!db.open())
        RaiseDatabaseError(db.lastError().text().trimmed(), QString(),
                           QStringLiteral("Could not open the books %1: ").arg(db.databaseName()));
}

} // namespace

TdmMaindb *dmMaindb() { return ModuleRef(); }
void SetMainDataModule(TdmMaindb *module) { ModuleRef() = module; }

TdmMaindb::TdmMaindb(QObject *parent)
    : QObject(parent),
      FPrefix(QStringLiteral("tillora-") + QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('-'))
{
    // Before the Firebird client reads its configuration: local books are shared with the
    // other Tillora processes of the user.
    ShareEmbeddedEngine();
    // Before the first SQLite connection opens, so that each of them folds letter case as the
    // program does.
    InstallSqliteCaseFolding();
    FbCon = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), FPrefix + QStringLiteral("fb"));
    LtCon = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FPrefix + QStringLiteral("lt"));
    // Books another Tillora is writing to are waited for, for as long as a save takes, before
    // the user is told they are busy.
    LtCon.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMilliseconds));
    MsCon = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FPrefix + QStringLiteral("ms"));

    GlobalVars.CompanyCode.clear();
    GlobalVars.ModuleType = mtPastel; // until bostand.cfg or the package choice says otherwise
    LoadConfig();
    SelectBooks = ReadFlag(GlobalVars.ConfigDefaults.attribute(QStringLiteral("selectbooks")));

    FRegistryFile = GetProgramDataFolder() + QStringLiteral("obdata.dat");
    const bool existed = QFile::exists(FRegistryFile);
    LtCon.setDatabaseName(FRegistryFile);
    OpenOrThrow(LtCon);
    if (!existed) {
        QSqlQuery q(LtCon);
        if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS books ( ID INTEGER PRIMARY KEY AUTOINCREMENT,Name "
                                   "CHAR(80),Type INTEGER DEFAULT 0 NOT NULL);")))
            throw TDatabaseError(q.lastError().text(), q.lastQuery());
    }
}

TdmMaindb::~TdmMaindb()
{
    // Another module may have been registered since; its pointer must stay.
    if (ModuleRef() == this)
        ModuleRef() = nullptr;
    MainCon = QSqlDatabase();
    // The names are read while the handles still have them. Qt wants no handle left on a
    // connection when removeDatabase is called, so MainCon and the members are emptied first and
    // the names removed last.
    const QStringList names{FbCon.connectionName(), LtCon.connectionName(), MsCon.connectionName(),
                            PgCon.isValid() ? PgCon.connectionName() : QString()};
    for (QSqlDatabase *db : {&FbCon, &LtCon, &MsCon, &PgCon}) {
        if (db->isValid())
            db->close();
        *db = QSqlDatabase();
    }
    for (const QString &name : names) {
        if (!name.isEmpty())
            QSqlDatabase::removeDatabase(name);
    }
}

// Closes the connections but leaves them registered, so ConnectBooks can give them new settings
// and open them again. MainCon becomes invalid, which is also what remains when no company is
// selected.
void TdmMaindb::DisconnectAll()
{
    MainCon = QSqlDatabase();
    for (QSqlDatabase *db : {&MsCon, &LtCon, &FbCon, &PgCon}) {
        if (db->isValid())
            db->close();
    }
}

void TdmMaindb::ConnectBooks(TGlobalVars vars)
{
    DisconnectAll();
    const QDomElement company = GetSelectedCompany(vars);
    if (company.isNull())
        return;
    ConnectCompany(vars.ModuleType, company);
}

void TdmMaindb::ConnectCompany(int module, const QDomElement &company)
{
    DisconnectAll();
    const QString server = Attr(company, "server");
    const QString database = Attr(company, "database");

    if (IsSqliteFamily(module)) {
        MainCon = LtCon;
        LtCon.setUserName(QString());
        LtCon.setPassword(QString());
        LtCon.setHostName(module == mtPastel ? server : QString());
        LtCon.setDatabaseName(GetBooksDataFile(database + QLatin1Char('/')));
        OpenOrThrow(LtCon);
        MainCon = LtCon;
    } else if (IsOsfFamily(module) || IsLocalMasterFamily(module)) {
        const TDbLogin login = FirebirdLogin();
        FbCon.setHostName(server);
        FbCon.setDatabaseName(database);
        // A company on a server with its own port carries it; the default service port otherwise.
        bool ok = false;
        const int port = Attr(company, "port").toInt(&ok);
        FbCon.setPort(ok && port > 0 && !server.trimmed().isEmpty() ? port : -1);
        FbCon.setUserName(login.User);
        FbCon.setPassword(login.Password);
        OpenOrThrow(FbCon);
        MainCon = FbCon;
    } else if (module == mtpallad) {
        bool ok = false;
        int port = Attr(company, "port").toInt(&ok);
        if (!ok)
            port = 1433;
        MainCon = MsCon;
        ConfigureOdbc(MsCon, server, port, ReadSecretAttribute(company, QStringLiteral("pwd")), Attr(company, "user"),
                      database);
        GlobalVars.CompanyCode = Attr(company, "configname");
        const QString compay = Attr(company, "compay");
        GlobalVars.PalladiumCompany = compay.isEmpty() ? database : compay;
        ConnectWithWait();
        if (!LastConnectError.isEmpty() || !MsCon.isOpen())
            ShowErrorMsg(QStringLiteral("Unable to connection to Server \"") + HtmlEscape(server) + QLatin1Char('"'),
                         0);
        MainCon = MsCon;
    } else if (module == mtCorvan) {
        if (!PgCon.isValid())
            PgCon = QSqlDatabase::addDatabase(CorvanPQDriverName(), FPrefix + QStringLiteral("pg"));
        TCorvanLedger::SetDefaultFolder(CorvanLibraryFolder());
        const TDbLogin login = PostgresLogin();
        PgCon.setHostName(server);
        PgCon.setPort(5432);
        PgCon.setUserName(login.User);
        PgCon.setPassword(login.Password);
        PgCon.setDatabaseName(database);
        // The package's own application login is kept apart from the database login.
        GlobalVars.CorvanAppUser = Attr(company, "user");
        GlobalVars.CorvanAppPassword = ReadSecretAttribute(company, QStringLiteral("pwd"));
        if (auto *driver = qobject_cast<TCorvanPQDriver *>(PgCon.driver())) {
            driver->CorvanUser = GlobalVars.CorvanAppUser;
            driver->CorvanPass = GlobalVars.CorvanAppPassword;
            bool ok = false;
            const int repo = Attr(company, "dbrep").toInt(&ok);
            driver->DataRepo = ok ? repo : -1;
        }
        OpenOrThrow(PgCon);
        MainCon = PgCon;
    }
}

// Only prepares the connection. New settings count from the next open, hence the close first. The
// string and options are also kept in the module, so the probe in ConnectWithWait tries exactly
// what MsCon will use.
void TdmMaindb::ConfigureOdbc(QSqlDatabase &conn, const QString &server, int port, const QString &password,
                              const QString &user, const QString &database)
{
    conn.close();
    FOdbcConnectString = MakeOdbcConnectString(server, port, password, user, database);
    FOdbcOptions = QStringLiteral("SQL_ATTR_CONNECTION_TIMEOUT=40;SQL_ATTR_LOGIN_TIMEOUT=40");
    conn.setDatabaseName(FOdbcConnectString);
    // The login travels inside the connection string, where it is quoted; the driver's own
    // user and password fields would be appended unquoted.
    conn.setUserName(QString());
    conn.setPassword(QString());
    conn.setConnectOptions(FOdbcOptions);
}

QString TdmMaindb::MakeOdbcConnectString(const QString &server, int port, const QString &password, const QString &user,
                                         const QString &database)
{
    const QString driver = OdbcDriverName();
    // SQL Server drivers take the port after the host; other ODBC drivers have a key of its own.
    const bool sqlServer = driver.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive);
    QString serverText = server;
    QString portPart;
    if (port != 1433) {
        if (sqlServer)
            serverText += QLatin1Char(',') + QString::number(port);
        else
            portPart = QStringLiteral(";PORT=") + QString::number(port);
    }
    return QStringLiteral("DRIVER={") + driver + QLatin1Char('}') + QStringLiteral(";MARS_Connection=YES;DATABASE=")
        + OdbcValue(database) + QStringLiteral(";SERVER=") + OdbcValue(serverText) + portPart + QStringLiteral(";UID=")
        + OdbcValue(user) + QStringLiteral(";PWD=") + OdbcValue(password) + QLatin1Char(';');
}

bool TdmMaindb::ListPalladiumCompanies(const QString &server, int port, const QString &user, const QString &password,
                                       QStringList &companies, QString &error)
{
    companies.clear();
    error.clear();
    // The server may take its time to answer, or never: the worker lists on a connection of
    // its own while the windows stay alive, and gives up by itself at the driver's time-out.
    struct TListing {
        std::atomic<bool> Done{false};
        QStringList Companies;
        QString Error;
    };
    auto job = std::make_shared<TListing>();
    const QString name = FPrefix + QStringLiteral("list-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString connectString = MakeOdbcConnectString(server, port, password, user, QStringLiteral("master"));
    const QString unreachable = QStringLiteral("Unable to connection to server \"") + server + QLatin1Char('"');
    std::thread([job, name, connectString, unreachable]() {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
            db.setDatabaseName(connectString);
            db.setConnectOptions(QStringLiteral("SQL_ATTR_CONNECTION_TIMEOUT=20;SQL_ATTR_LOGIN_TIMEOUT=20"));
            if (!db.open()) {
                job->Error = unreachable;
            } else {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral(
                        "Select substring(Name,6,255) From SysDatabases where SUBSTRING(name,1,5)='paldb'"))) {
                    job->Error = q.lastError().text().trimmed();
                } else {
                    while (q.next())
                        job->Companies << q.value(0).toString();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        job->Done.store(true, std::memory_order_release); // publishes Companies and Error
    }).detach();

    if (!WaitWhileAlive(job->Done, ConnectTimeoutSeconds)) {
        error = unreachable;
        return false;
    }
    companies = job->Companies;
    error = job->Error;
    return error.isEmpty();
}

void TdmMaindb::ConnectWithWait()
{
    // A connection belongs to the thread that made it, so the worker opens a connection of its
    // own to find out whether the server answers in time; the module's MsCon is opened here,
    // on the main thread, once it does.
    struct TProbe {
        std::atomic<bool> Done{false};
        bool Ok = false;
        QString Error;
    };
    auto probe = std::make_shared<TProbe>();
    const QString connectString = FOdbcConnectString;
    const QString options = FOdbcOptions;
    const QString probeName = FPrefix + QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::Id128);

    Connecting = true;
    LastConnectError.clear();
    ShowWait(100, nullptr, QStringLiteral("Connecting to SQL Server"));
    std::thread([probe, connectString, options, probeName]() {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), probeName);
            db.setDatabaseName(connectString);
            db.setConnectOptions(options);
            const bool ok = db.open();
            probe->Error = ok ? QString() : db.lastError().text().trimmed();
            probe->Ok = ok;
            db.close();
        }
        QSqlDatabase::removeDatabase(probeName);
        probe->Done.store(true, std::memory_order_release); // publishes Ok and Error
    }).detach();

    if (!WaitWhileAlive(probe->Done, ConnectTimeoutSeconds)) {
        // The worker gives up by itself when the driver's own time-out passes; its connection
        // is its own, so nothing here waits for it.
        LastConnectError = QStringLiteral("TimeOut");
    } else if (!probe->Ok) {
        LastConnectError = probe->Error.isEmpty() ? QStringLiteral("Connection refused") : probe->Error;
    } else if (!MsCon.open()) {
        LastConnectError = MsCon.lastError().text().trimmed();
    }
    Connecting = false;
    HideWait();
}

TQueryPtr TdmMaindb::OpenSqlServerQuery(const QString &sql, const QVariantList &params)
{
    return std::make_unique<TDbQuery>(MsCon, sql, params);
}

bool ConnectorAvailable(int module)
{
    // Every package the program knows has its connector in this build; the packages that
    // need none (QuickBooks, Excel, XML) open as Firebird books.
    Q_UNUSED(module);
    return true;
}

QString BooksNotSupportedText(int module)
{
    return QStringLiteral("%1 books are not supported by this build yet").arg(ModuleDisplayName(module));
}

std::unique_ptr<TfdmdbBase> CreateConnector(const TGlobalVars &vars)
{
    if (!ConnectorAvailable(vars.ModuleType))
        throw TDatabaseError(BooksNotSupportedText(vars.ModuleType));
    std::unique_ptr<TfdmdbBase> connector;
    if (vars.ModuleType == mtnone)
        connector = std::make_unique<TdmSQL3>();
    else if (vars.ModuleType == mtPastel)
        connector = std::make_unique<TdmPastel>();
    else if (vars.ModuleType == mtSageOne)
        connector = std::make_unique<TdmSage1>();
    else if (vars.ModuleType == mtXero)
        connector = std::make_unique<TdmXero>();
    else if (vars.ModuleType == mtTillora)
        connector = std::make_unique<TdmStandAlone>();
    else if (vars.ModuleType == mtCorvan)
        connector = std::make_unique<TdmCorvan>();
    else if (vars.ModuleType == mtpallad)
        connector = std::make_unique<TdmPallad>();
    else
        connector = std::make_unique<TdmOSf>(); // the OSF family, and the packages without books of their own
    // Set before DataModuleCreate runs, so its code already finds the package and these defaults.
    // There is no connection yet at that point; SwitchConnector gives it afterwards.
    connector->SortColumn = -1;
    connector->SortAscending = true;
    connector->AmountField = QStringLiteral("FOriginAmt");
    connector->ModuleType = vars.ModuleType;
    connector->DataModuleCreate();
    return connector;
}

void ParseInterfaceParams()
{
    // The starting value stays when the key is missing, its value is not a number or the number is
    // out of range.
    GlobalVars.ModuleType = mtnone;
    const QString params = GlobalVars.InterfaceParams;
    if (!params.contains(QLatin1String("bo_intf_main")))
        return;
    // In "a=1, bo_intf_main = 3" the second pair gives 3, as blanks are trimmed. With several
    // valid pairs the last one wins.
    for (const QString &pair : params.split(QLatin1Char(','))) {
        if (pair.section(QLatin1Char('='), 0, 0).trimmed() != QLatin1String("bo_intf_main"))
            continue;
        bool ok = false;
        const int module = pair.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
        if (ok && module >= 0 && module < ModuleTypeCount)
            GlobalVars.ModuleType = TModuleType(module);
    }
}

namespace {

QString &LastConnectorErrorRef()
{
    static QString text;
    return text;
}

} // namespace

QString LastConnectorError() { return LastConnectorErrorRef(); }

// The old connector goes first, so a failure at any later step leaves none. Parsing comes after
// LoadConfig, so the package in `params` has the last word, and the new connector becomes current
// only once it has its connection.
void SwitchConnector(const QSqlDatabase &connection, const QString &params, const QString &)
{
    LastConnectorErrorRef().clear();
    try {
        SetCurrentConnector(nullptr);
        GlobalVars.InterfaceParams = params;
        LoadConfig();
        ParseInterfaceParams();
        std::unique_ptr<TfdmdbBase> connector = CreateConnector(GlobalVars);
        connector->SetConnection(connection);
        SetCurrentConnector(std::move(connector));
    } catch (const TTilloraError &e) {
        LastConnectorErrorRef() = e.Message();
    } catch (const std::exception &e) {
        LastConnectorErrorRef() = QString::fromLocal8Bit(e.what());
    }
}

QString NoBooksReason()
{
    const TfdmdbBase *connector = CurrentConnector();
    if (!connector)
        return LastConnectorError();
    if (connector->Connection.isOpen())
        return QString();
    const TdmMaindb *dm = dmMaindb();
    if (dm && !dm->LastConnectError.isEmpty())
        return BooksErrorText(dm->LastConnectError);
    return connector->Connection.isValid() ? BooksErrorText(connector->Connection.lastError().text().trimmed())
                                           : QString();
}

void CreateCurrentConnector()
{
    // Without a main module the connector gets an invalid connection. The package number goes
    // along as text, so it survives the LoadConfig inside SwitchConnector.
    const QSqlDatabase main = dmMaindb() ? dmMaindb()->MainCon : QSqlDatabase();
    SwitchConnector(main, QStringLiteral("bo_intf_main=") + QString::number(GlobalVars.ModuleType), QString());
    // SwitchConnector reports failure by leaving no connector, hence the second test.
    if (GlobalVars.ModuleType == mtpallad && CurrentConnector()) {
        CurrentConnector()->CompanyCode = GlobalVars.CompanyCode;
        CurrentConnector()->DatabaseName = GlobalVars.PalladiumCompany;
    }
}

} // namespace tillora

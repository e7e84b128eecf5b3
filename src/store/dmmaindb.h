// The main data module: the program's database connections (SQLite, Firebird, ODBC to SQL
// Server, PostgreSQL on demand), the opening of a company's books from its entry in
// bostand.cfg, the small books registry obdata.dat, and the factory that creates the
// connector for the books' package.
#pragma once

#include "core/globals.h"
#include "store/fdatabase.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace tillora {

class TdmMaindb : public QObject {
    Q_OBJECT
public:
    // Creating the module opens (or creates) the books registry in the program data folder.
    explicit TdmMaindb(QObject *parent = nullptr);
    ~TdmMaindb() override;

    QSqlDatabase FbCon;
    QSqlDatabase LtCon;
    QSqlDatabase MsCon;
    QSqlDatabase PgCon; // not valid until the first Corvan books are opened

    // The connection of the open books; invalid when none.
    QSqlDatabase MainCon;
    std::atomic<bool> Connecting{false};
    QString CmdLineServer;
    QString CmdLineBooksName;
    QString CmdLineDatabase;
    // Empty, "TimeOut" after a SQL Server attempt that took too long, or the driver's message.
    QString LastConnectError;
    bool SelectBooks = false;
    // How long a SQL Server connection may take before the attempt is given up.
    int ConnectTimeoutSeconds = 50;

    void DisconnectAll();
    // Opens the selected company of `vars`' package and makes its connection MainCon.
    void ConnectBooks(TGlobalVars vars);
    // Opens the books of `company`, a company element of package `module`'s list or one made
    // for the moment (the command line names books by folder or path), as MainCon.
    void ConnectCompany(int module, const QDomElement &company);
    void ConfigureOdbc(QSqlDatabase &conn, const QString &server, int port, const QString &password,
                       const QString &user, const QString &database);
    // The ODBC connection string of the configured driver; every value quoted as ODBC needs.
    static QString MakeOdbcConnectString(const QString &server, int port, const QString &password, const QString &user,
                                         const QString &database);
    // The Palladium companies on a server: its "paldb" databases without that prefix, read
    // through a connection of its own to "master", so open books keep their connection. False,
    // with the message for the user in `error`, when the server cannot be reached.
    bool ListPalladiumCompanies(const QString &server, int port, const QString &user, const QString &password,
                                QStringList &companies, QString &error);
    // Opens MsCon without freezing the windows, within ConnectTimeoutSeconds.
    void ConnectWithWait();
    TQueryPtr OpenSqlServerQuery(const QString &sql, const QVariantList &params = {});

    const QString &RegistryFile() const { return FRegistryFile; }
    // The connection string ConfigureOdbc built last (it holds the password: never show it).
    const QString &OdbcConnectString() const { return FOdbcConnectString; }

private:
    QString FPrefix;
    QString FRegistryFile;
    QString FOdbcConnectString;
    QString FOdbcOptions;
};

// The process-wide module (null before start-up created it).
TdmMaindb *dmMaindb();
void SetMainDataModule(TdmMaindb *module);

// True when this build has a connector for the package's books.
bool ConnectorAvailable(int module);
// What the user is told about books of a package this build has no connector for.
QString BooksNotSupportedText(int module);

// The connector class for a package; the caller owns it. Its creation runs DataModuleCreate.
// A package without a connector raises TDatabaseError with BooksNotSupportedText.
std::unique_ptr<TfdmdbBase> CreateConnector(const TGlobalVars &vars);
// Replaces the current connector by one for the package named in `params`
// ("bo_intf_main=<module>"). A failure leaves no connector; its reason is kept for
// LastConnectorError, since the program runs on and offers the books dialog again.
void SwitchConnector(const QSqlDatabase &connection, const QString &params, const QString &extra);
void CreateCurrentConnector();
// Why the last SwitchConnector left no connector; empty after one that made it.
QString LastConnectorError();
// Why no books are open: the connector that could not be made, or the connection of the
// books that did not open; empty when the books are open or none were chosen.
QString NoBooksReason();
// Reads GlobalVars.ModuleType from GlobalVars.InterfaceParams.
void ParseInterfaceParams();

} // namespace tillora

/*
 * Provides Firebird books through one interface, whether they lie in an embedded file or on the
 * test server. The constructor makes the database for the chosen route and leaves its connection
 * in a guard, and everything else works through that connection. AddPackageTables fills the empty
 * books by plain SQL, and Connector then attaches a connector to the same connection.
 */
#include "osffixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

namespace tillora::test {

TFirebirdBooks::TFirebirdBooks(TFbRoute route)
{
    const QString name = UniqueConnectionName(QStringLiteral("fbbooks"));
    if (route == TFbRoute::Embedded) {
        const QString path = FDir.path() + QStringLiteral("/books.fdb");
        CreateEmbeddedFirebirdFile(path);
        // The embedded engine opens the file in this process, so there is no host, port or
        // password to give.
        FGuard = std::make_unique<TConnectionGuard>(
            OpenFirebird(name, QString(), 0, path, QStringLiteral("SYSDBA"), QString()));
    } else {
        const TFirebirdServer server = FirebirdServer();
        // Every test runs in a process of its own, all on one server: the file name must be
        // unique across processes, not just within this one.
        const QString path =
            CreateServerFirebirdFile(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".fdb"));
        FGuard = std::make_unique<TConnectionGuard>(
            OpenFirebird(name, server.Host, server.Port, path, server.User, server.Password));
    }
}

// Members go in reverse order of declaration, so the connection guard is destroyed before the
// temporary folder that holds the embedded file.
TFirebirdBooks::~TFirebirdBooks() = default;

// ASSERT_TRUE needs a void function and leaves just this one: a refused statement marks the test
// failed, but ExecAll still goes on to the next.
void TFirebirdBooks::Exec(const QString &sql)
{
    QSqlQuery q(Db());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

void TFirebirdBooks::ExecAll(const QStringList &statements)
{
    for (const QString &sql : statements)
        Exec(sql);
}

void TFirebirdBooks::AddPackageTables()
{
    ExecAll({
        QStringLiteral("CREATE TABLE Account (WAccountID INTEGER NOT NULL PRIMARY KEY, SAccountCode VARCHAR(7), "
                       "SDescription VARCHAR(40), WAccountTypeID INTEGER, BSubAccounts SMALLINT DEFAULT 0, "
                       "SMAINACCOUNTCODE VARCHAR(3), SSUBACCOUNTCODE VARCHAR(4))"),
        QStringLiteral(
            "CREATE TABLE Tax (WAccountID INTEGER, FRate NUMERIC(12,2), DStartDate TIMESTAMP, DEndDate TIMESTAMP)"),
        QStringLiteral(
            "CREATE TABLE Totals (WAccountID INTEGER, FAmount NUMERIC(12,2), BActual SMALLINT, WperiodID INTEGER)"),
        QStringLiteral("CREATE TABLE users (WuserID INTEGER, SUserName VARCHAR(30))"),
        QStringLiteral("CREATE TABLE Abreviat (CKey VARCHAR(1), SAbreviation VARCHAR(40))"),
        QStringLiteral("CREATE TABLE OITransact (WAccountID INTEGER, SReference VARCHAR(20), DDate TIMESTAMP, "
                       "FAmount NUMERIC(12,2), WDocId INTEGER)"),
    });
    // Seven-digit codes join both parts: 1000010 is main 100 and sub 0010. Customer and supplier
    // codes have no parts, hence the NULLs. Totals for Rent hold 100.25 and 50.50, together
    // 150.75, beside two rows of 999 that differ in period or in BActual, so a sum that takes in a
    // wrong row is plain to see. INV1 leaves 100 - 40 = 60 open and INV2 leaves nothing. The
    // doubled quote is SQL escaping and stores O'Brien.
    const char *const accounts[] = {
        "INSERT INTO Account VALUES (1, '1000000', 'Sales', 0, 1, '100', '0000')",
        "INSERT INTO Account VALUES (2, '1000010', 'Sales cash', 0, 0, '100', '0010')",
        "INSERT INTO Account VALUES (3, '1000020', 'Sales card', 0, 0, '100', '0020')",
        "INSERT INTO Account VALUES (4, '2000000', 'Rent', 0, 0, '200', '0000')",
        "INSERT INTO Account VALUES (5, '8400000', 'FNB Cheque', 3, 0, '840', '0000')",
        "INSERT INTO Account VALUES (6, '9500000', 'VAT 15%', 4, 0, '950', '0000')",
        "INSERT INTO Account VALUES (7, '9600000', 'VAT zero', 4, 0, '960', '0000')",
        "INSERT INTO Account VALUES (8, 'CUST01', 'O''Brien Traders', 1, 0, NULL, NULL)",
        "INSERT INTO Account VALUES (9, 'SUPP01', 'Paper Supplies', 2, 0, NULL, NULL)",
        "INSERT INTO Tax VALUES (6, 15, '2018-04-01', '2099-12-31')",
        "INSERT INTO Totals VALUES (4, 100.25, 1, 0)",
        "INSERT INTO Totals VALUES (4, 50.50, 1, 14)",
        "INSERT INTO Totals VALUES (4, 999, 1, 3)",
        "INSERT INTO Totals VALUES (4, 999, 0, 0)",
        "INSERT INTO users VALUES (0, 'sysdba')",
        "INSERT INTO users VALUES (3, 'Thandi')",
        "INSERT INTO Abreviat VALUES ('p', 'Payment thank you.')",
        // Customer CUST01: INV1 part paid, INV2 settled.
        "INSERT INTO OITransact VALUES (8, 'INV1', '2024-02-01', 100.00, 1)",
        "INSERT INTO OITransact VALUES (8, 'INV1', '2024-02-10', -40.00, 2)",
        "INSERT INTO OITransact VALUES (8, 'INV2', '2024-02-03', 50.00, 3)",
        "INSERT INTO OITransact VALUES (8, 'INV2', '2024-02-12', -50.00, 4)",
        "INSERT INTO OITransact VALUES (9, 'SUPINV', '2024-02-05', 75.00, 5)",
    };
    for (const char *sql : accounts)
        Exec(QString::fromLatin1(sql));
}

// Hands the connector to the caller without calling OpenDatabase, so a test decides itself when
// that happens. These books own the connection and have to outlive the connector.
std::unique_ptr<TdmOSf> TFirebirdBooks::Connector(TModuleType module)
{
    GlobalVars.ModuleType = module; // the package's date texts are read by the open books' kind
    auto c = std::make_unique<TdmOSf>();
    c->DataModuleCreate();
    c->ModuleType = module;
    c->SetConnection(Db());
    return c;
}

} // namespace tillora::test

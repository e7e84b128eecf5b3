/*
 * Writes a fixture company into a temporary folder and opens its SQLite books through a connector,
 * with a fresh Qt connection name on each opening; closing runs in the reverse order.
 */
#include "support/pastelbooks.h"

#include "btrvfix.h"
#include "support/booksprobe.h"
#include "support/testenv.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tillora::test {

TPastelBooks::TPastelBooks(const QString &fixture)
{
    if (!Dir.isValid())
        throw std::runtime_error("no temporary folder for the books");
    btrvfix::UseBuiltRecordManager();
    Company = Dir.path() + QStringLiteral("/company");
    btrvfix::WriteFixtureFile(TestDataPath(QStringLiteral("btrieve/") + fixture), Company);
    Open();
}

TPastelBooks::~TPastelBooks()
{
    // The connector was given this connection, so it goes first. The member handle is then emptied
    // because Qt warns that a connection is still in use if a handle outlives removeDatabase.
    Connector.reset();
    Db.close();
    Db = QSqlDatabase();
    QSqlDatabase::removeDatabase(Name);
}

void TPastelBooks::Open()
{
    Name = QStringLiteral("pastel-") + QUuid::createUuid().toString(QUuid::Id128);
    Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
    Db.setDatabaseName(Company + QStringLiteral("/obbnkdnl.dat"));
    if (!Db.open())
        throw std::runtime_error(Db.lastError().text().toStdString());
    Connector = std::make_unique<TdmPastel>();
    Connector->ModuleType = mtPastel;
    Connector->DataModuleCreate();
    Connector->SetConnection(Db);
    Connector->OpenDatabase();
}

void TPastelBooks::Reopen()
{
    // The files in Company stay, so what the old connector stored is there for the new one.
    Connector.reset();
    Db.close();
    Db = QSqlDatabase();
    QSqlDatabase::removeDatabase(Name);
    Open();
}

QStringList TPastelBooks::Rows(const QString &sql) { return SqlRows(Db, sql); }

} // namespace tillora::test

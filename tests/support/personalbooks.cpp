/*
 * Opens an SQLite file in a temporary folder under a connection name of its own, lets the
 * connector prepare it, and passes test queries straight to the same connection.
 */
#include "support/personalbooks.h"

#include "support/booksprobe.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tillora::test {

TPersonalBooks::TPersonalBooks()
{
    if (!Dir.isValid())
        throw std::runtime_error("no temporary folder for the books");
    Name = QStringLiteral("books-") + QUuid::createUuid().toString(QUuid::Id128);
    Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
    Db.setDatabaseName(Dir.path() + QStringLiteral("/obbnkdnl.dat"));
    if (!Db.open())
        throw std::runtime_error(Db.lastError().text().toStdString());
    Connector = std::make_unique<TdmSQL3>();
    Connector->ModuleType = mtnone;
    Connector->DataModuleCreate();
    Connector->SetConnection(Db);
    Connector->OpenDatabase();
}

TPersonalBooks::~TPersonalBooks()
{
    // Order matters: the connector was given the connection, and Db must stop referring to it
    // before Qt can drop the name without a warning.
    Connector.reset();
    Db.close();
    Db = QSqlDatabase();
    QSqlDatabase::removeDatabase(Name);
}

void TPersonalBooks::Exec(const QString &sql, const QVariantList &params) { SqlExec(Db, sql, params); }

QStringList TPersonalBooks::Rows(const QString &sql) { return SqlRows(Db, sql); }

} // namespace tillora::test

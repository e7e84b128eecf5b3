/*
 * Opens an SQLite file in a temporary folder under a unique connection name and lets the connector
 * prepare it. Exec and Rows then go straight to the file through Db, past the connector, and
 * report refused SQL as test failures without throwing. The destructor drops the connector before
 * the connection it was given.
 */
#include "support/personalbooks.h"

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
    // Does nothing when a test has moved the connector away; its new owner then has to let it go
    // before these books close.
    Connector.reset();
    Db.close();
    Db = QSqlDatabase();
    QSqlDatabase::removeDatabase(Name);
}

void TPersonalBooks::Exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(Db);
    if (!q.prepare(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return;
    }
    // Values bind by position, so the first parameter fills the first "?" in the statement.
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QStringList TPersonalBooks::Rows(const QString &sql)
{
    QStringList out;
    QSqlQuery q(Db);
    if (!q.exec(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return out;
    }
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << q.value(i).toString();
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace tillora::test

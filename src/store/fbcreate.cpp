#include "store/fbcreate.h"

#include "core/errors.h"

#include <QRegularExpression>
#include <QStringList>

#include <ibase.h>

namespace tillora {

namespace {

QString SqlStringLiteral(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The password clause comes from the caller so that the statement shown in errors can mask it.
QString CreateStatement(const TFirebirdCreateParams &p, const QString &target, const QString &passwordClause)
{
    QString sql = QLatin1String("CREATE DATABASE ") + SqlStringLiteral(target);
    if (!p.User.isEmpty())
        sql += QLatin1String(" USER ") + SqlStringLiteral(p.User);
    sql += passwordClause;
    sql += QLatin1String(" PAGE_SIZE ") + QString::number(p.PageSize);
    sql += QLatin1String(" DEFAULT CHARACTER SET ") + p.CharacterSet;
    return sql;
}

QString StatusText(const ISC_STATUS *status)
{
    QStringList parts;
    const ISC_STATUS *cursor = status;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        parts << QString::fromLocal8Bit(buffer);
    return parts.join(QLatin1String("; "));
}

// The engine does not echo passwords, but a parse error quotes the statement it choked on.
QString WithoutPassword(QString text, const QString &password)
{
    if (!password.isEmpty())
        text.replace(password, QLatin1String("***"));
    return text;
}

} // namespace

QString FirebirdConnectString(const QString &host, int port, const QString &path)
{
    if (host.isEmpty())
        return path;
    QString server = host;
    // IPv6 addresses contain colons, which Firebird would take for the end of the host part.
    if (server.contains(QLatin1Char(':')) && !server.startsWith(QLatin1Char('[')))
        server = QLatin1Char('[') + server + QLatin1Char(']');
    if (port > 0)
        server += QLatin1Char('/') + QString::number(port);
    return server + QLatin1Char(':') + path;
}

void CreateFirebirdDatabase(const TFirebirdCreateParams &p)
{
    const QString target = FirebirdConnectString(p.Host, p.Port, p.Path);
    const QString shownSql =
        CreateStatement(p, target, p.Password.isEmpty() ? QString() : QStringLiteral(" PASSWORD '***'"));
    if (p.Path.isEmpty())
        throw TDatabaseError(QStringLiteral("No file name given for the new Firebird database"), shownSql);
    // The character set is an identifier, not a literal: it cannot be quoted, so it is checked.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (!identifier.match(p.CharacterSet).hasMatch())
        throw TDatabaseError(
            QStringLiteral("Invalid character set name \"%1\" for a Firebird database").arg(p.CharacterSet), shownSql);
    if (p.PageSize <= 0)
        throw TDatabaseError(QStringLiteral("Invalid page size %1 for a Firebird database").arg(p.PageSize), shownSql);

    const QByteArray sql =
        CreateStatement(p, target,
                        p.Password.isEmpty() ? QString() : QLatin1String(" PASSWORD ") + SqlStringLiteral(p.Password))
            .toUtf8();

    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr)) {
        const QString reason = WithoutPassword(StatusText(status), p.Password);
        throw TDatabaseError(QStringLiteral("Could not create the Firebird database %1: %2").arg(target, reason),
                             shownSql);
    }
    if (isc_detach_database(status, &db)) {
        const QString reason = WithoutPassword(StatusText(status), p.Password);
        throw TDatabaseError(
            QStringLiteral("The Firebird database %1 was created but could not be closed: %2").arg(target, reason),
            shownSql);
    }
}

} // namespace tillora

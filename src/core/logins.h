// The program's own database logins: one Firebird login for all Firebird books, one
// PostgreSQL login for the Corvan books, and the ODBC driver that reaches SQL Server. They are
// settings with the packages' usual values as defaults; the passwords live in the secret store.
#pragma once

#include <QString>

namespace tillora {

struct TDbLogin {
    QString User;
    QString Password;
};

TDbLogin FirebirdLogin();
void SetFirebirdLogin(const TDbLogin &login);
TDbLogin PostgresLogin();
void SetPostgresLogin(const TDbLogin &login);
// The ODBC driver name used for SQL Server books ("SQL Server" unless changed).
QString OdbcDriverName();
void SetOdbcDriverName(const QString &name);

} // namespace tillora

/*
 * Keeps the database logins and the ODBC driver name as attributes of one `logins` element in the
 * configuration tree. The prefixes "fb" and "pg" tell the two logins apart; user names are plain
 * attributes, while passwords pass through the secret functions. Getters fall back to the built-in
 * defaults, and setters change the tree and then save the configuration.
 */
#include "core/logins.h"

#include "core/config.h"

namespace tillora {

namespace {

// The values the packages install with; kept only as the defaults of the settings.
const char *const kFirebirdUser = "sysdba";
const char *const kFirebirdPassword = "bolgrivet";
const char *const kPostgresUser = "postgres";
const char *const kPostgresPassword = "plimth";
const char *const kOdbcDriver = "SQL Server";

// The configuration is loaded first because ConfigRoot is null until then. The element returned is
// a handle into the shared tree, so attributes set on it are what SaveConfig sees.
QDomElement LoginsNode()
{
    LoadConfig();
    QDomElement node = GlobalVars.ConfigRoot.firstChildElement(QStringLiteral("logins"));
    if (node.isNull()) {
        node = GlobalVars.ConfigDocument.createElement(QStringLiteral("logins"));
        GlobalVars.ConfigRoot.appendChild(node);
    }
    return node;
}

TDbLogin ReadLogin(const QString &prefix, const char *user, const char *password)
{
    QDomElement node = LoginsNode();
    TDbLogin login;
    login.User = node.attribute(prefix + QStringLiteral("user"), QString::fromLatin1(user));
    const QString secretAttr = prefix + QStringLiteral("password");
    // The presence of the "ref" attribute decides, not its value, so a password stored as empty is
    // not replaced by the default.
    login.Password = node.hasAttribute(secretAttr + QStringLiteral("ref")) ? ReadSecretAttribute(node, secretAttr)
                                                                           : QString::fromLatin1(password);
    return login;
}

void WriteLogin(const QString &prefix, const TDbLogin &login)
{
    QDomElement node = LoginsNode();
    node.setAttribute(prefix + QStringLiteral("user"), login.User);
    const QString secretAttr = prefix + QStringLiteral("password");
    WriteSecretAttribute(node, secretAttr, login.Password);
    // Set after WriteSecretAttribute, so that the marker ReadLogin looks for is there whatever
    // that call did with it.
    if (login.Password.isEmpty()) // an empty password is a choice too, kept apart from "unset"
        node.setAttribute(secretAttr + QStringLiteral("ref"), QString());
    SaveConfig();
}

} // namespace

TDbLogin FirebirdLogin() { return ReadLogin(QStringLiteral("fb"), kFirebirdUser, kFirebirdPassword); }
void SetFirebirdLogin(const TDbLogin &login) { WriteLogin(QStringLiteral("fb"), login); }
TDbLogin PostgresLogin() { return ReadLogin(QStringLiteral("pg"), kPostgresUser, kPostgresPassword); }
void SetPostgresLogin(const TDbLogin &login) { WriteLogin(QStringLiteral("pg"), login); }

QString OdbcDriverName()
{
    return LoginsNode().attribute(QStringLiteral("odbcdriver"), QString::fromLatin1(kOdbcDriver));
}

void SetOdbcDriverName(const QString &name)
{
    LoginsNode().setAttribute(QStringLiteral("odbcdriver"), name);
    SaveConfig();
}

} // namespace tillora

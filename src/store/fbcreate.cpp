#include "store/fbcreate.h"

#include "core/errors.h"
#include "core/globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <dlfcn.h>
#include <ibase.h>

namespace tillora {

namespace {

// Doubles inner quotes, so O'Brien becomes 'O''Brien' and cannot end the literal early.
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

// Each fb_interpret call writes one message and moves the cursor on, returning 0 at the end; the
// messages are joined with "; ".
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

// The engine's own folder (plugins, messages, configuration): beside the client library as
// Debian lays it out (<libdir>/firebird/3.0), or the installation the library lives in.
QString EngineRoot()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&isc_attach_database), &info) == 0 || !info.dli_fname)
        return QString();
    const QDir libDir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir();
    QStringList candidates;
    for (const QString &version : QDir(libDir.filePath(QStringLiteral("firebird")))
                                      .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        candidates << libDir.filePath(QStringLiteral("firebird/") + version);
    candidates << QDir::cleanPath(libDir.filePath(QStringLiteral("..")));
    for (const QString &root : candidates)
        if (QFileInfo(root + QStringLiteral("/plugins")).isDir()
            && QFileInfo::exists(root + QStringLiteral("/firebird.msg")))
            return root;
    return QString();
}

// The engine's settings with the server mode that lets processes share a file.
QByteArray SharedConfiguration(const QString &engineConf)
{
    QByteArray text;
    QFile f(engineConf);
    if (f.open(QIODevice::ReadOnly)) {
        static const QRegularExpression serverMode(QStringLiteral("^\\s*ServerMode\\s*="),
                                                   QRegularExpression::CaseInsensitiveOption);
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!serverMode.match(QString::fromUtf8(line)).hasMatch())
                text += line + '\n';
    }
    return text + "# Tillora: processes share local books\nServerMode = SuperClassic\n";
}

// Makes `folder` the engine's configuration folder: links to the engine's own parts, and its
// settings in the shared mode. False when the folder cannot be made.
bool PrepareConfigurationFolder(const QString &root, const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const char *item :
         {"plugins", "intl", "UDF", "lib", "firebird.msg", "plugins.conf", "fbtrace.conf", "databases.conf"}) {
        const QString target = root + QLatin1Char('/') + QLatin1String(item);
        const QString link = folder + QLatin1String(item);
        // A link in place stays: another process may be reading through it right now.
        if (!QFileInfo::exists(target) || QFileInfo::exists(link))
            continue;
        QFile::remove(link); // a link whose target went away
        if (!QFile::link(target, link))
            return false;
    }
    const QByteArray conf = SharedConfiguration(root + QStringLiteral("/firebird.conf"));
    const QString confFile = folder + QStringLiteral("firebird.conf");
    QFile current(confFile);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == conf)
        return true;
    current.close();
    QSaveFile out(confFile);
    return out.open(QIODevice::WriteOnly) && out.write(conf) == conf.size() && out.commit();
}

} // namespace

void ShareEmbeddedEngine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (qEnvironmentVariableIsSet("FIREBIRD"))
        return;
    const QString root = EngineRoot();
    const QString folder = GetProgramDataFolder() + QStringLiteral("firebird/");
    if (!root.isEmpty() && PrepareConfigurationFolder(root, folder))
        qputenv("FIREBIRD", QFile::encodeName(QDir::cleanPath(folder)));
}

// Host "srv", port 3051 and path "/d/x.fdb" give "srv/3051:/d/x.fdb"; host "::1" without a port
// gives "[::1]:/d/x.fdb". An empty host gives the path alone, and the port is then ignored.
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
    ShareEmbeddedEngine();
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

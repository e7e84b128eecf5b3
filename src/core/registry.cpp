/*
 * Looks values up in registry.ini by their registry-style key and builds the ledger library's path
 * from the installation folder found there. The file is opened afresh for each read, so an edit
 * takes effect at the next call.
 */
#include "core/registry.h"

#include "core/globals.h"

#include <QFileInfo>
#include <QSettings>

namespace tillora {

QString ReadUserRegistryValue(const QString &key, const QString &value, const QString &defaultValue)
{
    QSettings ini(GetProgramDataFolder() + QStringLiteral("registry.ini"), QSettings::IniFormat);
    QString group = key;
    // QSettings separates groups with "/", so key "\Software\Name" with value "Path" is looked up
    // as "Software/Name/Path".
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (group.startsWith(QLatin1Char('/')))
        group.remove(0, 1);
    const QString text = ini.value(group + QLatin1Char('/') + value).toString();
    // Blanks alone count as missing, but a real value is returned untrimmed.
    return text.trimmed().isEmpty() ? defaultValue : text;
}

QString CorvanInstallFolder()
{
    QString folder = ReadUserRegistryValue(QStringLiteral("\\Software\\CorvanSoft\\Corvan Accounting"),
                                           QStringLiteral("InstallPath"), QStringLiteral("C:\\Corvan\\"));
    // Either separator is accepted, since the default ends in a backslash; callers append the file
    // name directly.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

// The ledger library under the name this platform gives it.
QString CorvanLedgerLibrary(const QString &folder) { return folder + QStringLiteral("libtilloraledger.so"); }

bool CorvanInstalled() { return QFileInfo(CorvanLedgerLibrary(CorvanInstallFolder())).isFile(); }

} // namespace tillora

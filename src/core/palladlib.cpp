/*
 * Settles which integration library to use and runs its optional settings window, turning each
 * failed step into an error text.
 */
#include "core/palladlib.h"

#include "core/globals.h"
#include "core/palladapi.h"

#include <QDir>
#include <QLibrary>

namespace tillora {

QString PalladiumApiLibraryName()
{
    QString name = qEnvironmentVariable("TILLORA_PALLADIUM_API");
    // The null check lets the name be asked for before the configuration is loaded.
    if (name.isEmpty() && !GlobalVars.ConfigDefaults.isNull())
        name = GlobalVars.ConfigDefaults.attribute(QStringLiteral("palladiumapi"));
    if (name.isEmpty())
        name = QStringLiteral("tillorapalladium");
    return name;
}

bool ShowPalladiumSettings(const QString &folder, QString &error)
{
    QLibrary library(PalladiumApiLibraryName());
    if (!library.load()) {
        error = library.errorString();
        return false;
    }
    auto show = reinterpret_cast<TPalladSettingsFn>(library.resolve("tillora_pallad_settings"));
    // This entry point is optional, so a library that loads well may still lack it.
    if (!show) {
        error = QStringLiteral("%1 has no configuration window").arg(library.fileName());
        return false;
    }
    QDir().mkpath(folder);
    // The temporary UTF-8 text lives until the call returns, not longer.
    if (show(QDir::toNativeSeparators(folder).toUtf8().constData()) != 0) {
        error = QStringLiteral("%1 could not show its configuration window").arg(library.fileName());
        return false;
    }
    return true;
}

} // namespace tillora

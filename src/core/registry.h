// The few values the program reads from the desktop's registry of installed software (where an
// accounting package says it is installed). This platform has no such registry: the values
// live in registry.ini in the program data folder, under the same key and value names, so an
// installer or the user can state them.
#pragma once

#include <QString>

namespace tillora {

// The value, or `defaultValue` when the key or the value is missing or empty.
QString ReadUserRegistryValue(const QString &key, const QString &value, const QString &defaultValue);

// The Corvan Accounting installation folder (with a trailing separator) and whether its
// ledger library is there.
QString CorvanInstallFolder();
QString CorvanLedgerLibrary(const QString &folder);
bool CorvanInstalled();

} // namespace tillora

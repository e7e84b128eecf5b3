// tillora-cli update: the update check without windows.
#pragma once

#include "cli/clicommands.h"

namespace tillora {

// update check [--url SERVER]: prints the version the update server offers and whether it is
// newer than this program; exit 0 when up to date, 10 when newer, 1 when the check failed.
int UpdateCheckCommand(const QStringList &args, TCliContext &ctx);

} // namespace tillora

// tillora-cli check: the statements the books keep per bank account, and each break between
// them (a balance that does not carry on, a stretch of days no statement covers). The exit
// status lets a script watch the books: 0 without a break, 3 with one.
#pragma once

#include "cli/clicommands.h"

namespace tillora {

int CheckCommand(const QStringList &args, TCliContext &ctx);

} // namespace tillora

// tillora-cli report: prints one of the six reports of the books to a PDF or HTML file with
// the same data and templates as the desktop's Reports menu.
#pragma once

#include "cli/clicommands.h"

namespace tillora {

int ReportCommand(const QStringList &args, TCliContext &ctx);

} // namespace tillora

// tillora-cli masters and accounts: the master files and the accounts of local master-file
// books (Sage One, Xero, stand-alone), over the same connector operations as their windows.
#pragma once

#include "cli/clicommands.h"

namespace tillora {

int MastersImport(const QStringList &args, TCliContext &ctx);
int AccountsList(const QStringList &args, TCliContext &ctx);
int AccountsAdd(const QStringList &args, TCliContext &ctx);
int AccountsRemove(const QStringList &args, TCliContext &ctx);

extern const char *const CliLocalBooksUsage;

} // namespace tillora

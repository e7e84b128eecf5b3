// tillora-cli banks and settings: the statement accounts with their cash-book accounts, and
// the per-books settings of the settings window, over the same logic as its pages.
#pragma once

#include "cli/clicommands.h"

namespace tillora {

int BanksList(const QStringList &args, TCliContext &ctx);
int BanksLink(const QStringList &args, TCliContext &ctx);
int BanksUnlink(const QStringList &args, TCliContext &ctx);
int SettingsGet(const QStringList &args, TCliContext &ctx);
int SettingsSet(const QStringList &args, TCliContext &ctx);

} // namespace tillora

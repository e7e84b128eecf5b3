// The rule file, rule tests and deletes, and splitting a stored line, from the command line.
#pragma once

#include "cli/clicommands.h"

#include <QStringList>

namespace tillora {

int RulesExport(const QStringList &args, TCliContext &ctx);
int RulesImport(const QStringList &args, TCliContext &ctx);
int RulesDelete(const QStringList &args, TCliContext &ctx);
int RulesTest(const QStringList &args, TCliContext &ctx);
int RulesApply(const QStringList &args, TCliContext &ctx);
int SplitRecord(const QStringList &args, TCliContext &ctx);

// The usage lines of these commands.
extern const char *const CliRulesUsage;

} // namespace tillora

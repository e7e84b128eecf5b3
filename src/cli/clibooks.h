// What the commands that work on a set of books share: the options that name the books, the
// reading of the command line, and opening the books (brought to the current shape) for the
// command's work. The commands of each topic live in their own cli<topic>.cpp.
#pragma once

#include "cli/clicommands.h"

#include <QMap>
#include <QStringList>

#include <functional>

namespace tillora {

class TfdmdbBase;

// --module, --database, --books, --server.
QStringList CliBooksOptions();
// Splits "--name value" options (`known`), flags and plain arguments; false, with the
// message written, on an unknown option or a missing value.
bool CliReadArguments(const QStringList &args, const QStringList &known, const QStringList &flags,
                      QMap<QString, QString> &values, QStringList &plain, TCliContext &ctx);
// Opens the books the options name and runs `work` on them; its result is the exit code.
int CliWithBooks(const QMap<QString, QString> &options, TCliContext &ctx, const std::function<int(TfdmdbBase &)> &work);

} // namespace tillora

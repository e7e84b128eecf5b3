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

using TCliBooksWork = std::function<int(TfdmdbBase &connector)>;

// --module, --database, --books, --server.
QStringList CliBooksOptions();
// Splits "--name value" options (`known`), flags and plain arguments; false, with the
// message written, on an unknown option or a missing value.
bool CliReadArguments(const QStringList &args, const QStringList &known, const QStringList &flags,
                      QMap<QString, QString> &values, QStringList &plain, TCliContext &ctx);
// The books options and an optional --account NUMBER, nothing else; false, with the message
// written, otherwise.
bool CliReadBooksAndAccount(const QStringList &args, QMap<QString, QString> &values, TCliContext &ctx);
// Reads "--name value" pairs only; false (with a message) on anything else.
bool CliReadOptions(const QStringList &args, const QStringList &known, QMap<QString, QString> &values,
                    TCliContext &ctx);
// Opens the books the options name, brought to the current shape, and runs `work` on them; its
// result is the exit code.
int CliWithBooks(const QMap<QString, QString> &options, TCliContext &ctx, const TCliBooksWork &work);

} // namespace tillora

// What the commands of tillora-cli share for working on a set of books: reading "--name value"
// options and opening the books the options name.
#pragma once

#include "cli/clicommands.h"

#include <QMap>
#include <QStringList>

#include <functional>

namespace tillora {

class TfdmdbBase;

using TCliBooksWork = std::function<int(TfdmdbBase &connector)>;

// --books, --module, --database, --server.
QStringList CliBooksOptions();
// Reads "--name value" pairs; false (with a message) on anything else.
bool CliReadOptions(const QStringList &args, const QStringList &known, QMap<QString, QString> &values, TCliContext &ctx);
// Opens the books the options name, brought to the current shape, and runs `work` on them.
int CliWithBooks(const QMap<QString, QString> &options, TCliContext &ctx, const TCliBooksWork &work);

} // namespace tillora

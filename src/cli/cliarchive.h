// Statement archives on the command line: a statement file named ".zip" is opened as the import
// assistant opens it (into a private folder, with its limits on entries and bytes) and its
// statements are read in turn. A password comes only on standard input (--password-stdin),
// never on the command line, where other users can read it.
#pragma once

#include "cli/clicommands.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tillora {

class TExtractedStatements;

extern const char *const CliArchiveUsage;

// One statement a FILE argument stands for: the file itself, or a statement of an archive.
struct TCliStatement {
    QString Path;  // where it is read
    QString Shown; // how messages name it: the file, or "mail.zip: march.csv"
};

class TCliStatements {
public:
    TCliStatements();
    ~TCliStatements();

    // Takes the archive options out of the arguments: --password-stdin and, with `withEntry`,
    // --entry NAME. False (with a message) when --entry has no name.
    bool TakeOptions(QStringList &args, bool withEntry, TCliContext &ctx);

    // The statements of the files, in order: a file as it is, an archive's extracted statements
    // in archive order. An archive that cannot be opened (damaged, over the limits, a password
    // missing or wrong) or holds no statement file is named on the error stream and left out;
    // so is, with a warning, an entry refused by name or kind, and one of no known layout when
    // the archive holds a statement beside it. The result is the exit status so far: 0, or 1.
    int Expand(const QStringList &files, TCliContext &ctx);

    const std::vector<TCliStatement> &Statements() const { return FStatements; }

    // The one statement `parse` reads from a FILE argument: the file, or the statement of an
    // archive (the --entry one when it holds several). Path is empty, with a message and `rc`
    // set, when there is none to read.
    TCliStatement One(const QString &file, TCliContext &ctx, int &rc);

private:
    QString Password(TCliContext &ctx);

    bool FPasswordFromStdin = false;
    bool FPasswordRead = false;
    QString FPassword;
    QString FEntry;
    std::vector<std::unique_ptr<TExtractedStatements>> FArchives;
    std::vector<TCliStatement> FStatements;
};

} // namespace tillora

/*
 * Turns the file arguments of import and parse into a flat list of statements to read, unpacking
 * archives on the way. TakeOptions has to run first, because it sets the password and entry
 * choices the later calls use. Expand appends to one shared list and keeps the object of each
 * listed archive beside it, since the listed paths are the ones that object gave out; One calls
 * Expand and picks a single statement. An archive that fails is named on the error stream and
 * turns the status to 1 without stopping the files after it.
 */
#include "cli/cliarchive.h"

#include "core/errors.h"
#include "import/bnkstream.h"
#include "import/detect.h"
#include "import/statementzip.h"

#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace tillora {

const char *const CliArchiveUsage =
    "A statement FILE of import and parse may be a ZIP archive (named .zip) of statements, read\n"
    "as the import assistant reads it; import imports each statement of it in turn, parse the\n"
    "one it holds (--entry NAME names one of several). --password-stdin reads the password of\n"
    "an encrypted archive from the first line of standard input.\n";

namespace {

const QString kPasswordStdin = QStringLiteral("--password-stdin");
const QString kEntry = QStringLiteral("--entry");

// A file that cannot be examined counts as unknown: the exception ends here, so Expand can still
// judge the other entries of the archive.
bool KnownLayout(const QString &path)
{
    try {
        return !BankStreamClassName(DetectFileFormat(path)).isEmpty();
    } catch (const TTilloraError &) {
        return false;
    }
}

} // namespace

TCliStatements::TCliStatements() = default;
TCliStatements::~TCliStatements() = default;

bool TCliStatements::TakeOptions(QStringList &args, bool withEntry, TCliContext &ctx)
{
    // The index moves on only when nothing was removed, because a removal shifts the next argument
    // into the current place.
    for (int i = 0; i < args.size();) {
        if (args.at(i) == kPasswordStdin) {
            FPasswordFromStdin = true;
            args.removeAt(i);
        } else if (withEntry && args.at(i) == kEntry) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty()) {
                ctx.Err << "Missing value for " << kEntry << "\n";
                return false;
            }
            FEntry = args.at(i + 1);
            // Name and value go together; a value left behind would later be taken for a statement
            // file.
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    return true;
}

QString TCliStatements::Password(TCliContext &ctx)
{
    // Standard input is touched only when the option was given. An empty line counts as read too,
    // so the message appears once and later archives get the empty password without another read.
    if (!FPasswordRead && FPasswordFromStdin) {
        // One line, read once: every archive of the command gets the same password.
        QTextStream in(stdin);
        FPassword = in.readLine();
        FPasswordRead = true;
        if (FPassword.isEmpty())
            ctx.Err << "No password came on standard input\n";
    }
    return FPassword;
}

int TCliStatements::Expand(const QStringList &files, TCliContext &ctx)
{
    int rc = 0;
    for (const QString &file : files) {
        if (!IsStatementArchive(file)) {
            FStatements.push_back({file, file});
            continue;
        }
        // Owned by this pass until the end of the loop body: each continue below destroys it, and
        // only an archive whose statements were listed moves into FArchives.
        auto archive = std::make_unique<TExtractedStatements>();
        try {
            archive->Extract(file, Password(ctx));
        } catch (const TZipPasswordError &e) {
            ctx.Err << file << ": " << e.Message()
                    << (FPasswordFromStdin
                            ? QString()
                            : QStringLiteral("; give the password on standard input with ") + kPasswordStdin)
                    << "\n";
            rc = 1;
            continue;
        } catch (const TTilloraError &e) {
            ctx.Err << file << ": " << e.Message() << "\n";
            rc = 1;
            continue;
        }
        for (const QString &skipped : archive->Skipped())
            ctx.Err << file << ": left out " << skipped << "\n";
        if (archive->Files().isEmpty()) {
            ctx.Err << file << ": the archive holds no statement file\n";
            rc = 1;
            continue;
        }
        // A letter or a receipt beside the statement is no reason to fail; an archive of
        // nothing but such files is reported as any file of no known layout.
        QStringList known;
        for (const QString &path : archive->Files())
            if (KnownLayout(path))
                known << path;
        for (const QString &path : archive->Files()) {
            const QString shown = file + QStringLiteral(": ") + QFileInfo(path).fileName();
            // With march.csv known and letter.pdf not, only march.csv is listed; with letter.pdf
            // alone, known is empty and the letter is listed, so the reading command reports it.
            if (known.isEmpty() || known.contains(path))
                FStatements.push_back({path, shown});
            else
                ctx.Err << shown << ": left out: not a statement of a known layout\n";
        }
        FArchives.push_back(std::move(archive));
    }
    return rc;
}

// Searches the whole of FStatements, which Expand only appends to, so it suits one call per
// object. A status of 1 comes from Expand, 2 from a choice the user has to correct.
TCliStatement TCliStatements::One(const QString &file, TCliContext &ctx, int &rc)
{
    rc = 0;
    if (!IsStatementArchive(file)) {
        if (FEntry.isEmpty())
            return {file, file};
        ctx.Err << kEntry << " names a statement of an archive; " << file << " is not one\n";
        rc = 2;
        return {};
    }
    rc = Expand({file}, ctx);
    if (rc != 0)
        return {};
    QStringList names;
    for (const TCliStatement &s : FStatements)
        names << QFileInfo(s.Path).fileName();
    if (!FEntry.isEmpty()) {
        // Letter case is ignored, so of two entries that differ only in case the first in archive
        // order is taken.
        for (const TCliStatement &s : FStatements)
            if (QFileInfo(s.Path).fileName().compare(FEntry, Qt::CaseInsensitive) == 0)
                return s;
        ctx.Err << file << " holds no statement " << FEntry << "; it holds " << names.join(QStringLiteral(", "))
                << "\n";
        rc = 2;
        return {};
    }
    if (FStatements.size() == 1)
        return FStatements.front();
    ctx.Err << file << " holds " << FStatements.size() << " statements (" << names.join(QStringLiteral(", "))
            << "): name the one to read with " << kEntry << " NAME\n";
    rc = 2;
    return {};
}

} // namespace tillora

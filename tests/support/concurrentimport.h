// Two imports of overlapping statements into the same books at once, the way two runs of the
// program meet in the field: two downloads of one account whose periods overlap, both read
// before either is stored. The runs are held at the importer's pause points so that the
// interleaving that stores shared lines twice is the one that happens, every time.
#pragma once

#include "support/cliprocess.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tillora::test {

struct TOverlappingStatements {
    QString Account = QStringLiteral("62599887766");
    QString First;  // the earlier download
    QString Second; // the later one, starting inside the first's period
    int FirstLines = 0;
    int SecondLines = 0;
    int Shared = 0;   // lines in both
    int Distinct = 0; // lines in either
};

// Writes both statements (the program's own statement layout) into `folder`; several lines a
// day, and the overlap starts and ends within a day.
TOverlappingStatements WriteOverlappingStatements(const QString &folder);

struct TTogether {
    TCliRun First;
    TCliRun Second;
};

// `books` are the options that name the books (as "import" takes them). Both runs load; the
// first saves and stands inside its save with the books taken; the second is let go to save;
// then the first finishes.
TTogether ImportTogether(const QStringList &books, const TOverlappingStatements &statements, const QString &dataDir,
                         const QStringList &extraEnv = {});

// What both runs must have done, read from the books through `db` (the bank table named
// `table`): every distinct line stored once, the second run finding the shared lines, and a
// batch number of its own for each run.
void ExpectEachLineOnce(const QSqlDatabase &db, const TOverlappingStatements &statements, const TTogether &runs,
                        const QString &table = QStringLiteral("DnlBanks"));

} // namespace tillora::test

// The books' record of a file export run, so that no crash can hand the package a line twice
// or leave the books calling a line exported that no file holds. Each file is recorded before a
// byte of it is written; the run's files are written and synced under temporary names; the
// record turns "kept" in the same unit of work that marks the lines; only then do the files
// take their names, and the record goes. Whatever a run leaves when it dies, the next export
// (and the next start of the program) finishes: a kept run's files are put in place, a run that
// never got its marks has its temporary files removed, and its lines go out with the next run.
// The record is a table of the books themselves (ObkExportFiles), because only the books can
// say whether the marks were kept, and it works alike for every kind of books.
#pragma once

#include <QString>
#include <QStringList>

namespace tillora {

class TfdmdbBase;

// The moments of a file export at which a test build can stop the run as a crash would.
enum class TExportStage {
    FilesWritten,   // every file synced under its temporary name, nothing marked
    MarksWritten,   // the marks and the record written, not yet committed
    MarksCommitted, // the marks kept, no file in place yet
    FilePlaced,     // after each file that took its name
    FilesPlaced     // every file in place and its folder synced, the record not yet gone
};
QString ExportStageName(TExportStage stage);

class TExportRunLog {
public:
    // Makes the record's table when the books lack it (a unit of work of its own) and draws
    // the run's id.
    explicit TExportRunLog(TfdmdbBase &connector);
    const QString &RunId() const { return FRunId; }

    // Records file `fileNo` of the run in a unit of work of its own, before it is created: a
    // run that dies while writing leaves a record that names what to remove.
    void AddFile(int fileNo, const QString &path, const QString &partPath);
    // Inside the unit of work that marks the lines: the run's files are to be put in place once
    // it commits. TExportError when the record is gone (another export found the run before its
    // marks and cleared it as interrupted), so the unit cannot commit marks without files.
    void Keep(int files, int lines);
    enum class TKept { Yes, No, Unknown };
    // Whether the books hold the run as kept: asked when the commit of the marks failed, since
    // a server may have committed before its answer was lost.
    TKept WasKept();
    // The file takes another name than recorded (its own was taken meanwhile).
    void Rename(int fileNo, const QString &path);
    // The run is over: every file in place, or none kept. False when the books refused; the
    // next export then finds every file in place and clears the record itself.
    bool Forget();

private:
    TfdmdbBase &FConnector;
    QString FRunId;
    QString FStarted;
};

struct TInterruptedExports {
    QStringList Placed;   // files of runs whose lines were marked, put in place now
    int Cleared = 0;      // runs that died before their lines were marked: their files removed
    QStringList Problems; // what could not be finished, and why
    bool IsEmpty() const { return Placed.isEmpty() && Cleared == 0 && Problems.isEmpty(); }
};
// Finishes what interrupted file export runs left in these books. A kept run whose files cannot
// all be put in place (a temporary file another computer holds, or one removed by hand) stays
// recorded and is named in Problems at every export until it can be.
TInterruptedExports FinishInterruptedExports(TfdmdbBase &connector);

} // namespace tillora

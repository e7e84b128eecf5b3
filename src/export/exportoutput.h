// What one export run produces before it is kept: the files, each written under a temporary
// name beside its own and synced to disk, and the lines to be marked exported. A file takes
// its name only after the books kept the marks (the export flow and its run record see to
// that), so the package never finds a file whose lines the books do not call exported.
#pragma once

#include "core/filesync.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tillora {

class TExportRunLog;

// One file of a run: UTF-8 without byte-order mark, every line ended by CR LF.
class TExportFile {
public:
    // Creates the temporary file `partPath` (never over an existing one); TExportError with the
    // system's reason when it cannot be created.
    TExportFile(QString path, QString partPath);
    void WriteLine(const QString &line);
    // The name the file is to have; once placed, the name it got.
    const QString &Path() const { return FPath; }
    const QString &PartPath() const { return FPartPath; }
    // Every byte on disk and the temporary file closed; TExportError with the system's reason.
    void Finish();

private:
    friend class TExportOutput;
    QString FPath;
    QString FPartPath;
    TSyncedFile FFile;
    QByteArray FBuffer;
    bool FFinished = false;
    bool FPlaced = false;
    void WriteBuffer();
};

// How a finished temporary file went to its name.
enum class TPlaceOutcome {
    Placed,        // renamed now
    AlreadyPlaced, // the temporary file is gone and the name holds the file
    Missing,       // neither the temporary file nor the name exists
    Failed         // the system refused the rename
};
// Gives the finished temporary file `partPath` the name `path` without replacing any file: when
// the name was taken meanwhile, the next free one (" (2)"), which `renamed` is told before the
// rename and `path` then holds. `error` says why on Failed.
TPlaceOutcome PlaceExportFile(const QString &partPath, QString &path,
                              const std::function<void(const QString &)> &renamed, QString &error);

class TExportOutput {
public:
    // Files without a run record: put in place by CommitFiles (the writers' own tests).
    TExportOutput() = default;
    // Files recorded in the books by `log` before a byte of them is written.
    explicit TExportOutput(TExportRunLog &log) : FLog(&log) {}
    TExportOutput(const TExportOutput &) = delete;
    TExportOutput &operator=(const TExportOutput &) = delete;

    // Creates the file under its temporary name (and its missing folders when `makeFolder`); a
    // file that cannot be created raises TExportError.
    TExportFile &CreateFile(const QString &path, bool makeFolder = true);
    // The line was written and is to be marked exported when the run is kept.
    void Mark(qint64 recordNo) { FMarks.push_back(recordNo); }
    // A line went into a file (marked or not).
    void CountLine() { ++FLines; }
    // The writer reached row `position` of the selection.
    void Step(int position) const
    {
        if (OnStep)
            OnStep(position);
    }

    // Every file on disk under its temporary name; TExportError names the file and the reason.
    void FinishFiles();
    // Gives every finished file its name and syncs their folders; `placed` runs after each file.
    // TExportError when a file could not be put in place (those before it keep their names).
    void PlaceFiles(const std::function<void()> &placed = {});
    // FinishFiles, then PlaceFiles: for a run that keeps no marks and has no record.
    void CommitFiles();
    // Removes every temporary file not put in place, and the run's record.
    void Discard();

    QStringList Paths() const;
    int FileCount() const { return int(FFiles.size()); }
    const std::vector<qint64> &Marks() const { return FMarks; }
    int Lines() const { return FLines; }

    std::function<void(int)> OnStep;

private:
    TExportRunLog *FLog = nullptr;
    QString FTag; // names the temporary files of a run without a record
    std::vector<std::unique_ptr<TExportFile>> FFiles;
    std::vector<qint64> FMarks;
    int FLines = 0;
};

} // namespace tillora

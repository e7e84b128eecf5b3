// What one export run produces before it is kept: the files, each written beside its final
// name and put in place only when the whole run succeeded, and the lines to be marked
// exported. The export flow commits both together, or neither.
#pragma once

#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tillora {

// One file of a run: UTF-8 without byte-order mark, every line ended by CR LF.
class TExportFile {
public:
    explicit TExportFile(const QString &path);
    void WriteLine(const QString &line);
    const QString &Path() const { return FPath; }
    // Puts the file in place; false (with the reason) when it could not.
    bool Commit(QString &error);
    void Cancel();

private:
    QString FPath;
    QSaveFile FFile;
    QByteArray FBuffer;
    bool FFailed = false;
    QString FError;
    void Flush();
};

class TExportOutput {
public:
    // Creates the file (and its missing folders when `makeFolder`); a file that cannot be
    // created raises TExportError.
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

    // Puts every file in place; when one fails, those already in place are removed again and
    // TExportError is raised.
    void CommitFiles();
    // Removes the files put in place (the marking that should follow them failed).
    void RemoveCommittedFiles();
    // Drops every file not yet in place.
    void Discard();

    QStringList Paths() const;
    const std::vector<qint64> &Marks() const { return FMarks; }
    int Lines() const { return FLines; }

    std::function<void(int)> OnStep;

private:
    std::vector<std::unique_ptr<TExportFile>> FFiles;
    QStringList FCommitted;
    std::vector<qint64> FMarks;
    int FLines = 0;
};

} // namespace tillora

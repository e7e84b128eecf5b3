#include "export/exportoutput.h"

#include "core/errors.h"
#include "export/exportformat.h"
#include "export/exportrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <sys/stat.h>

namespace tillora {

namespace {

// The system gets the bytes in blocks this large; a write it refuses is seen at that block.
constexpr qsizetype kFlushBytes = 1 << 16;

QString Native(const QString &path) { return QDir::toNativeSeparators(path); }

// The temporary name of a run's file: beside its own, in a form no package imports.
QString PartPathFor(const QString &path, const QString &tag, int fileNo)
{
    return QFileInfo(path).absolutePath() + QStringLiteral("/tillora-export-%1-%2.part").arg(tag).arg(fileNo);
}

bool SameFile(const QString &a, const QString &b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "X .csv" is X + " .csv": the blank before the extension belongs to it, as the package
// expects, so a numbered name keeps it.
void SplitExtension(const QString &path, QString &stem, QString &extension)
{
    const QString name = QFileInfo(path).fileName();
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        stem = path;
        extension.clear();
        return;
    }
    if (name.at(dot - 1) == QLatin1Char(' '))
        --dot;
    const qsizetype cut = path.size() - (name.size() - dot);
    stem = path.left(cut);
    extension = path.mid(cut);
}

} // namespace

TExportFile::TExportFile(QString path, QString partPath) : FPath(std::move(path)), FPartPath(std::move(partPath))
{
    QString error;
    if (!FFile.Create(FPartPath, error))
        throw TExportError(QStringLiteral("Cannot create the file %1: %2").arg(Native(FPath), error), FPath);
    FBuffer.reserve(kFlushBytes + 1024);
}

void TExportFile::WriteLine(const QString &line)
{
    FBuffer += line.toUtf8();
    FBuffer += "\r\n";
    if (FBuffer.size() >= kFlushBytes)
        WriteBuffer();
}

void TExportFile::WriteBuffer()
{
    // A refused write is kept by the file and named when it is finished; the run goes on only
    // to reach that point, writing nothing more.
    FFile.Write(FBuffer);
    FBuffer.clear();
}

void TExportFile::Finish()
{
    if (FFinished)
        return;
    WriteBuffer();
    QString error;
    const bool synced = FFile.SyncAndClose(error);
    FFinished = true;
    if (!synced)
        throw TExportError(QStringLiteral("Cannot write the file %1: %2").arg(Native(FPath), error), FPath);
}

TPlaceOutcome PlaceExportFile(const QString &partPath, QString &path,
                              const std::function<void(const QString &)> &renamed, QString &error)
{
    if (!QFileInfo::exists(partPath))
        return QFileInfo::exists(path) ? TPlaceOutcome::AlreadyPlaced : TPlaceOutcome::Missing;
    int rc = RenameNoReplace(partPath, path);
    if (rc == EEXIST) {
        // A hard link made in place of the rename, whose removal of the old name did not happen.
        if (SameFile(partPath, path)) {
            QFile::remove(partPath);
            return TPlaceOutcome::AlreadyPlaced;
        }
        // Another file took the name meanwhile; it is never replaced.
        QString stem, extension;
        SplitExtension(path, stem, extension);
        do {
            const QString next = UniqueExportFileName(stem, extension);
            if (renamed)
                renamed(next);
            path = next;
            rc = RenameNoReplace(partPath, path);
        } while (rc == EEXIST);
    }
    if (rc != 0) {
        error = SystemErrorText(rc);
        return TPlaceOutcome::Failed;
    }
    return TPlaceOutcome::Placed;
}

TExportFile &TExportOutput::CreateFile(const QString &path, bool makeFolder)
{
    if (makeFolder) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw TExportError(QStringLiteral("Cannot create the folder %1").arg(Native(folder)), path);
    }
    if (!FLog && FTag.isEmpty())
        FTag = QString::number(QRandomGenerator::system()->generate64(), 16);
    const int fileNo = int(FFiles.size()) + 1;
    const QString part = PartPathFor(path, FLog ? FLog->RunId() : FTag, fileNo);
    // Recorded first: a crash between the record and the file leaves a record of nothing,
    // never a file nobody knows.
    if (FLog)
        FLog->AddFile(fileNo, path, part);
    FFiles.push_back(std::make_unique<TExportFile>(path, part));
    return *FFiles.back();
}

void TExportOutput::FinishFiles()
{
    for (auto &file : FFiles)
        file->Finish();
}

void TExportOutput::PlaceFiles(const std::function<void()> &placed)
{
    QSet<QString> folders;
    for (std::size_t i = 0; i < FFiles.size(); ++i) {
        TExportFile &file = *FFiles[i];
        if (file.FPlaced)
            continue;
        const int fileNo = int(i) + 1;
        QString error;
        const TPlaceOutcome outcome = PlaceExportFile(
            file.FPartPath, file.FPath,
            [this, fileNo](const QString &next) {
                if (FLog)
                    FLog->Rename(fileNo, next);
            },
            error);
        if (outcome == TPlaceOutcome::Missing)
            error = QStringLiteral("its temporary file %1 is gone").arg(Native(file.FPartPath));
        if (outcome == TPlaceOutcome::Missing || outcome == TPlaceOutcome::Failed)
            throw TExportError(QStringLiteral("Cannot put the file %1 in place: %2").arg(Native(file.FPath), error),
                               file.FPath);
        file.FPlaced = true;
        folders.insert(QFileInfo(file.FPath).absolutePath());
        if (placed)
            placed();
    }
    for (const QString &folder : std::as_const(folders)) {
        QString error;
        if (!SyncFolder(folder, error))
            throw TExportError(QStringLiteral("Cannot write the folder %1: %2").arg(Native(folder), error), folder);
    }
}

void TExportOutput::CommitFiles()
{
    FinishFiles();
    PlaceFiles();
}

void TExportOutput::Discard()
{
    for (const auto &file : FFiles)
        if (!file->FPlaced)
            QFile::remove(file->FPartPath);
    FFiles.clear();
    if (FLog)
        FLog->Forget();
}

QStringList TExportOutput::Paths() const
{
    QStringList paths;
    for (const auto &file : FFiles)
        paths << file->Path();
    return paths;
}

} // namespace tillora

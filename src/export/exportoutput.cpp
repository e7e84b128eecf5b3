#include "export/exportoutput.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tillora {

namespace {
constexpr qsizetype kFlushBytes = 1 << 16;
}

TExportFile::TExportFile(const QString &path) : FPath(path), FFile(path)
{
    // Other programs may read the file name while it is written: the bytes go to a temporary
    // name beside it and reach the name only at Commit.
    if (!FFile.open(QIODevice::WriteOnly))
        throw TExportError(
            QStringLiteral("Cannot create the file %1: %2").arg(QDir::toNativeSeparators(path), FFile.errorString()),
            path);
    FBuffer.reserve(kFlushBytes + 1024);
}

void TExportFile::WriteLine(const QString &line)
{
    FBuffer += line.toUtf8();
    FBuffer += "\r\n";
    if (FBuffer.size() >= kFlushBytes)
        Flush();
}

void TExportFile::Flush()
{
    if (FBuffer.isEmpty() || FFailed)
        return;
    if (FFile.write(FBuffer) != FBuffer.size()) {
        FFailed = true;
        FError = FFile.errorString();
    }
    FBuffer.clear();
}

bool TExportFile::Commit(QString &error)
{
    Flush();
    if (FFailed) {
        FFile.cancelWriting();
        FFile.commit();
        error = FError;
        return false;
    }
    if (!FFile.commit()) {
        error = FFile.errorString();
        return false;
    }
    return true;
}

void TExportFile::Cancel()
{
    if (FFile.isOpen()) {
        FFile.cancelWriting();
        FFile.commit(); // removes the temporary file and leaves the name untouched
    }
}

TExportFile &TExportOutput::CreateFile(const QString &path, bool makeFolder)
{
    if (makeFolder) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw TExportError(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder)),
                               path);
    }
    FFiles.push_back(std::make_unique<TExportFile>(path));
    return *FFiles.back();
}

void TExportOutput::CommitFiles()
{
    for (auto &file : FFiles) {
        QString error;
        if (!file->Commit(error)) {
            const QString path = file->Path();
            RemoveCommittedFiles();
            Discard();
            throw TExportError(
                QStringLiteral("Cannot write the file %1: %2").arg(QDir::toNativeSeparators(path), error), path);
        }
        FCommitted << file->Path();
    }
    FFiles.clear();
}

void TExportOutput::RemoveCommittedFiles()
{
    for (const QString &path : std::as_const(FCommitted))
        QFile::remove(path);
    FCommitted.clear();
}

void TExportOutput::Discard()
{
    for (auto &file : FFiles)
        file->Cancel();
    FFiles.clear();
}

QStringList TExportOutput::Paths() const
{
    QStringList paths = FCommitted;
    for (const auto &file : FFiles)
        paths << file->Path();
    return paths;
}

} // namespace tillora

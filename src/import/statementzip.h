// Statements that arrive inside a ZIP archive (banks e-mail them so, often with a password).
// The files are extracted into a private temporary folder of their own, by base name only;
// folders, links, devices, absolute names and names that climb out of the folder are skipped
// (an entry whose attributes name no file type is a file, as many tools write it), and the
// number of entries and the bytes written are capped, so no archive can write outside the
// folder or fill the disk. The folder goes when the object does.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

typedef struct zip zip_t;

namespace tillora {

// True when the file starts like a ZIP archive.
bool IsZipArchive(const QString &path);
// True for a statement file that is an archive to open: named ".zip" (any case) and starting
// like one. A workbook is a ZIP container too, and is read as the statement it is.
bool IsStatementArchive(const QString &path);

struct TZipLimits {
    int MaxEntries = 256;
    int64_t MaxTotalBytes = int64_t(512) * 1024 * 1024;
};

class TExtractedStatements {
public:
    TExtractedStatements();
    ~TExtractedStatements();
    TExtractedStatements(const TExtractedStatements &) = delete;
    TExtractedStatements &operator=(const TExtractedStatements &) = delete;

    // Extracts the archive's files. An encrypted archive without the right password raises
    // TZipPasswordError; anything else that goes wrong raises TImportError and leaves nothing
    // extracted.
    void Extract(const QString &archive, const QString &password = QString(), const TZipLimits &limits = {});
    // The same for an archive already in memory; `archive` names it in messages.
    void ExtractData(const QString &archive, const QByteArray &bytes, const QString &password = QString(),
                     const TZipLimits &limits = {});
    // The extracted files, in archive order.
    const QStringList &Files() const { return FFiles; }
    QString Folder() const;
    // Entries left out and why ("../evil.csv: not a plain file name").
    const QStringList &Skipped() const { return FSkipped; }
    // Removes the folder and everything in it now.
    void Remove();

private:
    void ExtractFrom(zip_t *zip, const QString &archive, const QString &password, const TZipLimits &limits);

    std::unique_ptr<QTemporaryDir> FDir;
    QStringList FFiles;
    QStringList FSkipped;
};

} // namespace tillora

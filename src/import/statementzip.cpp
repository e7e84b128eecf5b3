#include "import/statementzip.h"

#include "core/errors.h"
#include "core/filesync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <zip.h>

namespace tillora {

bool IsZipArchive(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    // The second signature is the end record, which is all an archive without entries has. A file
    // shorter than four bytes matches neither.
    return head == QByteArray("PK\x03\x04", 4) || head == QByteArray("PK\x05\x06", 4);
}

bool IsStatementArchive(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0 && IsZipArchive(path);
}

TExtractedStatements::TExtractedStatements() = default;
TExtractedStatements::~TExtractedStatements() = default;

QString TExtractedStatements::Folder() const { return FDir ? FDir->path() : QString(); }

void TExtractedStatements::Remove()
{
    // Destroying the QTemporaryDir deletes the folder from disk, so the paths in FFiles go with
    // it. FSkipped stays readable.
    FDir.reset();
    FFiles.clear();
}

namespace {

struct TZipCloser {
    // The archive is only read, so it is discarded rather than closed, which would try to write
    // changes back.
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct TEntryCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// Why an entry name is not one to extract; empty when it is a plain file name. Windows tools
// write either separator, so a backslash counts as one.
QString RefusedName(const QString &name)
{
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
        return QStringLiteral("a folder");
    const QString normal = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only the base name is ever written, but a name that means a place outside the archive's
    // folder ("/etc/...", "C:/...", "../...") is not a statement the bank put in it.
    const bool absolute = normal.startsWith(QLatin1Char('/'))
        || (normal.size() >= 2 && normal.at(1) == QLatin1Char(':') && normal.at(0).isLetter());
    if (absolute || normal.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QStringLiteral("not a plain file name");
    const QString base = QFileInfo(normal).fileName();
    // Qt takes a name beginning with ':' for one of the program's resources, never a file.
    if (base.isEmpty() || base == QLatin1String(".") || base.startsWith(QLatin1Char('.'))
        || base.startsWith(QLatin1Char(':')))
        return QStringLiteral("not a plain file name");
    return QString();
}

// Why an entry's attributes make it no plain file; empty when they do not. Many tools write no
// file type at all: Python's writestr puts only the permissions 0600 in the Unix mode, Windows
// archivers only MS-DOS attributes. An entry without a type is a file unless its MS-DOS
// attributes say folder; a type that is there is believed.
QString RefusedKind(zip_uint8_t host, zip_uint32_t attributes)
{
    constexpr zip_uint32_t DosFolder = 0x10;
    const bool unixMode = host == ZIP_OPSYS_UNIX || host == ZIP_OPSYS_OS_X;
    if (unixMode) {
        const mode_t type = mode_t(attributes >> 16) & S_IFMT;
        if (type == S_IFLNK)
            return QStringLiteral("a link");
        if (type == S_IFDIR)
            return QStringLiteral("a folder");
        if (type == S_IFREG)
            return QString();
        if (type != 0)
            return QStringLiteral("not a plain file");
    }
    // The low byte is MS-DOS attributes only where the host writes them (and on Unix hosts
    // beside the mode); other hosts use it for their own.
    const bool dosAttributes =
        unixMode || host == ZIP_OPSYS_DOS || host == ZIP_OPSYS_WINDOWS_NTFS || host == ZIP_OPSYS_VFAT;
    if (dosAttributes && (attributes & DosFolder))
        return QStringLiteral("a folder");
    return QString();
}

} // namespace

namespace {

[[noreturn]] void FailOpen(const QString &archive, int error)
{
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    const QString why = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    throw TImportError(QStringLiteral("The archive cannot be read: %1").arg(why), archive);
}

} // namespace

void TExtractedStatements::Extract(const QString &archive, const QString &password, const TZipLimits &limits)
{
    int error = 0;
    std::unique_ptr<zip_t, TZipCloser> zip(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error));
    if (!zip) {
        Remove();
        FSkipped.clear();
        FailOpen(archive, error);
    }
    ExtractFrom(zip.get(), archive, password, limits);
}

void TExtractedStatements::ExtractData(const QString &archive, const QByteArray &bytes, const QString &password,
                                       const TZipLimits &limits)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
    std::unique_ptr<zip_t, TZipCloser> zip(source ? zip_open_from_source(source, ZIP_RDONLY, &ze) : nullptr);
    const int error = zip_error_code_zip(&ze);
    zip_error_fini(&ze);
    if (!zip) {
        // The archive did not take the source over.
        if (source)
            zip_source_free(source);
        Remove();
        FSkipped.clear();
        FailOpen(archive, error);
    }
    ExtractFrom(zip.get(), archive, password, limits);
}

void TExtractedStatements::ExtractFrom(zip_t *zip, const QString &archive, const QString &password,
                                       const TZipLimits &limits)
{
    Remove();
    FSkipped.clear();
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count > limits.MaxEntries)
        throw TImportError(
            QStringLiteral("The archive holds %1 entries; at most %2 are read").arg(count).arg(limits.MaxEntries),
            archive);
    if (!password.isEmpty())
        zip_set_default_password(zip, password.toUtf8().constData());

    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tillora-import-XXXXXX"));
    if (!dir->isValid())
        throw TImportError(
            QStringLiteral("No private folder could be made for the archive: %1").arg(dir->errorString()), archive);
    QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStringList files;
    int64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        const QString name = QString::fromUtf8(st.name);
        QString refused = RefusedName(name);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (refused.isEmpty() && zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &opsys, &attributes) == 0)
            refused = RefusedKind(opsys, attributes);
        const QString base = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        if (refused.isEmpty() && files.contains(dir->filePath(base)))
            refused = QStringLiteral("a second file of that name");
        if (!refused.isEmpty()) {
            FSkipped << name + QStringLiteral(": ") + refused;
            continue;
        }
        std::unique_ptr<zip_file_t, TEntryCloser> entry(zip_fopen_index(zip, zip_uint64_t(i), 0));
        if (!entry) {
            const int code = zip_error_code_zip(zip_get_error(zip));
            if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
                throw TZipPasswordError(password.isEmpty() ? QStringLiteral("The archive is protected by a password")
                                                           : QStringLiteral("The password does not open the archive"),
                                        archive);
            throw TImportError(QStringLiteral("%1 cannot be read from the archive: %2")
                                   .arg(name, QString::fromUtf8(zip_strerror(zip))),
                               archive);
        }
        QSaveFile out(dir->filePath(base));
        if (!out.open(QIODevice::WriteOnly))
            throw TImportError(QStringLiteral("%1 cannot be written: %2").arg(base, out.errorString()), archive);
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
            if (n < 0) {
                const int code = zip_error_code_zip(zip_file_get_error(entry.get()));
                if (code == ZIP_ER_WRONGPASSWD)
                    throw TZipPasswordError(QStringLiteral("The password does not open the archive"), archive);
                throw TImportError(QStringLiteral("%1 cannot be read from the archive: %2")
                                       .arg(name, QString::fromUtf8(zip_file_strerror(entry.get()))),
                                   archive);
            }
            if (n == 0)
                break;
            // The sizes in the archive are claims; what is written is counted.
            total += n;
            if (total > limits.MaxTotalBytes)
                throw TImportError(QStringLiteral("The archive unpacks to more than %1 MB; it is not read")
                                       .arg(limits.MaxTotalBytes / (1024 * 1024)),
                                   archive);
            QString error;
            if (!WriteAll(out, QByteArray::fromRawData(buffer, qsizetype(n)), error))
                throw TImportError(QStringLiteral("%1 cannot be written: %2").arg(base, error), archive);
        }
        if (QString error; !CommitSaveFile(out, error))
            throw TImportError(QStringLiteral("%1 cannot be written: %2").arg(base, error), archive);
        files << dir->filePath(base);
    }
    FDir = std::move(dir);
    FFiles = files;
}

} // namespace tillora

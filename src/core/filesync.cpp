#include "core/filesync.h"

#include "core/wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tillora {

namespace {

// Qt names a failure only when its file engine saw it; otherwise the system's error number,
// read right after the call that failed, says why.
QString ReasonOf(const QFileDevice &file, int savedErrno)
{
    const QString qt = file.errorString();
    if (file.error() != QFileDevice::NoError && !qt.isEmpty() && qt != QLatin1String("Unknown error"))
        return qt;
    return SystemErrorText(savedErrno != 0 ? savedErrno : EIO);
}

} // namespace

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

TSyncedFile::~TSyncedFile()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool TSyncedFile::Create(const QString &path, QString &error)
{
    FError = 0;
    FFd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FFd < 0) {
        error = SystemErrorText(errno);
        return false;
    }
    return true;
}

bool TSyncedFile::Write(const QByteArray &bytes)
{
    if (FFd < 0 || FError != 0)
        return false;
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(FFd, at, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FError = errno;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

bool TSyncedFile::SyncAndClose(QString &error)
{
    if (FFd < 0) {
        error = SystemErrorText(FError != 0 ? FError : EBADF);
        return false;
    }
    int failure = FError;
    if (failure == 0 && ::fsync(FFd) != 0)
        failure = errno;
    // A network file system may report a refused write only when the file is closed.
    if (::close(FFd) != 0 && failure == 0)
        failure = errno;
    FFd = -1;
    if (failure != 0) {
        FError = failure;
        error = SystemErrorText(failure);
        return false;
    }
    return true;
}

bool SyncFolder(const QString &folder, QString &error)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = SystemErrorText(errno);
        return false;
    }
    int failure = 0;
    // Some file systems cannot sync a folder at all (EINVAL); their names are as safe as they get.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        failure = errno;
    ::close(fd);
    if (failure != 0) {
        error = SystemErrorText(failure);
        return false;
    }
    return true;
}

int RenameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system that cannot refuse a taken name in a rename: a hard link refuses it too.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
        return errno;
    // No hard links either (a FAT stick, some shares): look, then rename.
    if (QFileInfo::exists(to))
        return EEXIST;
    return std::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

bool WriteAll(QSaveFile &file, const QByteArray &bytes, QString &error)
{
    const char *at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        errno = 0;
        const qint64 n = file.write(at, left);
        if (n <= 0) {
            error = ReasonOf(file, errno);
            file.cancelWriting();
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

bool CommitSaveFile(QSaveFile &file, QString &error)
{
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        error = ReasonOf(file, errno);
        file.cancelWriting();
        return false;
    }
    if (::fsync(file.handle()) != 0) {
        error = SystemErrorText(errno);
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        error = ReasonOf(file, errno);
        return false;
    }
    return SyncFolder(QFileInfo(file.fileName()).absolutePath(), error);
}

bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString &error)
{
    return WriteWholeFile(path, bytes, &error);
}

} // namespace tillora

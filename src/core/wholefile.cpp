#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tillora {

namespace {

constexpr qint64 kPiece = qint64(1) << 16;

QString SystemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// A file descriptor that is closed on every way out; Close() reports the close's own error,
// which is where some file systems say the disk is full.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : FFd(fd) {}
    ~TDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;
    int Get() const { return FFd; }
    bool Close()
    {
        const int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

bool WriteAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, qint64(1) << 20)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC; // a write that takes nothing would loop for ever
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool Fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

QString TooLargeText(int64_t maxBytes) { return QStringLiteral("it holds more than %1 MB").arg(maxBytes >> 20); }

TFileRead ReadWholeFile(const QString &path, int64_t maxBytes)
{
    TFileRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.Missing = file.error() == QFileDevice::OpenError && !QFileInfo::exists(path);
        read.Error = file.errorString();
        return read;
    }
    if (!file.isSequential() && file.size() > 0)
        read.Bytes.reserve(qsizetype(std::min<int64_t>(file.size(), maxBytes) + 1));
    // Pieces up to one byte past the cap: a size is a claim (a device claims none, a file may
    // grow while it is read), what arrives is counted.
    for (;;) {
        const qint64 want = std::min<qint64>(kPiece, maxBytes + 1 - read.Bytes.size());
        const QByteArray piece = file.read(want);
        if (piece.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                read.Error = file.errorString();
                read.Bytes.clear();
                return read;
            }
            break;
        }
        read.Bytes += piece;
        if (read.Bytes.size() > maxBytes) {
            read.TooLarge = true;
            read.Error = TooLargeText(maxBytes);
            read.Bytes.clear();
            return read;
        }
    }
    read.Ok = true;
    return read;
}

bool LooksLikeText(const QByteArray &bytes)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a)
            return false;
    }
    return true;
}

bool WriteWholeFile(const QString &pathIn, const QByteArray &bytes, QString *error)
{
    QString path = pathIn;
    const QFileInfo link(pathIn);
    if (link.isSymLink())
        path = link.symLinkTarget();
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QByteArray encoded = QFile::encodeName(path);

    // A file being replaced keeps its permissions; a new one gets what the umask allows, which
    // the kernel applies to the mode given at creation.
    struct stat old {};
    const bool replacing = ::stat(encoded.constData(), &old) == 0;
    const mode_t mode = replacing ? mode_t(old.st_mode & 07777) : mode_t(0666);
    QByteArray temp;
    int created = -1;
    for (int attempt = 0; created < 0 && attempt < 16; ++attempt) {
        temp = QFile::encodeName(
            QDir(folder).filePath(QStringLiteral(".%1.%2")
                                      .arg(target.fileName())
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
        created = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (created < 0 && errno != EEXIST)
            break;
    }
    TDescriptor fd(created);
    if (fd.Get() < 0)
        return Fail(error, SystemReason(errno));
    bool renamed = false;
    struct TRemoveTemp {
        const QByteArray &Name;
        const bool &Renamed;
        ~TRemoveTemp()
        {
            if (!Renamed)
                ::unlink(Name.constData());
        }
    } removeTemp{temp, renamed};
    if (replacing && ::fchmod(fd.Get(), mode) != 0)
        return Fail(error, SystemReason(errno));
    if (!WriteAll(fd.Get(), bytes.constData(), bytes.size()))
        return Fail(error, SystemReason(errno));
    if (::fsync(fd.Get()) != 0)
        return Fail(error, SystemReason(errno));
    if (!fd.Close())
        return Fail(error, SystemReason(errno));
    if (::rename(temp.constData(), encoded.constData()) != 0)
        return Fail(error, SystemReason(errno));
    renamed = true;

    // Without the folder's sync a crash can bring the old name back.
    TDescriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0)
        return Fail(error, SystemReason(errno));
    if (::fsync(dir.Get()) != 0 && errno != EINVAL)
        return Fail(error, SystemReason(errno));
    return true;
}

} // namespace tillora

/*
 * Points the environment variables the program reads at private test values, and provides guards
 * that change something outside the test (the data folder, a folder's permissions, a mount, a size
 * limit) and undo it in their destructors. PrepareTestEnvironment() has to run first:
 * TestServersDir() and TScopedDataDir read back variables it sets. Guards whose set-up can fail
 * record how far they got, and their destructors go by that record. What they change is shared by
 * the whole process, so nested guards must end in reverse order.
 */
#include "support/testenv.h"

#include "core/config.h"
#include "core/secrets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <QProcess>

#include <cctype>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tillora::test {

void PrepareTestEnvironment()
{
    // Qt picks its platform plugin when the application object is built, so this has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TILLORA_SECRET_STORE", "file");
    // Nothing a test does may reach the user's real data folder.
    static QTemporaryDir base;
    // The folder is static so that it lasts until the process exits; a local one would be deleted
    // on return and leave the variable naming a missing folder.
    qputenv("TILLORA_DATA_DIR", base.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("TILLORA_TEST_SERVERS_DIR"))
        qputenv("TILLORA_TEST_SERVERS_DIR", TILLORA_TEST_SERVERS_DIR);
    // The test programs are not in the programs' folder: they name the XLS reader of this build.
    if (qEnvironmentVariableIsEmpty("TILLORA_XLS_READER"))
        qputenv("TILLORA_XLS_READER", TILLORA_TEST_XLS_READER);
}

QString TestDataPath(const QString &relative) { return QStringLiteral(TILLORA_TEST_DATA_ROOT "/") + relative; }

std::vector<std::string> FixtureFiles(const QString &folder, const QStringList &expectedSuffixes)
{
    std::vector<std::string> names;
    // Sorting by name keeps the order of the parameterised tests stable. With the suffix ".json",
    // "a.xls" is kept and "a.xls.json" is left out.
    for (const QString &name : QDir(TestDataPath(folder)).entryList(QDir::Files, QDir::Name)) {
        bool expected = false;
        for (const QString &suffix : expectedSuffixes)
            expected = expected || name.endsWith(suffix);
        if (!expected)
            names.push_back(name.toStdString());
    }
    return names;
}

std::string FixtureTestName(const std::string &fileName)
{
    // GoogleTest rejects duplicate names, so fixtures in one suite must differ in more than
    // punctuation: "a-b.xls" and "a_b.xls" both become "a_b_xls".
    std::string name = fileName;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

QByteArray ReadFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFileBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size()) << path.toStdString();
}

QString CliPath() { return QStringLiteral(TILLORA_CLI_PATH); }

QString TestServersDir() { return qEnvironmentVariable("TILLORA_TEST_SERVERS_DIR"); }

TScopedDataDir::TScopedDataDir() : FDir(std::make_unique<QTemporaryDir>())
{
    // The old value is read before it is overwritten. The caches are dropped after the switch, so
    // the next load looks in the new folder.
    FOldValue = qgetenv("TILLORA_DATA_DIR");
    qputenv("TILLORA_DATA_DIR", FDir->path().toUtf8());
    UnloadConfig();
    ResetSecretStore();
}

TScopedDataDir::~TScopedDataDir()
{
    UnloadConfig();
    ResetSecretStore();
    qputenv("TILLORA_DATA_DIR", FOldValue);
}

QString TScopedDataDir::Path() const { return FDir->path() + QLatin1Char('/'); }

namespace {

bool CanCreateFileIn(const QString &folder)
{
    // Creating a real file is the test, because mode bits say nothing about root or an immutable
    // folder.
    QFile probe(folder + QStringLiteral("/.probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

} // namespace

TReadOnlyFolder::TReadOnlyFolder(QString path) : FPath(std::move(path))
{
    if (geteuid() == 0) {
        // A non-zero result covers a missing chattr as well as a file system without the
        // attribute; there is then nothing to clear later.
        FImmutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), FPath}) == 0;
    } else {
        QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    FActive = !CanCreateFileIn(FPath);
}

TReadOnlyFolder::~TReadOnlyFolder()
{
    if (FImmutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), FPath});
    else
        QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

namespace {

// 256 KiB is 64 pages of 4096 bytes, so filling it takes few writes.
constexpr qint64 kFullFileSystemBytes = 256 * 1024;
constexpr qint64 kPage = 4096;

} // namespace

TFullFileSystem::TFullFileSystem(qint64 freeBytes)
{
    if (!FMountPoint.isValid())
        return;
    const QByteArray where = QFile::encodeName(FMountPoint.path());
    const QByteArray options = QByteArrayLiteral("size=") + QByteArray::number(kFullFileSystemBytes) + ",mode=0755";
    FMounted =
        ::mount("tillora-test", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.constData()) == 0;
    if (!FMounted)
        return;
    // Made before the filler, while there is still room.
    QDir(FMountPoint.path()).mkdir(QStringLiteral("folder"));
    if (freeBytes < 0) {
        FReady = true;
        return;
    }
    // The filler takes every page, then gives back the ones asked for.
    const QByteArray filler = QFile::encodeName(FMountPoint.path() + QStringLiteral("/filler"));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const QByteArray page(kPage, 'f');
    qint64 written = 0;
    while (::write(fd, page.constData(), page.size()) == page.size())
        written += page.size();
    // Rounded down to whole pages: for 10000 free bytes, 10000 / 4096 * 4096 is 8192, so a filler
    // of 262144 bytes shrinks to 253952. Asking for more than was written empties the filler.
    FReady = written > 0 && ::ftruncate(fd, qMax<qint64>(0, written - freeBytes / kPage * kPage)) == 0;
    ::close(fd);
}

TFullFileSystem::~TFullFileSystem()
{
    // Detaching works even while a file inside is still open. It runs before the FMountPoint
    // member is destroyed, which then deletes an ordinary folder.
    if (FMounted)
        ::umount2(QFile::encodeName(FMountPoint.path()).constData(), MNT_DETACH);
}

QString TFullFileSystem::Folder() const { return FMountPoint.path() + QStringLiteral("/folder"); }

void TFullFileSystem::Free() { QFile::remove(FMountPoint.path() + QStringLiteral("/filler")); }

void TFullFileSystem::Fill()
{
    // Appending continues a filler that is already there; after Free(), or with -1, a new one is
    // created.
    const int fd = ::open(QFile::encodeName(FMountPoint.path() + QStringLiteral("/filler")).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    // The last blocks of a page may still take a few bytes.
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
}

TFileSizeLimit::TFileSizeLimit(long long bytes)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    // An unlimited value becomes -1 here and turns back into the same limit when cast again in the
    // destructor.
    FOldSoft = static_cast<long long>(limit.rlim_cur);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    // By default this signal ends the process; ignored, the write returns an error instead.
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    FSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TFileSizeLimit::~TFileSizeLimit()
{
    if (!FSet)
        return;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The soft limit goes back up before the handler does, so no write in between can raise the
    // signal with its default action.
    limit.rlim_cur = static_cast<rlim_t>(FOldSoft);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, FOldHandler);
}

void LimitChildFileSize(long long bytes)
{
    // Between fork and exec: only calls that are safe there. An ignored signal stays ignored
    // in the program that is started.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace tillora::test

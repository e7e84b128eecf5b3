// The environment every test runs in: a private program data folder, the file secret store,
// offscreen windows, and where fixtures, the CLI and the test database servers are.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace tillora::test {

// Called once by the test main before any test runs.
void PrepareTestEnvironment();

// Folder of committed fixtures: tests/data/<area>/...
QString TestDataPath(const QString &relative);
// The fixture files of a folder under tests/data, by name, leaving out the expected results
// beside them (names ending in one of `expectedSuffixes`): one parameterised test per file, so
// one misread file does not hide the others.
std::vector<std::string> FixtureFiles(const QString &folder,
                                      const QStringList &expectedSuffixes = {QStringLiteral(".json")});
// A test name made of a file name: letters and digits kept, everything else "_".
std::string FixtureTestName(const std::string &fileName);
// A file's bytes (empty when it cannot be read), and a file written whole (a failure fails the
// test).
QByteArray ReadFileBytes(const QString &path);
void WriteFileBytes(const QString &path, const QByteArray &data);
// The tillora-cli program built with the tests.
QString CliPath();
// The folder where the database server fixtures write their connection files.
QString TestServersDir();

// A fresh program data folder for one test: sets TILLORA_DATA_DIR, forgets the loaded
// configuration and the secret store, and restores all of it when destroyed.
class TScopedDataDir {
public:
    TScopedDataDir();
    ~TScopedDataDir();
    QString Path() const; // with a trailing "/"

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QByteArray FOldValue;
};

// Makes a folder refuse new files for the life of the guard (root ignores mode bits, so for
// root the folder is made immutable instead).
class TReadOnlyFolder {
public:
    explicit TReadOnlyFolder(QString path);
    ~TReadOnlyFolder();
    // False when the folder could not be made read-only on this machine.
    bool Active() const { return FActive; }

private:
    QString FPath;
    bool FActive = false;
    bool FImmutable = false;
};

// A small file system of its own (tmpfs) for the life of the guard, its space taken by a filler
// file, so that a write into it is refused with the system's "No space left on device" as on a
// full disk. Mounting needs root (what CI runs as); elsewhere Active() is false and the test
// that needs it skips.
class TFullFileSystem {
public:
    // `freeBytes` of space are left (rounded down to the file system's 4 KB pages); -1 leaves
    // the disk empty, to Fill() later.
    explicit TFullFileSystem(qint64 freeBytes = 0);
    ~TFullFileSystem();
    TFullFileSystem(const TFullFileSystem &) = delete;
    TFullFileSystem &operator=(const TFullFileSystem &) = delete;
    bool Active() const { return FMounted && FReady; }
    // A folder inside it, without the filler.
    QString Folder() const;
    // Gives the space back, as a user who cleared the disk.
    void Free();
    // Takes every byte left, as a disk that filled up meanwhile.
    void Fill();

private:
    QTemporaryDir FMountPoint;
    bool FMounted = false;
    bool FReady = false;
};

// Lowers this process's file size limit for the life of the guard: a write past `bytes` fails
// with "File too large" (its signal ignored), as a write to a full disk fails, for any user.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(long long bytes);
    ~TFileSizeLimit();

private:
    long long FOldSoft = 0;
    bool FSet = false;
    void (*FOldHandler)(int) = nullptr;
};

// The same limit for a child process, from a QProcess child modifier (see RunCli's callers).
void LimitChildFileSize(long long bytes);

} // namespace tillora::test

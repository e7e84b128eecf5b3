// The environment every test runs in: a private program data folder, the file secret store,
// offscreen windows, and where fixtures, the CLI and the test database servers are.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tillora::test {

// Called once by the test main before any test runs.
void PrepareTestEnvironment();

// Folder of committed fixtures: tests/data/<area>/...
QString TestDataPath(const QString &relative);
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

} // namespace tillora::test

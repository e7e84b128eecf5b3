// The hand-over to the separate updater program: it is copied out of the program folder into
// a folder only this user can write, told where the program lives through "update.ini", and
// started there with a fixed argument list (never through a shell).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tillora {

inline constexpr const char *kUpdaterFileName = "tilloraupdate.exe";
inline constexpr const char *kUpdateIniName = "update.ini";

// The program's own folder with a trailing "/".
QString ProgramFolder();
// The folder the updater runs from: the program data folder's "tmp/Update/".
QString UpdaterFolder();

// Creates `path` (and its parent) when missing and makes sure it is a real folder of this user
// that nobody else can enter or write (mode 0700). False with `error` set when it is not.
bool EnsurePrivateFolder(const QString &path, QString *error);

// The updater's three arguments for `version` (which must be a version text).
QStringList UpdaterArguments(const QString &version);

// Starts `program` with `arguments` in `workingFolder` and the program's environment, without
// waiting for it.
using TProcessStarter =
    std::function<bool(const QString &program, const QStringList &arguments, const QString &workingFolder)>;
bool StartDetachedProcess(const QString &program, const QStringList &arguments, const QString &workingFolder);

struct TUpdaterLaunch {
    enum TStatus {
        Started,
        NoUpdater,    // no updater program beside the program
        BadVersion,   // the version is not a version text
        UnsafeFolder, // the updater folder is not private to this user
        CopyFailed,
        StartFailed,
    };
    TStatus Status = StartFailed;
    QString Target; // the copied updater
    QString Error;
};

// Copies the updater from `programFolder` to `updaterFolder`, writes "update.ini" beside it,
// runs `beforeStart` (the books let go of their connection; its errors are ignored) and starts
// the copy. The caller closes the program after Started.
TUpdaterLaunch StartUpdater(const QString &programFolder, const QString &updaterFolder, const QString &version,
                            const std::function<void()> &beforeStart = {},
                            const TProcessStarter &starter = StartDetachedProcess);

} // namespace tillora

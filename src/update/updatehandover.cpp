#include "update/updatehandover.h"

#include "core/filesync.h"
#include "core/globals.h"
#include "update/updatecheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace tillora {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QString WithSlash(const QString &folder)
{
    // Cleaning drops a trailing slash first, so "/opt/app" and "/opt/app//" both end as
    // "/opt/app/", and the root stays "/".
    const QString clean = QDir::cleanPath(folder);
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

bool EnsureOnePrivateFolder(const QString &path, QString *error)
{
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why.arg(QDir::toNativeSeparators(path));
        return false;
    };
    QFileInfo info(path);
    // exists() follows links, so a dangling link looks missing; the second test sends it on to the
    // refusal below instead of to mkdir.
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().mkdir(path))
            return refuse(QStringLiteral("Could not create the folder %1."));
        // QFileInfo caches what it read; without this the new folder would still look absent to
        // the tests below.
        info.refresh();
    }
    // A link or a folder of somebody else could send the updater somewhere another user controls.
    if (info.isSymLink() || !info.isDir())
        return refuse(QStringLiteral("%1 is not a folder of its own."));
    if (info.ownerId() != uint(::getuid()))
        return refuse(QStringLiteral("The folder %1 belongs to another user."));
    if (!QFile::setPermissions(path, kOwnerOnly))
        return refuse(QStringLiteral("Could not make the folder %1 private."));
    info.refresh();
    // The rights are read back because some file systems accept the change without applying it.
    if (info.permissions() & kOthers)
        return refuse(QStringLiteral("Others may still write into the folder %1."));
    return true;
}

bool WriteUpdateIni(const QString &file, const QString &programFolder)
{
    QString error;
    return SaveWholeFile(
        file, "[GENERAL]\nTillorapath=" + QDir::toNativeSeparators(WithSlash(programFolder)).toUtf8() + "\n", error);
}

} // namespace

QString ProgramFolder() { return WithSlash(QCoreApplication::applicationDirPath()); }

QString UpdaterFolder() { return GetProgramDataFolder() + QStringLiteral("tmp/Update/"); }

bool EnsurePrivateFolder(const QString &path, QString *error)
{
    // With the trailing slash left in place, path() would return the folder itself and not its
    // parent.
    const QString clean = QDir::cleanPath(path);
    const QString parent = QFileInfo(clean).path();
    if (!QFileInfo::exists(QFileInfo(parent).path()) && !QDir().mkpath(QFileInfo(parent).path())) {
        if (error)
            *error = QStringLiteral("Could not create the folder %1.").arg(QDir::toNativeSeparators(parent));
        return false;
    }
    // The parent goes first, because whoever can write there could swap the folder below it.
    // Folders further up are created when missing but not tested: for "tmp/Update/" both tmp and
    // Update must be private, the data folder above them need not be.
    return EnsureOnePrivateFolder(parent, error) && EnsureOnePrivateFolder(clean, error);
}

QStringList UpdaterArguments(const QString &version)
{
    // Each entry carries its own blanks and quotes; for 3.2 the last one reads -a "wx32" -v "3.2".
    // Nothing is escaped, which is why the version has to be digits and dots.
    return {QStringLiteral("-h \"0\""), QStringLiteral("-n"),
            QStringLiteral("-a \"wx32\" -v \"") + version + QLatin1Char('"')};
}

bool StartDetachedProcess(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    return QProcess::startDetached(program, arguments, workingFolder);
}

TUpdaterLaunch StartUpdater(const QString &programFolder, const QString &updaterFolder, const QString &version,
                            const std::function<void()> &beforeStart, const TProcessStarter &starter)
{
    TUpdaterLaunch launch;
    const QString source = WithSlash(programFolder) + QLatin1String(kUpdaterFileName);
    const QString folder = WithSlash(updaterFolder);
    launch.Target = folder + QLatin1String(kUpdaterFileName);
    if (!IsVersionText(version)) {
        launch.Status = TUpdaterLaunch::BadVersion;
        launch.Error = QStringLiteral("The announced version is not a version number.");
        return launch;
    }
    if (!QFileInfo(source).isFile()) {
        launch.Status = TUpdaterLaunch::NoUpdater;
        launch.Error = QStringLiteral("The updater program %1 is not in the program folder.")
                           .arg(QDir::toNativeSeparators(source));
        return launch;
    }
    if (!EnsurePrivateFolder(folder, &launch.Error)) {
        launch.Status = TUpdaterLaunch::UnsafeFolder;
        return launch;
    }
    QFile::remove(launch.Target);
    if (!QFile::copy(source, launch.Target) || !QFile::setPermissions(launch.Target, kOwnerOnly)) {
        QFile::remove(launch.Target);
        launch.Status = TUpdaterLaunch::CopyFailed;
        launch.Error =
            QStringLiteral("Could not copy the updater program to %1.").arg(QDir::toNativeSeparators(launch.Target));
        return launch;
    }
    // The updater finds the program through this file; without it it still runs, so a failed
    // write does not stop the hand-over.
    WriteUpdateIni(folder + QLatin1String(kUpdateIniName), programFolder);
    if (beforeStart) {
        try {
            beforeStart();
        } catch (...) {
            // The books are closed with the program anyway.
        }
    }
    if (!starter(launch.Target, UpdaterArguments(version), QDir::cleanPath(folder))) {
        launch.Status = TUpdaterLaunch::StartFailed;
        launch.Error = QStringLiteral("Could not start %1.").arg(QDir::toNativeSeparators(launch.Target));
        return launch;
    }
    launch.Status = TUpdaterLaunch::Started;
    return launch;
}

} // namespace tillora

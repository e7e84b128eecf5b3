// "Tillora Updater": tells the user which version is out and hands over to the updater
// program; and the piece that lets the main window's timer run the background check and
// show this window when it finds a newer version.
#pragma once

#include "update/updatecheck.h"
#include "update/updatehandover.h"
#include "update/updateservice.h"

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

namespace tillora {

class TfmUpdater : public QDialog {
    Q_OBJECT
public:
    TfmUpdater(const QString &currentVersion, const QString &newVersion, const QString &releaseType,
               const QString &website, QWidget *parent = nullptr);

    // "Download and Install": hands over to the updater; the dialog closes when it started,
    // and says why otherwise.
    void btnInstallClick();
    void OpenWebsite();
    // True once the updater was started: the program is to close.
    bool InstallStarted() const { return FInstallStarted; }
    TUpdaterLaunch LastLaunch;

    // The hand-over and the browser (tests put their own in).
    std::function<TUpdaterLaunch(const QString &version)> Install;
    std::function<bool(const QUrl &url)> OpenUrl;

    QLabel *lblCurrentVersion = nullptr;
    QLabel *lblNewVersion = nullptr;
    QLabel *lblReleaseType = nullptr;
    QLabel *lblWebsite = nullptr;
    QPushButton *btnInstall = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QString FNewVersion;
    QString FWebsite;
    bool FInstallStarted = false;
};

// The default hand-over: the updater beside this program, started from the private updater
// folder after the open books let go of their connection.
TUpdaterLaunch InstallFromProgramFolder(const QString &version);

// Help > Check for Updates: asks the update server now (the wait window shows while it waits)
// and says what it answered; a newer version opens the update dialog.
void CheckForUpdatesNow(QWidget *owner);

// Starts the background check for `owner` (the main window) once per run; when a newer version
// is found the dialog is shown, and the window is closed after the updater started.
void EnableUpdateCheck(QWidget *owner);

} // namespace tillora

// The background update check of an open company: the main window's one-second timer asks
// for a check every second tick until one has finished, at most three times in a run, and
// announces a newer version once. Everything runs on the window's thread; the check itself
// is an asynchronous fetch, so no flag is shared with another thread.
#pragma once

#include "update/updatecheck.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace tillora {

class TUpdateService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxChecks = 3;

    TUpdateService(TUpdateSettings settings, QString programVersion, QObject *parent = nullptr);
    ~TUpdateService() override;

    // Starts the timer (ticks of `intervalMs`); called once a company is open.
    void Enable(int intervalMs = 1000);
    bool TimerActive() const { return FTimer.isActive(); }

    // One timer tick: announce a found version, and on every second tick stop the timer when
    // the check is done or start a check.
    void Tick();
    // Starts a check unless one runs, one finished, or three were started; true when started.
    bool StartCheck();

    bool CheckRunning() const { return FChecker != nullptr; }
    bool CheckDone() const { return FCheckDone; }
    int StartCount() const { return FStartCount; }
    bool UpdateAvailable() const { return FUpdateAvailable; }
    QString NewVersion() const { return FNewVersion; }
    QString ReleaseType() const { return FReleaseType; }
    QString ProgramVersion() const { return FProgramVersion; }
    const TUpdateSettings &Settings() const { return FSettings; }

Q_SIGNALS:
    // A newer version is out; emitted once per run from a tick.
    void ShowUpdate(const QString &newVersion, const QString &releaseType);
    // A check ended (also without a usable answer); `counted` is false when it could not be
    // made at all and another one may follow.
    void CheckFinished(const tillora::TUpdateCheckResult &result, bool counted);

private:
    void CheckEnded(const TUpdateCheckResult &result, bool counted);

    TUpdateSettings FSettings;
    QString FProgramVersion;
    QTimer FTimer;
    int FTicks = 0;
    int FStartCount = 0;
    bool FCheckDone = false;
    bool FUpdateAvailable = false;
    QString FNewVersion;
    QString FReleaseType;
    QPointer<TUpdateChecker> FChecker;
};

} // namespace tillora

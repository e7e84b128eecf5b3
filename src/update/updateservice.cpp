#include "update/updateservice.h"

namespace tillora {

TUpdateService::TUpdateService(TUpdateSettings settings, QString programVersion, QObject *parent)
    : QObject(parent), FSettings(std::move(settings)), FProgramVersion(std::move(programVersion))
{
    connect(&FTimer, &QTimer::timeout, this, &TUpdateService::Tick);
}

TUpdateService::~TUpdateService() = default;

void TUpdateService::Enable(int intervalMs)
{
    FTicks = 0;
    FTimer.start(intervalMs);
}

void TUpdateService::Tick()
{
    ++FTicks;
    if (FUpdateAvailable) {
        // Cleared first: the dialog is modal and the timer keeps ticking underneath it.
        FUpdateAvailable = false;
        Q_EMIT ShowUpdate(FNewVersion, FReleaseType);
    }
    if (FTicks < 2)
        return;
    FTicks = 0;
    if (FCheckDone)
        FTimer.stop();
    else
        StartCheck();
}

bool TUpdateService::StartCheck()
{
    if (FChecker || FCheckDone || FStartCount >= kMaxChecks)
        return false;
    ++FStartCount;
    QString error;
    const QUrl url = UpdateFileUrl(FSettings.Server, &error);
    if (url.isEmpty()) {
        // The check could not even be asked for: it does not count as done, so the next
        // second tick tries again until the attempts are used up.
        TUpdateCheckResult result;
        result.Error = error;
        CheckEnded(result, false);
        return true;
    }
    auto *checker = new TUpdateChecker(url, FProgramVersion, FSettings.TimeoutMs, this);
    FChecker = checker;
    connect(checker, &TUpdateChecker::Finished, this, [this, checker](const TUpdateCheckResult &result) {
        FChecker = nullptr;
        checker->deleteLater();
        CheckEnded(result, true);
    });
    checker->Start();
    return true;
}

void TUpdateService::CheckEnded(const TUpdateCheckResult &result, bool counted)
{
    if (counted) {
        // No answer, no file or no version counts as done too: one check per run.
        FCheckDone = true;
        if (result.Status == TUpdateCheckResult::NewerFound) {
            FNewVersion = result.Version;
            FReleaseType = result.ReleaseType;
            FUpdateAvailable = true;
        }
    }
    Q_EMIT CheckFinished(result, counted);
}

} // namespace tillora

/*
 * Checks from the command line whether a newer version is on offer, and turns the outcome into
 * text and an exit code. The configured server can be replaced by an option; its file address is
 * then built and handed to RunUpdateCheck with this program's version. Failures go to ctx.Err,
 * findings to ctx.Out.
 */
#include "cli/cliupdate.h"

#include "core/config.h"
#include "core/globals.h"
#include "update/updatecheck.h"

namespace tillora {

namespace {

constexpr int kExitUpToDate = 0;
// Kept apart from 1, so a script can tell a newer version from a failed check.
constexpr int kExitNewer = 10;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

} // namespace

int UpdateCheckCommand(const QStringList &args, TCliContext &ctx)
{
    LoadConfig();
    InitGlobals();
    // Must follow LoadConfig. The option below replaces the server only; the time-out stays as set
    // here.
    TUpdateSettings settings = TUpdateSettings::FromConfig();
    for (int i = 0; i < args.size(); ++i) {
        // A trailing --url has no word after it, so it falls to the else branch and is reported as
        // a missing value. When the option is repeated, the last server wins.
        if (args.at(i) == QLatin1String("--url") && i + 1 < args.size()) {
            settings.Server = args.at(++i);
        } else {
            ctx.Err << (args.at(i) == QLatin1String("--url") ? "Missing value for " : "Unknown option ") << args.at(i)
                    << "\n";
            return kExitUsage;
        }
    }
    QString error;
    const QUrl url = UpdateFileUrl(settings.Server, &error);
    if (url.isEmpty()) {
        ctx.Err << "Could not check for updates: " << error << "\n";
        return kExitFailed;
    }
    const TUpdateCheckResult result = RunUpdateCheck(url, GlobalVars.AppVersion, settings.TimeoutMs);
    switch (result.Status) {
    case TUpdateCheckResult::Failed:
        ctx.Err << "Could not check for updates at " << url.toString() << ": " << result.Error << "\n";
        return kExitFailed;
    // A server that names no version is not a failure: the command still returns 0.
    case TUpdateCheckResult::NoVersion:
        ctx.Out << "No version found at " << url.toString() << "\n"
                << "Up to date: version " << GlobalVars.AppVersion << "\n";
        return kExitUpToDate;
    case TUpdateCheckResult::NewerFound:
        ctx.Out << "Version found: " << result.Version << "\n"
                << "Newer than " << GlobalVars.AppVersion << ": yes\n";
        if (!result.ReleaseType.isEmpty())
            ctx.Out << "Release Type: " << result.ReleaseType << "\n";
        return kExitNewer;
    case TUpdateCheckResult::UpToDate:
        break;
    }
    ctx.Out << "Version found: " << result.Version << "\n"
            << "Newer than " << GlobalVars.AppVersion << ": no\n";
    return kExitUpToDate;
}

} // namespace tillora

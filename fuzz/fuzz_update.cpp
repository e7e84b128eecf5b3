// The update check over any description file and server setting: the version it takes is a
// version text or nothing, the comparison of versions is a strict order, the address it fetches
// from is https (plain http only on the loopback address) with the fixed path, and a version
// that is not a version text never reaches the updater's command line. A breach aborts, so
// the fuzzer keeps the input.
//
// The input is the description file; its first line is also taken as the server setting and
// the text after its "version" key, as the server wrote it, as the version handed over.
#include "fuzzsupport.h"

#include "update/updatecheck.h"
#include "update/updatehandover.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

using namespace tillora;

const QStringList KVersions{QStringLiteral("0"),
                            QStringLiteral("1.2"),
                            QStringLiteral("1.2.0.0"),
                            QStringLiteral("1.10"),
                            QStringLiteral("255.255.255.255"),
                            QStringLiteral("3.0.1")};

void CheckOrder(const QString &version)
{
    if (IsNewerVersion(version, version))
        fuzz::Differs("update", QStringLiteral("a version is newer than itself: ") + version);
    for (const QString &other : KVersions)
        if (IsNewerVersion(version, other) && IsNewerVersion(other, version))
            fuzz::Differs("update", QStringLiteral("each of %1 and %2 is newer").arg(version, other));
}

void CheckServer(const QString &server)
{
    QString error;
    const QUrl url = UpdateFileUrl(server, &error);
    if (url.isEmpty()) {
        if (error.isEmpty())
            fuzz::Differs("update", QStringLiteral("a refused server without a reason: ") + server);
        return;
    }
    const QString scheme = url.scheme().toLower();
    const bool loopback = url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || QHostAddress(url.host()).isLoopback();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback))
        fuzz::Differs("update", QStringLiteral("fetches over %1 from %2").arg(url.toString(), server));
    if (url.path() != QLatin1String(kUpdateFilePath) || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        fuzz::Differs("update", QStringLiteral("fetches another file: %1 from %2").arg(url.toString(), server));
}

// Hands `version` to the updater with a starter that only records what it was asked.
void CheckHandOver(const QString &version)
{
    static const QString program = [] {
        const QString folder = fuzz::PrivateFolder() + QStringLiteral("/program");
        QDir().mkpath(folder);
        QFile updater(folder + QStringLiteral("/tilloraupdate.exe"));
        if (updater.open(QIODevice::WriteOnly))
            updater.write("updater");
        return folder;
    }();
    const QString updaterFolder = fuzz::PrivateFolder() + QStringLiteral("/data/tmp/Update");
    QStringList asked;
    bool started = false;
    const TUpdaterLaunch launch = StartUpdater(program, updaterFolder, version, {},
                                               [&](const QString &, const QStringList &args, const QString &) {
                                                   started = true;
                                                   asked = args;
                                                   return true;
                                               });
    if (!IsVersionText(version)) {
        if (started || launch.Status != TUpdaterLaunch::BadVersion)
            fuzz::Differs("update", QStringLiteral("a version that is none was handed over: ") + version);
        return;
    }
    if (started && asked != UpdaterArguments(version))
        fuzz::Differs("update", QStringLiteral("the updater got other arguments for ") + version);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::PrepareFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const TUpdateDescription d = ParseUpdateDescription(content);
    static const QRegularExpression digitsAndPoints(QStringLiteral("^[0-9.]*$"));
    if (!d.Version.isEmpty() && (!IsVersionText(d.Version) || !digitsAndPoints.match(d.Version).hasMatch()))
        fuzz::Differs("update", QStringLiteral("took a version that is none: ") + d.Version);
    if (d.Date.size() > 20 || d.ReleaseType.size() > 20)
        fuzz::Differs("update", QStringLiteral("a date or release type past its field"));
    CheckOrder(d.Version);

    const QString text = QString::fromUtf8(content);
    CheckServer(text.section(QLatin1Char('\n'), 0, 0));
    const qsizetype key = text.indexOf(QLatin1String("version"), 0, Qt::CaseInsensitive);
    const QString raw = key < 0 ? QString() : text.mid(key + 7).section(QLatin1Char('\n'), 0, 0).trimmed();
    CheckOrder(raw);
    CheckHandOver(raw);
    if (!d.Version.isEmpty())
        CheckHandOver(d.Version);
    return 0;
}

/*
 * Fetches a small text file from the update server and decides whether the version it names is
 * newer than ours. The settings give the server, UpdateFileUrl turns it into a checked address,
 * and TUpdateChecker downloads from there, parses the text and compares versions. A checker serves
 * for one fetch: FReply is set while it runs, and both success and failure end in Emit, which lets
 * one result out. RunUpdateCheck wraps this for callers that want to wait.
 */
#include "update/updatecheck.h"

#include "core/globals.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace tillora {

QString TUpdateSettings::DefaultServer() { return QStringLiteral("https://www.tillora.com"); }
QString TUpdateSettings::DefaultWebsite() { return QStringLiteral("https://www.tillora.com"); }

TUpdateSettings TUpdateSettings::FromConfig()
{
    TUpdateSettings s;
    const QDomElement defaults = GlobalVars.ConfigDefaults;
    const QString server = defaults.attribute(QStringLiteral("updateserver")).trimmed();
    s.Server = server.isEmpty() ? DefaultServer() : server;
    const QString website = defaults.attribute(QStringLiteral("website")).trimmed();
    s.Website = website.isEmpty() ? DefaultWebsite() : website;
    // A missing, non-numeric, zero or negative value leaves the default: "5000" gives 5000 ms,
    // while "5s" and "0" give 30000.
    bool ok = false;
    const int timeout = defaults.attribute(QStringLiteral("updatetimeout")).toInt(&ok);
    if (ok && timeout > 0)
        s.TimeoutMs = timeout;
    return s;
}

namespace {

bool IsLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QUrl UpdateFileUrl(const QString &server, QString *error)
{
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return QUrl();
    };
    const QUrl base(server.trimmed(), QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty())
        return refuse(QStringLiteral("The update server address \"%1\" is not an address.").arg(server));
    // Whatever the server answers decides which program may be offered to run: it must come
    // over a channel nobody in between can rewrite.
    const QString scheme = base.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && IsLoopbackHost(base.host())))
        return refuse(QStringLiteral("The update server address \"%1\" must begin with https:// "
                                     "(plain http only for the loopback address).")
                          .arg(server));
    if (!base.userInfo().isEmpty() || base.hasQuery() || base.hasFragment()
        || (!base.path().isEmpty() && base.path() != QLatin1String("/")))
        return refuse(QStringLiteral("The update server address \"%1\" must name only the server.").arg(server));
    QUrl url = base;
    url.setPath(QString::fromLatin1(kUpdateFilePath));
    return url;
}

bool ParseVersion(const QString &text, TVersionParts &parts)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){0,3}$"));
    if (!form.match(text).hasMatch())
        return false;
    parts = {0, 0, 0, 0};
    const QStringList numbers = text.split(QLatin1Char('.'));
    for (int i = 0; i < numbers.size(); ++i) {
        const int value = numbers.at(i).toInt();
        // Checked before the cast, which would turn 256 into 0. On this return parts is already
        // partly filled ("1.300" leaves 1,0,0,0), so callers may use it only after true.
        if (value > 255)
            return false;
        parts[size_t(i)] = uint8_t(value);
    }
    return true;
}

bool IsVersionText(const QString &text)
{
    TVersionParts parts;
    return ParseVersion(text, parts);
}

bool IsNewerVersion(const QString &offered, const QString &current)
{
    TVersionParts mine;
    TVersionParts theirs;
    if (!ParseVersion(offered, theirs))
        return false;
    // Our own version comes from the build; should it ever be malformed, any real version is newer.
    if (!ParseVersion(current, mine))
        mine = {0, 0, 0, 0};
    return theirs > mine;
}

TUpdateDescription ParseUpdateDescription(const QByteArray &content)
{
    // The values sit at fixed positions after their keys; the last line of a key wins.
    TUpdateDescription d;
    QString version;
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("version"), Qt::CaseInsensitive)) {
            // The value starts right behind the key, and inner spaces are dropped: "version 3.
            // 2.1" gives "3.2.1". The date and impact lines skip one more character, so
            // "impact=Major" gives "Major". Values are cut at 20 characters.
            version = line.mid(7, 20).trimmed();
            version.remove(QLatin1Char(' '));
        } else if (line.startsWith(QLatin1String("date"), Qt::CaseInsensitive)) {
            d.Date = line.mid(5, 20).trimmed();
        } else if (line.startsWith(QLatin1String("impact"), Qt::CaseInsensitive)) {
            d.ReleaseType = line.mid(7, 20).trimmed();
        }
    }
    // An unusable version stays empty while the other entries are kept; Done reports that as
    // NoVersion.
    if (IsVersionText(version))
        d.Version = version;
    return d;
}

// ---- the fetch ----------------------------------------------------------------------------------

TUpdateChecker::TUpdateChecker(QUrl url, QString currentVersion, int timeoutMs, QObject *parent)
    : QObject(parent), FUrl(std::move(url)), FCurrent(std::move(currentVersion)), FTimeoutMs(timeoutMs)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this,
            [this] { Fail(QStringLiteral("The update server did not answer within %1 ms.").arg(FTimeoutMs)); });
}

TUpdateChecker::~TUpdateChecker()
{
    // abort() emits finished at once, so the reply is disconnected first; otherwise Done would run
    // on an object being destroyed.
    if (FReply) {
        FReply->disconnect(this);
        FReply->abort();
        FReply->deleteLater();
    }
}

bool TUpdateChecker::Running() const { return FReply != nullptr; }

void TUpdateChecker::Start()
{
    // A second call does nothing, whether the fetch is still running or has already reported.
    if (FReply || FEmitted)
        return;
    if (!FUrl.isValid()) {
        // Emits Finished before Start() returns, so listeners must be connected beforehand.
        Fail(QStringLiteral("No valid update server address."));
        return;
    }
    if (!FNetwork)
        FNetwork = new QNetworkAccessManager(this);
    QNetworkRequest request(FUrl);
    // A redirect could lead off the checked address; the file is served where it is asked for.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setMaximumRedirectsAllowed(0);
    FReply = FNetwork->get(request);
    connect(FReply, &QNetworkReply::readyRead, this, &TUpdateChecker::ReadMore);
    connect(FReply, &QNetworkReply::finished, this, &TUpdateChecker::Done);
    FTimer.start(FTimeoutMs);
}

void TUpdateChecker::ReadMore()
{
    if (!FReply)
        return;
    // Asks for at most one byte over the limit: 65537 bytes in FBody prove the file too big
    // without collecting more.
    FBody += FReply->read(kUpdateFileMaxBytes + 1 - FBody.size());
    if (FBody.size() > kUpdateFileMaxBytes)
        Fail(QStringLiteral("The update description is larger than %1 bytes.").arg(kUpdateFileMaxBytes));
}

void TUpdateChecker::Done()
{
    if (!FReply)
        return;
    // Picks up what arrived since the last readyRead. It may call Fail, which clears FReply, hence
    // the second test.
    ReadMore();
    if (!FReply)
        return; // too big: already reported
    QNetworkReply *reply = FReply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        // The status is 0 when no HTTP answer came, as with a refused connection; then the network
        // error text is used instead.
        Fail(status ? QStringLiteral("The update server answered HTTP %1.").arg(status) : reply->errorString());
        return;
    }
    // A redirect ends here: as it is not followed, it arrives without a network error but with a
    // status such as 302.
    if (status != 200) {
        Fail(QStringLiteral("The update server answered HTTP %1.").arg(status));
        return;
    }
    FTimer.stop();
    // Cleared before Emit, so that Running() is already false for listeners. The reply is still
    // emitting its signal, so it is deleted later, not now.
    FReply = nullptr;
    reply->deleteLater();

    TUpdateCheckResult result;
    const TUpdateDescription d = ParseUpdateDescription(FBody);
    result.Version = d.Version;
    result.ReleaseType = d.ReleaseType;
    if (d.Version.isEmpty())
        result.Status = TUpdateCheckResult::NoVersion;
    else
        result.Status =
            IsNewerVersion(d.Version, FCurrent) ? TUpdateCheckResult::NewerFound : TUpdateCheckResult::UpToDate;
    Emit(result);
}

void TUpdateChecker::Fail(const QString &why)
{
    FTimer.stop();
    if (FReply) {
        // FReply is cleared and the signals cut before abort(), whose finished signal would
        // otherwise lead back into Done.
        QNetworkReply *reply = FReply;
        FReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    TUpdateCheckResult result;
    result.Status = TUpdateCheckResult::Failed;
    result.Error = why;
    Emit(result);
}

void TUpdateChecker::Emit(const TUpdateCheckResult &result)
{
    if (FEmitted)
        return;
    // Set before the signal, so that a listener calling back into the checker cannot cause a
    // second result.
    FEmitted = true;
    Q_EMIT Finished(result);
}

TUpdateCheckResult RunUpdateCheck(const QUrl &url, const QString &currentVersion, int timeoutMs)
{
    TUpdateCheckResult result;
    TUpdateChecker checker(url, currentVersion, timeoutMs);
    QEventLoop loop;
    QObject::connect(&checker, &TUpdateChecker::Finished, &loop, [&](const TUpdateCheckResult &r) {
        result = r;
        loop.quit();
    });
    checker.Start();
    // If Start() failed at once, Finished has already come and its quit() had no loop to stop;
    // exec() would then wait forever.
    if (checker.Running())
        loop.exec();
    return result;
}

} // namespace tillora

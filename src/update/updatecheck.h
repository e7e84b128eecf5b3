// The update check: where the description of the newest version is published, how it is read,
// how its version compares with ours, and the fetch itself (asynchronous on the caller's thread,
// capped in size and time, so nothing from the network can hold or flood the program).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <array>
#include <cstdint>

class QNetworkAccessManager;
class QNetworkReply;

namespace tillora {

// The path of the description file on the update server; only the server is a setting.
inline constexpr const char *kUpdateFilePath = "/vx-assets/updater/vx3/tilloraupdate.txt";
// A description file is a few lines; anything past this is not one.
inline constexpr qint64 kUpdateFileMaxBytes = 64 * 1024;

// The settings of the check, attributes of bostand.cfg's `defaults` element.
struct TUpdateSettings {
    QString Server;        // "updateserver": scheme, host and optional port
    QString Website;       // "website": the page the dialog's link opens
    int TimeoutMs = 30000; // "updatetimeout": milliseconds until a silent server counts as failed

    static QString DefaultServer();
    static QString DefaultWebsite();
    // Reads the settings from the loaded configuration; missing values take their defaults.
    static TUpdateSettings FromConfig();
};

// The address of the description file on `server`. Only https is accepted, and plain http for
// the loopback address (a test server, a local mirror). Empty with `error` set otherwise.
QUrl UpdateFileUrl(const QString &server, QString *error = nullptr);

// A version of at most four parts, each one byte; missing parts are 0.
using TVersionParts = std::array<uint8_t, 4>;

// True for one to four numbers of at most 255 joined by "." and nothing else: the only form
// that is shown, compared or handed to the updater.
bool IsVersionText(const QString &text);
// The parts of a version text; false when it is not one (IsVersionText).
bool ParseVersion(const QString &text, TVersionParts &parts);
// True when `offered` is newer than `current`: the first part that differs decides. A text
// that is not a version is never newer.
bool IsNewerVersion(const QString &offered, const QString &current);

// The entries of a description file. Version is empty when the file has no version line or
// its value is not a version.
struct TUpdateDescription {
    QString Version;
    QString Date;
    QString ReleaseType;
};

TUpdateDescription ParseUpdateDescription(const QByteArray &content);

struct TUpdateCheckResult {
    enum TStatus {
        UpToDate,   // the file names our version or an older one
        NewerFound, // Version and ReleaseType hold what the file announces
        NoVersion,  // the file was read but names no usable version
        Failed,     // no answer, an HTTP error, a refused connection, the time-out, too big
    };
    TStatus Status = Failed;
    QString Version;
    QString ReleaseType;
    QString Error; // for Failed: why, in plain words
};

// One fetch of the description file. Start() returns at once; Finished is emitted exactly once
// (also on the time-out), on the thread that owns the object.
class TUpdateChecker : public QObject {
    Q_OBJECT
public:
    TUpdateChecker(QUrl url, QString currentVersion, int timeoutMs, QObject *parent = nullptr);
    ~TUpdateChecker() override;

    void Start();
    bool Running() const;

Q_SIGNALS:
    void Finished(const tillora::TUpdateCheckResult &result);

private:
    void ReadMore();
    void Done();
    void Fail(const QString &why);
    void Emit(const TUpdateCheckResult &result);

    QUrl FUrl;
    QString FCurrent;
    int FTimeoutMs;
    QNetworkAccessManager *FNetwork = nullptr;
    QPointer<QNetworkReply> FReply;
    QTimer FTimer;
    QByteArray FBody;
    bool FEmitted = false;
};

// Runs one check and waits for it in a local event loop (the command line has nothing else
// to do meanwhile).
TUpdateCheckResult RunUpdateCheck(const QUrl &url, const QString &currentVersion, int timeoutMs);

} // namespace tillora

Q_DECLARE_METATYPE(tillora::TUpdateCheckResult)

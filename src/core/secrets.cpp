#include "core/secrets.h"

#include "core/globals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <qt6keychain/keychain.h>

#include <cstdio>

namespace tillora {

namespace {

const QString kKeychainService = QStringLiteral("Tillora");

std::unique_ptr<TSecretStore> &StoreRef()
{
    static std::unique_ptr<TSecretStore> store;
    return store;
}

// QtKeychain jobs are asynchronous; the store is used from the main thread only, so a local
// event loop waits for each one.
template <typename Job>
bool RunJob(Job &job)
{
    if (!QCoreApplication::instance())
        return false;
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    job.setAutoDelete(false);
    job.start();
    if (!done)
        loop.exec();
    return job.error() == QKeychain::NoError;
}

} // namespace

TFileSecretBackend::TFileSecretBackend(QString fileName) : FFileName(std::move(fileName)) {}

QHash<QString, QString> TFileSecretBackend::Load() const
{
    QHash<QString, QString> values;
    QFile file(FFileName);
    // A file not yet created reads as an empty set, so the first Write can start from it.
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QJsonObject obj = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        values.insert(it.key(), it.value().toString());
    return values;
}

bool TFileSecretBackend::Store(const QHash<QString, QString> &values) const
{
    QJsonObject obj;
    for (auto it = values.begin(); it != values.end(); ++it)
        obj.insert(it.key(), it.value());
    // QTemporaryFile creates its file with mode 0600; renaming it over the old one keeps that
    // mode and never leaves a half-written file behind.
    QTemporaryFile tmp(FFileName + QStringLiteral(".XXXXXX"));
    if (!tmp.open())
        return false;
    const QByteArray data = QJsonDocument(obj).toJson();
    // The flush brings out write errors, such as a full disk, while the old file is still in
    // place.
    if (tmp.write(data) != data.size() || !tmp.flush())
        return false;
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    tmp.close();
    // The temporary file sits beside the target, so both are on one file system and the rename
    // replaces it in one step. QFile::rename would refuse an existing target.
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(FFileName).constData()) != 0)
        return false;
    // Switched off only after the rename; until then each early return lets the destructor delete
    // the temporary file.
    tmp.setAutoRemove(false);
    return true;
}

bool TFileSecretBackend::Write(const QString &key, const QString &value)
{
    auto values = Load();
    values.insert(key, value);
    return Store(values);
}

std::optional<QString> TFileSecretBackend::Read(const QString &key)
{
    const auto values = Load();
    const auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    return it.value();
}

bool TFileSecretBackend::Remove(const QString &key)
{
    auto values = Load();
    // A key that is not there counts as removed, and the file is left untouched.
    if (values.remove(key) == 0)
        return true;
    return Store(values);
}

bool TKeychainSecretBackend::Write(const QString &key, const QString &value)
{
    QKeychain::WritePasswordJob job(kKeychainService);
    job.setKey(key);
    job.setTextData(value);
    return RunJob(job);
}

std::optional<QString> TKeychainSecretBackend::Read(const QString &key)
{
    QKeychain::ReadPasswordJob job(kKeychainService);
    job.setKey(key);
    // A missing entry and a failed keychain look the same to the caller; both send
    // TSecretStore::Get on to the fallback.
    if (!RunJob(job))
        return std::nullopt;
    return job.textData();
}

bool TKeychainSecretBackend::Remove(const QString &key)
{
    QKeychain::DeletePasswordJob job(kKeychainService);
    job.setKey(key);
    return RunJob(job);
}

TSecretStore::TSecretStore(std::unique_ptr<TSecretBackend> primary, std::unique_ptr<TSecretBackend> fallback)
    : FPrimary(std::move(primary)), FFallback(std::move(fallback))
{
}

bool TSecretStore::Put(const QString &key, const QString &value)
{
    FCache.insert(key, value);
    if (FPrimary && FPrimary->Write(key, value)) {
        // Drops the older copy, which Get could otherwise return once the keychain stops
        // answering.
        if (FFallback)
            FFallback->Remove(key);
        return true;
    }
    return FFallback && FFallback->Write(key, value);
}

QString TSecretStore::Get(const QString &key)
{
    if (const auto it = FCache.constFind(key); it != FCache.constEnd())
        return it.value();
    std::optional<QString> value;
    if (FPrimary)
        value = FPrimary->Read(key);
    // Tests for no value, not for an empty one: an empty password found in the keychain ends the
    // search.
    if (!value && FFallback)
        value = FFallback->Read(key);
    // Misses are not cached, so a key absent now is looked up again next time.
    if (value)
        FCache.insert(key, *value);
    return value.value_or(QString());
}

void TSecretStore::Remove(const QString &key)
{
    FCache.remove(key);
    // The value may sit in either backend, depending on which one took the write, so both are
    // cleared.
    if (FPrimary)
        FPrimary->Remove(key);
    if (FFallback)
        FFallback->Remove(key);
}

TSecretStore &SecretStore()
{
    auto &store = StoreRef();
    if (!store) {
        auto file = std::make_unique<TFileSecretBackend>(GetProgramDataFolder() + QStringLiteral("credentials.json"));
        std::unique_ptr<TSecretBackend> keychain;
        // With the variable set to "file" the primary stays null, and TSecretStore then works with
        // the file alone.
        if (qEnvironmentVariable("TILLORA_SECRET_STORE") != QLatin1String("file"))
            keychain = std::make_unique<TKeychainSecretBackend>();
        store = std::make_unique<TSecretStore>(std::move(keychain), std::move(file));
    }
    return *store;
}

// A null store makes the next SecretStore() build the standard one. References obtained earlier
// dangle after this call.
void ResetSecretStore(std::unique_ptr<TSecretStore> store) { StoreRef() = std::move(store); }

} // namespace tillora

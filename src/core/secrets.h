// Where passwords live: the desktop keyring when one runs, otherwise a file that only the
// user can read (mode 0600, like ~/.pgpass). bostand.cfg only ever holds a reference to them.
#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace tillora {

class TSecretBackend {
public:
    virtual ~TSecretBackend() = default;
    virtual QString Name() const = 0;
    virtual bool Write(const QString &key, const QString &value) = 0;
    virtual std::optional<QString> Read(const QString &key) = 0;
    virtual bool Remove(const QString &key) = 0;
};

// A JSON object of key -> secret in one file, rewritten atomically and never readable by
// anyone but the owner.
class TFileSecretBackend : public TSecretBackend {
public:
    explicit TFileSecretBackend(QString fileName);
    QString Name() const override { return QStringLiteral("file"); }
    bool Write(const QString &key, const QString &value) override;
    std::optional<QString> Read(const QString &key) override;
    bool Remove(const QString &key) override;
    const QString &FileName() const { return FFileName; }

private:
    QHash<QString, QString> Load() const;
    bool Store(const QHash<QString, QString> &values) const;
    QString FFileName;
};

// The desktop keyring through QtKeychain. Fails at once where no keyring runs.
class TKeychainSecretBackend : public TSecretBackend {
public:
    QString Name() const override { return QStringLiteral("keychain"); }
    bool Write(const QString &key, const QString &value) override;
    std::optional<QString> Read(const QString &key) override;
    bool Remove(const QString &key) override;
};

// The process-wide store: keeps what it has seen in memory, writes to the keyring and falls
// back to the file when the keyring refuses. TILLORA_SECRET_STORE=file skips the keyring.
class TSecretStore {
public:
    TSecretStore(std::unique_ptr<TSecretBackend> primary, std::unique_ptr<TSecretBackend> fallback);

    // True when the secret reached lasting storage; it stays readable in this process anyway.
    bool Put(const QString &key, const QString &value);
    QString Get(const QString &key);
    void Remove(const QString &key);

private:
    std::unique_ptr<TSecretBackend> FPrimary;
    std::unique_ptr<TSecretBackend> FFallback;
    QHash<QString, QString> FCache;
};

TSecretStore &SecretStore();
// Replaces the process-wide store (tests, or after the data folder changed).
void ResetSecretStore(std::unique_ptr<TSecretStore> store = nullptr);

} // namespace tillora

#pragma once

#include <map>
#include <optional>

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/network/BridgeInfo.h"

namespace pellanor
{

// Why credentials could not be saved; the sentence is for the user and never holds a key.
class CredentialError
{
public:
    explicit CredentialError(QString message)
        : m_message(std::move(message))
    {
    }
    QString description() const { return m_message; }
    bool operator==(const CredentialError &) const = default;

private:
    QString m_message;
};

// Each paired bridge's credentials, one item per bridge, found by the bridge id in upper case.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // Replaces the bridge's item in one step. Throws CredentialError when it can't; the old item then stays.
    virtual QCoro::Task<> save(BridgeCredentials credentials, QString bridgeID) = 0;
    // nullopt when there is no item or it does not hold credentials; throws CredentialError, saying why, when the
    // keyring itself cannot be reached.
    virtual QCoro::Task<std::optional<BridgeCredentials>> load(QString bridgeID) = 0;
    // Removes the bridge's item; the outcome is not reported.
    virtual QCoro::Task<> remove(QString bridgeID) = 0;

    // The item's account: the bridge id in upper case.
    static QString account(const QString &bridgeID) { return bridgeID.toUpper(); }
    // "Vantrelisk – Hue bridge " and the id in upper case.
    static QString label(const QString &bridgeID);
    // The item's value: the credentials as compact JSON.
    static QByteArray encode(const BridgeCredentials &credentials);
    static std::optional<BridgeCredentials> decode(const QByteArray &bytes);
};

// Credentials kept in memory, for tests and for runs that must not touch the user's keyring.
class MemoryCredentialStore final : public CredentialStore
{
public:
    QCoro::Task<> save(BridgeCredentials credentials, QString bridgeID) override;
    QCoro::Task<std::optional<BridgeCredentials>> load(QString bridgeID) override;
    QCoro::Task<> remove(QString bridgeID) override;

    // While set, every save fails as a keyring would that refuses the write.
    void setFailsSaving(bool fails) { m_failsSaving = fails; }
    // While set, every save and load fails with this reason, as when no keyring runs.
    void setUnavailable(std::optional<QString> reason) { m_unavailable = std::move(reason); }
    // The stored values by account.
    const std::map<QString, QByteArray> &items() const { return m_items; }
    int removeCount() const { return m_removeCount; }

private:
    std::map<QString, QByteArray> m_items;
    bool m_failsSaving = false;
    std::optional<QString> m_unavailable;
    int m_removeCount = 0;
};

}

#pragma once

#include <QString>

#include "pellanor/store/CredentialStore.h"

namespace vantrelisk
{

// Credentials in the desktop's keyring (Secret Service on Linux, the Keychain on macOS) through QtKeychain, under
// one service per profile. Never falls back to a plain-text file.
class KeychainCredentialStore final : public pellanor::CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service);

    const QString &service() const { return m_service; }

    QCoro::Task<> save(pellanor::BridgeCredentials credentials, QString bridgeID) override;
    QCoro::Task<std::optional<pellanor::BridgeCredentials>> load(QString bridgeID) override;
    QCoro::Task<> remove(QString bridgeID) override;

private:
    QString m_service;
};

}

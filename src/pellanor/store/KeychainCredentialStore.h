#pragma once

#include <QString>

#include "pellanor/store/CredentialStore.h"

namespace pellanor
{

// Credentials in the desktop's keyring (Secret Service on Linux, the Keychain on macOS) through QtKeychain, under
// one service per profile. Never falls back to a plain-text file.
class KeychainCredentialStore final : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service);

    const QString &service() const { return m_service; }

    QCoro::Task<> save(BridgeCredentials credentials, QString bridgeID) override;
    QCoro::Task<std::optional<BridgeCredentials>> load(QString bridgeID) override;
    QCoro::Task<> remove(QString bridgeID) override;

private:
    QString m_service;
};

}

#include "platform/KeychainCredentialStore.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

namespace vantrelisk
{

using pellanor::BridgeCredentials;
using pellanor::CredentialError;
using pellanor::CredentialStore;

using namespace Qt::StringLiterals;

namespace
{

// Jobs live in the coroutine's frame, so they cannot go away while awaited.
void prepare(QKeychain::Job &job, const QString &bridgeID)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(CredentialStore::account(bridgeID));
}

}

KeychainCredentialStore::KeychainCredentialStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<> KeychainCredentialStore::save(BridgeCredentials credentials, QString bridgeID)
{
    // The keyring overwrites an item with the same service and account in one write, so a refused write leaves
    // the old credentials in place.
    QKeychain::WritePasswordJob job(m_service);
    prepare(job, bridgeID);
    job.setBinaryData(encode(credentials));
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError) {
        throw CredentialError(u"The key of bridge "_s + account(bridgeID) + u" could not be saved in the keyring: "_s
            + job.errorString());
    }
}

QCoro::Task<std::optional<BridgeCredentials>> KeychainCredentialStore::load(QString bridgeID)
{
    QKeychain::ReadPasswordJob job(m_service);
    prepare(job, bridgeID);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError) {
        co_return std::nullopt;
    }
    co_return decode(job.binaryData());
}

QCoro::Task<> KeychainCredentialStore::remove(QString bridgeID)
{
    QKeychain::DeletePasswordJob job(m_service);
    prepare(job, bridgeID);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

}

#include "platform/KeychainCredentialStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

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

bool keyringAnswers()
{
#ifdef Q_OS_MACOS
    return true;
#else
    static const QString name = u"org.freedesktop.secrets"_s;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon) {
        return false;
    }
    if (daemon->isServiceRegistered(name).value()) {
        return true;
    }
    return daemon->activatableServiceNames().value().contains(name);
#endif
}

// Named, so that a user without one knows what to start or install.
QString keyringService()
{
#ifdef Q_OS_MACOS
    return u"the Keychain"_s;
#else
    return u"the Secret Service (org.freedesktop.secrets)"_s;
#endif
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
        throw CredentialError(u"The key of bridge %1 could not be kept in the keyring, %2: %3"_s.arg(
            account(bridgeID), keyringService(), job.errorString()));
    }
}

QCoro::Task<std::optional<BridgeCredentials>> KeychainCredentialStore::load(QString bridgeID)
{
    QKeychain::ReadPasswordJob job(m_service);
    prepare(job, bridgeID);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    // Without a keyring the backend says "not found" too; only a keyring that answers can lack the item.
    if (job.error() == QKeychain::EntryNotFound && keyringAnswers()) {
        co_return std::nullopt;
    }
    if (job.error() != QKeychain::NoError) {
        throw CredentialError(u"The keyring, %1, could not be read: %2"_s.arg(keyringService(), job.errorString()));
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

/*
 * Encodes bridge credentials as compact JSON and decodes them again, and keeps such bytes in
 * memory under the upper-case bridge id. The memory store holds the encoded form rather than the
 * object, so each load that finds an item also runs the decoding.
 */
#include "pellanor/store/CredentialStore.h"

#include "pellanor/core/Text.h"

namespace pellanor
{

using namespace Qt::StringLiterals;

QString CredentialStore::label(const QString &bridgeID)
{
    return u"Vantrelisk \u2013 Hue bridge "_s + account(bridgeID);
}

QByteArray CredentialStore::encode(const BridgeCredentials &credentials)
{
    return QByteArray::fromStdString(credentials.json().compactString());
}

std::optional<BridgeCredentials> CredentialStore::decode(const QByteArray &bytes)
{
    const std::optional<JSONValue> json
        = JSONValue::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // Bytes that are not JSON give nullopt, which a caller of load() cannot tell from a missing
    // item.
    return json ? BridgeCredentials::decode(*json) : std::nullopt;
}

QCoro::Task<> MemoryCredentialStore::save(BridgeCredentials credentials, QString bridgeID)
{
    // Both checks come before the map is touched, so a failed save leaves the old item.
    if (m_unavailable) {
        throw CredentialError(*m_unavailable);
    }
    if (m_failsSaving) {
        throw CredentialError(u"The key of this bridge could not be saved in the keyring."_s);
    }
    m_items.insert_or_assign(account(bridgeID), encode(credentials));
    co_return;
}

QCoro::Task<std::optional<BridgeCredentials>> MemoryCredentialStore::load(QString bridgeID)
{
    if (m_unavailable) {
        throw CredentialError(*m_unavailable);
    }
    const auto found = m_items.find(account(bridgeID));
    if (found == m_items.end()) {
        co_return std::nullopt;
    }
    co_return decode(found->second);
}

QCoro::Task<> MemoryCredentialStore::remove(QString bridgeID)
{
    // Counts calls, not removals: an unknown id counts too.
    ++m_removeCount;
    m_items.erase(account(bridgeID));
    co_return;
}

}

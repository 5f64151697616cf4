/*
 * Keeps the connections, the selection and the requests that screens pass each other, and
 * announces changes by signal. load builds the connections from the registry and the keyring,
 * settles the selection and then starts connecting, recording, discovery and the host watch.
 * addPairedBridge, trustCertificate and forget change the list later and hand the old connection
 * to retire, which defers its deletion. The datastores in V1StoreRegistry outlive such
 * replacements because they look the connection up by id again when they need a client.
 */
#include "shell/AppModel.h"

#include <algorithm>

#include <QSettings>

#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "shared/MasterDetailSplit.h"
#include "shell/AppSettings.h"
#include "shell/PageMemory.h"
#include "shell/SensorHistoryService.h"
#include "shell/SystemNavigator.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::BridgeCredentials;
using pellanor::BridgeInfo;
using pellanor::toQString;
using pellanor::toStdString;

namespace vantrelisk
{

V1StoreRegistry::V1StoreRegistry(pellanor::Clock &clock, ConnectionFor connectionFor)
    : m_clock(clock)
    , m_connectionFor(std::move(connectionFor))
{
}

// Defined here because the header only declares HueClient, and destroying m_placeholder needs the
// full type.
V1StoreRegistry::~V1StoreRegistry() = default;

QDateTime V1StoreRegistry::now() const
{
    return m_clock.wallNow();
}

// Creates the store on the first call for an id and returns the same one afterwards. The map holds
// pointers, so a returned reference stays good while other stores are added.
pellanor::V1Datastore &V1StoreRegistry::store(const std::string &bridgeID)
{
    if (const auto found = m_stores.find(bridgeID); found != m_stores.end()) {
        return *found->second;
    }
    auto store = std::make_unique<pellanor::V1Datastore>([this, bridgeID]() -> pellanor::HueClient * {
        if (BridgeConnection *bridge = m_connectionFor(bridgeID)) {
            return &bridge->client();
        }
        if (!m_placeholder) {
            // No key: every classic call fails with the not-paired error before anything is sent.
            m_placeholder = std::make_unique<pellanor::HueClient>(u"invalid.invalid"_s);
        }
        return m_placeholder.get();
    });
    store->setNow([this] { return now(); });
    return *m_stores.emplace(bridgeID, std::move(store)).first->second;
}

// Without a clock the system one is used; settings, registry, credentials and sensorHistory are
// dereferenced at once and must not be null.
AppModel::AppModel(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_settings(*dependencies.settings)
    , m_registry(*dependencies.registry)
    , m_credentials(*dependencies.credentials)
    , m_sensorHistory(*dependencies.sensorHistory)
    , m_clock(dependencies.clock ? dependencies.clock : &pellanor::Clock::system())
    , m_discovery(std::move(dependencies.discovery))
    , m_systemNavigator(std::make_unique<SystemNavigator>())
    , m_splitSettings(std::make_unique<SplitSettingsHub>(m_settings))
    , m_v1Stores(std::make_unique<V1StoreRegistry>(
          *m_clock, [this](const std::string &bridgeID) { return connection(bridgeID); }))
    , m_pageMemory(std::make_unique<PageMemory>())
{
    Q_ASSERT(m_discovery);
    // In the registry's own words: a list moved aside, a save that failed, changes that will not be remembered.
    connect(&m_registry, &pellanor::BridgeRegistry::problemReported, this,
        [this](const QString &message) { notify(message); });
    // A problem reported before the connect above would have gone unheard here, so it is picked up
    // from lastProblem.
    if (m_registry.lastProblem()) {
        notify(*m_registry.lastProblem());
    }
}

AppModel::~AppModel() = default;

// Bridges are read one after another, with a possible suspension at each keyring lookup, so
// m_loading keeps a second call out while the first waits. The connection and bridge signals come
// last, when the list and the selection are settled and isLoaded is true.
QCoro::Task<> AppModel::load()
{
    if (m_loading || m_loaded) {
        co_return;
    }
    m_loading = true;
    // The section does not wait for the keyring: a section chosen meanwhile (a launch URL, the sidebar) is newer
    // than the stored one and must not be overwritten when the bridges arrive.
    if (const std::optional<AppSection> section = sectionFromRaw(settings::selectedSection.read(m_settings))) {
        if (section != m_selectedSection) {
            // Set directly rather than through setSelectedSection, which would write the value
            // just read back to the settings.
            m_selectedSection = section;
            emit selectedSectionChanged();
        }
    }
    // The model may be deleted while a lookup is suspended, so no member is touched after co_await
    // until self has been checked.
    const QPointer<AppModel> self(this);
    // A bridge without a key in the keyring stays in the registry but gets no connection.
    for (const BridgeInfo &info : m_registry.load()) {
        std::optional<BridgeCredentials> credentials;
        QString unreadable;
        try {
            credentials = co_await m_credentials.load(toQString(info.id));
        } catch (const pellanor::CredentialError &error) {
            unreadable = error.description();
        } catch (...) {
            unreadable = u"The keyring could not be read."_s;
        }
        if (!self) {
            co_return;
        }
        // A key gives a connection; a read error and a missing key give different notices, both
        // naming the bridge to pair again.
        if (credentials) {
            m_connections.push_back(makeConnection(info, *credentials));
        } else if (!unreadable.isEmpty()) {
            notify(u"\u201C%1\u201D is remembered, but its key could not be read, so it is not connected. %2"_s.arg(
                       toQString(info.name), unreadable),
                info);
        } else {
            notify(u"\u201C%1\u201D is remembered, but the keyring holds no key for it, so it is not connected. "_s
                   u"Pair it again to use it."_s.arg(toQString(info.name)),
                info);
        }
    }

    // A stored bridge without a connection gives way to the first one. That fallback is not
    // stored, so the user's choice applies again on a later start when its key can be read.
    const QString storedBridge = settings::selectedBridgeID.read(m_settings);
    if (!storedBridge.isEmpty() && connection(toStdString(storedBridge))) {
        m_selectedBridgeID = toStdString(storedBridge);
    } else if (!m_connections.empty()) {
        m_selectedBridgeID = m_connections.front()->id();
    }

    for (const auto &connection : m_connections) {
        connection->connectToBridge();
    }
    for (const auto &connection : m_connections) {
        m_sensorHistory.ensureRecorder(*connection);
    }
    m_discovery->start();
    // scheduleHostWatch rearms itself, so starting it twice would leave two chains running.
    if (!m_watchingHosts) {
        m_watchingHosts = true;
        scheduleHostWatch();
    }

    m_loading = false;
    m_loaded = true;
    emit connectionsChanged();
    emit selectedBridgeIDChanged();
    emit loaded();
}

std::vector<BridgeConnection *> AppModel::connections() const
{
    std::vector<BridgeConnection *> list;
    list.reserve(m_connections.size());
    for (const auto &connection : m_connections) {
        list.push_back(connection.get());
    }
    return list;
}

BridgeConnection *AppModel::current() const
{
    // The selected id may have no connection: with A and C connected and B selected, A is
    // returned.
    if (m_selectedBridgeID) {
        if (BridgeConnection *selected = connection(*m_selectedBridgeID)) {
            return selected;
        }
    }
    return m_connections.empty() ? nullptr : m_connections.front().get();
}

BridgeConnection *AppModel::connection(const std::string &bridgeID) const
{
    for (const auto &connection : m_connections) {
        if (connection->id() == bridgeID) {
            return connection.get();
        }
    }
    return nullptr;
}

void AppModel::setSelectedBridgeID(std::optional<std::string> id)
{
    if (id == m_selectedBridgeID) {
        return;
    }
    m_selectedBridgeID = std::move(id);
    emit selectedBridgeIDChanged();
}

// Writes the id even when it is already selected, because load and forget can select a bridge
// without storing it.
void AppModel::chooseBridge(const std::string &id)
{
    setSelectedBridgeID(id);
    settings::selectedBridgeID.write(m_settings, toQString(id));
}

void AppModel::setSelectedSection(std::optional<AppSection> section)
{
    if (section == m_selectedSection) {
        return;
    }
    m_selectedSection = section;
    // Clearing the section leaves the stored one alone, so the next load restores the last section
    // that was chosen.
    if (section) {
        settings::selectedSection.write(m_settings, rawValue(*section));
    }
    emit selectedSectionChanged();
}

// Here, as in the setters below down to setEditDeviceRequest, an equal value emits nothing, and a
// new one is in place before the signal.
void AppModel::setScenesTab(std::optional<ScenesTab> tab)
{
    if (tab != m_scenesTab) {
        m_scenesTab = tab;
        emit scenesTabChanged();
    }
}

void AppModel::setAddingBridge(bool adding)
{
    if (adding != m_isAddingBridge) {
        m_isAddingBridge = adding;
        emit isAddingBridgeChanged();
    }
}

void AppModel::setAddingDevices(bool adding)
{
    if (adding != m_isAddingDevices) {
        m_isAddingDevices = adding;
        emit isAddingDevicesChanged();
    }
}

void AppModel::setAddDevicesRoomID(std::optional<std::string> roomID)
{
    if (roomID != m_addDevicesRoomID) {
        m_addDevicesRoomID = std::move(roomID);
        emit addDevicesRoomIDChanged();
    }
}

void AppModel::setBridgeRepair(std::optional<BridgeRepair> repair)
{
    if (repair != m_bridgeRepair) {
        m_bridgeRepair = std::move(repair);
        emit bridgeRepairChanged();
    }
}

void AppModel::setPendingBridgeRemoval(std::optional<std::string> bridgeID)
{
    if (bridgeID != m_pendingBridgeRemoval) {
        m_pendingBridgeRemoval = std::move(bridgeID);
        emit pendingBridgeRemovalChanged();
    }
}

void AppModel::setReplaceRequest(std::optional<ReplaceLightRequest> request)
{
    if (request != m_replaceRequest) {
        m_replaceRequest = std::move(request);
        emit replaceRequestChanged();
    }
}

void AppModel::setEditDeviceRequest(std::optional<DeviceEditRequest> request)
{
    if (request != m_editDeviceRequest) {
        m_editDeviceRequest = std::move(request);
        emit editDeviceRequestChanged();
    }
}

// Both arguments are taken by value because the coroutine can suspend while the key is saved, and
// a reference might outlive what the caller passed. A failed save does not stop the pairing: the
// connection is built from the credentials in memory.
QCoro::Task<> AppModel::addPairedBridge(BridgeInfo info, BridgeCredentials credentials)
{
    const QPointer<AppModel> self(this);
    QString failure;
    try {
        co_await m_credentials.save(credentials, toQString(info.id));
    } catch (const pellanor::CredentialError &error) {
        failure = error.description();
    } catch (...) {
        failure = u"The keyring refused the key."_s;
    }
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        notify(u"\u201C%1\u201D is paired for now, but its key could not be kept, so it will have to be paired again "_s
               u"the next time Vantrelisk starts. %2"_s.arg(toQString(info.name), failure));
    }
    m_registry.upsert(info);
    const auto old = std::find_if(m_connections.begin(), m_connections.end(),
        [&](const auto &connection) { return connection->id() == info.id; });
    // The old connection leaves the list before it is disconnected, so a lookup by id during its
    // shutdown does not find it.
    if (old != m_connections.end()) {
        std::unique_ptr<BridgeConnection> replaced = std::move(*old);
        m_connections.erase(old);
        retire(std::move(replaced));
        // A recorder follows one connection's events: the old one would keep listening to a connection that is
        // gone, and the new one's samples would be lost.
        m_sensorHistory.stop(info.id);
    }
    m_connections.push_back(makeConnection(info, credentials));
    // Refers to the connection, not to its slot, so it holds even if a listener of
    // connectionsChanged makes the vector grow.
    BridgeConnection &added = *m_connections.back();
    emit connectionsChanged();
    added.connectToBridge();
    m_sensorHistory.ensureRecorder(added);
    chooseBridge(info.id);
    setAddingBridge(false);
}

void AppModel::notify(QString text, std::optional<BridgeInfo> pairAgain)
{
    m_notices.push_back(
        AppNotice { .id = QUuid::createUuid(), .text = std::move(text), .pairAgain = std::move(pairAgain) });
    emit noticesChanged();
}

void AppModel::dismissNotice(const QUuid &id)
{
    if (std::erase_if(m_notices, [&](const AppNotice &notice) { return notice.id == id; }) > 0) {
        emit noticesChanged();
    }
}

// Works for a remembered bridge without a connection too: the list steps find nothing, and the
// registry entry is still removed.
void AppModel::forget(const std::string &bridgeID)
{
    if (BridgeConnection *found = connection(bridgeID)) {
        found->disconnectFromBridge();
    }
    m_sensorHistory.stop(bridgeID); // its readings stay on the computer, for when it is added again
    m_pageMemory->forget(bridgeID);
    // Holds the connections until after the signal, so listeners see a list without them while the
    // objects still exist.
    std::vector<std::unique_ptr<BridgeConnection>> removed;
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if ((*it)->id() == bridgeID) {
            removed.push_back(std::move(*it));
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
    if (!removed.empty()) {
        emit connectionsChanged();
    }
    for (auto &connection : removed) {
        retire(std::move(connection));
    }
    m_registry.remove(bridgeID); // the registry owns the key: it deletes it with the entry
    // Forgetting the selected B out of A, B and C selects A; forgetting the last one leaves no
    // selection. The stored id is not changed here, and load falls back when it finds no
    // connection for it.
    if (m_selectedBridgeID == bridgeID) {
        setSelectedBridgeID(m_connections.empty() ? std::nullopt : std::optional(m_connections.front()->id()));
    }
}

void AppModel::replaceLight(std::optional<std::string> oldDeviceID, std::optional<std::string> newDeviceID)
{
    setReplaceRequest(ReplaceLightRequest {
        .id = QUuid::createUuid(), .oldDeviceID = std::move(oldDeviceID), .newDeviceID = std::move(newDeviceID) });
}

// For an id without a connection nothing happens, and the pin is not recorded. The new connection
// takes the old one's place in the list, so the fallback in current still gives the same bridge;
// addPairedBridge would move it to the end.
void AppModel::trustCertificate(const std::string &bridgeID, const std::string &pin)
{
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
        [&](const auto &connection) { return connection->id() == bridgeID; });
    if (found == m_connections.end()) {
        return;
    }
    BridgeInfo info = (*found)->info();
    info.certificateSHA256 = pin;
    const BridgeCredentials credentials = (*found)->credentials();
    m_sensorHistory.stop(bridgeID);
    std::unique_ptr<BridgeConnection> replaced = std::move(*found);
    *found = makeConnection(info, credentials);
    BridgeConnection &trusted = **found;
    retire(std::move(replaced));
    m_registry.update(info);
    emit connectionsChanged();
    trusted.connectToBridge();
    m_sensorHistory.ensureRecorder(trusted);
}

std::unique_ptr<BridgeConnection> AppModel::makeConnection(BridgeInfo info, BridgeCredentials credentials)
{
    auto connection
        = std::make_unique<BridgeConnection>(std::move(info), std::move(credentials), &m_registry, *m_clock);
    // The id is read from the connection because info has been moved from. The store outlives its
    // connections, so each new one has to be tied to it again.
    pellanor::retryFailedReads(m_v1Stores->store(connection->id()), *connection);
    return connection;
}

void AppModel::retire(std::unique_ptr<BridgeConnection> connection)
{
    connection->disconnectFromBridge();
    // The unique_ptr gives up ownership before the model becomes the parent, so the object has one
    // owner and is deleted once.
    BridgeConnection *retired = connection.release();
    retired->setParent(this); // deleted with the model should the event loop not come back
    retired->deleteLater();
}

// Each pass arms the next after it has finished, so the next one is due 5 seconds after the last
// ended.
void AppModel::scheduleHostWatch()
{
    m_clock->callAt(m_clock->now() + hostWatchInterval, this, [this] {
        watchHosts();
        scheduleHostWatch();
    });
}

void AppModel::watchHosts()
{
    // A connected bridge is never moved; a bridge that is not ours is ignored.
    for (const pellanor::DiscoveredBridge &found : m_discovery->bridges()) {
        if (!found.host) {
            continue;
        }
        // Null when the bridge found is not among the connections, so this is tested before info
        // and status are read.
        BridgeConnection *known = connection(found.id);
        if (known && known->info().host != *found.host && !known->status().isConnected()) {
            known->updateHost(*found.host);
        }
    }
}

}

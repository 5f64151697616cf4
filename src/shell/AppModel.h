#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/v1/V1Datastore.h"
#include "shell/AppRequests.h"
#include "shell/AppSection.h"

class QSettings;

namespace pellanor
{
class BridgeConnection;
class BridgeRegistry;
class Clock;
class CredentialStore;
class HueClient;
}

namespace vantrelisk
{

class SensorHistoryService;
class SplitSettingsHub;
class SystemNavigator;

// What the user must hear of outside any one bridge's errors: a problem with the list of bridges, or a key that
// could not be kept or found. `pairAgain` names a remembered bridge that only pairing again can bring back.
struct AppNotice
{
    QUuid id;
    QString text;
    std::optional<pellanor::BridgeInfo> pairAgain;
};

// One classic datastore per bridge id for the whole run, so every automation screen of a bridge, and every visit
// to one, shares what was loaded. A store asks for the bridge's connection by id on each request, so it follows a
// connection replaced under the same id; with none it fails every request unsent. Its times are the wall time of
// `clock`, read at each call, so the screens' freshness checks and the stores' stamps agree. Main thread.
class V1StoreRegistry final
{
public:
    using ConnectionFor = std::function<pellanor::BridgeConnection *(const std::string &bridgeID)>;

    V1StoreRegistry(pellanor::Clock &clock, ConnectionFor connectionFor);
    ~V1StoreRegistry();
    V1StoreRegistry(const V1StoreRegistry &) = delete;
    V1StoreRegistry &operator=(const V1StoreRegistry &) = delete;

    pellanor::V1Datastore &store(const std::string &bridgeID);
    // The wall time as `clock` tells it: the time the stores stamp their loads with.
    QDateTime now() const;
    pellanor::Clock &clock() const { return m_clock; }

private:
    pellanor::Clock &m_clock;
    ConnectionFor m_connectionFor;
    std::unique_ptr<pellanor::HueClient> m_placeholder;
    std::map<std::string, std::unique_ptr<pellanor::V1Datastore>, std::less<>> m_stores;
};

// The one application-wide model: a live connection per paired bridge, the selected bridge and section, the
// requests that open the application's sheets and pass between screens, the bridge discovery and the host
// watcher. Main thread only.
// Connections are not closed at quit.
class AppModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppModel)

public:
    struct Dependencies
    {
        QSettings *settings = nullptr; // the running profile's
        pellanor::BridgeRegistry *registry = nullptr;
        pellanor::CredentialStore *credentials = nullptr;
        SensorHistoryService *sensorHistory = nullptr;
        pellanor::Clock *clock = nullptr; // connections and the host watcher
        std::unique_ptr<pellanor::BridgeDiscovery> discovery; // required; not yet started
    };

    static constexpr std::chrono::seconds hostWatchInterval { 5 };

    explicit AppModel(Dependencies dependencies, QObject *parent = nullptr);
    ~AppModel() override;

    // The creation steps after the fields: connections from the registry and the keyring, the restored
    // selection, connecting, recorders, discovery and the host watcher. Runs once; later calls return at once.
    QCoro::Task<> load();
    bool isLoaded() const { return m_loaded; }

    std::vector<pellanor::BridgeConnection *> connections() const;
    // The selected bridge's connection, else the first, else none.
    pellanor::BridgeConnection *current() const;
    // The first connection with exactly that bridge id.
    pellanor::BridgeConnection *connection(const std::string &bridgeID) const;

    const std::optional<std::string> &selectedBridgeID() const { return m_selectedBridgeID; }
    void setSelectedBridgeID(std::optional<std::string> id); // not stored
    // What every bridge picker does: selects the bridge and stores its id.
    void chooseBridge(const std::string &id);

    // None means no section is chosen; the window then shows the overview.
    std::optional<AppSection> selectedSection() const { return m_selectedSection; }
    void setSelectedSection(std::optional<AppSection> section); // a new section is stored
    AppSection shownSection() const { return m_selectedSection.value_or(AppSection::overview); }

    std::optional<ScenesTab> scenesTab() const { return m_scenesTab; }
    void setScenesTab(std::optional<ScenesTab> tab);
    bool isAddingBridge() const { return m_isAddingBridge; }
    void setAddingBridge(bool adding);
    bool isAddingDevices() const { return m_isAddingDevices; }
    void setAddingDevices(bool adding);
    const std::optional<std::string> &addDevicesRoomID() const { return m_addDevicesRoomID; }
    void setAddDevicesRoomID(std::optional<std::string> roomID);
    const std::optional<BridgeRepair> &bridgeRepair() const { return m_bridgeRepair; }
    void setBridgeRepair(std::optional<BridgeRepair> repair);
    const std::optional<std::string> &pendingBridgeRemoval() const { return m_pendingBridgeRemoval; }
    void setPendingBridgeRemoval(std::optional<std::string> bridgeID);
    const std::optional<ReplaceLightRequest> &replaceRequest() const { return m_replaceRequest; }
    void setReplaceRequest(std::optional<ReplaceLightRequest> request);
    const std::optional<DeviceEditRequest> &editDeviceRequest() const { return m_editDeviceRequest; }
    void setEditDeviceRequest(std::optional<DeviceEditRequest> request);

    // Oldest first; each stays until dismissed.
    const std::vector<AppNotice> &notices() const { return m_notices; }
    void dismissNotice(const QUuid &id);

    pellanor::BridgeDiscovery &discovery() const { return *m_discovery; }
    pellanor::Clock &clock() const { return *m_clock; }
    QSettings &settings() const { return m_settings; }
    // What screens hand each other: the System screens' requests, and the widths of splits sharing a setting.
    SystemNavigator &systemNavigator() const { return *m_systemNavigator; }
    SplitSettingsHub &splitSettings() const { return *m_splitSettings; }
    V1StoreRegistry &v1Stores() const { return *m_v1Stores; }

    // Stores the key, records the bridge, replaces any connection of that id by a new one at the end of the list,
    // connects it, starts its recorder and selects it. A key the keyring refuses is kept for this run only, and
    // the user is told.
    QCoro::Task<> addPairedBridge(pellanor::BridgeInfo info, pellanor::BridgeCredentials credentials);
    // Removes a bridge for good: connection, recorder, registry entry and key.
    void forget(const std::string &bridgeID);
    // A new request every call, so the sheet opens again even for the same devices.
    void replaceLight(std::optional<std::string> oldDeviceID, std::optional<std::string> newDeviceID);
    // Pins exactly the certificate `pin` (pin form) for the bridge and reconnects with it: the connection is
    // replaced in place by one that trusts that certificate and no other.
    void trustCertificate(const std::string &bridgeID, const std::string &pin);

signals:
    void loaded();
    void connectionsChanged();
    void selectedBridgeIDChanged(); // `current` may have changed too
    void selectedSectionChanged();
    void scenesTabChanged();
    void isAddingBridgeChanged();
    void isAddingDevicesChanged();
    void addDevicesRoomIDChanged();
    void bridgeRepairChanged();
    void pendingBridgeRemovalChanged();
    void replaceRequestChanged();
    void editDeviceRequestChanged();
    void noticesChanged();

private:
    std::unique_ptr<pellanor::BridgeConnection> makeConnection(
        pellanor::BridgeInfo info, pellanor::BridgeCredentials credentials);
    // Disconnected at once, deleted once the event loop is back, so a caller up the stack never holds a dangling
    // pointer.
    void retire(std::unique_ptr<pellanor::BridgeConnection> connection);
    void scheduleHostWatch();
    void watchHosts();
    void notify(QString text, std::optional<pellanor::BridgeInfo> pairAgain = std::nullopt);

    QSettings &m_settings;
    pellanor::BridgeRegistry &m_registry;
    pellanor::CredentialStore &m_credentials;
    SensorHistoryService &m_sensorHistory;
    pellanor::Clock *m_clock;

    std::vector<std::unique_ptr<pellanor::BridgeConnection>> m_connections;
    std::optional<std::string> m_selectedBridgeID;
    std::optional<AppSection> m_selectedSection = AppSection::overview;
    std::optional<ScenesTab> m_scenesTab;
    bool m_isAddingBridge = false;
    bool m_isAddingDevices = false;
    std::optional<std::string> m_addDevicesRoomID;
    std::optional<BridgeRepair> m_bridgeRepair;
    std::optional<std::string> m_pendingBridgeRemoval;
    std::optional<ReplaceLightRequest> m_replaceRequest;
    std::optional<DeviceEditRequest> m_editDeviceRequest;
    std::vector<AppNotice> m_notices;
    std::unique_ptr<pellanor::BridgeDiscovery> m_discovery;
    std::unique_ptr<SystemNavigator> m_systemNavigator;
    std::unique_ptr<SplitSettingsHub> m_splitSettings;
    std::unique_ptr<V1StoreRegistry> m_v1Stores;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_watchingHosts = false;
};

}

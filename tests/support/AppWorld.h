#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "shell/AppModel.h"
#include "shell/SensorHistoryService.h"
#include "support/Events.h"
#include "support/FakeServiceBrowser.h"
#include "support/Json.h"
#include "support/Profile.h"

namespace vrktest
{

// Records what the application asks of the sensor history.
class RecordingSensorHistory final : public vantrelisk::SensorHistoryService
{
public:
    void ensureRecorder(pellanor::BridgeConnection &connection) override
    {
        ensured.push_back(connection.id());
        if (onEnsure) {
            onEnsure(connection);
        }
    }
    void stop(const std::string &bridgeID) override
    {
        stopped.push_back(bridgeID);
        if (onStop) {
            onStop(bridgeID);
        }
    }

    std::vector<std::string> ensured;
    std::vector<std::string> stopped;
    // Called as each request arrives, so a test can look at the model at that moment.
    std::function<void(pellanor::BridgeConnection &)> onEnsure;
    std::function<void(const std::string &)> onStop;
};

// An address where nothing answers: connections to it fail at once and keep retrying.
inline const std::string deadHost = "127.0.0.1:9";

inline pellanor::BridgeInfo bridgeInfo(
    const std::string &id, const std::string &name, const std::string &host = deadHost)
{
    return pellanor::BridgeInfo::make(id, name, host);
}

inline pellanor::BridgeCredentials keyFor(const std::string &id)
{
    return pellanor::BridgeCredentials { .appKey = "key-" + id, .clientKey = std::nullopt };
}

// Everything an application model stands on, in a temporary folder, with a manual clock and a fake mDNS browser.
// The probe of discovered bridges answers with a bridge named after the id.
struct ModelWorld : TemporaryProfile
{
    pellanor::MemoryCredentialStore credentials;
    pellanor::BridgeRegistry registry { folder.path(), credentials };
    pellanor::ManualClock clock;
    RecordingSensorHistory sensorHistory;
    FakeBrowser *browser = nullptr;
    std::unique_ptr<vantrelisk::AppModel> model;
    // When set, the model reads and writes keys here in place of `credentials` (the registry keeps `credentials`).
    pellanor::CredentialStore *keyring = nullptr;

    // A bridge in the registry, with its key unless `withKey` is false.
    void remember(const pellanor::BridgeInfo &info, bool withKey = true)
    {
        registry.upsert(info);
        if (withKey) {
            credentials.save(keyFor(info.id), pellanor::toQString(info.id));
        }
    }

    vantrelisk::AppModel &makeModel(pellanor::BridgeDiscovery::Probe probe = {})
    {
        if (!probe) {
            probe = [](QString host) -> QCoro::Task<pellanor::BridgeInfo> {
                co_return pellanor::BridgeInfo::make("PROBED", "Probed", pellanor::toStdString(host));
            };
        }
        auto discovery = std::make_unique<pellanor::BridgeDiscovery>(
            [this] {
                auto made = std::make_unique<FakeBrowser>();
                browser = made.get();
                return made;
            },
            probe);
        model = std::make_unique<vantrelisk::AppModel>(vantrelisk::AppModel::Dependencies { .settings = &settings,
            .registry = &registry,
            .credentials = keyring ? keyring : &credentials,
            .sensorHistory = &sensorHistory,
            .clock = &clock,
            .discovery = std::move(discovery) });
        return *model;
    }

    // Makes the model and runs its loading to the end (the in-memory keyring answers at once).
    vantrelisk::AppModel &loadModel()
    {
        vantrelisk::AppModel &made = makeModel();
        made.load();
        return made;
    }
};

inline std::vector<std::string> ids(const std::vector<pellanor::BridgeConnection *> &connections)
{
    std::vector<std::string> result;
    for (const pellanor::BridgeConnection *connection : connections) {
        result.push_back(connection->id());
    }
    return result;
}

}

namespace vrktest
{

// A connection that has synced the home fixture and never touches the network.
inline std::unique_ptr<pellanor::BridgeConnection> syncedConnection(
    pellanor::Clock &clock, const std::string &id = "HOME", const std::string &name = "Home bridge")
{
    auto connection = std::make_unique<pellanor::BridgeConnection>(bridgeInfo(id, name), keyFor(id), nullptr, clock);
    connection->loadOffline(homeResources());
    return connection;
}

}

#pragma once

#include <memory>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "support/AppWorld.h"

namespace settingstest
{

// An application model on a temporary profile, with the integration settings kept in the same store. Its
// connections run on a manual clock, or on the real one where writes must be paced in real time.
struct SettingsWorld : vrktest::TemporaryProfile
{
    explicit SettingsWorld(bool realTime = false)
        : realTime(realTime)
    {
        app.load();
    }

    pellanor::MemoryCredentialStore credentials;
    pellanor::BridgeRegistry registry { folder.path(), credentials };
    pellanor::ManualClock clock;
    vrktest::RecordingSensorHistory sensorHistory;
    bool realTime;
    std::unique_ptr<vantrelisk::AppModel> owned { makeModel() };
    vantrelisk::AppModel &app { *owned };
    vantrelisk::AppModelConnections bridges { app };
    vantrelisk::IntegrationSettings integration { settings, bridges };

private:
    std::unique_ptr<vantrelisk::AppModel> makeModel()
    {
        return std::make_unique<vantrelisk::AppModel>(vantrelisk::AppModel::Dependencies { .settings = &settings,
            .registry = &registry,
            .credentials = &credentials,
            .sensorHistory = &sensorHistory,
            .clock = realTime ? &pellanor::Clock::system() : static_cast<pellanor::Clock *>(&clock),
            .discovery
            = std::make_unique<pellanor::BridgeDiscovery>([] { return std::make_unique<vrktest::FakeBrowser>(); }) });
    }
};

}

#pragma once

#include <memory>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/hotkeys/HotkeyCenter.h"
#include "features/integration/triggers/MacTriggerCenter.h"
#include "features/settings/SettingsWindow.h"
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
    QObject context;
    vantrelisk::MacActionRunner runner { bridges, clock, [] { return 0; }, &context };
    vantrelisk::HotkeyCenter hotkeys { nullptr, integration, runner };
    vantrelisk::MacTriggerCenter triggers { integration, runner, bridges, clock, [] { return 12 * 60; } };

    // The services of a window over this world.
    vantrelisk::SettingsServices services()
    {
        return { .model = &app, .settings = &integration, .hotkeys = &hotkeys, .triggers = &triggers };
    }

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

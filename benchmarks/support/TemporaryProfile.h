#pragma once

#include <QSettings>
#include <QTemporaryDir>

#include "pellanor/core/Clock.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "shell/AppModel.h"
#include "support/ScreenBench.h"

namespace vantrelisk::bench
{

// A throw-away profile for an application model under test: its folder, settings file, keys kept in memory, bridge
// list and no sensor history. The members are built in this order, the registry last but one as it reads the folder
// and the credentials.
struct TemporaryProfile
{
    QTemporaryDir folder;
    QSettings settings { folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat };
    pellanor::MemoryCredentialStore credentials;
    pellanor::BridgeRegistry registry { folder.path(), credentials };
    NoSensorHistory sensorHistory;

    // What an application model on this profile is given, with `clock` and no bridge discovery.
    AppModel::Dependencies modelDependencies(pellanor::Clock &clock)
    {
        return AppModel::Dependencies { .settings = &settings,
            .registry = &registry,
            .credentials = &credentials,
            .sensorHistory = &sensorHistory,
            .clock = &clock,
            .discovery = std::make_unique<pellanor::BridgeDiscovery>([] { return nullptr; }) };
    }
};

}

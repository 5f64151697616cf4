#pragma once

#include <QSettings>
#include <QTemporaryDir>

#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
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
};

}

#pragma once

#include <QString>

#include "pellanor/core/Setting.h"

namespace vantrelisk::settings
{

// The selected bridge; without the "VRK" prefix, as every picker of a bridge writes it.
inline const pellanor::Setting<QString> selectedBridgeID { QStringLiteral("selectedBridgeID"), QString() };
// The raw value of the selected section.
inline const pellanor::Setting<QString> selectedSection { QStringLiteral("VRKSection"), QString() };
// Whether the tray icon is shown.
inline const pellanor::Setting<bool> showMenuBarIcon { QStringLiteral("VRKShowMenuBarIcon"), true };

}

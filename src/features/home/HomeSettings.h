#pragma once

#include <QSettings>
#include <QString>

#include "pellanor/core/Setting.h"

namespace vantrelisk::settings
{

// Milliseconds every Home command carries as its transition; -1, the default, leaves it to the bridge.
inline const pellanor::Setting<int> homeTransitionMs { QStringLiteral("home.transitionMs"), -1 };
// The room or zone the Rooms or Zones section opens on, by id.
inline const pellanor::Setting<QString> homeSelectedRoom { QStringLiteral("home.selectedRoom"), QString() };
inline const pellanor::Setting<QString> homeSelectedZone { QStringLiteral("home.selectedZone"), QString() };
// The Lights section's selected light ids, joined by ",".
inline const pellanor::Setting<QString> homeSelectedLight { QStringLiteral("home.selectedLight"), QString() };
// A one-shot request to the Lights section to show the unreachable lights; it reads and removes it.
inline const pellanor::Setting<bool> homeLightsShowUnreachable { QStringLiteral("home.lights.showUnreachable"), false };
// The Lights section's layout, "table" or "grid"; any other value shows the table.
inline const pellanor::Setting<QString> homeLightsLayout { QStringLiteral("home.lights.layout"), QStringLiteral("table") };
// Whether the Lights section shows its inspector pane.
inline const pellanor::Setting<bool> homeLightsInspector { QStringLiteral("home.lights.inspector"), true };

// The stored transition as written: the settings file keeps no types, so a stored "400" is 400; anything that is
// not a whole number in the int range counts as -1.
int storedHomeTransitionMs(const QSettings &store);

}

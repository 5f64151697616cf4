#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QString>

#include "pellanor/v1/V1Describer.h"
#include "pellanor/v1/V1IDIndex.h"
#include "pellanor/v1/V1Models.h"

namespace pellanor
{
class BridgeConnection;
class V1Datastore;
}

namespace vantrelisk
{

// The classic scenes a picker offers for a group: those of the group, then all others; recycled scenes in neither.
struct V1ScenesForGroup
{
    std::vector<pellanor::V1Scene> in;
    std::vector<pellanor::V1Scene> other;
};

// What every automation view is handed: the selected bridge, its one classic datastore and the index between
// classic ids and resources. It keeps nothing of its own: every question reads the datastore's snapshot and the
// connection's resources as they are when asked. A screen makes a new one, with a fresh index, each time it
// redraws. Main thread.
struct AutomationContext
{
    pellanor::BridgeConnection *bridge = nullptr;
    pellanor::V1Datastore *store = nullptr;
    pellanor::V1IDIndex index;

    // A describer over a copy of the current snapshot; every sensor is named by its model id with four buttons.
    pellanor::V1Describer describer() const;
    std::string groupName(std::string_view v1ID) const;
    QString groupSymbol(std::string_view v1ID) const;
    // Rooms, zones, light groups, entertainment groups, then any other kind, each by name; never a luminaire or
    // light source.
    std::vector<pellanor::V1Group> pickerGroups() const;
    V1ScenesForGroup scenes(const std::optional<std::string> &groupID) const;
    // The first six preview colours of the scene's resource; none for a scene without one.
    std::vector<QColor> sceneColors(std::string_view v1ID) const;
};

}

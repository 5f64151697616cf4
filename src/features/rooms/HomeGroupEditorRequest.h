#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QUuid>

#include "pellanor/model/HueGroup.h"
#include "pellanor/model/ResourceType.h"

namespace vantrelisk
{

// What opens the room or zone editor. A fresh id per request, so every request gets a fresh sheet.
struct HomeGroupEditorRequest
{
    QUuid id = QUuid::createUuid();
    pellanor::ResourceType kind = pellanor::ResourceType::room; // every kind but zone is a room
    std::optional<pellanor::HueGroup> group; // absent: a new group
    std::vector<std::string> preselected; // ticked at the start of a new group: light ids for a zone, device ids for a room

    bool isZone() const { return kind == pellanor::ResourceType::zone; }
    bool isNew() const { return !group.has_value(); }
};

// What the editor holds while it is open.
struct HomeGroupEditorState
{
    QString name; // as typed
    std::string archetype = "other";
    std::set<std::string> members; // device ids for a room, light ids for a zone, whatever the lists show
    QString search;
    bool lightsOnly = true; // a room's list hides devices without lights
};

}

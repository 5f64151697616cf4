#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/ResourceType.h"
#include "features/rooms/HomeGroupEditorRequest.h"
#include "pellanor/store/RoomMembership.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// One request of a save, in the order it must be sent.
struct HomeGroupSaveStep
{
    enum class Kind
    {
        freeRoom, // another room's children without the ticked devices
        create,
        update,
    };
    Kind kind;
    pellanor::ResourceType type;
    std::string id; // empty for create
    pellanor::JSONValue body;
    std::vector<pellanor::ResourceRef> previousChildren; // freeRoom: what to put back when a later step fails
    QString roomName; // freeRoom

    bool operator==(const HomeGroupSaveStep &) const = default;
};

struct HomeGroupSavePlan
{
    std::vector<HomeGroupSaveStep> steps;
    std::optional<std::string> savedID; // the edited group's id; a create learns its id from the answer
};

// The requests a save sends: rooms first freed of the ticked devices (rooms only, in the given order, skipping the
// edited room), then the group's own create or update, or nothing when nothing changed. Kept children keep their
// stored type; added ids, sorted, take the kind's child type. `rooms` is the connection's room list.
HomeGroupSavePlan planHomeGroupSave(const HomeGroupEditorRequest &request, const HomeGroupEditorState &input,
    const std::vector<pellanor::HueGroup> &rooms);

// Sends the plan one request at a time. Returns the saved group's id (for a create, the first reference the bridge
// answered, if any). An answer with errors beside its data is a failure, and so is a connection gone before the
// last write. When a step fails after rooms were freed, those rooms get their children back and the thrown
// DeviceMoveError says what the bridge holds; a failure before that is thrown as it came.
QCoro::Task<std::optional<std::string>> runHomeGroupSave(
    QPointer<pellanor::BridgeConnection> bridge, HomeGroupSavePlan plan);

}

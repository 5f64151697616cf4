/*
 * Turns the editor's input into an ordered list of bridge writes and then carries them out one at
 * a time. planHomeGroupSave only computes: for a room it first takes the ticked devices out of
 * other rooms, then creates or updates the group. runHomeGroupSave sends the steps in that order
 * and remembers which rooms it has changed. If a later step fails, it hands those rooms and their
 * former children to restoreRooms, and the caller gets an exception instead of an id.
 */
#include "features/rooms/HomeGroupSave.h"

#include <algorithm>
#include <exception>
#include <iterator>

#include "features/rooms/HomeGroupEditor.h"
#include "features/rooms/HomeGroupEditorRequest.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"

namespace vantrelisk
{

using pellanor::HueGroup;
using pellanor::JSONArray;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace
{

JSONValue refsJson(const std::vector<ResourceRef> &refs)
{
    JSONArray list;
    list.reserve(refs.size());
    for (const ResourceRef &ref : refs) {
        list.push_back(ref.json());
    }
    return JSONValue(std::move(list));
}

}

HomeGroupSavePlan planHomeGroupSave(
    const HomeGroupEditorRequest &request, const HomeGroupEditorState &input, const std::vector<HueGroup> &rooms)
{
    const bool isZone = request.isZone();
    const ResourceType kind = isZone ? ResourceType::zone : ResourceType::room;
    const ResourceType childType = isZone ? ResourceType::light : ResourceType::device;
    const std::string trimmed = pellanor::toStdString(homeGroupTrimmedName(input.name));
    const std::vector<ResourceRef> previous = request.group ? request.group->children : std::vector<ResourceRef> {};

    // Members that were already children keep their order and their full reference; new ones
    // follow in id order. With former children b, a and ticks a, c, the result is a, c, where only
    // c gets a newly made reference.
    std::vector<ResourceRef> children;
    std::set<std::string> previousIDs;
    for (const ResourceRef &child : previous) {
        previousIDs.insert(child.rid);
        if (input.members.contains(child.rid)) {
            children.push_back(child);
        }
    }
    for (const std::string &id : input.members) { // a std::set iterates in plain string order
        if (!previousIDs.contains(id)) {
            children.push_back(ResourceRef { .rid = id, .rtype = childType });
        }
    }

    HomeGroupSavePlan plan;
    // Zones skip this, so a light can be added to one without leaving another group. For a room
    // these steps come first, so that a device has left its old room before the new one claims it.
    if (!isZone) {
        for (const HueGroup &room : rooms) {
            if (request.group && room.id == request.group->id) {
                continue;
            }
            std::vector<ResourceRef> kept;
            std::ranges::copy_if(
                room.children, std::back_inserter(kept), [&](const ResourceRef &c) { return !input.members.contains(c.rid); });
            // Equal sizes mean that no ticked device was in this room, so it needs no write. With
            // children d1, d2 and only d2 ticked, kept is d1 alone, and the step also carries both
            // former children for undoing it.
            if (kept.size() == room.children.size()) {
                continue;
            }
            plan.steps.push_back(HomeGroupSaveStep { .kind = HomeGroupSaveStep::Kind::freeRoom,
                .type = ResourceType::room,
                .id = room.id,
                .body = pellanor::childrenBody(kept),
                .previousChildren = room.children,
                .roomName = pellanor::toQString(room.name()) });
        }
    }

    if (!request.group) {
        JSONValue metadata = JSONValue::object({ { "name", JSONValue(trimmed) }, { "archetype", JSONValue(input.archetype) } });
        JSONValue body = JSONValue::object({ { "metadata", std::move(metadata) }, { "children", refsJson(children) } });
        plan.steps.push_back(HomeGroupSaveStep {
            .kind = HomeGroupSaveStep::Kind::create, .type = kind, .id = {}, .body = std::move(body), .previousChildren = {}, .roomName = {} });
        return plan;
    }

    const HueGroup &group = *request.group;
    // Known from the start for an existing group. If nothing was changed the plan has no steps,
    // and running it returns this id without a request.
    plan.savedID = group.id;
    JSONValue metadata = JSONValue::object({});
    if (trimmed != group.name()) {
        metadata.set("name", JSONValue(trimmed));
    }
    if (input.archetype != group.archetype()) {
        metadata.set("archetype", JSONValue(input.archetype));
    }
    JSONValue body = JSONValue::object({});
    if (!metadata.asObject()->empty()) {
        body.set("metadata", std::move(metadata));
    }
    // Compares ids as sets, so order doesn't count: ticking a device off and on again sends no
    // children.
    if (previousIDs != input.members) {
        body.set("children", refsJson(children));
    }
    if (!body.asObject()->empty()) {
        plan.steps.push_back(HomeGroupSaveStep { .kind = HomeGroupSaveStep::Kind::update,
            .type = kind,
            .id = group.id,
            .body = std::move(body),
            .previousChildren = {},
            .roomName = {} });
    }
    return plan;
}

// Both parameters are taken by value so that they live in the coroutine across its suspensions;
// the bridge pointer is checked again before each step because the connection may go away during a
// wait. The result can be empty even on success, when the answer to a create names no resource.
QCoro::Task<std::optional<std::string>> runHomeGroupSave(
    QPointer<pellanor::BridgeConnection> bridge, HomeGroupSavePlan plan)
{
    using Partial = pellanor::BridgeConnection::Partial;
    std::vector<pellanor::RoomChildren> freed;
    std::optional<std::string> savedID = plan.savedID;
    std::exception_ptr failure;
    try {
        for (HomeGroupSaveStep &step : plan.steps) {
            if (!bridge) {
                // The connection went between two writes: the rest was never sent, so this is no save.
                throw pellanor::TransportError(QNetworkReply::RemoteHostClosedError);
            }
            if (step.kind == HomeGroupSaveStep::Kind::create) {
                const pellanor::HueResponse answer
                    = co_await bridge->create(step.type, std::move(step.body), Partial::fails);
                const std::vector<ResourceRef> refs = answer.refs();
                savedID = refs.empty() ? std::nullopt : std::optional(refs.front().rid);
                continue;
            }
            co_await bridge->put(step.type, step.id, std::move(step.body), Partial::fails);
            if (step.kind == HomeGroupSaveStep::Kind::freeRoom) {
                // Recorded only after the write has succeeded, so a room whose own write failed is
                // not in the list to restore.
                freed.push_back(pellanor::RoomChildren {
                    .id = step.id, .name = step.roomName, .children = step.previousChildren });
            }
        }
    } catch (...) {
        // The error is only stored here, because C++ does not allow co_await inside a catch block
        // and restoring the rooms needs one.
        failure = std::current_exception();
    }
    if (!failure) {
        co_return savedID;
    }
    // With no room changed there is nothing to undo, and the original exception reaches the caller
    // with its type intact. Otherwise its text is carried on in a DeviceMoveError together with
    // the outcome of the restore.
    if (freed.empty()) {
        std::rethrow_exception(failure);
    }
    const QString text = pellanor::describeError(failure);
    const pellanor::RoomsRestored rollBack = co_await pellanor::restoreRooms(bridge, std::move(freed));
    throw pellanor::DeviceMoveError::membersNotSaved(text, rollBack);
}

}

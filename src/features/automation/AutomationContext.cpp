/*
 * Answers questions about classic groups, scenes and sensors from the datastore's snapshot and,
 * where the index ties a classic id to a resource, from the bridge connection. Names and picker
 * lists come from the snapshot alone, and scene colours from the resource alone. Group symbols try
 * the resource first and fall back to the classic type. Both pointers must be set before asking.
 */
#include "features/automation/AutomationContext.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/NameOrder.h"
#include "pellanor/v1/V1Buttons.h"
#include "pellanor/v1/V1Datastore.h"
#include "symbols/HueSymbols.h"
#include "symbols/LightSwatch.h"

using namespace Qt::StringLiterals;
using pellanor::ResourceType;
using pellanor::SwitchModel;
using pellanor::V1Group;
using pellanor::V1Scene;
using pellanor::V1Sensor;

namespace vantrelisk
{

namespace
{

// Sort rank of a classic group type; any type not named here gets 9 and so comes last.
int pickerOrder(std::string_view type)
{
    if (type == "Room") {
        return 0;
    }
    if (type == "Zone") {
        return 1;
    }
    if (type == "LightGroup") {
        return 2;
    }
    if (type == "Entertainment") {
        return 3;
    }
    return 9;
}

}

pellanor::V1Describer AutomationContext::describer() const
{
    const pellanor::V1Snapshot &snapshot = store->snapshot();
    // Shared with the lambda below, which holds its own reference, so the describer can outlive
    // this call and the context.
    auto models = std::make_shared<std::map<std::string, SwitchModel, std::less<>>>();
    for (const V1Sensor &sensor : snapshot.sensors) {
        if (sensor.isSwitch()) {
            models->emplace(sensor.id, SwitchModel::forModel(sensor.modelID, 4));
        }
    }
    pellanor::V1Describer describer(snapshot, [models](const V1Sensor &sensor) {
        if (const auto found = models->find(sensor.id); found != models->end()) {
            return found->second;
        }
        return SwitchModel::forModel(sensor.modelID, 4);
    });
    unsigned read = 0;
    // Walks the list bits by doubling and gathers those read so far. The lambda keeps this number,
    // not the store: with bits 1 and 4 read it is 5, and a kind on list 2 gives 5 & 2 = 0, unread.
    // A list read later doesn't show in a describer already made.
    for (unsigned list = 1; list <= pellanor::V1Datastore::allLists; list <<= 1U) {
        read |= store->wasRead(list) ? list : 0U;
    }
    describer.isRead = [read](pellanor::V1ResourceKind kind) { return (read & pellanor::V1Datastore::listOf(kind)) != 0; };
    return describer;
}

std::string AutomationContext::groupName(std::string_view v1ID) const
{
    if (v1ID == "0") {
        return "All lights";
    }
    if (const V1Group *group = store->snapshot().group(v1ID)) {
        return group->name;
    }
    // An id the snapshot doesn't hold still gets a readable name, such as "Group 7".
    return "Group " + std::string(v1ID);
}

QString AutomationContext::groupSymbol(std::string_view v1ID) const
{
    if (v1ID == "0") {
        return u"house"_s;
    }
    // Falls through to the classic type below when the id has no resource, the resource is of
    // another type, or the connection doesn't hold it.
    if (const auto ref = index.group(v1ID)) {
        const ResourceType &type = ref->rtype;
        if (type == ResourceType::room || type == ResourceType::zone || type == ResourceType::bridgeHome) {
            if (const auto group = bridge->group(*ref)) {
                return vantrelisk::groupSymbol(*group);
            }
        }
    }
    if (const V1Group *group = store->snapshot().group(v1ID)) {
        if (group->type == "Entertainment") {
            return u"tv.and.mediabox"_s;
        }
        if (group->type == "Zone") {
            return u"circle.dashed"_s;
        }
        if (group->type == "Room") {
            return u"square.split.bottomrightquarter"_s;
        }
    }
    return u"lightbulb.2"_s;
}

std::vector<V1Group> AutomationContext::pickerGroups() const
{
    std::vector<V1Group> groups;
    for (const V1Group &group : store->snapshot().groups) {
        if (group.type != "Luminaire" && group.type != "LightSource") {
            groups.push_back(group);
        }
    }
    // Rank decides before name, so the room "Kitchen" comes before the zone "Attic". Groups alike
    // in both keep the snapshot's order.
    std::ranges::stable_sort(groups, [](const V1Group &a, const V1Group &b) {
        const int orderA = pickerOrder(a.type);
        const int orderB = pickerOrder(b.type);
        if (orderA != orderB) {
            return orderA < orderB;
        }
        return a.name < b.name; // code points, as the bridge spells them
    });
    return groups;
}

V1ScenesForGroup AutomationContext::scenes(const std::optional<std::string> &groupID) const
{
    std::vector<V1Scene> kept;
    for (const V1Scene &scene : store->snapshot().scenes) {
        if (!scene.recycle) {
            kept.push_back(scene);
        }
    }
    // Sorted before the split, so each of the two lists comes out in name order.
    kept
        = pellanor::sortByName(std::move(kept), [](const V1Scene &scene) -> const std::string & { return scene.name; });
    V1ScenesForGroup result;
    // With no group asked for, nothing can belong to it, so every kept scene goes to the second
    // list. Below, a scene without a group lands there too, since an empty optional never equals a
    // set one.
    if (!groupID) {
        result.other = std::move(kept);
        return result;
    }
    for (V1Scene &scene : kept) {
        (scene.group == groupID ? result.in : result.other).push_back(std::move(scene));
    }
    return result;
}

std::vector<QColor> AutomationContext::sceneColors(std::string_view v1ID) const
{
    const auto ref = index.scene(v1ID);
    if (!ref) {
        return {};
    }
    const auto scene = bridge->scene(ref->rid);
    if (!scene) {
        return {};
    }
    std::vector<QColor> colors;
    for (const pellanor::RGB &rgb : scene->previewColors()) {
        if (colors.size() == 6) {
            break;
        }
        colors.push_back(colorFromRGB(rgb));
    }
    return colors;
}

}

/*
 * Answers which lights, rooms, zones, scenes and names belong together by reading the connection's
 * buckets and typed records. Expanding a reference walks down through group children, while
 * finding a room or a name walks up through owners. Reverse lookups use indexes kept with the
 * bucket they are built from, so an index must draw only on that bucket's content. Room and zone
 * indexes are built whole, but the scene index is patched from the ids that changed. Results are
 * ids, copies or shared pointers that keep their source list alive, except the raw string helpers,
 * which point into the stored JSON.
 */
#include "pellanor/store/Relations.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/NameOrder.h"

namespace pellanor
{

namespace
{

// Indexes by id are asked once per light on every redraw of a large home, so they are looked up by the caller's
// view of the id, without making a string of it.
struct IDHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>()(id); }
};
// Both the hash and the equality must be transparent for find() to take a string_view;
// std::equal_to<> is the other half of that.
template <class V> using IDIndex = std::unordered_map<std::string, V, IDHash, std::equal_to<>>;

// One shared list per element type, so a lookup that finds nothing still gives a list that can be
// dereferenced, with no allocation each time.
template <class T> SharedList<T> emptyList()
{
    static const SharedList<T> empty = std::make_shared<const std::vector<T>>();
    return empty;
}

// Appends to `ids` in the order met, repeats included; lightIDs() drops those. `path` holds the
// groups being expanded from the start down to this call. A light's own id is taken as it stands,
// without checking that the light is stored.
void collectLightIDs(
    BridgeConnection &connection, const ResourceRef &ref, std::vector<std::string> &ids, std::vector<ResourceRef> &path)
{
    const ResourceType &type = ref.rtype;
    if (type == ResourceType::light) {
        ids.push_back(ref.rid);
        return;
    }
    if (type == ResourceType::device) {
        if (const std::shared_ptr<const Device> found = connection.device(ref.rid)) {
            for (std::string &id : found->serviceIds(ResourceType::light)) {
                ids.push_back(std::move(id));
            }
        }
        return;
    }
    if (type != ResourceType::room && type != ResourceType::zone && type != ResourceType::bridgeHome) {
        return;
    }
    // This goes for the home too: without a record of it, no lights are given even if the light
    // bucket has some.
    const std::shared_ptr<const HueGroup> found = connection.group(ref);
    if (!found) {
        return;
    }
    // The home takes the light bucket's ids instead of expanding its children, so a light that no
    // group lists is counted as well.
    if (type == ResourceType::bridgeHome) {
        for (std::string &id : connection.bucket(ResourceType::light).ids()) {
            ids.push_back(std::move(id));
        }
        return;
    }
    // A group that lists itself or one of the groups being expanded would never end.
    if (std::find(path.begin(), path.end(), ref) != path.end()) {
        return;
    }
    path.push_back(ref);
    for (const ResourceRef &child : found->children) {
        collectLightIDs(connection, child, ids, path);
    }
    // Only ancestors stay in the path, so a group reached by two separate branches is expanded
    // under both and is not mistaken for a cycle.
    path.pop_back();
}

}

std::vector<std::string> lightIDs(BridgeConnection &connection, const ResourceRef &ref)
{
    std::vector<std::string> ids;
    std::vector<ResourceRef> path;
    collectLightIDs(connection, ref, ids, path);
    std::unordered_set<std::string> seen;
    std::vector<std::string> unique;
    unique.reserve(ids.size());
    for (std::string &id : ids) {
        // The set takes a copy, which leaves the id whole for the move below. Ids a, b, a come out
        // as a, b.
        if (seen.insert(id).second) {
            unique.push_back(std::move(id));
        }
    }
    return unique;
}

std::vector<Light> lights(BridgeConnection &connection, const HueGroup &group)
{
    std::vector<Light> found;
    for (const std::string &id : lightIDs(connection, group.ref())) {
        // An id without a light record is skipped, so the result can be shorter than lightIDs()
        // gives.
        if (std::shared_ptr<const Light> record = connection.light(id)) {
            found.push_back(*record);
        }
    }
    return connection.inNameOrder(std::move(found));
}

std::shared_ptr<const GroupedLight> groupedLight(BridgeConnection &connection, const HueGroup &group)
{
    const std::optional<std::string> id = group.groupedLightID();
    return id ? connection.groupedLight(*id) : nullptr;
}

// Goes by way of the owner: the light's raw JSON names its device, and the device is looked up in
// the rooms' index. Null if the light is not stored, has no owner id, or its device is in no room.
std::shared_ptr<const HueGroup> roomContainingLight(BridgeConnection &connection, std::string_view lightID)
{
    const JSONValue *json = connection.bucket(ResourceType::light).find(lightID);
    const std::string *device = json ? rawOwnerID(*json) : nullptr;
    if (!device) {
        return nullptr;
    }
    return roomContainingDevice(connection, *device);
}

std::shared_ptr<const HueGroup> roomContainingDevice(BridgeConnection &connection, std::string_view deviceID)
{
    using Index = IDIndex<std::shared_ptr<const HueGroup>>;
    const std::shared_ptr<const Index> index
        = connection.bucket(ResourceType::room).memo<Index>("roomByDevice", [&connection] {
              const SharedList<HueGroup> sorted = connection.rooms();
              Index built;
              for (const HueGroup &room : *sorted) {
                  for (const ResourceRef &child : room.children) {
                      // If two rooms list the same device, the first in rooms() order keeps it.
                      // The pointer refers to one room but shares ownership of the whole sorted
                      // list, so no room is copied and the list lives as long as one of its rooms
                      // is held.
                      built.try_emplace(child.rid, std::shared_ptr<const HueGroup>(sorted, &room));
                  }
              }
              return built;
          });
    const auto found = index->find(deviceID);
    return found == index->end() ? nullptr : found->second;
}

// Matches only lights that a zone lists directly as children; unlike lightIDs(), it expands no
// devices or nested groups.
SharedList<HueGroup> zonesContainingLight(BridgeConnection &connection, std::string_view lightID)
{
    using Index = IDIndex<std::vector<HueGroup>>;
    const std::shared_ptr<const Index> index
        = connection.bucket(ResourceType::zone).memo<Index>("zonesByLight", [&connection] {
              Index built;
              for (const HueGroup &zone : *connection.zones()) {
                  for (const ResourceRef &child : zone.children) {
                      built[child.rid].push_back(zone);
                  }
              }
              return built;
          });
    const auto found = index->find(lightID);
    // Points at a list inside the index while owning the index, so the result stays valid after
    // the bucket lets go of its memo.
    return found == index->end() ? emptyList<HueGroup>() : SharedList<HueGroup>(index, &found->second);
}

namespace
{

// Each group's scenes in the order scenes() gives them, kept by the scenes that change: a room's switch makes the
// bridge report its scenes inactive, and a home of thousands of scenes would otherwise be copied again at the next
// card that shows scene chips.
struct ScenesByGroup
{
    struct Group
    {
        std::set<std::string, std::less<>> ids; // in the bucket's order, as scenes() takes them before sorting
        // Replaced by a new list, not edited, so one already handed out keeps its content.
        SharedList<HueScene> list;
    };
    IDIndex<Group> groups;
    // Tells which group a scene was in before a change, which its new record no longer shows.
    IDIndex<std::string> groupOf; // by scene id
};

ScenesByGroup scenesByGroup(BridgeConnection &connection)
{
    ScenesByGroup index;
    std::unordered_map<std::string, std::vector<HueScene>> lists;
    for (const HueScene &scene : *connection.scenes()) {
        index.groups[scene.group.rid].ids.insert(scene.id);
        index.groupOf.insert_or_assign(scene.id, scene.group.rid);
        lists[scene.group.rid].push_back(scene);
    }
    for (auto &[id, list] : lists) {
        // The group is there already, since the loop above enters each id in both maps.
        index.groups.find(id)->second.list = std::make_shared<const std::vector<HueScene>>(std::move(list));
    }
    return index;
}

// Brings the index up to date for the changed ids and sorts again only the groups they touch. A
// scene that moves from group A to B touches both; a deleted one touches only A. Other groups keep
// the list they had.
void followScenes(BridgeConnection &connection, ScenesByGroup &index, const std::vector<std::string_view> &changed)
{
    std::set<std::string, std::less<>> touched;
    for (std::string_view id : changed) {
        if (const auto old = index.groupOf.find(id); old != index.groupOf.end()) {
            if (const auto group = index.groups.find(old->second); group != index.groups.end()) {
                if (const auto member = group->second.ids.find(id); member != group->second.ids.end()) {
                    group->second.ids.erase(member);
                }
            }
            // The group id was needed for the lookup above, so it is moved out only now, just
            // before its entry goes.
            touched.insert(std::move(old->second));
            index.groupOf.erase(old);
        }
        if (const std::shared_ptr<const HueScene> scene = connection.scene(id)) {
            if (scene->id != id) {
                index = scenesByGroup(connection); // kept under another id: only the whole list tells
                return;
            }
            index.groups[scene->group.rid].ids.emplace(id);
            index.groupOf.insert_or_assign(std::string(id), scene->group.rid);
            touched.insert(scene->group.rid);
        }
    }
    for (const std::string &groupID : touched) {
        const auto group = index.groups.find(groupID);
        if (group == index.groups.end()) {
            continue;
        }
        // With its entry gone, scenes() answers for this group with the shared empty list.
        if (group->second.ids.empty()) {
            index.groups.erase(group);
            continue;
        }
        // The same order as the whole list's: by name, equal names in the bucket's order.
        std::vector<HueScene> records;
        records.reserve(group->second.ids.size());
        for (const std::string &id : group->second.ids) {
            records.push_back(*connection.scene(id));
        }
        group->second.list = std::make_shared<const std::vector<HueScene>>(
            sortByName(std::move(records), [](const HueScene &scene) { return scene.name(); }));
    }
}

}

// Hands the bucket two ways to get the index: scenesByGroup() makes it whole, followScenes()
// patches the kept one from the changed ids.
SharedList<HueScene> scenes(BridgeConnection &connection, const HueGroup &group)
{
    const std::shared_ptr<const ScenesByGroup> index
        = connection.bucket(ResourceType::scene)
              .followed<ScenesByGroup>(
                  "scenesByGroup", [&connection] { return scenesByGroup(connection); },
                  [&connection](ScenesByGroup &kept, const std::vector<std::string_view> &changed) {
                      followScenes(connection, kept, changed);
                  });
    const auto found = index->groups.find(group.id);
    return found == index->groups.end() ? emptyList<HueScene>() : found->second.list;
}

std::string resourceName(BridgeConnection &connection, const ResourceRef &start)
{
    ResourceRef ref = start;
    std::vector<ResourceRef> followed;
    while (true) {
        const JSONValue *json = connection.bucket(ref.rtype).find(ref.rid);
        if (!json) {
            // `ref` may be an owner by now: a light whose owning device is not stored gets the
            // device type's display name, not the light's.
            return ref.rtype.displayName();
        }
        if (const JSONValue *metadata = json->find("metadata")) {
            if (const std::string *name = rawStringAt(*metadata, "name")) {
                return *name;
            }
        }
        if (const std::string *name = rawStringAt(*json, "name")) {
            return *name;
        }
        const JSONValue *owner = json->find("owner");
        const std::string *ownerRID = owner ? rawStringAt(*owner, "rid") : nullptr;
        const std::string *ownerType = owner ? rawStringAt(*owner, "rtype") : nullptr;
        // An owner of the same type is not followed; the search ends with that type's name.
        if (!ownerRID || !ownerType || *ownerType == ref.rtype.rawValue()) {
            return ref.rtype.displayName();
        }
        followed.push_back(ref);
        ResourceRef next { .rid = *ownerRID, .rtype = ResourceType::fromRawValue(*ownerType) };
        // Owners that lead back to a resource already passed would be followed for ever.
        if (std::find(followed.begin(), followed.end(), next) != followed.end()) {
            // In a loop no resource has a better claim to the name, so the type first asked about
            // is used.
            return start.rtype.displayName();
        }
        ref = std::move(next);
    }
}

// Gives a pointer into `json` without copying, null if the key is missing or its value is no
// string. Use it before the stored object changes.
const std::string *rawStringAt(const JSONValue &json, std::string_view key)
{
    const JSONValue *member = json.find(key);
    return member ? member->asString() : nullptr;
}

// Reads only the owner's id, not its type; roomContainingLight() takes it to be a device's.
const std::string *rawOwnerID(const JSONValue &json)
{
    const JSONValue *owner = json.find("owner");
    return owner ? rawStringAt(*owner, "rid") : nullptr;
}

}

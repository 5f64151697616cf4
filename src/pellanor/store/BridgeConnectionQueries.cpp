// The connection's typed queries and the relations between resources.

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include <QCollator>
#include <QCollatorSortKey>

#include "pellanor/qt/Text.h"
#include "pellanor/store/BridgeConnection.h"

namespace pellanor
{

namespace
{

// Finder-style order in the user's locale: letters without regard to case, digit runs by value; records whose
// names compare equal keep their order (the bucket's id order).
template <class T, class Name> std::vector<T> sortByName(std::vector<T> records, Name name)
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(records.size());
    for (const T &record : records) {
        keys.push_back(collator.sortKey(toQString(name(record))));
    }
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(
        order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<T> sorted;
    sorted.reserve(records.size());
    for (const std::size_t index : order) {
        sorted.push_back(std::move(records[index]));
    }
    return sorted;
}

const std::string *stringAt(const JSONValue &json, std::string_view key)
{
    const JSONValue *member = json.find(key);
    return member ? member->asString() : nullptr;
}

// The owner's id of a resource's raw object, when it is a string.
const std::string *ownerID(const JSONValue &json)
{
    const JSONValue *owner = json.find("owner");
    return owner ? stringAt(*owner, "rid") : nullptr;
}

template <class T> SharedList<T> emptyList()
{
    static const SharedList<T> empty = std::make_shared<const std::vector<T>>();
    return empty;
}

}

template <class T> std::shared_ptr<const T> BridgeConnection::record(const ResourceType &type, std::string_view id)
{
    return bucket(type).decoded<T>(id);
}

template <class T, class Name> SharedList<T> BridgeConnection::sortedByName(const ResourceType &type, Name name)
{
    ResourceBucket &source = bucket(type);
    return source.memo<std::vector<T>>("sortedByName", [&] { return sortByName(*source.all<T>(), name); });
}

template <class T> std::shared_ptr<const T> BridgeConnection::first(const ResourceType &type)
{
    SharedList<T> all = bucket(type).all<T>();
    if (all->empty()) {
        return nullptr;
    }
    return std::shared_ptr<const T>(all, &all->front());
}

std::vector<ResourceType> BridgeConnection::knownTypes() const
{
    std::vector<ResourceType> types;
    for (const auto &[type, bucket] : m_buckets) {
        if (bucket->count() > 0) {
            types.push_back(type);
        }
    }
    std::sort(types.begin(), types.end());
    return types;
}

std::optional<JSONValue> BridgeConnection::resource(const ResourceRef &ref)
{
    return bucket(ref.rtype).value(ref.rid);
}

SharedList<Light> BridgeConnection::lights()
{
    return sortedByName<Light>(ResourceType::light, [](const Light &light) { return light.name(); });
}

std::shared_ptr<const Light> BridgeConnection::light(std::string_view id)
{
    return record<Light>(ResourceType::light, id);
}

SharedList<GroupedLight> BridgeConnection::groupedLights()
{
    return bucket(ResourceType::groupedLight).all<GroupedLight>();
}

std::shared_ptr<const GroupedLight> BridgeConnection::groupedLight(std::string_view id)
{
    return record<GroupedLight>(ResourceType::groupedLight, id);
}

SharedList<HueGroup> BridgeConnection::rooms()
{
    return sortedByName<HueGroup>(ResourceType::room, [](const HueGroup &group) { return group.name(); });
}

SharedList<HueGroup> BridgeConnection::zones()
{
    return sortedByName<HueGroup>(ResourceType::zone, [](const HueGroup &group) { return group.name(); });
}

std::shared_ptr<const HueGroup> BridgeConnection::home()
{
    return first<HueGroup>(ResourceType::bridgeHome);
}

std::shared_ptr<const HueGroup> BridgeConnection::group(const ResourceRef &ref)
{
    return record<HueGroup>(ref.rtype, ref.rid);
}

std::shared_ptr<const HueGroup> BridgeConnection::room(std::string_view id)
{
    return record<HueGroup>(ResourceType::room, id);
}

std::shared_ptr<const HueGroup> BridgeConnection::zone(std::string_view id)
{
    return record<HueGroup>(ResourceType::zone, id);
}

SharedList<HueScene> BridgeConnection::scenes()
{
    return sortedByName<HueScene>(ResourceType::scene, [](const HueScene &scene) { return scene.name(); });
}

std::shared_ptr<const HueScene> BridgeConnection::scene(std::string_view id)
{
    return record<HueScene>(ResourceType::scene, id);
}

SharedList<SmartScene> BridgeConnection::smartScenes()
{
    return sortedByName<SmartScene>(ResourceType::smartScene, [](const SmartScene &scene) { return scene.name(); });
}

SharedList<Device> BridgeConnection::devices()
{
    return sortedByName<Device>(ResourceType::device, [](const Device &device) { return device.name(); });
}

std::shared_ptr<const Device> BridgeConnection::device(std::string_view id)
{
    return record<Device>(ResourceType::device, id);
}

SharedList<EntertainmentConfiguration> BridgeConnection::entertainmentConfigurations()
{
    return sortedByName<EntertainmentConfiguration>(ResourceType::entertainmentConfiguration,
        [](const EntertainmentConfiguration &configuration) { return configuration.displayName(); });
}

SharedList<BehaviorInstance> BridgeConnection::behaviorInstances()
{
    return sortedByName<BehaviorInstance>(
        ResourceType::behaviorInstance, [](const BehaviorInstance &instance) { return instance.name(); });
}

SharedList<BehaviorScript> BridgeConnection::behaviorScripts()
{
    return sortedByName<BehaviorScript>(
        ResourceType::behaviorScript, [](const BehaviorScript &script) { return script.name(); });
}

std::shared_ptr<const BridgeResource> BridgeConnection::bridgeResource()
{
    return first<BridgeResource>(ResourceType::bridge);
}

std::optional<std::string> BridgeConnection::bridgeModelID()
{
    if (m_info.modelId && !m_info.modelId->empty()) {
        return m_info.modelId;
    }
    if (std::shared_ptr<const BridgeResource> bridge = bridgeResource()) {
        const std::shared_ptr<const Device> device = owner(bridge->id, ResourceType::bridge);
        if (device && device->productData && device->productData->modelId) {
            return device->productData->modelId; // an empty one counts
        }
    }
    if (m_v1Config) {
        if (const std::string *model = stringAt(*m_v1Config, "modelid")) {
            return *model;
        }
    }
    return std::nullopt;
}

bool BridgeConnection::isBridgePro()
{
    return bridgeModelID() == std::optional<std::string>("BSB003");
}

std::shared_ptr<const Device> BridgeConnection::owner(std::string_view id, const ResourceType &type)
{
    const JSONValue *json = bucket(type).find(id);
    const std::string *rid = json ? ownerID(*json) : nullptr;
    if (!rid) {
        return nullptr;
    }
    return record<Device>(ResourceType::device, *rid);
}

std::vector<std::string> BridgeConnection::lightIDs(const ResourceRef &ref)
{
    std::vector<std::string> ids;
    std::vector<ResourceRef> path;
    collectLightIDs(ref, ids, path);
    std::unordered_set<std::string> seen;
    std::vector<std::string> unique;
    unique.reserve(ids.size());
    for (std::string &id : ids) {
        if (seen.insert(id).second) {
            unique.push_back(std::move(id));
        }
    }
    return unique;
}

void BridgeConnection::collectLightIDs(
    const ResourceRef &ref, std::vector<std::string> &ids, std::vector<ResourceRef> &path)
{
    const ResourceType &type = ref.rtype;
    if (type == ResourceType::light) {
        ids.push_back(ref.rid);
        return;
    }
    if (type == ResourceType::device) {
        if (const std::shared_ptr<const Device> found = device(ref.rid)) {
            for (std::string &id : found->serviceIds(ResourceType::light)) {
                ids.push_back(std::move(id));
            }
        }
        return;
    }
    if (type != ResourceType::room && type != ResourceType::zone && type != ResourceType::bridgeHome) {
        return;
    }
    const std::shared_ptr<const HueGroup> found = group(ref);
    if (!found) {
        return;
    }
    if (type == ResourceType::bridgeHome) {
        for (std::string &id : bucket(ResourceType::light).ids()) {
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
        collectLightIDs(child, ids, path);
    }
    path.pop_back();
}

std::vector<Light> BridgeConnection::lights(const HueGroup &group)
{
    std::vector<Light> found;
    for (const std::string &id : lightIDs(group.ref())) {
        if (std::shared_ptr<const Light> record = light(id)) {
            found.push_back(*record);
        }
    }
    return sortByName(std::move(found), [](const Light &light) { return light.name(); });
}

std::shared_ptr<const GroupedLight> BridgeConnection::groupedLight(const HueGroup &group)
{
    const std::optional<std::string> id = group.groupedLightID();
    return id ? groupedLight(*id) : nullptr;
}

std::shared_ptr<const HueGroup> BridgeConnection::roomContainingLight(std::string_view lightID)
{
    const JSONValue *json = bucket(ResourceType::light).find(lightID);
    const std::string *device = json ? ownerID(*json) : nullptr;
    if (!device) {
        return nullptr;
    }
    return roomContainingDevice(*device);
}

std::shared_ptr<const HueGroup> BridgeConnection::roomContainingDevice(std::string_view deviceID)
{
    using Index = std::unordered_map<std::string, std::shared_ptr<const HueGroup>>;
    const std::shared_ptr<const Index> index = bucket(ResourceType::room).memo<Index>("roomByDevice", [this] {
        const SharedList<HueGroup> sorted = rooms();
        Index built;
        for (const HueGroup &room : *sorted) {
            for (const ResourceRef &child : room.children) {
                built.try_emplace(child.rid, std::shared_ptr<const HueGroup>(sorted, &room));
            }
        }
        return built;
    });
    const auto found = index->find(std::string(deviceID));
    return found == index->end() ? nullptr : found->second;
}

SharedList<HueGroup> BridgeConnection::zonesContainingLight(std::string_view lightID)
{
    using Index = std::unordered_map<std::string, std::vector<HueGroup>>;
    const std::shared_ptr<const Index> index = bucket(ResourceType::zone).memo<Index>("zonesByLight", [this] {
        Index built;
        for (const HueGroup &zone : *zones()) {
            for (const ResourceRef &child : zone.children) {
                built[child.rid].push_back(zone);
            }
        }
        return built;
    });
    const auto found = index->find(std::string(lightID));
    return found == index->end() ? emptyList<HueGroup>() : SharedList<HueGroup>(index, &found->second);
}

SharedList<HueScene> BridgeConnection::scenes(const HueGroup &group)
{
    using Index = std::unordered_map<std::string, std::vector<HueScene>>;
    const std::shared_ptr<const Index> index = bucket(ResourceType::scene).memo<Index>("scenesByGroup", [this] {
        Index built;
        for (const HueScene &scene : *scenes()) {
            built[scene.group.rid].push_back(scene);
        }
        return built;
    });
    const auto found = index->find(group.id);
    return found == index->end() ? emptyList<HueScene>() : SharedList<HueScene>(index, &found->second);
}

std::string BridgeConnection::name(const ResourceRef &start)
{
    ResourceRef ref = start;
    std::vector<ResourceRef> followed;
    while (true) {
        const JSONValue *json = bucket(ref.rtype).find(ref.rid);
        if (!json) {
            return ref.rtype.displayName();
        }
        if (const JSONValue *metadata = json->find("metadata")) {
            if (const std::string *name = stringAt(*metadata, "name")) {
                return *name;
            }
        }
        if (const std::string *name = stringAt(*json, "name")) {
            return *name;
        }
        const JSONValue *owner = json->find("owner");
        const std::string *ownerRID = owner ? stringAt(*owner, "rid") : nullptr;
        const std::string *ownerType = owner ? stringAt(*owner, "rtype") : nullptr;
        if (!ownerRID || !ownerType || *ownerType == ref.rtype.rawValue()) {
            return ref.rtype.displayName();
        }
        followed.push_back(ref);
        ResourceRef next { .rid = *ownerRID, .rtype = ResourceType::fromRawValue(*ownerType) };
        // Owners that lead back to a resource already passed would be followed for ever.
        if (std::find(followed.begin(), followed.end(), next) != followed.end()) {
            return start.rtype.displayName();
        }
        ref = std::move(next);
    }
}

}

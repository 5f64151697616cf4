// The connection's typed queries.

#include <algorithm>

#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/NameOrder.h"
#include "pellanor/store/Relations.h"

namespace pellanor
{

// Nothing here ties T to the type, so each query must pair the two correctly. Callers have to
// expect null.
template <class T> std::shared_ptr<const T> BridgeConnection::record(const ResourceType &type, std::string_view id)
{
    return bucket(type).decoded<T>(id);
}

template <class T, class Name> SharedList<T> BridgeConnection::sortedByName(const ResourceType &type, Name name)
{
    // One NameRanks for each type, made on first use and kept between calls; inNameOrder() uses
    // the one for lights.
    std::shared_ptr<NameRanks> &ranks = m_nameRanks[type];
    if (!ranks) {
        ranks = std::make_shared<NameRanks>();
    }
    // The second function compares names only, so a record whose other values changed still counts
    // as equal for the order. Both functions capture local variables by reference and are good
    // only for the length of this call.
    return bucket(type).arranged<T>(
        "sortedByName", [&](std::vector<T> records) { return ranks->sort(std::move(records), name); },
        [&](const T &before, const T &after) { return name(before) == name(after); });
}

template <class T> std::shared_ptr<const T> BridgeConnection::first(const ResourceType &type)
{
    SharedList<T> all = bucket(type).all<T>();
    if (all->empty()) {
        return nullptr;
    }
    // Points at the first element but shares ownership of the whole list, so the record lives as
    // long as the caller holds it. A plain pointer to the element could dangle once the list is
    // let go.
    return std::shared_ptr<const T>(all, &all->front());
}

std::vector<ResourceType> BridgeConnection::knownTypes() const
{
    std::vector<ResourceType> types;
    for (const auto &[type, bucket] : m_buckets) {
        // A bucket may exist and hold nothing, so its presence alone does not make a type known.
        if (bucket->count() > 0) {
            types.push_back(type);
        }
    }
    // Makes the result independent of the order in which the map yields its buckets.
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

std::vector<Light> BridgeConnection::inNameOrder(std::vector<Light> some)
{
    // The returned list is dropped on purpose. The call also makes the entry used below: without
    // it, operator[] could insert a null pointer, which would then be dereferenced.
    lights(); // brings the ranks up to date
    const auto name = [](const Light &light) { return light.name(); };
    // Arranges the lights in place by the ranks already worked out; when that fails, the names are
    // sorted afresh.
    if (!m_nameRanks[ResourceType::light]->order(some, name)) { // a light the bucket does not hold as it is
        return sortByName(std::move(some), name);
    }
    return some;
}

SharedList<GroupedLight> BridgeConnection::groupedLights()
{
    // In the bucket's own order, as no name is sorted by here.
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
    // The reference picks the bucket, so this serves rooms, zones and the home alike. The caller
    // must pass a reference to one of these, as the record is decoded as a HueGroup whatever its
    // type.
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
    // The sources are tried in turn: the stored info, then the device that owns the bridge
    // resource, then the v1 configuration. An empty model in the info counts as missing and the
    // search goes on.
    if (m_info.modelId && !m_info.modelId->empty()) {
        return m_info.modelId;
    }
    if (std::shared_ptr<const BridgeResource> bridge = bridgeResource()) {
        const std::shared_ptr<const Device> device = owner(bridge->id, ResourceType::bridge);
        if (device && device->productData && device->productData->modelId) {
            // An empty model here ends the search, so the v1 configuration is not asked.
            return device->productData->modelId; // an empty one counts
        }
    }
    if (m_v1Config) {
        if (const std::string *model = rawStringAt(*m_v1Config, "modelid")) {
            return *model;
        }
    }
    return std::nullopt;
}

bool BridgeConnection::isBridgePro()
{
    // An unknown model is nullopt, which is unequal to the wrapped string, so the answer is then
    // false.
    return bridgeModelID() == std::optional<std::string>("BSB003");
}

std::shared_ptr<const Device> BridgeConnection::owner(std::string_view id, const ResourceType &type)
{
    // Reads the owner from the raw JSON, so it works for a type without decoding its record. The
    // id points into that JSON and is used at once, not kept. The result is null when the resource
    // or its owner's id is missing.
    const JSONValue *json = bucket(type).find(id);
    const std::string *rid = json ? rawOwnerID(*json) : nullptr;
    if (!rid) {
        return nullptr;
    }
    return record<Device>(ResourceType::device, *rid);
}

}

#include "pellanor/replace/ReplacementPlan.h"

#include "pellanor/replace/BridgeSnapshot.h"

namespace pellanor
{

namespace
{

std::optional<std::string> textAt(const JSONValue *object, std::string_view key)
{
    const JSONValue *member = object ? object->find(key) : nullptr;
    const std::string *text = member ? member->asString() : nullptr;
    return text ? std::optional(*text) : std::nullopt;
}

}

std::vector<ResourceRef> refList(const JSONValue &value)
{
    std::vector<ResourceRef> refs;
    if (const JSONArray *array = value.asArray()) {
        for (const JSONValue &element : *array) {
            auto rid = textAt(&element, "rid");
            auto rtype = textAt(&element, "rtype");
            if (rid && rtype) {
                ResourceType type = ResourceType::fromRawValue(*rtype);
                if (type.value() == ResourceType::other) {
                    type = ResourceType::otherNamed(*rtype); // keeps a name this model doesn't know
                }
                refs.push_back(ResourceRef { std::move(*rid), std::move(type) });
            }
        }
    }
    return refs;
}

std::optional<ReplacementLight> ReplacementLight::read(const std::string &deviceID, const BridgeSnapshot &snapshot)
{
    const JSONValue *device = snapshot.resource("device", deviceID);
    if (!device) {
        return std::nullopt;
    }
    ReplacementLight light;
    light.deviceID = deviceID;
    const JSONValue *metadata = device->find("metadata");
    const JSONValue *product = device->find("product_data");
    light.name = textAt(metadata, "name").value_or("Light");
    light.productName = textAt(product, "product_name");
    light.modelID = textAt(product, "model_id");
    light.archetype = textAt(metadata, "archetype");
    if (const JSONValue *services = device->find("services")) {
        light.services = refList(*services);
    }
    const auto lights = light.lightServices();
    if (!lights.empty()) {
        const JSONValue *service = snapshot.resource("light", lights.front().rid);
        if (service) {
            light.capabilities = LightCapabilities::read(*service);
        }
        if (auto idV1 = textAt(service, "id_v1"); idV1 && idV1->starts_with("/lights/")) {
            light.v1ID = idV1->substr(std::string_view("/lights/").size());
        }
    }
    return light;
}

std::vector<ResourceRef> ReplacementLight::lightServices() const
{
    std::vector<ResourceRef> lights;
    for (const ResourceRef &service : services) {
        if (service.rtype.rawValue() == "light") {
            lights.push_back(service);
        }
    }
    return lights;
}

std::set<std::string, std::less<>> ReplacementLight::allIDs() const
{
    std::set<std::string, std::less<>> ids { deviceID };
    for (const ResourceRef &service : services) {
        ids.insert(service.rid);
    }
    return ids;
}

std::vector<ReplacementChange> ReplacementPlan::changesIn(ReplacementChange::Category category) const
{
    std::vector<ReplacementChange> list;
    for (const ReplacementChange &change : changes) {
        if (change.category == category) {
            list.push_back(change);
        }
    }
    return list;
}

}

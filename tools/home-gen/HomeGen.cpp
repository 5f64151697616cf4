#include "home-gen/HomeGen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantrelisk::homegen
{

namespace
{

using pellanor::JSONArray;
using pellanor::JSONObject;
using pellanor::JSONValue;

constexpr std::size_t lightsPerRoom = 8;

class IdMaker
{
public:
    explicit IdMaker(std::uint64_t seed)
        : m_random(seed)
    {
    }

    // A version 4 UUID, as the bridge gives its resources.
    std::string uuid()
    {
        for (;;) {
            std::uint64_t high = m_random();
            std::uint64_t low = m_random();
            high = (high & ~0xF000ULL) | 0x4000ULL;
            low = (low & ~(0xC0ULL << 56)) | (0x80ULL << 56);
            char text[37];
            std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx",
                static_cast<unsigned long long>(high >> 32), static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                static_cast<unsigned long long>(high & 0xFFFF), static_cast<unsigned long long>(low >> 48),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
            if (m_used.insert(text).second) {
                return text;
            }
        }
    }

    // The older interface names scenes by sixteen letters and digits.
    std::string sceneIdV1()
    {
        static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string id;
        for (int i = 0; i < 16; ++i) {
            id += alphabet[m_random() % alphabet.size()];
        }
        return id;
    }

    void reserve(const std::string &id) { m_used.insert(id); }

private:
    std::mt19937_64 m_random;
    std::unordered_set<std::string> m_used;
};

JSONValue reference(const std::string &rid, std::string_view rtype)
{
    return JSONValue::object({ { "rid", rid }, { "rtype", JSONValue(rtype) } });
}

std::string textAt(const JSONValue &value, std::string_view path)
{
    const JSONValue *found = value.findPath(path);
    const std::string *text = found ? found->asString() : nullptr;
    return text ? *text : std::string();
}

// Every string of the tree that is an old id becomes its new id; keys are left alone.
void remapIds(JSONValue &value, const std::unordered_map<std::string, std::string> &ids)
{
    if (const std::string *text = value.asString()) {
        if (auto found = ids.find(*text); found != ids.end()) {
            value = JSONValue(found->second);
        }
    } else if (JSONArray *array = value.asArray()) {
        for (JSONValue &element : *array) {
            remapIds(element, ids);
        }
    } else if (JSONObject *object = value.asObject()) {
        std::vector<std::string> keys;
        for (const auto &member : *object) {
            keys.push_back(member.first);
        }
        for (const std::string &key : keys) {
            remapIds(*object->find(key), ids);
        }
    }
}

int highestV1Number(const JSONArray &data, std::string_view prefix)
{
    int highest = 0;
    for (const JSONValue &resource : data) {
        const std::string idV1 = textAt(resource, "id_v1");
        if (idV1.starts_with(prefix)) {
            highest = std::max(highest, std::atoi(idV1.c_str() + prefix.size()));
        }
    }
    return highest;
}

class Scaler
{
public:
    Scaler(JSONArray &data, std::uint64_t seed)
        : m_data(data)
        , m_ids(seed)
    {
        reindex();
    }

    bool addLights(std::size_t wanted, std::string *error);
    bool addScenes(std::size_t wanted, std::string *error);
    void readyUpdates(std::size_t wanted);

private:
    void reindex();
    std::size_t count(std::string_view type) const;
    std::vector<std::size_t> ofType(std::string_view type) const;
    std::vector<std::string> lightsOf(const JSONValue &group) const;
    static std::vector<std::string> lightServices(const JSONValue &device);

    JSONArray &m_data;
    IdMaker m_ids;
    std::unordered_map<std::string, std::size_t> m_byId;
};

void Scaler::reindex()
{
    m_byId.clear();
    for (std::size_t i = 0; i < m_data.size(); ++i) {
        const std::string id = textAt(m_data[i], "id");
        m_byId.emplace(id, i);
        m_ids.reserve(id);
    }
}

std::size_t Scaler::count(std::string_view type) const
{
    return ofType(type).size();
}

std::vector<std::size_t> Scaler::ofType(std::string_view type) const
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < m_data.size(); ++i) {
        if (textAt(m_data[i], "type") == type) {
            found.push_back(i);
        }
    }
    return found;
}

// A room lists devices, a zone lists lights.
std::vector<std::string> Scaler::lightsOf(const JSONValue &group) const
{
    std::vector<std::string> lights;
    const JSONValue *children = group.find("children");
    if (!children || !children->asArray()) {
        return lights;
    }
    for (const JSONValue &child : *children->asArray()) {
        const std::string rid = textAt(child, "rid");
        const std::string rtype = textAt(child, "rtype");
        if (rtype == "light") {
            lights.push_back(rid);
        } else if (auto device = m_byId.find(rid); rtype == "device" && device != m_byId.end()) {
            for (std::string &light : lightServices(m_data[device->second])) {
                lights.push_back(std::move(light));
            }
        }
    }
    return lights;
}

std::vector<std::string> Scaler::lightServices(const JSONValue &device)
{
    std::vector<std::string> lights;
    if (const JSONValue *services = device.find("services"); services && services->asArray()) {
        for (const JSONValue &service : *services->asArray()) {
            if (textAt(service, "rtype") == "light") {
                lights.push_back(textAt(service, "rid"));
            }
        }
    }
    return lights;
}

bool Scaler::addLights(std::size_t wanted, std::string *error)
{
    const std::size_t have = count("light");
    if (wanted <= have) {
        return true;
    }
    std::vector<std::size_t> templates; // devices that carry a light
    for (std::size_t device : ofType("device")) {
        if (!lightServices(m_data[device]).empty()) {
            templates.push_back(device);
        }
    }
    const std::vector<std::size_t> rooms = ofType("room");
    const std::vector<std::size_t> homes = ofType("bridge_home");
    std::optional<std::size_t> groupedTemplate;
    for (std::size_t grouped : ofType("grouped_light")) {
        if (textAt(m_data[grouped], "owner.rtype") == "room") {
            groupedTemplate = grouped;
            break;
        }
    }
    if (templates.empty() || rooms.empty() || !groupedTemplate) {
        if (error) {
            *error = "The home needs a device with a light, a room and a room's grouped light to scale up.";
        }
        return false;
    }

    int nextLightV1 = highestV1Number(m_data, "/lights/");
    int nextGroupV1 = highestV1Number(m_data, "/groups/");
    std::vector<JSONValue> added;
    JSONArray roomChildren;
    std::size_t roomNumber = 0;
    const auto closeRoom = [&] {
        if (roomChildren.empty()) {
            return;
        }
        ++roomNumber;
        const std::string roomId = m_ids.uuid();
        const std::string groupedId = m_ids.uuid();
        const std::string groupV1 = "/groups/" + std::to_string(++nextGroupV1);
        JSONValue grouped = m_data[*groupedTemplate];
        grouped.set("id", groupedId);
        grouped.set("id_v1", groupV1);
        grouped.set("owner", reference(roomId, "room"));
        const std::string archetype = textAt(m_data[rooms[roomNumber % rooms.size()]], "metadata.archetype");
        added.push_back(JSONValue::object({
            { "id", roomId },
            { "id_v1", groupV1 },
            { "children", std::move(roomChildren) },
            { "services", JSONValue::array({ reference(groupedId, "grouped_light") }) },
            { "metadata",
                JSONValue::object({ { "name", "Room " + std::to_string(roomNumber) }, { "archetype", archetype } }) },
            { "type", "room" },
        }));
        added.push_back(std::move(grouped));
        for (std::size_t home : homes) {
            if (JSONValue *children = m_data[home].asObject()->find("children"); children && children->asArray()) {
                children->asArray()->push_back(reference(roomId, "room"));
            }
        }
        roomChildren = JSONArray();
    };

    for (std::size_t n = 0; n < wanted - have; ++n) {
        const JSONValue &device = m_data[templates[n % templates.size()]];
        std::unordered_map<std::string, std::string> ids { { textAt(device, "id"), m_ids.uuid() } };
        std::vector<std::size_t> services;
        if (const JSONValue *list = device.find("services"); list && list->asArray()) {
            for (const JSONValue &service : *list->asArray()) {
                if (auto found = m_byId.find(textAt(service, "rid")); found != m_byId.end()) {
                    ids.emplace(found->first, m_ids.uuid());
                    services.push_back(found->second);
                }
            }
        }
        const std::string lightV1 = "/lights/" + std::to_string(++nextLightV1);
        const std::string name = textAt(device, "metadata.name") + " " + std::to_string(n + 1);
        const auto adapt = [&](JSONValue resource) {
            remapIds(resource, ids);
            if (resource.find("id_v1")) {
                resource.set("id_v1", lightV1);
            }
            if (resource.findPath("metadata.name")) {
                resource.set({ "metadata", "name" }, JSONValue(name));
            }
            return resource;
        };
        JSONValue newDevice = adapt(device);
        roomChildren.push_back(reference(textAt(newDevice, "id"), "device"));
        added.push_back(std::move(newDevice));
        for (std::size_t service : services) {
            added.push_back(adapt(m_data[service]));
        }
        if (roomChildren.size() == lightsPerRoom) {
            closeRoom();
        }
    }
    closeRoom();
    m_data.insert(m_data.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    reindex();
    return true;
}

bool Scaler::addScenes(std::size_t wanted, std::string *error)
{
    const std::vector<std::size_t> templates = ofType("scene");
    const std::size_t have = templates.size();
    if (wanted <= have) {
        return true;
    }
    struct Group
    {
        JSONValue ref;
        std::vector<std::string> lights;
    };
    std::vector<Group> groups;
    for (std::string_view type : { "room", "zone" }) {
        for (std::size_t index : ofType(type)) {
            std::vector<std::string> lights = lightsOf(m_data[index]);
            if (!lights.empty()) {
                groups.push_back({ reference(textAt(m_data[index], "id"), type), std::move(lights) });
            }
        }
    }
    if (templates.empty() || groups.empty()) {
        if (error) {
            *error = "The home needs a scene and a room or zone with lights to scale up its scenes.";
        }
        return false;
    }

    std::vector<JSONValue> added;
    for (std::size_t n = 0; n < wanted - have; ++n) {
        JSONValue scene = m_data[templates[n % templates.size()]];
        const Group &group = groups[(n * 7 + n / groups.size()) % groups.size()];
        const JSONValue *templateActions = scene.find("actions");
        JSONArray actions;
        if (templateActions && templateActions->asArray() && !templateActions->asArray()->empty()) {
            const JSONArray &source = *templateActions->asArray();
            for (std::size_t i = 0; i < group.lights.size(); ++i) {
                JSONValue action = source[i % source.size()];
                action.set("target", reference(group.lights[i], "light"));
                actions.push_back(std::move(action));
            }
        }
        scene.set("id", m_ids.uuid());
        scene.set("id_v1", "/scenes/" + m_ids.sceneIdV1());
        scene.set("actions", JSONValue(std::move(actions)));
        scene.set("group", group.ref);
        scene.set({ "metadata", "name" }, JSONValue(textAt(scene, "metadata.name") + " " + std::to_string(n + 1)));
        scene.set({ "status", "active" }, JSONValue("inactive")); // one active scene per group at most
        added.push_back(std::move(scene));
    }
    m_data.insert(m_data.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    reindex();
    return true;
}

}

void Scaler::readyUpdates(std::size_t wanted)
{
    const std::vector<std::size_t> updates = ofType("device_software_update");
    for (std::size_t n = 0; n < std::min(wanted, updates.size()); ++n) {
        m_data[updates[n]].set("state", "ready_to_install");
    }
}

std::optional<JSONValue> scaleHome(const JSONValue &home, const Options &options, std::string *error)
{
    JSONValue result = home;
    JSONObject *root = result.asObject();
    JSONValue *data = root ? root->find("data") : nullptr;
    if (!data || !data->asArray()) {
        if (error) {
            *error = "The home is not a bridge answer with a \"data\" list.";
        }
        return std::nullopt;
    }
    Scaler scaler(*data->asArray(), options.seed);
    if (!scaler.addLights(options.lights, error) || !scaler.addScenes(options.scenes, error)) {
        return std::nullopt;
    }
    scaler.readyUpdates(options.updatesReady);
    return result;
}

std::optional<std::string> scaleHomeText(std::string_view homeJson, const Options &options, std::string *error)
{
    pellanor::JSONError parseError;
    const std::optional<JSONValue> home = JSONValue::parse(homeJson, &parseError);
    if (!home) {
        if (error) {
            *error = parseError.message;
        }
        return std::nullopt;
    }
    std::optional<JSONValue> scaled = scaleHome(*home, options, error);
    if (!scaled) {
        return std::nullopt;
    }
    std::optional<std::string> text = scaled->data();
    if (!text && error) {
        *error = "The scaled home holds a number JSON cannot write.";
    }
    return text;
}

std::string defaultFixturePath()
{
    return VRK_FIXTURES_DIR "/home.json";
}

std::optional<std::string> readFile(const std::string &path, std::string *error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) {
            *error = "Cannot open " + path;
        }
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return std::move(text).str();
}

std::string scaledFixture(const Options &options, std::string *error)
{
    const std::optional<std::string> fixture = readFile(defaultFixturePath(), error);
    if (!fixture) {
        return {};
    }
    return scaleHomeText(*fixture, options, error).value_or(std::string());
}

}

#include "pellanor/replace/BridgeSnapshot.h"

#include <cstring>
#include <exception>

#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueError.h"

namespace pellanor
{

namespace
{

const std::string *stringAt(const JSONValue &value, std::string_view key)
{
    const JSONValue *member = value.find(key);
    return member ? member->asString() : nullptr;
}

bool isNotFound(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HueError &e) {
        const auto *http = e.as<HueError::Http>();
        return http && http->status == 404;
    } catch (...) {
    }
    return false;
}

}

BridgeSnapshot::BridgeSnapshot(const JSONArray &resources, JSONValue v1)
    : m_v1(std::move(v1))
{
    for (const JSONValue &resource : resources) {
        const std::string *type = resource.asObject() ? stringAt(resource, "type") : nullptr;
        const std::string *id = resource.asObject() ? stringAt(resource, "id") : nullptr;
        if (type && id) {
            m_v2[*type].insert_or_assign(*id, resource);
        }
    }
}

std::optional<BridgeSnapshot> BridgeSnapshot::fromBackup(const JSONValue &document)
{
    const JSONObject *object = document.asObject();
    const JSONValue *v2 = object ? object->find("v2") : nullptr;
    if (!object || object->empty() || !v2 || !v2->asObject()) {
        return std::nullopt;
    }
    JSONArray resources;
    for (const auto &[type, list] : *v2->asObject()) {
        if (const JSONArray *items = list.asArray()) {
            resources.insert(resources.end(), items->begin(), items->end());
        }
    }
    const JSONValue *v1 = object->find("v1");
    return BridgeSnapshot(resources, v1 ? *v1 : JSONValue(JSONObject {}));
}

QCoro::Task<BridgeSnapshot::Captured> BridgeSnapshot::capture(HueClient &client)
{
    Captured result;
    HueResponse full = co_await client.v2("GET", QStringLiteral("/resource"));
    JSONArray resources = std::move(full.data);
    std::set<std::string, std::less<>> present;
    for (const JSONValue &item : resources) {
        if (const std::string *type = item.asObject() ? stringAt(item, "type") : nullptr) {
            present.insert(*type);
        }
    }
    for (const char *type : { "behavior_instance", "smart_scene" }) {
        if (present.contains(type)) {
            continue;
        }
        std::exception_ptr failure;
        try {
            HueResponse answer = co_await client.v2("GET", u"/resource/" + QString::fromLatin1(type));
            resources.insert(resources.end(), answer.data.begin(), answer.data.end());
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !isNotFound(failure)) {
            result.warnings.push_back(QStringLiteral("Couldn't read the bridge's %1 (%2), so this plan may leave some "
                                                     "of them pointing at the old light.")
                    .arg(QString::fromLatin1(std::strcmp(type, "smart_scene") == 0 ? "smart scenes" : "automations"),
                        describeError(failure)));
        }
    }
    JSONValue v1 = JSONObject {};
    std::exception_ptr failure;
    try {
        v1 = co_await client.v1("GET", QStringLiteral("/"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || !v1.asObject()) {
        v1 = JSONObject {};
        result.warnings.push_back(QStringLiteral("Couldn't read the bridge's older rules, schedules and groups (%1), "
                                                 "so this plan leaves them as they are.")
                .arg(failure ? describeError(failure) : QStringLiteral("the answer wasn't a datastore")));
    }
    result.snapshot = BridgeSnapshot(resources, std::move(v1));
    co_return result;
}

QCoro::Task<> BridgeSnapshot::loadLightSceneStates(std::string v1LightID, HueClient &client)
{
    const JSONValue *scenes = m_v1.find("scenes");
    if (!scenes || !scenes->asObject()) {
        co_return;
    }
    JSONObject working = *scenes->asObject();
    std::vector<std::string> toRead;
    for (const auto &[id, scene] : working) {
        const std::string *type = stringAt(scene, "type");
        const JSONValue *lights = scene.find("lights");
        if (!type || *type != "LightScene" || !lights || !lights->asArray()) {
            continue;
        }
        for (const JSONValue &light : *lights->asArray()) {
            if (const std::string *text = light.asString(); text && *text == v1LightID) {
                toRead.push_back(id.str());
                break;
            }
        }
    }
    for (const std::string &id : toRead) {
        JSONValue answer;
        try {
            answer = co_await client.v1("GET", u"/scenes/" + QString::fromStdString(id));
        } catch (...) {
            continue;
        }
        if (const JSONValue *states = answer.find("lightstates")) {
            JSONValue *entry = working.find(id);
            entry->set("lightstates", *states);
        }
    }
    m_v1.set("scenes", JSONValue(std::move(working)));
}

const JSONValue *BridgeSnapshot::resource(std::string_view type, std::string_view id) const
{
    const auto byType = m_v2.find(type);
    if (byType == m_v2.end()) {
        return nullptr;
    }
    const auto found = byType->second.find(id);
    return found == byType->second.end() ? nullptr : &found->second;
}

std::vector<JSONValue> BridgeSnapshot::all(std::string_view type) const
{
    std::vector<JSONValue> list;
    if (const auto byType = m_v2.find(type); byType != m_v2.end()) {
        for (const auto &[id, resource] : byType->second) {
            list.push_back(resource);
        }
    }
    return list;
}

std::vector<JSONValue> BridgeSnapshot::allResources() const
{
    std::vector<JSONValue> list;
    for (const auto &[type, byID] : m_v2) {
        for (const auto &[id, resource] : byID) {
            list.push_back(resource);
        }
    }
    return list;
}

std::string BridgeSnapshot::name(std::string_view type, std::string_view id) const
{
    const JSONValue *found = resource(type, id);
    if (!found) {
        return std::string(type);
    }
    if (const JSONValue *metadata = found->find("metadata")) {
        if (const std::string *text = stringAt(*metadata, "name")) {
            return *text;
        }
    }
    if (const std::string *text = stringAt(*found, "name")) {
        return *text;
    }
    if (const JSONValue *owner = found->find("owner")) {
        if (const std::string *rid = stringAt(*owner, "rid")) {
            if (const JSONValue *device = resource("device", *rid)) {
                if (const JSONValue *metadata = device->find("metadata")) {
                    if (const std::string *text = stringAt(*metadata, "name")) {
                        return *text;
                    }
                }
            }
        }
    }
    return std::string(type);
}

std::map<std::string, JSONValue> BridgeSnapshot::v1Section(std::string_view section) const
{
    std::map<std::string, JSONValue> members;
    const JSONValue *found = m_v1.find(section);
    if (const JSONObject *object = found ? found->asObject() : nullptr) {
        for (const auto &[key, value] : *object) {
            members.emplace(key.str(), value);
        }
    }
    return members;
}

namespace SnapshotJSON
{

bool containsString(const JSONValue &value, const std::set<std::string, std::less<>> &texts)
{
    if (const std::string *text = value.asString()) {
        return texts.contains(*text);
    }
    if (const JSONArray *array = value.asArray()) {
        for (const JSONValue &element : *array) {
            if (containsString(element, texts)) {
                return true;
            }
        }
    } else if (const JSONObject *object = value.asObject()) {
        for (const auto &[key, member] : *object) {
            if (containsString(member, texts)) {
                return true;
            }
        }
    }
    return false;
}

namespace
{

void collectPaths(const JSONValue &value, const std::set<std::string, std::less<>> &texts, const std::string &prefix,
    std::vector<std::string> &out)
{
    auto child = [&](std::string_view key) { return prefix.empty() ? std::string(key) : prefix + "." + std::string(key); };
    if (const std::string *text = value.asString()) {
        if (texts.contains(*text)) {
            out.push_back(prefix);
        }
    } else if (const JSONArray *array = value.asArray()) {
        for (std::size_t i = 0; i < array->size(); ++i) {
            collectPaths((*array)[i], texts, child(std::to_string(i)), out);
        }
    } else if (const JSONObject *object = value.asObject()) {
        for (const auto &[key, member] : *object) { // kept in name order
            collectPaths(member, texts, child(key.view()), out);
        }
    }
}

}

std::vector<std::string> paths(
    const JSONValue &value, const std::set<std::string, std::less<>> &texts, const std::string &prefix)
{
    std::vector<std::string> out;
    collectPaths(value, texts, prefix, out);
    return out;
}

JSONValue replacingStrings(const JSONValue &value, const std::map<std::string, std::string, std::less<>> &map)
{
    if (const std::string *text = value.asString()) {
        const auto found = map.find(*text);
        return found == map.end() ? value : JSONValue(found->second);
    }
    if (const JSONArray *array = value.asArray()) {
        JSONArray copy;
        copy.reserve(array->size());
        for (const JSONValue &element : *array) {
            copy.push_back(replacingStrings(element, map));
        }
        return JSONValue(std::move(copy));
    }
    if (const JSONObject *object = value.asObject()) {
        JSONObject copy = *object;
        for (const auto &[key, member] : *object) {
            copy.insert_or_assign(key, replacingStrings(member, map));
        }
        return JSONValue(std::move(copy));
    }
    return value;
}

}

}

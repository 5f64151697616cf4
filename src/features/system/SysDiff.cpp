/*
 * Compares two JSON snapshots of a bridge, each with a "v2" and a "v1" part, and lists the
 * resources that were added, removed or changed. `compare` turns each section into maps from key
 * to resource, and `compareMaps` matches the keys and flattens the values into path and text pairs
 * to find the differing fields. `isVolatile` judges a path by its components, so that live state
 * can be left out on request. The maps and sets hold views and pointers into the two snapshots,
 * which must stay unchanged during the comparison; the resulting entries own their strings.
 */
#include "features/system/SysDiff.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace vantrelisk
{

using namespace Qt::StringLiterals;
using pellanor::JSONArray;
using pellanor::JSONObject;
using pellanor::JSONValue;

QString changeTitle(SysDiffEntry::Change change)
{
    switch (change) {
    case SysDiffEntry::Change::added:
        return u"Added"_s;
    case SysDiffEntry::Change::removed:
        return u"Removed"_s;
    case SysDiffEntry::Change::changed:
        break;
    }
    return u"Changed"_s;
}

// Tries each title in turn, so it accepts exactly what `changeTitle` produces, case included;
// other text gives nullopt.
std::optional<SysDiffEntry::Change> changeFromTitle(const QString &title)
{
    for (const SysDiffEntry::Change change :
        { SysDiffEntry::Change::added, SysDiffEntry::Change::removed, SysDiffEntry::Change::changed }) {
        if (changeTitle(change) == title) {
            return change;
        }
    }
    return std::nullopt;
}

namespace SysDiff
{

namespace
{

using Map = std::map<std::string_view, const JSONValue *>;

// Stands in a shared empty object for null or for a value of another kind, so callers can loop and
// search without checks. A part absent from one snapshot thus compares as one without members.
const JSONObject &objectOr(const JSONValue *value)
{
    static const JSONObject empty;
    return value && value->asObject() ? *value->asObject() : empty;
}

// Maps the elements of a v2 list by their "id". Elements without a string id are skipped and so
// never show up in a comparison; null or anything but an array gives an empty map. The keys are
// views into the JSON, which has to outlive the map.
Map index(const JSONValue *value)
{
    Map map;
    if (const JSONArray *elements = value ? value->asArray() : nullptr) {
        for (const JSONValue &element : *elements) {
            if (const JSONValue *id = element.find("id"); id && id->asString()) {
                map[*id->asString()] = &element; // a later element with the same id replaces an earlier one
            }
        }
    }
    return map;
}

// Maps a v1 section by its member names, which serve as the resource keys. As in `index`, keys and
// values point into the JSON.
Map members(const JSONValue *value)
{
    Map map;
    for (const auto &[key, member] : objectOr(value)) {
        map[key.view()] = &member;
    }
    return map;
}

// Prefers the name in the metadata, then a "name" at the top level, then the key itself, so an
// entry has a name to show even for resources without one. Names that are not strings are passed
// over.
std::string nameOf(const JSONValue &resource, std::string_view key)
{
    if (const JSONValue *metadata = resource.find("metadata")) {
        if (const JSONValue *name = metadata->find("name"); name && name->asString()) {
            return *name->asString();
        }
    }
    if (const JSONValue *name = resource.find("name"); name && name->asString()) {
        return *name->asString();
    }
    return std::string(key);
}

// Walks the value depth first and writes one pair per leaf. An "on" object holding an "on" member
// gives the path "on.on"; the second element of a list "a" of objects, with a member "b", gives
// "a[1].b".
void flattenInto(const JSONValue &value, const std::string &prefix, std::vector<std::pair<std::string, std::string>> &out)
{
    if (const JSONObject *object = value.asObject()) {
        // An empty object has no leaves, so it gets a pair of its own; otherwise gaining or losing
        // it would leave no trace. At the root the path would be empty, hence ".".
        if (object->empty()) {
            out.emplace_back(prefix.empty() ? std::string(".") : prefix, "{}");
            return;
        }
        for (const auto &[key, member] : *object) {
            flattenInto(member, prefix.empty() ? key.str() : prefix + "." + key.str(), out);
        }
        return;
    }
    if (const JSONArray *elements = value.asArray()) {
        // A list of plain values stays one leaf, so a changed element shows the whole list before
        // and after. One object or list among the elements is enough to index them all. An empty
        // list counts as plain and is kept as a leaf.
        const bool nested = std::any_of(elements->begin(), elements->end(),
            [](const JSONValue &element) { return element.asArray() || element.asObject(); });
        if (nested) {
            for (std::size_t i = 0; i < elements->size(); ++i) {
                flattenInto((*elements)[i], prefix + "[" + std::to_string(i) + "]", out);
            }
            return;
        }
    }
    out.emplace_back(prefix, value.compactString());
}

// Appends an entry for each key whose resource differs between the two maps. `ignoreVolatile` acts
// only on resources present in both; added and removed ones are reported with all their fields.
void compareMaps(const Map &before, const Map &after, const std::string &api, const std::string &section,
    bool ignoreVolatile, std::vector<SysDiffEntry> &out)
{
    // The set takes the keys of both sides, each once and in byte order, which fixes the order of
    // the entries.
    std::set<std::string_view> keys;
    for (const auto &[key, value] : before) {
        keys.insert(key);
    }
    for (const auto &[key, value] : after) {
        keys.insert(key);
    }
    for (const std::string_view key : keys) {
        const auto old = before.find(key);
        const auto now = after.find(key);
        const JSONValue *oldValue = old == before.end() ? nullptr : old->second;
        const JSONValue *newValue = now == after.end() ? nullptr : now->second;
        // The newer name is preferred. A key comes from at least one of the maps, so when
        // `newValue` is null `oldValue` is not.
        SysDiffEntry entry { .api = api, .section = section, .key = std::string(key),
            .name = nameOf(newValue ? *newValue : *oldValue, key), .change = SysDiffEntry::Change::changed, .fields = {} };
        if (!oldValue) {
            entry.change = SysDiffEntry::Change::added;
            for (auto &[path, text] : flatten(*newValue)) {
                entry.fields.push_back({ .path = std::move(path), .old = std::nullopt, .now = std::move(text) });
            }
        } else if (!newValue) {
            entry.change = SysDiffEntry::Change::removed;
            for (auto &[path, text] : flatten(*oldValue)) {
                entry.fields.push_back({ .path = std::move(path), .old = std::move(text), .now = std::nullopt });
            }
        } else if (*oldValue == *newValue) {
            // Equal resources leave here, before the cost of flattening them.
            continue;
        } else {
            entry.change = SysDiffEntry::Change::changed;
            // The first text of a path counts when a flattening repeats it.
            std::map<std::string, std::string> oldFields;
            std::map<std::string, std::string> newFields;
            // Paths can repeat because dots in member names are not escaped: a member "a.b" and a
            // member "b" inside "a" both give "a.b". `emplace` leaves the earlier text in place.
            for (auto &[path, text] : flatten(*oldValue)) {
                oldFields.emplace(std::move(path), std::move(text));
            }
            for (auto &[path, text] : flatten(*newValue)) {
                newFields.emplace(std::move(path), std::move(text));
            }
            std::set<std::string_view> paths;
            for (const auto &[path, text] : oldFields) {
                paths.insert(path);
            }
            for (const auto &[path, text] : newFields) {
                paths.insert(path);
            }
            for (const std::string_view path : paths) {
                const auto o = oldFields.find(std::string(path));
                const auto n = newFields.find(std::string(path));
                // Nullopt means that the path is absent on that side, which differs from a present
                // null or empty value. When an object replaces the plain value at "a", the result
                // is a field "a" with only an old text and fields such as "a.b" with only a new
                // one.
                std::optional<std::string> oldText;
                std::optional<std::string> newText;
                if (o != oldFields.end()) {
                    oldText = o->second;
                }
                if (n != newFields.end()) {
                    newText = n->second;
                }
                if (oldText == newText || (ignoreVolatile && isVolatile(api, section, path))) {
                    continue;
                }
                entry.fields.push_back({ .path = std::string(path), .old = std::move(oldText), .now = std::move(newText) });
            }
            // Two unequal resources can end up without fields, for instance when only volatile
            // paths differ; such an entry is dropped.
            if (entry.fields.empty()) {
                continue;
            }
        }
        out.push_back(std::move(entry));
    }
}

// Splits a path at dots and brackets: "a.b[0].c" gives "a", "b", "0", "c". The loop runs one step
// past the end to flush the last part, and the empty piece between "]" and "." is skipped. The
// parts are views into `path`.
std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '.' || path[i] == '[' || path[i] == ']') {
            if (i > start) {
                parts.push_back(path.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return parts;
}

bool among(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// For each v2 type, the top-level members treated as live state. A new type needs a row here
// before its state is ignored; without one, only the names that `isVolatile` checks for every
// section apply.
const std::unordered_map<std::string_view, std::vector<std::string_view>> &liveFirstComponents()
{
    static const std::unordered_map<std::string_view, std::vector<std::string_view>> table {
        { "light",
            { "on", "dimming", "color", "color_temperature", "dynamics", "effects", "effects_v2", "timed_effects",
                "gradient", "mode", "signaling", "alert" } },
        { "grouped_light", { "on", "dimming", "color", "color_temperature", "dynamics", "signaling", "alert" } },
        { "scene", { "status" } },
        { "smart_scene", { "state", "active_timeslot" } },
        { "zigbee_connectivity", { "status" } },
        { "zgp_connectivity", { "status" } },
        { "entertainment_configuration", { "status", "active_streamer" } },
        { "motion", { "motion" } },
        { "camera_motion", { "motion" } },
        { "convenience_area_motion", { "motion" } },
        { "security_area_motion", { "motion" } },
        { "grouped_motion", { "motion" } },
        { "temperature", { "temperature" } },
        { "light_level", { "light" } },
        { "grouped_light_level", { "light" } },
        { "behavior_instance", { "state", "status" } },
        { "device_software_update", { "state", "problems" } },
        { "zigbee_device_discovery", { "status" } },
        { "geolocation", { "sun_today" } },
        { "motion_area_configuration", { "health" } },
        { "button", { "button" } },
        { "relative_rotary", { "relative_rotary" } },
        { "contact", { "contact_report" } },
        { "tamper", { "tamper_reports" } },
    };
    return table;
}

}

std::vector<std::pair<std::string, std::string>> flatten(const JSONValue &value, const std::string &prefix)
{
    std::vector<std::pair<std::string, std::string>> out;
    flattenInto(value, prefix, out);
    return out;
}

// An empty path is not volatile. The names common to both APIs are tested first, then the rules of
// the section; a section without rules counts as lasting, so its changes are reported.
bool isVolatile(std::string_view api, std::string_view section, std::string_view path)
{
    const std::vector<std::string_view> parts = components(path);
    if (parts.empty()) {
        return false;
    }
    // These names count at any depth: "config.battery" matches through its second part. Parts are
    // compared whole, so "battery_state" does not match.
    for (const std::string_view part : parts) {
        if (among(part,
                { "changed", "updated", "last_recall", "lastupdated", "lasttriggered", "timestriggered",
                    "last use date", "UTC", "localtime", "motion_report", "temperature_report", "light_level_report",
                    "button_report", "contact_report", "tamper_reports", "rotary_report", "last_event", "power_state",
                    "motion_valid", "temperature_valid", "light_level_valid", "battery" })) {
            return true;
        }
    }
    const std::string_view first = parts.front();
    const std::string_view last = parts.back();
    if (api == "v2") {
        // Below "button" only the two settings named here are lasting. The bare path "button" has
        // one part, skips this test and is volatile through the table.
        if (section == "button" && first == "button" && parts.size() > 1) {
            return parts[1] != "event_values" && parts[1] != "repeat_interval";
        }
        // Catches paths such as "participants[0].health"; the table row covers only a "health" at
        // the top level.
        if (section == "motion_area_configuration" && first == "participants" && last == "health") {
            return true;
        }
        const auto &table = liveFirstComponents();
        // Only the first part is looked up, so for a light "dimming.brightness" is volatile and
        // "metadata.name" is not.
        const auto row = table.find(section);
        return row != table.end() && std::find(row->second.begin(), row->second.end(), first) != row->second.end();
    }
    if (section == "lights" || section == "groups") {
        return first == "state" || first == "action";
    }
    // Within a sensor's "config", only the battery and reachability readings are live; other
    // settings there are still reported.
    if (section == "sensors") {
        return first == "state" || (first == "config" && (last == "battery" || last == "reachable"));
    }
    if (section == "config") {
        return among(first,
            { "portalstate", "portalconnection", "portalservices", "internetservices", "swupdate2", "backup",
                "linkbutton" });
    }
    return false;
}

// Lists the v2 entries first, by type, then the v1 entries, by section. Types and sections come
// from both snapshots, so one that exists on a single side is still visited.
std::vector<SysDiffEntry> compare(const JSONValue &before, const JSONValue &after, bool ignoreVolatile)
{
    std::vector<SysDiffEntry> entries;
    const JSONObject &v2Before = objectOr(before.find("v2"));
    const JSONObject &v2After = objectOr(after.find("v2"));
    std::set<std::string_view> types;
    for (const auto &[type, list] : v2Before) {
        types.insert(type.view());
    }
    for (const auto &[type, list] : v2After) {
        types.insert(type.view());
    }
    for (const std::string_view type : types) {
        // `find` gives null for a type missing on one side and `index` turns that into an empty
        // map, so its resources all come out as added or removed.
        compareMaps(index(v2Before.find(type)), index(v2After.find(type)), "v2", std::string(type), ignoreVolatile,
            entries);
    }

    const JSONObject &v1Before = objectOr(before.find("v1"));
    const JSONObject &v1After = objectOr(after.find("v1"));
    std::set<std::string_view> sections;
    for (const auto &[section, value] : v1Before) {
        sections.insert(section.view());
    }
    for (const auto &[section, value] : v1After) {
        sections.insert(section.view());
    }
    for (const std::string_view section : sections) {
        Map old;
        Map now;
        // Wrapped under one key, the configuration yields at most one entry with a field per
        // changed path. Going through `members` would make each setting a resource of its own.
        if (section == "config") {
            // The configuration is one resource.
            if (const JSONValue *config = v1Before.find(section)) {
                old["config"] = config;
            }
            if (const JSONValue *config = v1After.find(section)) {
                now["config"] = config;
            }
        } else {
            old = members(v1Before.find(section));
            now = members(v1After.find(section));
        }
        compareMaps(old, now, "v1", std::string(section), ignoreVolatile, entries);
    }
    return entries;
}

}

}

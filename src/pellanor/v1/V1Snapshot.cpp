/*
 * Turns the JSON of a full bridge state into typed, sorted record lists and answers questions
 * about them. Both fromFull overloads fill the lists one collection at a time, then set config,
 * from which the whitelist is read last. Lookups by id share one linear search, on which name,
 * exists and ownerName build. For switches, rulesReactingTo hands each rule to V1SwitchAnalysis,
 * where buttonCodes reduces the conditions to a set of codes and reacts maps those codes to
 * buttons.
 */
#include "pellanor/v1/V1Snapshot.h"

#include <limits>

#include "pellanor/v1/V1Time.h"

namespace pellanor
{

namespace
{

// A key that is missing or holds something other than an object gives an empty list, so one absent
// collection does not keep the others from loading.
template <class Record> std::vector<Record> readCollection(const JSONValue &full, std::string_view key)
{
    const JSONValue *member = full.find(key);
    const JSONObject *members = member ? member->asObject() : nullptr;
    if (!members) {
        return {};
    }
    return v1Sorted(*members, [](const std::string &id, const JSONValue &json) { return Record::fromJSON(id, json); });
}

// Gives what readCollection gives, but hands each member over as an rvalue. The collection inside
// full may hold moved-from values afterwards, so nothing should read it again.
template <class Record> std::vector<Record> takeCollection(JSONValue &full, std::string_view key)
{
    JSONObject *object = full.asObject();
    JSONValue *member = object ? object->find(key) : nullptr;
    JSONObject *members = member ? member->asObject() : nullptr;
    if (!members) {
        return {};
    }
    return v1SortedTaking(
        *members, [](const std::string &id, JSONValue &&json) { return Record::fromJSON(id, std::move(json)); });
}

// The pointer leads into the vector itself and is valid only until that vector changes or goes
// away. With equal ids the first record wins.
template <class Record> const Record *findID(const std::vector<Record> &records, std::string_view id)
{
    for (const Record &record : records) {
        if (record.id == id) {
            return &record;
        }
    }
    return nullptr;
}

}

V1Snapshot V1Snapshot::fromFull(const JSONValue &full)
{
    V1Snapshot snapshot;
    snapshot.rules = readCollection<V1Rule>(full, "rules");
    snapshot.schedules = readCollection<V1Schedule>(full, "schedules");
    snapshot.sensors = readCollection<V1Sensor>(full, "sensors");
    snapshot.resourceLinks = readCollection<V1ResourceLink>(full, "resourcelinks");
    snapshot.groups = readCollection<V1Group>(full, "groups");
    snapshot.scenes = readCollection<V1Scene>(full, "scenes");
    snapshot.lights = readCollection<V1Light>(full, "lights");
    if (const JSONValue *config = full.find("config")) {
        snapshot.config = *config;
    }
    // Has to follow the config assignment: until then snapshot.config is the empty default object
    // and the whitelist would come out empty.
    snapshot.whitelist = readCollection<V1WhitelistEntry>(snapshot.config, "whitelist");
    return snapshot;
}

V1Snapshot V1Snapshot::fromFull(JSONValue &&full)
{
    V1Snapshot snapshot;
    snapshot.rules = takeCollection<V1Rule>(full, "rules");
    snapshot.schedules = takeCollection<V1Schedule>(full, "schedules");
    snapshot.sensors = takeCollection<V1Sensor>(full, "sensors");
    snapshot.resourceLinks = takeCollection<V1ResourceLink>(full, "resourcelinks");
    snapshot.groups = takeCollection<V1Group>(full, "groups");
    snapshot.scenes = takeCollection<V1Scene>(full, "scenes");
    snapshot.lights = takeCollection<V1Light>(full, "lights");
    if (JSONObject *object = full.asObject()) {
        if (JSONValue *config = object->find("config")) {
            snapshot.config = std::move(*config);
        }
    }
    // Reads by copy even in this overload, so snapshot.config keeps its own whitelist member and
    // both overloads fill the same fields.
    snapshot.whitelist = readCollection<V1WhitelistEntry>(snapshot.config, "whitelist");
    return snapshot;
}

const V1Rule *V1Snapshot::rule(std::string_view id) const
{
    return findID(rules, id);
}

const V1Sensor *V1Snapshot::sensor(std::string_view id) const
{
    return findID(sensors, id);
}

const V1Schedule *V1Snapshot::schedule(std::string_view id) const
{
    return findID(schedules, id);
}

const V1Group *V1Snapshot::group(std::string_view id) const
{
    return findID(groups, id);
}

const V1Scene *V1Snapshot::scene(std::string_view id) const
{
    return findID(scenes, id);
}

const V1Light *V1Snapshot::light(std::string_view id) const
{
    return findID(lights, id);
}

const V1ResourceLink *V1Snapshot::resourceLink(std::string_view id) const
{
    return findID(resourceLinks, id);
}

// Looks the key up as the id of a whitelist entry and hands back the entry's display name, not the
// key.
std::optional<std::string> V1Snapshot::ownerName(const std::optional<std::string> &key) const
{
    if (!key) {
        return std::nullopt;
    }
    const V1WhitelistEntry *entry = findID(whitelist, *key);
    return entry ? std::optional<std::string>(entry->displayName()) : std::nullopt;
}

std::vector<V1ResourceLink> V1Snapshot::links(std::string_view containing) const
{
    std::vector<V1ResourceLink> found;
    for (const V1ResourceLink &link : resourceLinks) {
        if (link.contains(containing)) {
            found.push_back(link);
        }
    }
    return found;
}

// Only kind and id count; the attribute of the address is not checked. config needs no id, and
// group "0" counts as present even with no record in groups.
bool V1Snapshot::exists(const V1Address &address) const
{
    if (!address.kind) {
        return false;
    }
    if (*address.kind == V1ResourceKind::config) {
        return true;
    }
    if (!address.id) {
        return false;
    }
    const std::string &id = *address.id;
    switch (*address.kind) {
    case V1ResourceKind::sensors:
        return sensor(id);
    case V1ResourceKind::groups:
        return id == "0" || group(id);
    case V1ResourceKind::lights:
        return light(id);
    case V1ResourceKind::scenes:
        return scene(id);
    case V1ResourceKind::schedules:
        return schedule(id);
    case V1ResourceKind::rules:
        return rule(id);
    case V1ResourceKind::resourcelinks:
        return resourceLink(id);
    case V1ResourceKind::config:
        break;
    }
    return true;
}

// config and group "0" get a name without a record: config falls back to "Bridge" when its name is
// missing or not a string, and "0" is tested before the lookup. For the other addresses an unknown
// id gives nullopt.
std::optional<std::string> V1Snapshot::name(const V1Address &address) const
{
    if (!address.kind) {
        return std::nullopt;
    }
    if (*address.kind == V1ResourceKind::config) {
        const JSONValue *configured = config.find("name");
        const std::string *text = configured ? configured->asString() : nullptr;
        return text ? *text : "Bridge";
    }
    if (!address.id) {
        return std::nullopt;
    }
    const std::string &id = *address.id;
    auto nameOf = [](const auto *record) { return record ? std::optional<std::string>(record->name) : std::nullopt; };
    switch (*address.kind) {
    case V1ResourceKind::sensors:
        return nameOf(sensor(id));
    case V1ResourceKind::groups:
        return id == "0" ? std::optional<std::string>("All lights") : nameOf(group(id));
    case V1ResourceKind::lights:
        return nameOf(light(id));
    case V1ResourceKind::scenes:
        return nameOf(scene(id));
    case V1ResourceKind::schedules:
        return nameOf(schedule(id));
    case V1ResourceKind::rules:
        return nameOf(rule(id));
    case V1ResourceKind::resourcelinks:
        return nameOf(resourceLink(id));
    case V1ResourceKind::config:
        break;
    }
    return std::nullopt;
}

// Wider than rulesReactingTo: a condition on the sensor counts whatever attribute or operator it
// uses. An address without an id does not match, since an empty optional never equals a value. The
// rules come back as copies, in the order of the list.
std::vector<V1Rule> V1Snapshot::rulesTriggeredBySensor(std::string_view sensorID) const
{
    std::vector<V1Rule> found;
    for (const V1Rule &candidate : rules) {
        const bool triggered = std::any_of(candidate.conditions.begin(), candidate.conditions.end(),
            [&](const V1Condition &condition) {
                const V1Address address = condition.parsedAddress();
                return address.kind == V1ResourceKind::sensors && address.id == sensorID;
            });
        if (triggered) {
            found.push_back(candidate);
        }
    }
    return found;
}

std::vector<V1Rule> V1Snapshot::rulesReactingTo(std::string_view sensorID, std::int64_t button) const
{
    std::vector<V1Rule> found;
    for (const V1Rule &candidate : rules) {
        if (V1SwitchAnalysis::reacts(candidate, sensorID, button)) {
            found.push_back(candidate);
        }
    }
    return found;
}

// emplace keeps the first name if an id occurs twice. The map orders ids as text, so "10" comes
// before "2".
std::map<std::string, std::string> V1Snapshot::sceneNamesByID() const
{
    std::map<std::string, std::string> names;
    for (const V1Scene &entry : scenes) {
        names.emplace(entry.id, entry.name);
    }
    return names;
}

namespace V1SwitchAnalysis
{

// The division drops the event part, so 1000 and 1002 both give 1. The result 0 matches no button
// counted from 1.
std::int64_t buttonOf(std::int64_t code)
{
    if (code >= 1000) {
        return code / 1000;
    }
    switch (code) {
    case 34:
        return 1;
    case 16:
        return 2;
    case 17:
        return 3;
    case 18:
        return 4;
    default:
        return 0;
    }
}

// Narrows an inclusive range with each gt and lt on the sensor's buttonevent and remembers an eq
// apart, then turns the outcome into a reaction. Addresses are compared as whole strings, so
// conditions on other attributes of the same sensor are passed over.
std::optional<V1ButtonReaction> buttonCodes(const V1Rule &rule, std::string_view sensorID)
{
    using Limits = std::numeric_limits<std::int64_t>;
    const std::string path = "/sensors/" + std::string(sensorID) + "/state/buttonevent";
    bool any = false;
    std::optional<std::int64_t> equal;
    std::int64_t lower = Limits::min();
    std::int64_t upper = Limits::max();
    for (const V1Condition &condition : rule.conditions) {
        if (condition.address != path) {
            continue;
        }
        // Set before the value is parsed: a condition with an unreadable value still ties the rule
        // to the button event, it just adds no bound.
        any = true;
        const auto n = condition.value ? v1ParseInteger(*condition.value) : std::nullopt;
        if (!n) {
            continue;
        }
        switch (condition.op()) {
        case V1Operator::eq:
            equal = *n;
            break;
        case V1Operator::gt:
            // The bounds are inclusive, so gt 1999 gives lower 2000 and lt 3000 gives upper 2999.
            // At the ends of the 64-bit range n stays as it is, because one step further would
            // overflow.
            lower = std::max(lower, *n == Limits::max() ? *n : *n + 1);
            break;
        case V1Operator::lt:
            upper = std::min(upper, *n == Limits::min() ? *n : *n - 1);
            break;
        default:
            break;
        }
    }
    if (!any) {
        return std::nullopt;
    }
    // Tested after the loop, so a bound counts whether it comes before or after the eq. With eq
    // 1002 and gt 2000, lower is 2001 and the result is noPress.
    if (equal) {
        if (*equal < lower || *equal > upper) {
            return V1ButtonReaction { .kind = V1ButtonReaction::Kind::noPress, .codes = {} };
        }
        return V1ButtonReaction { .kind = V1ButtonReaction::Kind::codes, .codes = { *equal } };
    }
    if (lower == Limits::min() && upper == Limits::max()) {
        return V1ButtonReaction { .kind = V1ButtonReaction::Kind::everyPress, .codes = {} };
    }
    std::set<std::int64_t> codes;
    auto consider = [&](std::int64_t code) {
        if (code >= lower && code <= upper) {
            codes.insert(code);
        }
    };
    // A range is turned into codes by testing a fixed set of candidates: buttons 1 to 8 with
    // events 0 to 3, then the four tap codes. The range 2000 to 2999 yields 2000, 2001, 2002 and
    // 2003.
    for (std::int64_t button = 1; button <= 8; ++button) {
        for (std::int64_t event = 0; event <= 3; ++event) {
            consider(button * 1000 + event);
        }
    }
    for (const std::int64_t tap : { 16, 17, 18, 34 }) {
        consider(tap);
    }
    // A range such as 1004 to 1999 holds no candidate. Answering noPress here keeps the list of a
    // `codes` reaction from being empty.
    if (codes.empty()) {
        return V1ButtonReaction { .kind = V1ButtonReaction::Kind::noPress, .codes = {} };
    }
    return V1ButtonReaction { .kind = V1ButtonReaction::Kind::codes, .codes = std::move(codes) };
}

// everyPress is true for whatever button number is asked. The rule's conditions on other addresses
// are not weighed. With codes 2000 to 2003, button 2 gives true and button 1 false.
bool reacts(const V1Rule &rule, std::string_view sensorID, std::int64_t button)
{
    const auto reaction = buttonCodes(rule, sensorID);
    if (!reaction) {
        return false;
    }
    switch (reaction->kind) {
    case V1ButtonReaction::Kind::everyPress:
        return true;
    case V1ButtonReaction::Kind::noPress:
        return false;
    case V1ButtonReaction::Kind::codes:
        break;
    }
    return std::any_of(reaction->codes.begin(), reaction->codes.end(),
        [&](std::int64_t code) { return buttonOf(code) == button; });
}

}

}

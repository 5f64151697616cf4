#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Time.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

struct V1Address;

// A text read from the bridge's JSON, sharing the tree's copy of it rather than holding its own.
using V1Text = JSONKey;

// The bridge's published limits, and the name prefixes of the objects the application made.
namespace V1Limits
{
inline constexpr int maxConditions = 8;
inline constexpr int maxActions = 8;
inline constexpr int maxRules = 250;
inline constexpr int maxSchedules = 100;
inline constexpr int maxSensors = 250;
inline constexpr int maxResourceLinks = 64;
inline constexpr int maxNameLength = 32;
inline constexpr int maxDescriptionLength = 64;
inline constexpr std::string_view appPrefix = "VRK:";
inline constexpr std::string_view appPrefixes[] = { "VRK:", "KX:" };

// Case-sensitive: "vrk:" is someone else's.
bool isAppName(std::string_view name);
}

// User-perceived characters (grapheme clusters), as the bridge counts a name.
std::size_t v1CharacterCount(std::string_view text);
std::string v1FirstCharacters(std::string_view text, std::size_t count);

enum class V1Operator
{
    eq,
    gt,
    lt,
    dx,
    ddx,
    stable,
    notStable,
    in,
    notIn
};

enum class V1ValueKind
{
    none,
    scalar,
    duration,
    timeRange
};

inline constexpr V1Operator allV1Operators[] = { V1Operator::eq, V1Operator::gt, V1Operator::lt, V1Operator::dx,
    V1Operator::ddx, V1Operator::stable, V1Operator::notStable, V1Operator::in, V1Operator::notIn };

std::optional<V1Operator> v1OperatorFromRaw(std::string_view text); // exact and case-sensitive
std::string_view rawValue(V1Operator op); // the bridge's text: "not stable" and "not in" hold a space
std::string_view label(V1Operator op);
std::string_view symbol(V1Operator op);
V1ValueKind valueKind(V1Operator op);
bool isTrigger(V1Operator op); // fires on a change rather than testing the current value

// Conditions and actions carry a local identity for lists only: never sent, never compared.
std::uint64_t v1NextLocalID();
// The first of `count` consecutive local ids, for a reader that numbers a whole list at once.
std::uint64_t v1NextLocalIDs(std::size_t count);
// Percent of a bridge brightness step count (0–254), halves away from zero.
std::int64_t v1PercentOfSteps(std::int64_t steps);

struct V1Condition
{
    std::uint64_t id = v1NextLocalID();
    V1Text address;
    std::optional<std::string> value;

    V1Condition() = default;
    // An empty condition under a local id the caller took (a reader numbering a whole list at once).
    explicit V1Condition(std::uint64_t localID)
        : id(localID)
    {
    }
    V1Condition(std::string address, V1Operator op, std::optional<std::string> value);
    static std::optional<V1Condition> fromJSON(const JSONValue &json);
    // Reads a condition onto the end of `list`, under the given local id; false, leaving `list` as it was, when
    // `json` is not a condition.
    static bool appendFromJSON(std::vector<V1Condition> &list, const JSONValue &json, std::uint64_t localID);

    V1Operator op() const { return m_op; }
    // Also sets the operator text.
    void setOp(V1Operator op);
    // The text as the bridge wrote it; an unknown operator keeps its text (and reads as eq).
    const std::string &rawOperator() const { return m_rawOperator; }

    JSONValue json() const;
    V1Address parsedAddress() const;
    // The value a comparison sees: a dx condition never carries one.
    std::optional<std::string> effectiveValue() const;

    // The text form of a JSON value; nullopt for null.
    static std::optional<std::string> stringify(const JSONValue &value);

    bool operator==(const V1Condition &other) const;
    std::size_t hash() const;

private:
    bool readMembers(const JSONValue &json);

    V1Operator m_op = V1Operator::eq;
    std::string m_rawOperator = "eq";
};

struct V1Action
{
    std::uint64_t id = v1NextLocalID();
    V1Text address;
    std::string method = "PUT";
    JSONValue body = JSONObject {};

    V1Action() = default;
    // An empty action under a local id the caller took (a reader numbering a whole list at once).
    explicit V1Action(std::uint64_t localID)
        : id(localID)
    {
    }

    static V1Action make(std::string address, std::string method, JSONValue body);
    static std::optional<V1Action> fromJSON(const JSONValue &json);
    // As V1Condition::appendFromJSON.
    static bool appendFromJSON(std::vector<V1Action> &list, const JSONValue &json, std::uint64_t localID);
    JSONValue json() const;
    V1Address parsedAddress() const;

    bool operator==(const V1Action &other) const;
    std::size_t hash() const;

private:
    bool readMembers(const JSONValue &json);
};

struct V1Rule
{
    std::string id;
    V1Text name;
    std::optional<V1Text> owner; // another application's key: never show or log it
    std::optional<V1Text> created;
    std::optional<V1Text> lastTriggered;
    std::int64_t timesTriggered = 0;
    std::string status = "enabled";
    bool recycle = false;
    std::vector<V1Condition> conditions;
    std::vector<V1Action> actions;
    JSONValue raw = JSONObject {};

    static V1Rule make(std::string id, std::string name, std::string status, bool recycle,
        std::vector<V1Condition> conditions, std::vector<V1Action> actions);
    // nullopt only when the value is not an object.
    static std::optional<V1Rule> fromJSON(const std::string &id, JSONValue json);

    JSONValue body(bool includeStatus) const;
    bool isAppCreated() const { return V1Limits::isAppName(name); }
    bool isEnabled() const { return status == "enabled"; }
    std::optional<QDateTime> createdDate() const;
    std::optional<QDateTime> lastTriggeredDate() const;
    std::set<std::string> referencedSensorIDs() const;
    // The same conditions (as a set) and the same actions (in order).
    bool hasSameLogic(const V1Rule &other) const;

    bool operator==(const V1Rule &) const = default;
    std::size_t hash() const;
};

struct V1Schedule
{
    std::string id;
    V1Text name;
    V1Text description;
    V1Action command;
    V1Text localtime;
    std::string status = "enabled";
    std::optional<bool> autodelete;
    std::optional<V1Text> created;
    std::optional<V1Text> starttime;
    bool recycle = false;
    JSONValue raw = JSONObject {};

    static std::optional<V1Schedule> fromJSON(const std::string &id, JSONValue json);
    JSONValue body() const;
    bool isEnabled() const { return status == "enabled"; }
    std::optional<V1TimePattern> pattern() const;

    bool operator==(const V1Schedule &) const = default;
    auto hashedFields() const
    {
        return std::tie(id, name, description, command, localtime, status, autodelete, created, starttime, recycle, raw);
    }
};

struct V1Sensor
{
    std::string id;
    V1Text name;
    V1Text type;
    std::optional<V1Text> modelID;
    std::optional<V1Text> manufacturer;
    std::optional<V1Text> uniqueID;
    std::optional<V1Text> swVersion;
    std::optional<V1Text> productName;
    JSONValue state = JSONObject {};
    JSONValue config = JSONObject {};
    std::optional<bool> recycle;
    JSONValue raw = JSONObject {};

    static std::optional<V1Sensor> fromJSON(const std::string &id, JSONValue json);

    bool isAppCreated() const { return V1Limits::isAppName(name); }
    bool isCLIP() const { return type.view().starts_with("CLIP"); }
    bool isSwitch() const;
    std::optional<std::int64_t> buttonEvent() const;
    std::optional<std::int64_t> status() const;
    std::optional<bool> flag() const;
    std::optional<std::string> lastUpdated() const;
    std::optional<std::int64_t> battery() const;
    std::optional<bool> isReachable() const;
    bool isOn() const;
    std::vector<std::string> stateAttributes() const;
    std::vector<std::string> configAttributes() const;
    std::string kindLabel() const;

    // POST bodies for "/sensors"; the name is cut to the bridge's limit.
    static JSONValue clipStatusBody(std::string_view name, std::string_view uniqueID, std::string_view modelID,
        std::string_view manufacturer, std::int64_t status);
    static JSONValue clipFlagBody(
        std::string_view name, std::string_view uniqueID, std::string_view modelID, std::string_view manufacturer);

    bool operator==(const V1Sensor &) const = default;
    auto hashedFields() const
    {
        return std::tie(id, name, type, modelID, manufacturer, uniqueID, swVersion, productName, state, config, recycle, raw);
    }
};

struct V1ResourceLink
{
    std::string id;
    std::string name;
    std::string description;
    std::string type = "Link";
    std::optional<std::int64_t> classID;
    std::optional<std::string> owner;
    bool recycle = false;
    std::vector<std::string> links;
    JSONValue raw = JSONObject {};

    static std::optional<V1ResourceLink> fromJSON(const std::string &id, JSONValue json);
    bool contains(std::string_view path) const;
    bool operator==(const V1ResourceLink &) const = default;
    auto hashedFields() const { return std::tie(id, name, description, type, classID, owner, recycle, links, raw); }
};

struct V1Group
{
    std::string id;
    std::string name;
    std::string type = "LightGroup";
    std::vector<std::string> lights;
    std::vector<std::string> sensors;
    std::optional<std::string> roomClass;
    JSONValue raw = JSONObject {};

    static std::optional<V1Group> fromJSON(const std::string &id, JSONValue json);
    std::optional<bool> anyOn() const;
    bool operator==(const V1Group &) const = default;
    auto hashedFields() const { return std::tie(id, name, type, lights, sensors, roomClass, raw); }
};

struct V1Scene
{
    std::string id;
    std::string name;
    std::string type = "LightScene";
    std::optional<std::string> group;
    std::vector<std::string> lights;
    std::optional<std::string> owner;
    bool recycle = false;
    JSONValue raw = JSONObject {};

    static std::optional<V1Scene> fromJSON(const std::string &id, JSONValue json);
    bool operator==(const V1Scene &) const = default;
    auto hashedFields() const { return std::tie(id, name, type, group, lights, owner, recycle, raw); }
};

struct V1Light
{
    std::string id;
    std::string name;
    std::string type = "Light";
    JSONValue raw = JSONObject {};

    static std::optional<V1Light> fromJSON(const std::string &id, JSONValue json);
    std::vector<std::string> stateAttributes() const;
    bool operator==(const V1Light &) const = default;
    auto hashedFields() const { return std::tie(id, name, type, raw); }
};

// A registered application. Its id is that application's key: never show or log it.
struct V1WhitelistEntry
{
    std::string id;
    std::string name;
    std::optional<std::string> lastUse;
    std::optional<std::string> created;

    static std::optional<V1WhitelistEntry> fromJSON(const std::string &id, const JSONValue &json);
    std::string displayName() const; // "App#device" shows as "App (device)"
    bool operator==(const V1WhitelistEntry &) const = default;
    auto hashedFields() const { return std::tie(id, name, lastUse, created); }
};

// Classic id order: integer ids by value first, then the others by text (a strict weak order).
bool v1IDLess(std::string_view a, std::string_view b);

// The members of a classic collection object in id order (v1IDLess), each id read as a number once.
std::vector<const JSONObject::value_type *> v1MembersInIDOrder(const JSONObject &members);

// The members of a classic collection object in id order, read by `transform`; members it rejects are left out.
template <class Transform> auto v1Sorted(const JSONObject &members, Transform transform)
{
    using Result = typename std::invoke_result_t<Transform, const std::string &, const JSONValue &>::value_type;
    std::vector<Result> records;
    records.reserve(members.size());
    for (const auto *member : v1MembersInIDOrder(members)) {
        if (auto record = transform(member->first, member->second)) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

// The same, handing each member's value over to `transform` (which may take it by value), leaving `members`
// with moved-from values.
template <class Transform> auto v1SortedTaking(JSONObject &members, Transform transform)
{
    using Result = typename std::invoke_result_t<Transform, const std::string &, JSONValue &&>::value_type;
    std::vector<Result> records;
    records.reserve(members.size());
    for (const auto *member : v1MembersInIDOrder(members)) {
        // The object is ours to change; only its keys, which set its order, must stay as they are.
        if (auto record = transform(member->first, std::move(const_cast<JSONValue &>(member->second)))) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

}

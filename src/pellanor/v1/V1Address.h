#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/v1/V1Models.h"

namespace pellanor
{

enum class V1ResourceKind
{
    sensors,
    groups,
    lights,
    scenes,
    schedules,
    rules,
    resourcelinks,
    config
};

inline constexpr V1ResourceKind allV1ResourceKinds[]
    = { V1ResourceKind::sensors, V1ResourceKind::groups, V1ResourceKind::lights, V1ResourceKind::scenes,
          V1ResourceKind::schedules, V1ResourceKind::rules, V1ResourceKind::resourcelinks, V1ResourceKind::config };

// The non-empty pieces of a path between its "/".
std::vector<std::string_view> v1AddressPieces(std::string_view path);
std::optional<V1ResourceKind> v1ResourceKindFromRaw(std::string_view text); // exact and case-sensitive
std::string_view rawValue(V1ResourceKind kind); // the collection name
std::string_view singular(V1ResourceKind kind); // "Sensor", …, "Resource link", "Bridge"

// A parsed classic path: collection, optional id, attribute. No "/api/<key>" prefix is recognised.
struct V1Address
{
    std::optional<V1ResourceKind> kind;
    std::string collection;
    std::optional<std::string> id; // always absent for config
    std::string attribute; // no leading, trailing or doubled "/"

    V1Address() = default;
    explicit V1Address(std::string_view path); // never fails
    V1Address(V1ResourceKind kind, std::optional<std::string> id, std::string attribute);

    std::string path() const;
    std::string resourcePath() const;
    std::string leaf() const;
    bool isBroken() const; // an id of "null" or "(null)", or a collection without the id it needs
    std::string description() const { return path(); }

    bool operator==(const V1Address &) const = default;
};

// What a condition or an action may address, and which operators fit.
namespace V1AttributeCatalog
{
enum class ValueType
{
    boolean,
    integer,
    string
};

inline const std::vector<std::string> groupConditionAttributes { "state/any_on", "state/all_on" };
inline const std::vector<std::string> lightConditionAttributes { "state/on", "state/bri", "state/ct", "state/hue",
    "state/sat", "state/reachable" };
inline const std::vector<std::string> configConditionAttributes { "localtime" };
inline const std::vector<std::string> scheduleConditionAttributes { "status", "localtime" };

std::vector<std::string> conditionAttributes(std::string_view sensorType);
std::vector<std::string> actionAttributes(V1ResourceKind kind);
std::vector<V1Operator> operators(const V1Address &address); // in the order an editor offers them
ValueType valueType(const V1Address &address); // by the leaf alone
}

}

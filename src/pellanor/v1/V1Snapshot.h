#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// The whole classic state of one bridge, each list in classic id order.
struct V1Snapshot
{
    std::vector<V1Rule> rules;
    std::vector<V1Schedule> schedules;
    std::vector<V1Sensor> sensors;
    std::vector<V1ResourceLink> resourceLinks;
    std::vector<V1Group> groups;
    std::vector<V1Scene> scenes;
    std::vector<V1Light> lights;
    std::vector<V1WhitelistEntry> whitelist; // other applications' keys: never show or log the ids
    JSONValue config = JSONObject {};

    // From the answer to a GET of "/api/<key>"; never fails.
    static V1Snapshot fromFull(const JSONValue &full);
    static V1Snapshot fromFull(JSONValue &&full); // the same, taking the members over instead of copying them

    const V1Rule *rule(std::string_view id) const;
    const V1Sensor *sensor(std::string_view id) const;
    const V1Schedule *schedule(std::string_view id) const;
    const V1Group *group(std::string_view id) const;
    const V1Scene *scene(std::string_view id) const;
    const V1Light *light(std::string_view id) const;
    const V1ResourceLink *resourceLink(std::string_view id) const;

    // The display name of the application that owns a key; nullopt for an unknown or absent key.
    std::optional<std::string> ownerName(const std::optional<std::string> &key) const;
    std::vector<V1ResourceLink> links(std::string_view containing) const;
    bool exists(const V1Address &address) const;
    std::optional<std::string> name(const V1Address &address) const;
    std::vector<V1Rule> rulesTriggeredBySensor(std::string_view sensorID) const;
    std::vector<V1Rule> rulesReactingTo(std::string_view sensorID, std::int64_t button) const;
    std::map<std::string, std::string> sceneNamesByID() const;

    bool operator==(const V1Snapshot &) const = default;
    auto hashedFields() const
    {
        return std::tie(rules, schedules, sensors, resourceLinks, groups, scenes, lights, whitelist, config);
    }
};

// Which button events of a switch a rule reacts to.
struct V1ButtonReaction
{
    enum class Kind
    {
        everyPress, // no bound on the button event: any press fires the rule
        noPress, // contradicting conditions: no press can fire it
        codes, // exactly the codes listed
    };
    Kind kind = Kind::everyPress;
    std::set<std::int64_t> codes; // only for `codes`, never empty

    bool operator==(const V1ButtonReaction &) const = default;
};

namespace V1SwitchAnalysis
{
// nullopt when the rule has no condition on that sensor's button events.
std::optional<V1ButtonReaction> buttonCodes(const V1Rule &rule, std::string_view sensorID);
bool reacts(const V1Rule &rule, std::string_view sensorID, std::int64_t button);
// The button a code belongs to: code / 1000 from 1000 on, the tap switch's 34, 16, 17, 18 as 1…4, else 0.
std::int64_t buttonOf(std::int64_t code);
}

}

#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// A CLIP status sensor that a plan creates; rules of the same plan name it "{new:" + key + "}" until it has an id.
struct PlannedSensor
{
    std::string key;
    std::string name;
    JSONValue body; // the whole POST body

    bool operator==(const PlannedSensor &) const = default;
    auto hashedFields() const { return std::tie(key, name, body); }
};

// The rule and sensor changes a switch or motion configuration compiles into.
struct SwitchPlan
{
    std::vector<V1Rule> create;
    std::vector<V1Rule> keep;
    std::vector<V1Rule> deleteRules;
    std::vector<PlannedSensor> createSensors;
    std::vector<V1Sensor> deleteSensors;

    // No change to write; kept rules do not count.
    bool isEmpty() const
    {
        return create.empty() && deleteRules.empty() && createSensors.empty() && deleteSensors.empty();
    }
    // This switch's rules once the plan is carried out.
    std::size_t ruleCountAfter() const { return create.size() + keep.size(); }

    // The rule with the first placeholder of each address replaced by its sensor's id; nullopt when a
    // placeholder names a key the map lacks, or an id that is not plain (an odd answer to the sensor's POST).
    static std::optional<V1Rule> resolve(const V1Rule &rule, const std::map<std::string, std::string> &sensorIDs);

    bool operator==(const SwitchPlan &) const = default;
};

}

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/HueMetadata.h"

// Automations the bridge offers and runs. Read only; the JSON trees are kept exactly as they came.
namespace pellanor
{

// "behavior_script"
struct BehaviorScript
{
    std::string id;
    std::optional<std::string> description;
    std::optional<JSONValue> configurationSchema;
    std::optional<JSONValue> triggerSchema;
    std::optional<JSONValue> stateSchema;
    std::optional<std::string> version;
    std::optional<HueMetadata> metadata;
    std::optional<std::vector<std::string>> supportedFeatures;
    std::optional<std::int64_t> maxNumberInstances;

    static constexpr auto fields
        = pellanor::fields(field("id", &BehaviorScript::id), field("description", &BehaviorScript::description),
            field("configurationSchema", &BehaviorScript::configurationSchema),
            field("triggerSchema", &BehaviorScript::triggerSchema), field("stateSchema", &BehaviorScript::stateSchema),
            field("version", &BehaviorScript::version), field("metadata", &BehaviorScript::metadata),
            field("supportedFeatures", &BehaviorScript::supportedFeatures),
            field("maxNumberInstances", &BehaviorScript::maxNumberInstances));
    bool operator==(const BehaviorScript &) const = default;

    std::string name() const { return nameOr(metadata, "Script"); }
    std::optional<std::string> category() const { return metadata ? metadata->category : std::nullopt; }
};

// "behavior_instance": one automation, an instance of a script.
struct BehaviorInstance
{
    std::string id;
    std::optional<std::string> scriptId;
    std::optional<bool> enabled;
    std::optional<JSONValue> state;
    std::optional<JSONValue> configuration; // searched as compact text for a switch's ids
    std::optional<JSONValue> dependees;
    std::optional<std::string> status;
    std::optional<std::string> lastError;
    std::optional<HueMetadata> metadata;
    std::optional<std::string> migratedFrom;

    static constexpr auto fields
        = pellanor::fields(field("id", &BehaviorInstance::id), field("scriptId", &BehaviorInstance::scriptId),
            field("enabled", &BehaviorInstance::enabled), field("state", &BehaviorInstance::state),
            field("configuration", &BehaviorInstance::configuration), field("dependees", &BehaviorInstance::dependees),
            field("status", &BehaviorInstance::status), field("lastError", &BehaviorInstance::lastError),
            field("metadata", &BehaviorInstance::metadata), field("migratedFrom", &BehaviorInstance::migratedFrom));
    bool operator==(const BehaviorInstance &) const = default;

    std::string name() const { return nameOr(metadata, "Automation"); }
};

}

/*
 * Turns a planned rule into one the bridge can take, once the plan's new sensors have ids. resolve
 * works on a copy and fills condition and action addresses; a single failure gives up the whole
 * rule.
 */
#include "pellanor/v1/SwitchPlan.h"

#include "pellanor/network/HueClient.h"

namespace pellanor
{

namespace
{

// False when the address names a key the map lacks.
bool fill(V1Text &text, const std::map<std::string, std::string> &sensorIDs)
{
    static constexpr std::string_view opening = "{new:";
    const std::string_view address = text.view();
    const std::size_t start = address.find(opening);
    if (start == std::string::npos) {
        return true;
    }
    // With key "a" mapped to "12", "/sensors/{new:a}/state" becomes "/sensors/12/state". An
    // opening without a closing brace is left as it stands and counts as success.
    const std::size_t close = address.find('}', start + opening.size());
    if (close == std::string::npos) {
        return true;
    }
    const std::string key(address.substr(start + opening.size(), close - start - opening.size()));
    const auto found = sensorIDs.find(key);
    // The id becomes part of a path, so one that is not plain is refused like a missing key.
    if (found == sensorIDs.end() || !HueClient::isPlainID(found->second)) {
        return false;
    }
    std::string filled(address);
    filled.replace(start, close + 1 - start, found->second);
    text = V1Text(std::move(filled));
    return true;
}

}

std::optional<V1Rule> SwitchPlan::resolve(const V1Rule &rule, const std::map<std::string, std::string> &sensorIDs)
{
    V1Rule resolved = rule;
    for (V1Condition &condition : resolved.conditions) {
        if (!fill(condition.address, sensorIDs)) {
            return std::nullopt;
        }
    }
    for (V1Action &action : resolved.actions) {
        if (!fill(action.address, sensorIDs)) {
            return std::nullopt;
        }
    }
    return resolved;
}

}

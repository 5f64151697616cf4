/*
 * Holds the helpers behind a switch configuration: labels and target groups for its actions, and
 * lookup and upkeep of its bindings. An action is a variant, so kindLabel and actionGroup visit it
 * with an overload per case. setBinding replaces or adds by button and gesture, drops a binding
 * that does nothing and then sorts the list, while binding returns a copy that can be changed
 * without touching the configuration.
 */
#include "pellanor/v1/SwitchConfiguration.h"

#include "pellanor/core/Overloaded.h"
#include <algorithm>

namespace pellanor
{

QUuid randomUuid()
{
    return QUuid::createUuid();
}

std::string_view kindLabel(const SwitchAction &action)
{
    return std::visit(Overloaded { [](const SwitchToggle &) { return std::string_view("Toggle"); },
                          [](const SwitchOn &) { return std::string_view("Turn on"); },
                          [](const SwitchOff &) { return std::string_view("Turn off"); },
                          [](const SwitchRecall &) { return std::string_view("Recall scene"); },
                          [](const SceneCycle &) { return std::string_view("Cycle scenes"); },
                          [](const SwitchDim &dim) { return std::string_view(dim.step < 0 ? "Dim" : "Brighten"); },
                          [](const SwitchBrightness &) { return std::string_view("Set brightness"); },
                          [](const SwitchAllOff &) { return std::string_view("All lights off"); },
                          [](const SwitchCustom &) { return std::string_view("Custom"); } },
        action);
}

std::optional<std::string> actionGroup(const SwitchAction &action)
{
    // The last overload takes the remaining kinds through their group field; a new action kind
    // without one fails to compile here until it gets its own overload.
    return std::visit(Overloaded { [](const SwitchAllOff &) { return std::optional<std::string>("0"); },
                          [](const SwitchCustom &) { return std::optional<std::string>(); },
                          [](const auto &withGroup) { return std::optional<std::string>(withGroup.group); } },
        action);
}

std::string SwitchBinding::id() const
{
    return std::to_string(button) + "-" + std::string(rawValue(event));
}

bool SwitchBinding::isEmpty() const
{
    // all_of holds for an empty list, so a binding without slots counts as empty too.
    return std::all_of(
        timeSlots.begin(), timeSlots.end(), [](const SwitchTimeSlot &slot) { return slot.actions.empty(); });
}

std::optional<SwitchBinding> SwitchConfiguration::binding(std::int64_t button, ButtonEventKind event) const
{
    for (const SwitchBinding &candidate : bindings) {
        if (candidate.button == button && candidate.event == event) {
            return candidate;
        }
    }
    return std::nullopt;
}

void SwitchConfiguration::setBinding(SwitchBinding binding)
{
    const auto found = std::find_if(bindings.begin(), bindings.end(), [&](const SwitchBinding &existing) {
        return existing.button == binding.button && existing.event == binding.event;
    });
    if (found != bindings.end()) {
        if (binding.isEmpty()) {
            bindings.erase(found);
        } else {
            *found = std::move(binding);
        }
    } else if (!binding.isEmpty()) {
        // An empty binding that was not in the list is never added.
        bindings.push_back(std::move(binding));
    }
    // Gestures sort by their declaration order in the enum, not by name, so button 1 with a later
    // gesture still precedes button 2.
    std::stable_sort(bindings.begin(), bindings.end(), [](const SwitchBinding &a, const SwitchBinding &b) {
        return a.button != b.button ? a.button < b.button : int(a.event) < int(b.event);
    });
}

}

/*
 * Turns a command for a group into one write to the grouped light that stands for it, instead of
 * one write per light. Each function first looks up the grouped light's id and returns without a
 * write when there is none. It then hands the connection two values: the patch for the bridge,
 * with any transition added, and the value to show locally, which leaves the transition out.
 */
#include "pellanor/store/GroupCommands.h"

#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/CommandBodies.h"

namespace pellanor
{

using commandbody::onTrue;
using commandbody::withTransition;

void setOn(BridgeConnection &connection, const HueGroup &group, bool on, std::optional<int> transitionMs)
{
    const std::optional<std::string> id = group.groupedLightID();
    if (!id) {
        return;
    }
    const JSONValue body = JSONValue::object({ { "on", JSONValue::object({ { "on", on } }) } });
    connection.update(ResourceType::groupedLight, *id, withTransition(body, transitionMs), body);
}

void setBrightness(BridgeConnection &connection, const HueGroup &group, double percent, std::optional<int> transitionMs)
{
    const std::optional<std::string> id = group.groupedLightID();
    if (!id) {
        return;
    }
    const double brightness = commandbody::clampedBrightness(percent);
    JSONValue body = JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", brightness } }) } });
    // Dimming alone would leave a dark group dark, so a brightness above 0 also switches it on,
    // but only when the mirror holds the grouped light and it is off or has no on state. With 40
    // for a group that is off, the patch carries both "dimming" and "on"; with 0 it carries
    // "dimming" alone.
    if (brightness > 0) {
        const std::shared_ptr<const GroupedLight> current = connection.groupedLight(*id);
        if (current && !(current->on && current->on->on)) {
            body.set("on", onTrue());
        }
    }
    connection.update(ResourceType::groupedLight, *id, withTransition(body, transitionMs), body);
}

void setColor(BridgeConnection &connection, const HueGroup &group, const XY &xy, std::optional<int> transitionMs)
{
    const std::optional<std::string> id = group.groupedLightID();
    if (!id) {
        return;
    }
    // The group's lights differ in gamut, so the bridge clamps for each; the grouped light shows no colour itself.
    const JSONValue body
        = JSONValue::object({ { "on", onTrue() }, { "color", JSONValue::object({ { "xy", commandbody::xy(xy) } }) } });
    connection.update(
        ResourceType::groupedLight, *id, withTransition(body, transitionMs), JSONValue::object({ { "on", onTrue() } }));
}

void setColorTemperature(
    BridgeConnection &connection, const HueGroup &group, std::int64_t mirek, std::optional<int> transitionMs)
{
    const std::optional<std::string> id = group.groupedLightID();
    if (!id) {
        return;
    }
    const JSONValue body
        = JSONValue::object({ { "on", onTrue() }, { "color_temperature", JSONValue::object({ { "mirek", mirek } }) } });
    // Only "on" is shown locally; the temperature goes to the bridge alone, and unlike a single
    // light's it is not limited here to a mirek range.
    connection.update(
        ResourceType::groupedLight, *id, withTransition(body, transitionMs), JSONValue::object({ { "on", onTrue() } }));
}

void signal(BridgeConnection &connection, const HueGroup &group, const std::string &name, std::int64_t durationMs)
{
    const std::optional<std::string> id = group.groupedLightID();
    if (!id) {
        return;
    }
    connection.update(ResourceType::groupedLight, *id,
        JSONValue::object({ { "signaling", JSONValue::object({ { "signal", name }, { "duration", durationMs } }) } }),
        JSONValue());
}

}

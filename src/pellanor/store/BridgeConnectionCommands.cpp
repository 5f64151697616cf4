// The connection's commands: each turns a user's value into the patch the bridge expects and the value the
// mirror shows at once, and hands both to the optimistic, paced write.

#include <algorithm>

#include "pellanor/color/HueColor.h"
#include "pellanor/store/BridgeConnection.h"

namespace pellanor
{

namespace
{

// The point goes out exactly as given; fitting it to a light's gamut is left to the caller, and
// here only the single light's setColor does so.
JSONValue xyJSON(const XY &point)
{
    return JSONValue::object({ { "x", point.x }, { "y", point.y } });
}

// Only the inner value: callers set it under "on", which gives {"on": {"on": true}} in the patch.
JSONValue onTrue()
{
    return JSONValue::object({ { "on", true } });
}

// The body with "dynamics" when a transition is given; only objects take one.
JSONValue with(JSONValue body, std::optional<int> transitionMs)
{
    // The body is the function's own copy, so a caller can pass the same body as the mirror's
    // value and it stays free of "dynamics".
    if (std::optional<JSONValue> dynamics = BridgeConnection::transition(transitionMs)) {
        body.set("dynamics", std::move(*dynamics));
    }
    return body;
}

JSONValue renameBody(std::string name)
{
    return JSONValue::object({ { "metadata", JSONValue::object({ { "name", std::move(name) } }) } });
}

double clampedBrightness(double percent)
{
    // 130 becomes 100 and -5 becomes 0; a value between the two passes unchanged.
    return std::max(0.0, std::min(percent, 100.0));
}

// A light that the mirror holds and that is not on; a missing on state counts as off.
bool isPresentAndOff(const std::shared_ptr<const Light> &light)
{
    // A null light gives false, so a command for a light the mirror lacks never adds "on" by
    // itself.
    return light && !(light->on && light->on->on);
}

}

std::optional<JSONValue> BridgeConnection::transition(std::optional<int> milliseconds)
{
    // Only a missing value means no transition: 0 still gives {"duration": 0}, which asks for an
    // immediate change.
    if (!milliseconds) {
        return std::nullopt;
    }
    return JSONValue::object({ { "duration", *milliseconds } });
}

void BridgeConnection::setOn(const std::string &lightID, bool on, std::optional<int> transitionMs)
{
    const JSONValue body = JSONValue::object({ { "on", JSONValue::object({ { "on", on } }) } });
    // Patch and mirror value differ only in "dynamics", which tells the bridge how to get there
    // and is not part of the light's state.
    update(ResourceType::light, lightID, with(body, transitionMs), body);
}

void BridgeConnection::toggle(const std::string &lightID)
{
    const std::shared_ptr<const Light> current = light(lightID);
    // Decides from the mirror, without asking the bridge. Since the mirror shows each command's
    // value at once, a second quick toggle undoes the first. A light that is unknown or has no on
    // state is switched on.
    const bool on = current && current->on ? !current->on->on : true;
    setOn(lightID, on);
}

void BridgeConnection::setBrightness(const std::string &lightID, double percent, std::optional<int> transitionMs)
{
    const double brightness = clampedBrightness(percent);
    JSONValue body = JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", brightness } }) } });
    // Dimming an unlit light would show nothing, so a level above 0 also switches it on: 150 on a
    // light that is off sends brightness 100 with "on". A level of 0 sends the dimming alone and
    // leaves the on state as it is.
    if (brightness > 0 && isPresentAndOff(light(lightID))) {
        body.set("on", onTrue());
    }
    update(ResourceType::light, lightID, with(body, transitionMs), body);
}

void BridgeConnection::setColor(
    const std::string &lightID, const XY &xy, std::optional<double> brightness, std::optional<int> transitionMs)
{
    const std::shared_ptr<const Light> current = light(lightID);
    // The clamp uses the light's own gamut, so the mirror shows the same point that the bridge is
    // sent. A light the mirror lacks is taken to have gamut C.
    const Gamut gamut = current ? current->gamut() : HueColor::gamutC;
    JSONValue body
        = JSONValue::object({ { "color", JSONValue::object({ { "xy", xyJSON(HueColor::clamp(xy, gamut)) } }) } });
    if (brightness) {
        body.set("dimming", JSONValue::object({ { "brightness", *brightness } }));
    }
    if (isPresentAndOff(current)) {
        body.set("on", onTrue());
    }
    // A copy, because "mirek_valid" belongs in the mirror's value only and must not reach the
    // patch.
    JSONValue local = body;
    local.set("color_temperature", JSONValue::object({ { "mirek_valid", false } })); // no longer in white mode
    update(ResourceType::light, lightID, with(body, transitionMs), local);
}

void BridgeConnection::setColor(const std::string &lightID, const RGB &rgb, std::optional<int> transitionMs)
{
    // Only the chromaticity of the converted colour is used. With no brightness passed on, the
    // light keeps its level, and the other overload does the clamping and the switching on.
    setColor(lightID, HueColor::xy(rgb).xy, std::nullopt, transitionMs);
}

void BridgeConnection::setColorTemperature(
    const std::string &lightID, std::int64_t mirek, std::optional<int> transitionMs)
{
    const std::shared_ptr<const Light> current = light(lightID);
    std::int64_t value = mirek;
    // Without a schema there is no range to hold to, and the value goes out as given.
    if (current && current->colorTemperature && current->colorTemperature->mirekSchema) {
        const MirekSchema &schema = *current->colorTemperature->mirekSchema;
        // With a schema of 153 to 500, a mirek of 600 becomes 500 and 100 becomes 153. Should the
        // bounds ever be reversed, the minimum wins, where std::clamp would be undefined.
        value = std::max(std::min(mirek, schema.mirekMaximum), schema.mirekMinimum);
    }
    JSONValue body = JSONValue::object({ { "color_temperature", JSONValue::object({ { "mirek", value } }) } });
    if (isPresentAndOff(current)) {
        body.set("on", onTrue());
    }
    JSONValue local = body;
    // Marks the temperature valid again, which undoes the false that setColor leaves in the
    // mirror.
    local.set("color_temperature", JSONValue::object({ { "mirek", value }, { "mirek_valid", true } }));
    update(ResourceType::light, lightID, with(body, transitionMs), local);
}

void BridgeConnection::setEffect(const std::string &lightID, const std::string &effect)
{
    const std::shared_ptr<const Light> current = light(lightID);
    // A light with the newer effects gets that form alone. One without them, or one the mirror
    // lacks, gets the older form below. In both, the patch and the mirror's value differ in shape:
    // the effect is asked for under "action" or "effect" but read back under "status".
    if (current && current->effectsV2) {
        update(ResourceType::light, lightID,
            JSONValue::object(
                { { "effects_v2", JSONValue::object({ { "action", JSONValue::object({ { "effect", effect } }) } }) } }),
            JSONValue::object({ { "effects_v2",
                JSONValue::object({ { "status", JSONValue::object({ { "effect", effect } }) } }) } }));
        return;
    }
    update(ResourceType::light, lightID,
        JSONValue::object({ { "effects", JSONValue::object({ { "effect", effect } }) } }),
        JSONValue::object({ { "effects", JSONValue::object({ { "status", effect } }) } }));
}

void BridgeConnection::setTimedEffect(
    const std::string &lightID, const std::string &effect, std::optional<std::int64_t> durationMs)
{
    JSONValue inner = JSONValue::object({ { "effect", effect } });
    // Ending an effect takes no time, so "no_effect" with 60000 sends the effect alone, while
    // another effect with 60000 sends both.
    if (effect != "no_effect" && durationMs) {
        inner.set("duration", *durationMs);
    }
    // The mirror gets only the status; the duration goes to the bridge alone.
    update(ResourceType::light, lightID, JSONValue::object({ { "timed_effects", std::move(inner) } }),
        JSONValue::object({ { "timed_effects", JSONValue::object({ { "status", effect } }) } }));
}

void BridgeConnection::setGradient(
    const std::string &lightID, const std::vector<XY> &points, const std::optional<std::string> &mode)
{
    JSONArray list;
    list.reserve(points.size());
    // The points keep the caller's order and are not clamped. An empty vector still sends
    // "points", as an empty list.
    for (const XY &point : points) {
        list.push_back(JSONValue::object({ { "color", JSONValue::object({ { "xy", xyJSON(point) } }) } }));
    }
    JSONValue gradient = JSONValue::object({ { "points", JSONValue(std::move(list)) } });
    // Without a mode the key is left out, so the patch says nothing about it.
    if (mode) {
        gradient.set("mode", *mode);
    }
    update(ResourceType::light, lightID, JSONValue::object({ { "gradient", std::move(gradient) } }));
}

void BridgeConnection::signal(
    const std::string &lightID, const std::string &name, std::int64_t durationMs, const std::vector<XY> &colors)
{
    JSONValue inner = JSONValue::object({ { "signal", name }, { "duration", durationMs } });
    // With no colours the key is left out instead of being sent as an empty list. Each entry holds
    // "xy" directly, without the "color" level that a gradient's points have.
    if (!colors.empty()) {
        JSONArray list;
        for (const XY &color : colors) {
            list.push_back(JSONValue::object({ { "xy", xyJSON(color) } }));
        }
        inner.set("colors", JSONValue(std::move(list)));
    }
    // An instruction, not state: nothing to show until the bridge reports.
    update(ResourceType::light, lightID, JSONValue::object({ { "signaling", std::move(inner) } }), JSONValue());
}

void BridgeConnection::setOn(const HueGroup &group, bool on, std::optional<int> transitionMs)
{
    // A group is commanded through its grouped light, not by its own id. Without one there is
    // nothing to address, and the command ends here without a report, as do the other group
    // commands.
    const std::optional<std::string> id = group.groupedLightID();
    if (!id) {
        return;
    }
    const JSONValue body = JSONValue::object({ { "on", JSONValue::object({ { "on", on } }) } });
    update(ResourceType::groupedLight, *id, with(body, transitionMs), body);
}

void BridgeConnection::setBrightness(const HueGroup &group, double percent, std::optional<int> transitionMs)
{
    const std::optional<std::string> id = group.groupedLightID();
    if (!id) {
        return;
    }
    const double brightness = clampedBrightness(percent);
    JSONValue body = JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", brightness } }) } });
    if (brightness > 0) {
        const std::shared_ptr<const GroupedLight> current = groupedLight(*id);
        // The same rule as isPresentAndOff, written out because that takes a Light: a grouped
        // light the mirror lacks adds no "on", and one with a missing on state counts as off.
        if (current && !(current->on && current->on->on)) {
            body.set("on", onTrue());
        }
    }
    update(ResourceType::groupedLight, *id, with(body, transitionMs), body);
}

void BridgeConnection::setColor(const HueGroup &group, const XY &xy, std::optional<int> transitionMs)
{
    const std::optional<std::string> id = group.groupedLightID();
    if (!id) {
        return;
    }
    // The group's lights differ in gamut, so the bridge clamps for each; the grouped light shows no colour itself.
    const JSONValue body
        = JSONValue::object({ { "on", onTrue() }, { "color", JSONValue::object({ { "xy", xyJSON(xy) } }) } });
    update(ResourceType::groupedLight, *id, with(body, transitionMs), JSONValue::object({ { "on", onTrue() } }));
}

void BridgeConnection::setColorTemperature(const HueGroup &group, std::int64_t mirek, std::optional<int> transitionMs)
{
    const std::optional<std::string> id = group.groupedLightID();
    if (!id) {
        return;
    }
    // The mirek goes out as given, since no single light's schema speaks for the whole group. The
    // mirror is told only that the group is on.
    const JSONValue body
        = JSONValue::object({ { "on", onTrue() }, { "color_temperature", JSONValue::object({ { "mirek", mirek } }) } });
    update(ResourceType::groupedLight, *id, with(body, transitionMs), JSONValue::object({ { "on", onTrue() } }));
}

void BridgeConnection::signal(const HueGroup &group, const std::string &name, std::int64_t durationMs)
{
    const std::optional<std::string> id = group.groupedLightID();
    if (!id) {
        return;
    }
    // An instruction like the single light's signal, so the mirror gets an empty value.
    update(ResourceType::groupedLight, *id,
        JSONValue::object({ { "signaling", JSONValue::object({ { "signal", name }, { "duration", durationMs } }) } }),
        JSONValue());
}

void BridgeConnection::recall(const std::string &sceneID, SceneRecallAction action,
    std::optional<std::int64_t> durationMs, std::optional<double> brightness)
{
    // Duration and brightness are added only when given, so a plain recall carries the action
    // alone. The mirror does not work out what the scene will do to its lights; they change there
    // when the bridge reports them.
    JSONValue inner = JSONValue::object({ { "action", rawValue(action) } });
    if (durationMs) {
        inner.set("duration", *durationMs);
    }
    if (brightness) {
        inner.set("dimming", JSONValue::object({ { "brightness", *brightness } }));
    }
    update(ResourceType::scene, sceneID, JSONValue::object({ { "recall", std::move(inner) } }), JSONValue());
}

void BridgeConnection::recallSmartScene(const std::string &smartSceneID, bool activate)
{
    // One patch both starts and stops the scene, told apart by the action; the mirror waits for
    // the bridge's report.
    update(ResourceType::smartScene, smartSceneID,
        JSONValue::object(
            { { "recall", JSONValue::object({ { "action", std::string(activate ? "activate" : "deactivate") } }) } }),
        JSONValue());
}

void BridgeConnection::identify(const std::string &deviceID)
{
    // Addressed to the device, so a caller that holds a light needs its device's id, which owner()
    // can find.
    update(ResourceType::device, deviceID,
        JSONValue::object({ { "identify", JSONValue::object({ { "action", "identify" } }) } }), JSONValue());
}

// Goes straight to the client instead of through update(), so the mirror shows no new name in
// advance and the caller can await the end of the put. The parameters are taken by value because a
// coroutine may outlive its caller's arguments; references could dangle once it suspends.
QCoro::Task<> BridgeConnection::rename(ResourceType type, std::string id, std::string name)
{
    JSONValue body = renameBody(std::move(name)); // built outside the co_await: g++ 12 miscompiles brace lists there
    co_await m_client->put(std::move(type), std::move(id), std::move(body));
}

}

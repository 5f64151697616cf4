/*
 * Builds the JSON patches for a single light and passes them to the connection's update(), mostly
 * with a second value for the mirror to show at once. The two differ where the bridge takes a
 * command under one member and reports it under another, or where a change makes other state
 * stale. Several commands first read the light from the mirror to choose a gamut, a mirek range,
 * an effect format or whether to switch the light on. A light the mirror does not hold is still
 * written to, with defaults in place of what it would have told.
 */
#include "pellanor/store/LightCommands.h"

#include <algorithm>

#include "pellanor/color/HueColor.h"
#include "pellanor/color/RGB.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/CommandBodies.h"

namespace pellanor
{

using commandbody::onTrue;
using commandbody::withTransition;
using commandbody::xy;

namespace
{

// A light that the mirror holds and that is not on; a missing on state counts as off.
bool isPresentAndOff(const std::shared_ptr<const Light> &light)
{
    // A null light gives false, so a light that is not in the mirror is never switched on as a
    // side effect.
    return light && !(light->on && light->on->on);
}

}

std::optional<JSONValue> transition(std::optional<int> milliseconds)
{
    if (!milliseconds) {
        return std::nullopt;
    }
    return JSONValue::object({ { "duration", *milliseconds } });
}

void setOn(BridgeConnection &connection, const std::string &lightID, bool on, std::optional<int> transitionMs)
{
    const JSONValue body = JSONValue::object({ { "on", JSONValue::object({ { "on", on } }) } });
    // The transition goes into the patch only; the local value is the end state, shown without
    // waiting for the fade.
    connection.update(ResourceType::light, lightID, withTransition(body, transitionMs), body);
}

void toggle(BridgeConnection &connection, const std::string &lightID)
{
    const std::shared_ptr<const Light> current = connection.light(lightID);
    // An unknown light, or one without an on state, is switched on. Since update() shows its local
    // value at once, a second toggle can build on the first before the bridge has answered.
    const bool on = current && current->on ? !current->on->on : true;
    setOn(connection, lightID, on);
}

void setBrightness(
    BridgeConnection &connection, const std::string &lightID, double percent, std::optional<int> transitionMs)
{
    const double brightness = commandbody::clampedBrightness(percent);
    JSONValue body = JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", brightness } }) } });
    // A dimmed light that is off would stay dark, so "on" joins the patch. At 0 the on state is
    // left as it is.
    if (brightness > 0 && isPresentAndOff(connection.light(lightID))) {
        body.set("on", onTrue());
    }
    connection.update(ResourceType::light, lightID, withTransition(body, transitionMs), body);
}

void setColor(BridgeConnection &connection, const std::string &lightID, const XY &point,
    std::optional<double> brightness, std::optional<int> transitionMs)
{
    const std::shared_ptr<const Light> current = connection.light(lightID);
    // The point is clamped before both values are built, so the mirror shows the colour that is
    // sent and not one outside the light's gamut. Gamut C stands in when the light is not in the
    // mirror.
    const Gamut gamut = current ? current->gamut() : HueColor::gamutC;
    JSONValue body
        = JSONValue::object({ { "color", JSONValue::object({ { "xy", xy(HueColor::clamp(point, gamut)) } }) } });
    if (brightness) {
        body.set("dimming", JSONValue::object({ { "brightness", *brightness } }));
    }
    if (isPresentAndOff(current)) {
        body.set("on", onTrue());
    }
    // Copied after "on" and "dimming" are settled, so the local value has them too; the
    // mirek_valid member set next is for the mirror alone and never reaches the bridge.
    JSONValue local = body;
    local.set("color_temperature", JSONValue::object({ { "mirek_valid", false } })); // no longer in white mode
    connection.update(ResourceType::light, lightID, withTransition(body, transitionMs), local);
}

void setColor(BridgeConnection &connection, const std::string &lightID, const RGB &rgb, std::optional<int> transitionMs)
{
    // Only the chromaticity of the converted colour is used. With no brightness passed on, the
    // patch has no "dimming" and the light keeps its level.
    setColor(connection, lightID, HueColor::xy(rgb).xy, std::nullopt, transitionMs);
}

void setColorTemperature(
    BridgeConnection &connection, const std::string &lightID, std::int64_t mirek, std::optional<int> transitionMs)
{
    const std::shared_ptr<const Light> current = connection.light(lightID);
    std::int64_t value = mirek;
    if (current && current->colorTemperature && current->colorTemperature->mirekSchema) {
        const MirekSchema &schema = *current->colorTemperature->mirekSchema;
        // Example: with a range of 153 to 500, a mirek of 600 becomes 500 and one of 100 becomes
        // 153. Without a known range the value goes out unchanged.
        value = std::max(std::min(mirek, schema.mirekMaximum), schema.mirekMinimum);
    }
    JSONValue body = JSONValue::object({ { "color_temperature", JSONValue::object({ { "mirek", value } }) } });
    if (isPresentAndOff(current)) {
        body.set("on", onTrue());
    }
    JSONValue local = body;
    // Replaces the whole member in the local copy, so the mirek is repeated beside mirek_valid.
    // This undoes the false that setColor leaves in the mirror.
    local.set("color_temperature", JSONValue::object({ { "mirek", value }, { "mirek_valid", true } }));
    connection.update(ResourceType::light, lightID, withTransition(body, transitionMs), local);
}

void setEffect(
    BridgeConnection &connection, const std::string &lightID, const std::string &effect, WriteScheduler::Kind kind)
{
    const WriteScheduler::Placement placement { .kind = kind, .after = std::nullopt };
    const std::shared_ptr<const Light> current = connection.light(lightID);
    // Lights that report effects_v2 are driven through it. There the effect is sent under "action"
    // but shown under "status", the member that holds the running effect, so the local value
    // cannot simply repeat the patch.
    if (current && current->effectsV2) {
        connection.update(ResourceType::light, lightID,
            JSONValue::object(
                { { "effects_v2", JSONValue::object({ { "action", JSONValue::object({ { "effect", effect } }) } }) } }),
            JSONValue::object(
                { { "effects_v2", JSONValue::object({ { "status", JSONValue::object({ { "effect", effect } }) } }) } }),
            placement);
        return;
    }
    // The older format has the same split with one level less: "effect" in the patch, "status" as
    // a plain string in the local value.
    connection.update(ResourceType::light, lightID,
        JSONValue::object({ { "effects", JSONValue::object({ { "effect", effect } }) } }),
        JSONValue::object({ { "effects", JSONValue::object({ { "status", effect } }) } }), placement);
}

void setTimedEffect(BridgeConnection &connection, const std::string &lightID, const std::string &effect,
    std::optional<std::int64_t> durationMs, WriteScheduler::Kind kind)
{
    JSONValue inner = JSONValue::object({ { "effect", effect } });
    // Ending an effect takes no duration, so one passed along with "no_effect" is dropped.
    if (effect != "no_effect" && durationMs) {
        inner.set("duration", *durationMs);
    }
    connection.update(ResourceType::light, lightID, JSONValue::object({ { "timed_effects", std::move(inner) } }),
        JSONValue::object({ { "timed_effects", JSONValue::object({ { "status", effect } }) } }),
        WriteScheduler::Placement { .kind = kind, .after = std::nullopt });
}

void setGradient(BridgeConnection &connection, const std::string &lightID, const std::vector<XY> &points,
    const std::optional<std::string> &mode)
{
    JSONArray list;
    list.reserve(points.size());
    for (const XY &point : points) {
        list.push_back(JSONValue::object({ { "color", JSONValue::object({ { "xy", xy(point) } }) } }));
    }
    // Points keep the caller's order and are not clamped to the light's gamut, unlike the colour
    // in setColor.
    JSONValue gradient = JSONValue::object({ { "points", JSONValue(std::move(list)) } });
    if (mode) {
        gradient.set("mode", *mode);
    }
    connection.update(ResourceType::light, lightID, JSONValue::object({ { "gradient", std::move(gradient) } }));
}

void signal(BridgeConnection &connection, const std::string &lightID, const std::string &name, std::int64_t durationMs,
    const std::vector<XY> &colors)
{
    JSONValue inner = JSONValue::object({ { "signal", name }, { "duration", durationMs } });
    // "colors" is left out altogether when none are given, rather than sent as an empty list.
    if (!colors.empty()) {
        JSONArray list;
        for (const XY &color : colors) {
            list.push_back(JSONValue::object({ { "xy", xy(color) } }));
        }
        inner.set("colors", JSONValue(std::move(list)));
    }
    // An instruction, not state: nothing to show until the bridge reports.
    connection.update(
        ResourceType::light, lightID, JSONValue::object({ { "signaling", std::move(inner) } }), JSONValue());
}

}

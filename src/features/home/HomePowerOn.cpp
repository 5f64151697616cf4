/*
 * Reads a light's power-on behaviour from its powerup JSON as preset, one-line text and sort rank,
 * and writes one choice back to many lights. The filter and the sort rank go through presetOf, the
 * bulk editor's groups and summary through powerOnText. In the other direction applyPowerOn asks
 * PowerOnSetting::body for a separate body per light, because the members sent depend on what that
 * light supports, and awaits one PUT before starting the next. A light without a powerup object
 * counts as unsupported. Nothing is kept between calls.
 */
#include "features/home/HomePowerOn.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "features/home/HomePowerupJSON.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::Light;
using namespace vantrelisk::powerup_json;

namespace vantrelisk
{

namespace
{

// Empty for a light without a powerup object and also for a preset that is missing or unknown, so
// callers can't tell these cases apart.
std::optional<PowerOnPreset> presetOf(const Light &light)
{
    if (!light.powerup) {
        return std::nullopt;
    }
    const std::optional<std::string> preset = textAt(*light.powerup, "preset");
    return preset ? powerOnPreset(*preset) : std::nullopt;
}

}

std::optional<PowerOnPreset> powerOnPreset(std::string_view rawValue)
{
    for (PowerOnPreset preset : allPowerOnPresets) {
        // Qualified because the parameter of the same name hides the function.
        if (vantrelisk::rawValue(preset) == rawValue) {
            return preset;
        }
    }
    return std::nullopt;
}

std::string rawValue(PowerOnPreset preset)
{
    switch (preset) {
    case PowerOnPreset::safety:
        return "safety";
    case PowerOnPreset::powerfail:
        return "powerfail";
    case PowerOnPreset::lastOnState:
        return "last_on_state";
    case PowerOnPreset::custom:
        return "custom";
    }
    return {};
}

QString label(PowerOnPreset preset)
{
    switch (preset) {
    case PowerOnPreset::safety:
        return u"Bright white"_s;
    case PowerOnPreset::powerfail:
        return u"Power-loss recovery"_s;
    case PowerOnPreset::lastOnState:
        return u"Last on state"_s;
    case PowerOnPreset::custom:
        return u"Custom"_s;
    }
    return {};
}

QString help(PowerOnPreset preset)
{
    switch (preset) {
    case PowerOnPreset::safety:
        return u"Turns on in Hue's default bright warm white."_s;
    case PowerOnPreset::powerfail:
        return u"Goes back to exactly how it was before the power cut, including staying off."_s;
    case PowerOnPreset::lastOnState:
        return u"Always turns on, with the last colour and brightness it had while on."_s;
    case PowerOnPreset::custom:
        return u"Exactly what you choose below."_s;
    }
    return {};
}

bool PowerOnFilter::matches(const Light &light) const
{
    switch (kind) {
    case Kind::any:
        return true;
    case Kind::unsupported:
        return !light.powerup;
    case Kind::preset:
        // An empty optional equals no preset, so a light whose preset is unknown matches only
        // `Kind::any`.
        return presetOf(light) == preset;
    }
    return false;
}

QString PowerOnFilter::label() const
{
    switch (kind) {
    case Kind::any:
        return u"Any power-on"_s;
    case Kind::unsupported:
        return u"Can't be changed"_s;
    case Kind::preset:
        return vantrelisk::label(preset);
    }
    return {};
}

JSONValue PowerOnSetting::body(const Light &light) const
{
    JSONValue powerup = object({ { "preset", rawValue(preset) } });
    // The other three presets are sent by name alone; power, brightness and kelvin are then
    // ignored.
    if (preset == PowerOnPreset::custom) {
        if (power == "on" || power == "off") {
            powerup.set("on", object({ { "mode", "on" }, { "on", object({ { "on", power == "on" } }) } }));
        } else {
            powerup.set("on", object({ { "mode", "previous" } }));
        }
        // Brightness and colour go out only with "on"; for "off" and "previous" the body ends with
        // the "on" member.
        if (power == "on") {
            if (light.dimming) {
                powerup.set("dimming",
                    brightness ? object(
                        { { "mode", "dimming" }, { "dimming", object({ { "brightness", std::round(*brightness) } }) } })
                               : object({ { "mode", "previous" } }));
            }
            if (light.supportsColorTemperature() && kelvin) {
                // Zero and negative kelvin count as 1, which keeps the division below from failing
                // or changing sign.
                const double k = *kelvin <= 1 ? 1.0 : double(*kelvin);
                // Dereferenced without a check, so supportsColorTemperature() has to imply that
                // the schema is present.
                const auto &schema = *light.colorTemperature->mirekSchema;
                const std::int64_t lowest = schema.mirekMinimum;
                // std::clamp needs its lower bound not above the upper one, so a reversed or
                // single-value schema is widened: 500 to 153 becomes 500 to 501. The comparison
                // with the largest integer keeps the + 1 from overflowing.
                const std::int64_t highest = std::max(
                    schema.mirekMaximum, lowest == std::numeric_limits<std::int64_t>::max() ? lowest : lowest + 1);
                // With a schema of 153 to 500, 2700 K gives 370.37 and is sent as 370, while 10000
                // K gives 100 and is raised to 153.
                const auto mirek = std::clamp(std::int64_t(std::round(1'000'000.0 / k)), lowest, highest);
                powerup.set("color",
                    object(
                        { { "mode", "color_temperature" }, { "color_temperature", object({ { "mirek", mirek } }) } }));
            } else if (light.supportsColorTemperature() || light.supportsColor()) {
                // Reached without a kelvin, and by a light with colour but no colour temperature
                // even when a kelvin is set. A light with neither gets no "color" member.
                powerup.set("color", object({ { "mode", "previous" } }));
            }
        }
    }
    return object({ { "powerup", powerup } });
}

QString wholeNumberText(double value)
{
    const double rounded = std::round(value);
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 0); // no "-0"
}

QString powerOnText(const Light &light)
{
    const std::optional<std::string> preset = light.powerup ? textAt(*light.powerup, "preset") : std::nullopt;
    if (!preset || *preset != "custom") {
        const std::optional<PowerOnPreset> known = preset ? powerOnPreset(*preset) : std::nullopt;
        return known ? label(*known) : u"—"_s;
    }
    const JSONValue &powerup = *light.powerup;
    QStringList parts;
    if (const std::optional<std::string> mode = textAt(powerup, "on/mode")) {
        if (*mode == "on") {
            // A missing value reads as "On"; it takes a false to read "Off".
            const JSONValue *on = powerup.findPath("on/on/on");
            parts.append(on && on->boolValue() == false ? u"Off"_s : u"On"_s);
        } else if (*mode == "toggle") {
            parts.append(u"Toggle"_s);
        } else if (*mode == "previous") {
            parts.append(u"As before"_s);
        }
    }
    if (textAt(powerup, "dimming/mode") == "dimming") {
        if (const std::optional<double> brightness = numberAt(powerup, "dimming/dimming/brightness")) {
            parts.append(wholeNumberText(*brightness) + u'%');
        }
    }
    if (const std::optional<std::string> mode = textAt(powerup, "color/mode")) {
        if (*mode == "color_temperature") {
            if (const std::optional<double> mirek = numberAt(powerup, "color/color_temperature/mirek")) {
                // At least 1, so a mirek of 0 can't divide by zero. The round trip isn't exact:
                // 2700 K is stored as 370 mirek and reads back as "2703 K".
                const double m = std::max(std::trunc(*mirek), 1.0);
                parts.append(wholeNumberText(1'000'000.0 / m) + u" K"_s);
            }
        } else if (*mode == "color") {
            parts.append(u"colour"_s);
        }
    }
    // A light set to on, 50 % and 370 mirek gives "Custom · On, 50%, 2703 K".
    return u"Custom · "_s + parts.join(u", "_s);
}

int powerOnSortRank(const Light &light)
{
    const std::optional<PowerOnPreset> preset = presetOf(light);
    // The enumerators' values 0 to 3 are the sort order, so reordering PowerOnPreset reorders the
    // list.
    return preset ? int(*preset) : 4;
}

// The arguments are taken by value because the coroutine outlives the call's expressions once it
// suspends; references could dangle after the first await.
QCoro::Task<QStringList> applyPowerOn(
    PowerOnSetting setting, std::vector<Light> lights, QPointer<pellanor::BridgeConnection> bridge)
{
    QStringList failures;
    for (const Light &light : lights) {
        if (!light.powerup) {
            continue;
        }
        // Tested again for each light, since the bridge can be destroyed during the previous
        // await. The supported lights still to come are then reported as failed.
        if (!bridge) {
            failures.append(pellanor::toQString(light.name()));
            continue;
        }
        JSONValue body = setting.body(light);
        try {
            co_await bridge->put(
                pellanor::ResourceType::light, light.id, std::move(body), pellanor::BridgeConnection::Partial::fails);
        } catch (...) {
            // An exception costs only this light; the loop goes on with the next.
            failures.append(pellanor::toQString(light.name()));
        }
    }
    co_return failures;
}

std::vector<PowerOnGroup> powerOnGroups(const std::vector<Light> &lights)
{
    std::vector<PowerOnGroup> groups;
    for (const Light &light : lights) {
        if (!light.powerup) {
            continue;
        }
        const QString text = powerOnText(light);
        // Grouping is by the displayed text, so custom settings of 49.6 % and 50 % share a group,
        // while 50 % and 60 % don't.
        auto found = std::find_if(groups.begin(), groups.end(), [&](const PowerOnGroup &g) { return g.text == text; });
        if (found == groups.end()) {
            groups.push_back({ .text = text, .count = 1 });
        } else {
            ++found->count;
        }
    }
    // Has to be a stable sort to keep groups of equal size in the order they were first seen.
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return a.count > b.count; });
    return groups;
}

QString powerOnSummary(const std::vector<Light> &lights)
{
    QStringList phrases;
    for (const PowerOnGroup &group : powerOnGroups(lights)) {
        phrases.append(QString::number(group.count) + u' ' + group.text);
    }
    // Counted here because powerOnGroups leaves these lights out. Three lights on one preset and
    // one unsupported give "3 Last on state · 1 can't be changed".
    const auto unsupported = std::count_if(lights.begin(), lights.end(), [](const Light &l) { return !l.powerup; });
    if (unsupported > 0) {
        phrases.append(QString::number(unsupported) + u" can't be changed"_s);
    }
    return phrases.join(u" · "_s);
}

QString powerOnApplyTitle(int supported)
{
    return u"Apply to "_s + QString::number(supported) + (supported == 1 ? u" Light"_s : u" Lights"_s);
}

PowerOnResult powerOnResult(int lightCount, const QStringList &failures)
{
    if (failures.isEmpty()) {
        return { .text = u"Saved to "_s + QString::number(lightCount) + (lightCount == 1 ? u" light"_s : u" lights"_s),
            .isError = false };
    }
    // The number covers all failures but at most three names follow, so five failures read "5
    // failed: " and the first three names.
    return { .text = QString::number(failures.size()) + u" failed: "_s + failures.mid(0, 3).join(u", "_s),
        .isError = true };
}

}

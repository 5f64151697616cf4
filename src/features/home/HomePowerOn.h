#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "pellanor/core/Hashing.h"
#include "pellanor/json/JSONValue.h"

namespace pellanor
{
class BridgeConnection;
struct Light;
}

namespace vantrelisk
{

// What a light does when mains power returns, as the bridge names it in the light's "powerup" object.
enum class PowerOnPreset
{
    safety,
    powerfail,
    lastOnState,
    custom,
};

inline constexpr std::array<PowerOnPreset, 4> allPowerOnPresets { PowerOnPreset::safety, PowerOnPreset::powerfail,
    PowerOnPreset::lastOnState, PowerOnPreset::custom };

std::optional<PowerOnPreset> powerOnPreset(std::string_view rawValue); // exactly the four wire names
std::string rawValue(PowerOnPreset preset);
QString label(PowerOnPreset preset);
QString help(PowerOnPreset preset);

// The Lights list's filter by power-on behaviour.
struct PowerOnFilter
{
    enum class Kind
    {
        preset,
        any,
        unsupported, // lights without a powerup object
    };
    Kind kind = Kind::any;
    PowerOnPreset preset = PowerOnPreset::safety; // for `Kind::preset`

    static PowerOnFilter of(PowerOnPreset preset) { return { .kind = Kind::preset, .preset = preset }; }
    bool matches(const pellanor::Light &light) const;
    QString label() const;
    bool operator==(const PowerOnFilter &that) const
    {
        return kind == that.kind && (kind != Kind::preset || preset == that.preset);
    }
    auto hashedFields() const
    {
        return std::tuple(kind, kind == Kind::preset ? std::optional(preset) : std::nullopt);
    }
};

// One power-on choice for many lights; power, brightness and kelvin matter only for the custom preset.
struct PowerOnSetting
{
    PowerOnPreset preset = PowerOnPreset::powerfail;
    std::string power = "on"; // "on", "off"; anything else counts as "previous"
    std::optional<double> brightness = 100; // percent; absent: as before
    std::optional<int> kelvin = 2700; // absent: as before

    // The whole body of a PUT on that light: {"powerup": …}, the kelvin turned into the light's clamped mirek.
    pellanor::JSONValue body(const pellanor::Light &light) const;
    bool operator==(const PowerOnSetting &) const = default;
};

// The light's power-on behaviour in one line: "—", a preset's label, or "Custom · " and what it sets.
QString powerOnText(const pellanor::Light &light);
// The Lights list's sort key: the preset's position, 4 without a usable preset.
int powerOnSortRank(const pellanor::Light &light);

// Rounds halves away from zero and writes the whole number, however large.
QString wholeNumberText(double value);

// Writes the setting to each light that has a powerup object, one after another, awaiting each answer; returns
// the names of the lights whose write failed, in order. Lights without a powerup object are skipped silently.
QCoro::Task<QStringList> applyPowerOn(
    PowerOnSetting setting, std::vector<pellanor::Light> lights, QPointer<pellanor::BridgeConnection> bridge);

// The bulk editor's texts.
struct PowerOnGroup
{
    QString text;
    int count = 0;
    bool operator==(const PowerOnGroup &) const = default;
};
// The supported lights grouped by their power-on text, largest group first (ties in first-seen order).
std::vector<PowerOnGroup> powerOnGroups(const std::vector<pellanor::Light> &lights);
QString powerOnSummary(const std::vector<pellanor::Light> &lights);
QString powerOnApplyTitle(int supported); // "Apply to 3 Lights"
struct PowerOnResult
{
    QString text;
    bool isError = false;
    bool operator==(const PowerOnResult &) const = default;
};
PowerOnResult powerOnResult(int lightCount, const QStringList &failures);

}

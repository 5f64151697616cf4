/*
 * Defines the small value blocks that lights, grouped lights and scene actions share. Each block's
 * `fields` list serves reading and writing alike, so a change to it affects both directions. White
 * and colour blocks can be present together; `ColorTemperature::mirekValid` tells whether the
 * white value is the one in force. Limits such as the mirek bounds are carried along but not
 * applied here.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellanor/color/Gamut.h"
#include "pellanor/color/XY.h"
#include "pellanor/json/JSONRecord.h"
#include "pellanor/color/Gamut.h"
#include "pellanor/color/XY.h"

// The state blocks of a light, grouped light and scene action. All of them can be written back under the keys
// they are read from.
namespace pellanor
{

struct OnState
{
    // Not optional: a missing report shows as a missing block, so holders test the block first and
    // then this flag.
    bool on = false;

    static constexpr auto fields = pellanor::fields(field("on", &OnState::on));
    bool operator==(const OnState &) const = default;
};

struct Dimming
{
    // Empty is not 0: `Light` reads a missing value as 100, `GroupedLight` as 0.
    std::optional<double> brightness; // percent
    std::optional<double> minDimLevel;

    static constexpr auto fields
        = pellanor::fields(field("brightness", &Dimming::brightness), field("minDimLevel", &Dimming::minDimLevel));
    bool operator==(const Dimming &) const = default;
};

struct ColorState
{
    std::optional<XY> xy;
    std::optional<Gamut> gamut;
    std::optional<std::string> gamutType; // "A", "B", "C"; used when `gamut` is absent

    static constexpr auto fields = pellanor::fields(
        field("xy", &ColorState::xy), field("gamut", &ColorState::gamut), field("gamutType", &ColorState::gamutType));
    bool operator==(const ColorState &) const = default;
};

// Neither bound is checked against the other.
struct MirekSchema
{
    // The 0 defaults are no usable range. Kelvin is 1,000,000 / mirek, so the lower bound is the
    // cooler white: 153 is about 6536 K.
    std::int64_t mirekMinimum = 0;
    std::int64_t mirekMaximum = 0;

    static constexpr auto fields = pellanor::fields(
        field("mirekMinimum", &MirekSchema::mirekMinimum), field("mirekMaximum", &MirekSchema::mirekMaximum));
    bool operator==(const MirekSchema &) const = default;
};

struct ColorTemperature
{
    // Can hold a number while `mirekValid` is false or absent, so check the flag before showing
    // it.
    std::optional<std::int64_t> mirek;
    std::optional<bool> mirekValid; // true when `mirek` describes the light's current colour
    // Its presence alone is what `Light` takes as support for colour temperature.
    std::optional<MirekSchema> mirekSchema;

    static constexpr auto fields = pellanor::fields(field("mirek", &ColorTemperature::mirek),
        field("mirekValid", &ColorTemperature::mirekValid), field("mirekSchema", &ColorTemperature::mirekSchema));
    bool operator==(const ColorTemperature &) const = default;
};

struct Dynamics
{
    std::optional<std::string> status;
    std::optional<std::vector<std::string>> statusValues;
    std::optional<double> speed;
    // Not tied to `speed` here: either can be present without the other.
    std::optional<bool> speedValid;

    static constexpr auto fields
        = pellanor::fields(field("status", &Dynamics::status), field("statusValues", &Dynamics::statusValues),
            field("speed", &Dynamics::speed), field("speedValid", &Dynamics::speedValid));
    bool operator==(const Dynamics &) const = default;
};

// One colour point of a gradient: {"color": {"xy": {…}}}.
struct GradientPoint
{
    // Keeps `xy` one level down as the JSON has it; flattening it would change the keys read and
    // written.
    struct PointColor
    {
        XY xy;

        static constexpr auto fields = pellanor::fields(field("xy", &PointColor::xy));
        bool operator==(const PointColor &) const = default;
    };

    PointColor color;

    // The constructor below suppresses the implicit default one, so it is requested here.
    GradientPoint() = default;
    // Explicit, so a bare XY does not silently become a gradient point.
    explicit GradientPoint(const XY &xy)
        : color { .xy = xy }
    {
    }

    static constexpr auto fields = pellanor::fields(field("color", &GradientPoint::color));
    bool operator==(const GradientPoint &) const = default;
};

struct LightGradient
{
    // Order also counts in equality: the same points reversed are a different gradient.
    std::optional<std::vector<GradientPoint>> points; // in order along the light
    std::optional<std::string> mode;
    // Not checked against the number of `points`; a caller that builds a gradient has to keep to
    // it.
    std::optional<std::int64_t> pointsCapable;
    std::optional<std::vector<std::string>> modeValues;
    std::optional<std::int64_t> pixelCount;

    static constexpr auto fields = pellanor::fields(field("points", &LightGradient::points),
        field("mode", &LightGradient::mode), field("pointsCapable", &LightGradient::pointsCapable),
        field("modeValues", &LightGradient::modeValues), field("pixelCount", &LightGradient::pixelCount));
    bool operator==(const LightGradient &) const = default;
};

}

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"

namespace pellanor
{

struct NamedColor;

// A colour given as text by a person, a hot key, the URL scheme or a shortcut: a display colour, a CIE xy
// point, or a colour temperature in kelvin (mirek is converted to kelvin when read and never kept).
class ColorSpec final
{
public:
    enum class Case : std::uint8_t
    {
        rgb,
        xy,
        kelvin
    }; // the order is the case index used in hashing
    using Value = std::variant<RGB, XY, std::int64_t>; // same order; the integer is kelvin

    constexpr explicit ColorSpec(const RGB &rgb)
        : m_value(rgb)
    {
    }
    constexpr explicit ColorSpec(const XY &xy)
        : m_value(xy)
    {
    }
    static constexpr ColorSpec fromKelvin(std::int64_t kelvin) { return ColorSpec(Value(kelvin)); }

    // Names, hex codes, rgb(…) triples, xy pairs, kelvin and mirek; nullopt for text that is no colour.
    // Safe from any thread.
    static std::optional<ColorSpec> parse(std::string_view text);
    // The 24 colour names offered to people, in menu order.
    static std::span<const NamedColor> named();
    // What a name is looked up by: the lower-cased letters of the name, plus the aliases.
    static const std::unordered_map<std::string, ColorSpec> &namedLookup();

    Case kind() const { return Case(m_value.index()); }
    const Value &value() const { return m_value; }
    std::optional<RGB> rgbValue() const;
    std::optional<XY> xyValue() const;
    std::optional<std::int64_t> kelvinValue() const;

    XY xy() const; // an RGB colour drops its brightness
    std::optional<std::int64_t> mirek() const; // only for a colour temperature
    RGB displayRGB() const;
    std::string description() const; // "#FF8000", "xy 0.3127,0.3290" or "2700K"

    bool operator==(const ColorSpec &) const = default; // same case and equal payloads
    std::size_t hash() const noexcept;

private:
    constexpr explicit ColorSpec(Value value)
        : m_value(value)
    {
    }

    Value m_value;
};

struct NamedColor
{
    std::string_view name;
    ColorSpec spec;
};

}

template <> struct std::hash<pellanor::ColorSpec>
{
    std::size_t operator()(const pellanor::ColorSpec &spec) const noexcept { return spec.hash(); }
};

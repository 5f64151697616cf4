/*
 * Derives a marker's label and the controls' starting values from light records, without widgets
 * or access to the store. homeMarkerLabel() splits a name into words and asks markerNumber()
 * whether the last is a number. homeControlsSeed() goes over the lights twice, for a wheel colour
 * and for a mean white, and passes over lights that are off or have no on state both times.
 */
#include "features/rooms/HomeGroupControlsModel.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "pellanor/core/Text.h"

using pellanor::Light;

namespace vantrelisk
{

namespace
{

// A decimal integer with an optional sign that fits 64 bits; anything else is no number.
std::optional<std::int64_t> markerNumber(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    const bool negative = text.front() == '-';
    if (text.front() == '+' || negative) {
        text.remove_prefix(1);
    }
    // One sign has been taken off by now, so a lone "-" or a second sign as in "+-5" is no number.
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    constexpr std::uint64_t maximum = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (magnitude > maximum + (negative ? 1 : 0)) {
        return std::nullopt;
    }
    // The negative range reaches one further than the positive. That last magnitude cannot be held
    // as a positive int64 and then negated, so the minimum is returned directly.
    if (negative) {
        return magnitude == maximum + 1 ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    }
    return std::int64_t(magnitude);
}

bool isLitForControls(const Light &light)
{
    return light.on && light.on->on;
}

}

QString homeMarkerLabel(const std::optional<std::string> &name)
{
    const std::string text = name.value_or("Light");
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::size_t end = space == std::string::npos ? text.size() : space;
        // Repeated spaces give empty pieces, which are dropped, so a trailing space does not hide
        // the number before it.
        if (end > start) {
            pieces.emplace_back(text.data() + start, end - start);
        }
        start = end + 1;
    }
    if (!pieces.empty()) {
        // The label is the parsed value, not the text: "Lamp 07" gives "7". "Lamp12" has no
        // separate number and gives "L".
        if (const auto number = markerNumber(pieces.back())) {
            return QString::number(*number);
        }
    }
    return pellanor::firstCharacters(pellanor::toQString(text), 1);
}

HomeControlsSeed homeControlsSeed(const std::vector<Light> &lights)
{
    HomeControlsSeed seed;
    for (const Light &light : lights) {
        if (!isLitForControls(light) || !light.supportsColor()) {
            continue;
        }
        // Anything but a colour temperature marked valid counts as colour mode, including a flag
        // that is not set.
        const bool colorMode = !light.colorTemperature || light.colorTemperature->mirekValid != true;
        if (!colorMode) {
            continue;
        }
        seed.wheelXY = light.color->xy; // the first in colour mode decides, with or without an xy
        break;
    }
    // Each value is taken within the int range first, so neither the sum nor the mean can overflow.
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (const Light &light : lights) {
        if (isLitForControls(light) && light.colorTemperature && light.colorTemperature->mirekValid == true
            && light.colorTemperature->mirek) {
            sum += std::clamp<std::int64_t>(
                *light.colorTemperature->mirek, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            ++count;
        }
    }
    if (count > 0) {
        // Whole division drops the fraction: 250, 300 and 367 give 917 / 3 = 305.
        seed.mirek = int(sum / count);
    }
    return seed;
}

}

/*
 * Small conversions between scene or light values and what is stored or shown for them: rounding,
 * names, tints, gradients, colour temperature and a light's abilities. The two rounding functions
 * serve the rest: xyJSON rounds its coordinates with roundedTo, while mirekNearest and
 * capabilities turn computed mireks and kelvins into integers with roundedWhole. No state is
 * shared, so calls may come in any order. Missing or unusable input mostly leads to a default
 * value instead of an error.
 */
#include "pellanor/scenes/SceneTools.h"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "pellanor/color/HueColor.h"
#include "pellanor/integration/UnicodeText.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneDraft.h"

namespace pellanor
{

double roundedTo(double value, int decimals) noexcept
{
    // For 0.31272 and 4 decimals: 3127.2 rounds to 3127, which gives 0.3127.
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // From 2^52 on a double holds no fraction, so there is nothing left to round.
    if (!(std::abs(scaled) < 4503599627370496.0)) {
        // NaN fails every comparison, so the negated test brings it here too, along with the
        // infinities.
        return value;
    }
    return std::round(scaled) / scale;
}

std::int64_t roundedWhole(double value) noexcept
{
    // NaN has to go first: it would pass both limit tests below and reach the cast, which is
    // undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::round(value);
    // 2^63 is exact as a double; anything at or past it is limited.
    if (rounded >= 9223372036854775808.0) {
        return INT64_MAX;
    }
    // Strictly below, unlike the upper test, because -2^63 itself fits the integer type.
    if (rounded < -9223372036854775808.0) {
        return INT64_MIN;
    }
    return static_cast<std::int64_t>(rounded);
}

namespace
{

// Takes one user-perceived character, which may hold several code points, and all of them must be
// white space. A space carrying a combining mark therefore counts as text, and an empty string
// counts as white.
bool isWhiteCharacter(const std::string &character)
{
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(character);
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (!u_isUWhiteSpace(c)) {
            return false;
        }
        // Code points beyond the basic plane take two UTF-16 units; stepping by one would land
        // inside the pair.
        i += U16_LENGTH(c);
    }
    return true;
}

}

namespace SceneTools
{

std::string clampName(std::string_view name)
{
    const std::vector<std::string> characters = unicode::characters(name);
    auto first = characters.begin();
    auto last = characters.end();
    while (first != last && isWhiteCharacter(*first)) {
        ++first;
    }
    while (last != first && isWhiteCharacter(*(last - 1))) {
        --last;
    }
    if (first == last) {
        return "Scene";
    }
    std::string result;
    // Counting starts after the leading white space is skipped, so that space uses up none of the
    // 32 places.
    for (int count = 0; first != last && count < 32; ++first, ++count) {
        result += *first;
    }
    return result;
}

JSONValue xyJSON(const XY &xy)
{
    return JSONValue::object({ { "x", roundedTo(xy.x, 4) }, { "y", roundedTo(xy.y, 4) } });
}

RGB effectTint(std::string_view effect)
{
    struct Row
    {
        std::string_view effect;
        RGB tint;
    };
    static constexpr Row rows[] = {
        { "candle", { 1.0, 0.62, 0.25 } },
        { "fire", { 1.0, 0.38, 0.1 } },
        { "prism", { 0.75, 0.4, 1.0 } },
        { "sparkle", { 1.0, 0.95, 0.8 } },
        { "glisten", { 1.0, 0.95, 0.8 } },
        { "opal", { 0.75, 0.9, 1.0 } },
        { "underwater", { 0.1, 0.55, 1.0 } },
        { "cosmos", { 0.35, 0.2, 0.9 } },
        { "sunbeam", { 1.0, 0.85, 0.4 } },
        { "enchant", { 0.95, 0.4, 0.75 } },
    };
    for (const Row &row : rows) {
        if (row.effect == effect) {
            return row.tint;
        }
    }
    // Any name not in the table, the empty one included, gets this warm tint.
    return { 1.0, 0.8, 0.5 };
}

std::string effectName(std::string_view effect)
{
    std::string result;
    std::size_t start = 0;
    // Start may equal the size, which gives one last empty piece that is skipped. For "no_effect"
    // the pieces end at 2 and 9, and start becomes 10, which ends the loop.
    while (start <= effect.size()) {
        const std::size_t end = std::min(effect.find('_', start), effect.size());
        const std::string_view piece = effect.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) {
            continue;
        }
        const std::vector<std::string> characters = unicode::characters(piece);
        // Full case mapping: one character may become several ("ß" gives "SS").
        icu::UnicodeString head = icu::UnicodeString::fromUTF8(characters.front());
        // The root locale keeps the result independent of the user's language; Turkish rules would
        // turn "i" into a dotted capital.
        head.toUpper(icu::Locale::getRoot());
        std::string upper;
        head.toUTF8String(upper);
        if (!result.empty()) {
            result += ' ';
        }
        result += upper;
        // The offset is the byte length of the original first character, since the upper-case form
        // may be longer or shorter.
        result += piece.substr(characters.front().size());
    }
    return result;
}

std::vector<XY> fitGradient(const std::vector<XY> &points, std::int64_t count)
{
    const auto n = static_cast<std::int64_t>(points.size());
    if (n == 0) {
        return {};
    }
    if (n == count) {
        return points;
    }
    if (count <= 0) {
        return {};
    }
    if (n == 1) {
        return std::vector<XY>(std::size_t(count), points.front());
    }
    std::vector<XY> result;
    result.reserve(std::size_t(count));
    // At least 1, so that a count of 1 divides by 1 and yields the first point.
    const double span = double(std::max<std::int64_t>(count, 2) - 1);
    for (std::int64_t i = 0; i < count; ++i) {
        // Maps the output index onto the input list. From 3 points to 5, index 1 gives 1 / 4 * 2 =
        // 0.5, halfway between the first two points.
        const double t = double(i) / span * double(n - 1);
        const auto lo = static_cast<std::int64_t>(std::floor(t));
        // The last output falls exactly on the last point, where lo + 1 would be past the end.
        const std::int64_t hi = std::min(lo + 1, n - 1);
        const double f = t - double(lo);
        const XY &a = points[std::size_t(lo)];
        const XY &b = points[std::size_t(hi)];
        result.push_back({ .x = a.x + (b.x - a.x) * f, .y = a.y + (b.y - a.y) * f });
    }
    return result;
}

std::int64_t mirekNearest(const XY &xy, const Light *light)
{
    const double n = (xy.x - 0.332) / (0.1858 - xy.y);
    const double cct = 449 * n * n * n + 3525 * n * n + 6823.3 * n + 5520.33;
    // A y of 0.1858 makes the division infinite or NaN, and some colours give a temperature of
    // 1000 K or less; both take 366 instead. For x 0.3127 and y 0.3290 the result is about 6505 K,
    // or 154 mirek.
    const std::int64_t estimate = std::isfinite(cct) && cct > 1000 ? roundedWhole(1'000'000 / cct) : 366;
    std::int64_t low = 153;
    std::int64_t high = 500;
    if (light && light->supportsColorTemperature()) {
        const MirekSchema &schema = *light->colorTemperature->mirekSchema;
        // A schema whose minimum is not below its maximum is ignored, and the general range stays.
        if (schema.mirekMinimum < schema.mirekMaximum) {
            low = schema.mirekMinimum;
            high = schema.mirekMaximum;
        }
    }
    return std::min(std::max(estimate, low), high);
}

std::vector<SceneLightMode> modes(const Light *light)
{
    // Without a light there is nothing to rule a mode out, so all of them are offered.
    if (!light) {
        return { SceneLightMode::brightness, SceneLightMode::color, SceneLightMode::temperature,
            SceneLightMode::gradient, SceneLightMode::effect };
    }
    std::vector<SceneLightMode> result { SceneLightMode::brightness };
    if (light->supportsColor()) {
        result.push_back(SceneLightMode::color);
    }
    if (light->supportsColorTemperature()) {
        result.push_back(SceneLightMode::temperature);
    }
    if (light->supportsGradient()) {
        result.push_back(SceneLightMode::gradient);
    }
    if (!light->availableEffects().empty()) {
        result.push_back(SceneLightMode::effect);
    }
    return result;
}

std::string capabilities(const Light &light)
{
    std::vector<std::string> pieces;
    if (light.supportsColor()) {
        pieces.push_back("Colour (gamut " + light.color->gamutType.value_or("C") + ")");
    }
    if (light.supportsColorTemperature()) {
        const MirekSchema &schema = *light.colorTemperature->mirekSchema;
        std::int64_t warm = 2000;
        std::int64_t cool = 6536;
        if (schema.mirekMinimum < schema.mirekMaximum) {
            // Mirek is a million divided by kelvin, so the largest mirek is the warm end: 153 to
            // 454 reads as 2203 to 6536 K. The lower bound of 1 prevents division by zero.
            warm = roundedWhole(1'000'000.0 / double(std::max<std::int64_t>(schema.mirekMaximum, 1)));
            cool = roundedWhole(1'000'000.0 / double(std::max<std::int64_t>(schema.mirekMinimum, 1)));
        }
        pieces.push_back(std::to_string(warm) + "\u2013" + std::to_string(cool) + " K");
    }
    if (light.supportsGradient()) {
        pieces.push_back("Gradient (" + std::to_string(light.gradient->pointsCapable.value_or(5)) + " pts)");
    } else if (pieces.empty()) {
        // Reached when the light has neither colour, temperature nor gradient, so the text is not
        // empty.
        pieces.push_back(light.dimming ? "Dimmable white" : "On/off");
    }
    std::string result;
    for (const std::string &piece : pieces) {
        if (!result.empty()) {
            result += " \u00b7 ";
        }
        result += piece;
    }
    return result;
}

}

}

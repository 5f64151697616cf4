#include "pellanor/color/RGB.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace pellanor
{
namespace
{

bool isHexTrimmed(UChar32 c)
{
    return c == 0x09 || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR);
}

// Tabs and Unicode space separators only: a line break left at either end makes the text fail.
std::string_view trimmedForHex(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (!isHexTrimmed(c)) {
            break;
        }
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (!isHexTrimmed(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(std::size_t(start), std::size_t(end - start));
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// An unsigned integer reading: an optional sign, then at least one digit; "-" only for the value 0.
std::optional<std::uint32_t> readUnsignedHex(std::string_view digits)
{
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + std::uint32_t(digit); // at most six digits: no overflow
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return value;
}

int hexChannel(double c)
{
    if (!(c >= 0)) {
        return 0; // below 0 or NaN
    }
    return static_cast<int>(std::round(std::min(c, 1.0) * 255));
}

}

std::optional<RGB> RGB::fromHex(std::string_view text)
{
    if (text.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt; // beyond what ICU's offsets can address; no colour is that long
    }
    std::string_view rest = trimmedForHex(text);
    if (!rest.empty() && rest.front() == '#') {
        rest.remove_prefix(1);
    }
    // Six characters that read as hex are six ASCII bytes, so counting bytes decides the same cases.
    if (rest.size() != 6) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> value = readUnsignedHex(rest);
    if (!value) {
        return std::nullopt;
    }
    return RGB {
        .r = double((*value >> 16) & 255) / 255,
        .g = double((*value >> 8) & 255) / 255,
        .b = double(*value & 255) / 255,
    };
}

RGB RGB::fromHSV(double h, double s, double v) noexcept
{
    double f = h - std::floor(h);
    if (!std::isfinite(f)) {
        f = 0; // a hue that is not finite has no sector: read it as red
    }
    const double x = f * 6;
    // f can round up to exactly 1, which makes x 6: the modulo folds that back to sector 0.
    const int sector = static_cast<int>(x) % 6;
    const double u = x - std::floor(x);
    const double p = v * (1 - s);
    const double q = v * (1 - s * u);
    const double t = v * (1 - s * (1 - u));
    switch (sector) {
    case 0:
        return { v, t, p };
    case 1:
        return { q, v, p };
    case 2:
        return { p, v, t };
    case 3:
        return { p, q, v };
    case 4:
        return { t, p, v };
    default:
        return { v, p, q };
    }
}

std::string RGB::hex() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (const double channel : { r, g, b }) {
        const int value = hexChannel(channel);
        text += digits[value >> 4];
        text += digits[value & 15];
    }
    return text;
}

HSV RGB::hsv() const noexcept
{
    double max = r;
    if (g > max) {
        max = g;
    }
    if (b > max) {
        max = b;
    }
    double min = r;
    if (g < min) {
        min = g;
    }
    if (b < min) {
        min = b;
    }
    const double delta = max - min;
    double h = 0;
    if (delta > 0) {
        double h6 = 0;
        if (max == r) {
            h6 = std::fmod((g - b) / delta, 6.0); // keeps the sign of the dividend
        } else if (max == g) {
            h6 = (b - r) / delta + 2;
        } else {
            h6 = (r - g) / delta + 4;
        }
        h = h6 / 6;
        if (h < 0) {
            h = h + 1;
        }
    }
    const double s = max == 0 ? 0 : delta / max;
    return HSV { .h = h, .s = s, .v = max };
}

double RGB::luminance() const noexcept
{
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

double RGB::maxComponent() const noexcept
{
    double max = r;
    if (g > max) {
        max = g;
    }
    if (b > max) {
        max = b;
    }
    return max;
}

RGB RGB::scaled(double factor) const noexcept
{
    return { r * factor, g * factor, b * factor };
}

RGB RGB::mixed(const RGB &other, double t) const noexcept
{
    return { r + t * (other.r - r), g + t * (other.g - g), b + t * (other.b - b) };
}

}

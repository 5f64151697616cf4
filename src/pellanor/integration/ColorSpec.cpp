/*
 * Reads a colour from free-form text and converts the result between its possible forms: RGB, xy
 * chromaticity or a colour temperature in kelvin. Parsing normalises the text once, then tries a
 * name lookup, temperature units, an xy pair, hex digits and finally an rgb triple; the first
 * reader that accepts wins, so their order settles ambiguous input. Helpers built on ICU handle
 * non-ASCII text by whole characters, while ASCII text takes a shorter path without ICU. The
 * accessors at the end branch on which alternative the value holds. The name lookup is the one
 * piece of shared state, built on first use and then only read.
 */
#include "pellanor/integration/ColorSpec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "pellanor/color/HueColor.h"

namespace pellanor
{
namespace
{

// Serves both as the list handed out by named() and as the source of the lookup table. Names are
// reduced to their letters there, so two entries differing only in case, spaces or digits would
// collide and the later one would win.
constexpr std::array<NamedColor, 24> namedColors { {
    { "Candle", ColorSpec::fromKelvin(2000) },
    { "Warm White", ColorSpec::fromKelvin(2700) },
    { "Soft White", ColorSpec::fromKelvin(3000) },
    { "Neutral White", ColorSpec::fromKelvin(4000) },
    { "Cool White", ColorSpec::fromKelvin(5000) },
    { "Daylight", ColorSpec::fromKelvin(6500) },
    { "Red", ColorSpec(RGB { 1, 0, 0 }) },
    { "Orange", ColorSpec(RGB { 1, 0.5, 0 }) },
    { "Amber", ColorSpec(RGB { 1, 0.75, 0 }) },
    { "Yellow", ColorSpec(RGB { 1, 0.9, 0 }) },
    { "Lime", ColorSpec(RGB { 0.6, 1, 0 }) },
    { "Green", ColorSpec(RGB { 0, 1, 0 }) },
    { "Teal", ColorSpec(RGB { 0, 0.8, 0.6 }) },
    { "Cyan", ColorSpec(RGB { 0, 1, 1 }) },
    { "Sky", ColorSpec(RGB { 0.35, 0.7, 1 }) },
    { "Blue", ColorSpec(RGB { 0, 0, 1 }) },
    { "Indigo", ColorSpec(RGB { 0.3, 0, 1 }) },
    { "Purple", ColorSpec(RGB { 0.6, 0, 1 }) },
    { "Violet", ColorSpec(RGB { 0.55, 0.2, 1 }) },
    { "Magenta", ColorSpec(RGB { 1, 0, 1 }) },
    { "Pink", ColorSpec(RGB { 1, 0.4, 0.7 }) },
    { "Rose", ColorSpec(RGB { 1, 0.2, 0.45 }) },
    { "Lavender", ColorSpec(RGB { 0.7, 0.6, 1 }) },
    { "White", ColorSpec::fromKelvin(4000) },
} };

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would compare as negative and
        // pass for ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The control characters need their own test because Unicode classes them as controls, not
// separators. The category test then covers the ordinary space, the no-break space and the line
// and paragraph separators.
bool isTrimmed(UChar32 c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// White space and line breaks trimmed from both ends, then lower-cased without locale rules. Invalid UTF-8
// reads as U+FFFD, so the result is always well-formed.
std::string normalised(std::string_view text)
{
    // Must agree with the ICU path for ASCII input: "\t Warm White\n" becomes "warm white" either
    // way. Inner spaces stay, because later readers use them as separators.
    if (isAscii(text)) {
        std::size_t start = 0;
        std::size_t end = text.size();
        while (start < end && isTrimmed(static_cast<unsigned char>(text[start]))) {
            ++start;
        }
        while (end > start && isTrimmed(static_cast<unsigned char>(text[end - 1]))) {
            --end;
        }
        std::string result(text.substr(start, end - start));
        for (char &c : result) {
            if (c >= 'A' && c <= 'Z') {
                c = char(c - 'A' + 'a');
            }
        }
        return result;
    }
    // The narrowing to 32 bits relies on the length check at the start of ColorSpec::parse.
    icu::UnicodeString unicode
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::int32_t start = 0;
    std::int32_t end = unicode.length();
    // Steps by code point rather than by UTF-16 unit, so a surrogate pair at either end is never
    // cut in half.
    while (start < end && isTrimmed(unicode.char32At(start))) {
        start = unicode.moveIndex32(start, 1);
    }
    while (end > start && isTrimmed(unicode.char32At(unicode.moveIndex32(end, -1)))) {
        end = unicode.moveIndex32(end, -1);
    }
    icu::UnicodeString trimmed(unicode, start, end - start);
    // The root locale keeps the result independent of the user's language; under Turkish rules "I"
    // would become a dotless i and names such as "Indigo" would not match.
    trimmed.toLower(icu::Locale::getRoot());
    std::string result;
    trimmed.toUTF8String(result);
    return result;
}

struct BreakIteratorCloser
{
    void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
};
struct UTextCloser
{
    void operator()(UText *text) const { utext_close(text); }
};

// Calls visit(character, firstScalar) for each user-perceived character (extended grapheme cluster) of
// well-formed UTF-8 text, as the letter and number tests apply to a whole character by its first scalar.
template <class Visit> void forEachCharacter(std::string_view text, Visit visit)
{
    if (isAscii(text)) {
        // Every ASCII character is its own cluster except CR LF, and neither is a letter, number or ".".
        for (std::size_t i = 0; i < text.size(); ++i) {
            visit(text.substr(i, 1), UChar32(text[i]));
        }
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls do nothing when status already holds a failure, so one check after the whole
    // sequence is enough. The unique_ptr deleters run only for non-null handles.
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> breaks(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_SUCCESS(status)) {
        ubrk_setUText(breaks.get(), utext.get(), &status);
    }
    if (U_FAILURE(status)) {
        return; // ICU without its data: no character is a letter or a number
    }
    std::int32_t start = ubrk_first(breaks.get());
    for (std::int32_t end = ubrk_next(breaks.get()); end != UBRK_DONE; end = ubrk_next(breaks.get())) {
        // For a UTF-8 UText the iterator reports boundaries as byte offsets, so they index the
        // string_view directly.
        const std::string_view character = text.substr(std::size_t(start), std::size_t(end - start));
        std::int32_t offset = 0;
        UChar32 first = 0;
        // Sets first to a negative value for malformed bytes, which isLetter and isNumber reject
        // through their c >= 0 tests.
        U8_NEXT(character.data(), offset, static_cast<std::int32_t>(character.size()), first);
        visit(character, first);
        start = end;
    }
}

bool isLetter(UChar32 c)
{
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

// Wider than 0 to 9: fractions, superscripts and digits of other scripts also have a numeric type.
// A caller that needs a value must still convert the text and handle failure.
bool isNumber(UChar32 c)
{
    return c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Keeps only the letters, so "warm white", "warm-white" and "Warm White 2" (once lower-cased) all
// become "warmwhite". Text without letters gives an empty key, which matches no table entry. Both
// the table keys and the queries go through here, and must continue to do so to meet.
std::string lookupKey(std::string_view lowerCased)
{
    std::string key;
    forEachCharacter(lowerCased, [&](std::string_view character, UChar32 first) {
        if (isLetter(first)) {
            key += character;
        }
    });
    return key;
}

// Whether text starts with prefix as whole characters, so "rgb(" is no prefix of "rgb(" + a combining mark.
bool startsWithCharacters(std::string_view text, std::string_view prefix)
{
    if (!text.starts_with(prefix)) {
        return false;
    }
    bool boundary = true;
    std::size_t offset = 0;
    forEachCharacter(text, [&](std::string_view character, UChar32) {
        // Detects a character that begins inside the prefix and ends beyond it. With "rgb(" the
        // bracket starts at offset 3; a two-byte combining mark after it makes the character end
        // at 6, past the prefix length of 4.
        if (offset < prefix.size() && offset + character.size() > prefix.size()) {
            boundary = false;
        }
        offset += character.size();
    });
    return boundary;
}

// A decimal integer: ASCII digits with an optional leading sign; nullopt when it does not fit.
std::optional<std::int64_t> readInteger(std::string_view text)
{
    // from_chars accepts a minus sign but not a plus, so the plus is removed here. The second test
    // then stops "+-5" from being read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring the whole text to be consumed rejects "2700.5" and "27x"; empty text fails with an
    // error code.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The power of ten of the first significant digit of text that matched the number grammar without its sign
// and has a digit other than 0: enough to tell a reading that overflowed from one that underflowed.
std::int64_t leadingDecimalExponent(std::string_view text)
{
    const std::size_t exponentMark = std::min(text.find_first_of("eE"), text.size());
    const std::string_view mantissa = text.substr(0, exponentMark);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) {
        return 0; // zero never overflows
    }
    // Position of the first non-zero digit relative to the point: "123" gives 2 and "0.05" gives
    // -2. The branch on their order also keeps the unsigned subtraction from wrapping. A written
    // exponent is added below, so "0.05e3" gives -2 + 3 = 1, as 50 is 5 times ten to the first.
    std::int64_t exponent = first < point ? std::int64_t(point - first) - 1 : -std::int64_t(first - point);
    if (exponentMark < text.size()) {
        std::string_view written = text.substr(exponentMark + 1);
        // front() needs a non-empty exponent, which readDouble ensures by demanding at least one
        // digit after the mark.
        const bool negative = written.front() == '-';
        if (written.front() == '+' || negative) {
            written.remove_prefix(1);
        }
        // Any exponent beyond the range of doubles decides the same way, so a long one saturates.
        std::int64_t magnitude = 0;
        for (const char digit : written) {
            magnitude = std::min<std::int64_t>(magnitude * 10 + (digit - '0'), 1'000'000);
        }
        exponent += negative ? -magnitude : magnitude;
    }
    return exponent;
}

// A floating-point number: optional sign, digits with an optional decimal point, optional exponent, and
// nothing else (no white space, no hex, no names). Too large reads as infinity, too small as zero.
std::optional<double> readDouble(std::string_view text)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i - from;
    };
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t mantissaStart = i;
    std::size_t mantissaDigits = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // The sign is left out, since from_chars rejects a leading plus; it is applied to the finished
    // value at the end.
    const std::string_view number = text.substr(mantissaStart);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars reports overflow and underflow with the same error and leaves value untouched, so
    // the size is judged from the digits: "1e400" becomes infinity and "1e-400" becomes zero.
    if (error == std::errc::result_out_of_range) {
        value = leadingDecimalExponent(number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Empty parts are dropped, so "0.3, 0.4" split at commas and spaces gives two parts, not three.
// The parts are views into text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// For example, 366 mirek gives 2732 K. The permitted mirek range maps to 1000 to 10000 K, so
// results also lie within the accepted kelvin range.
std::int64_t kelvinOfMirek(std::int64_t mirek)
{
    return static_cast<std::int64_t>(std::round(1'000'000 / double(mirek))); // mirek is 100…1000 here
}

// Takes the optional directly so that a failed reading and an out-of-range number are refused
// alike.
bool isKelvinInRange(std::optional<std::int64_t> n)
{
    return n && *n >= 1000 && *n <= 12000;
}

bool isMirekInRange(std::optional<std::int64_t> m)
{
    return m && *m >= 100 && *m <= 1000;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects text with its spaces removed. An out-of-range number does not end the parse; it falls
// through to the next form and finally to the other readers.
std::optional<ColorSpec> parseUnit(std::string_view c)
{
    for (const std::string_view suffix : { "kelvin", "k" }) {
        if (c.size() > suffix.size() && c.ends_with(suffix)) {
            const auto n = readInteger(c.substr(0, c.size() - suffix.size()));
            if (isKelvinInRange(n)) {
                return ColorSpec::fromKelvin(*n);
            }
        }
    }
    const auto bare = readInteger(c);
    // The length test leaves six-character input to the hex reader: "002700" is a hex colour,
    // while "2700" is a temperature.
    if (isKelvinInRange(bare) && (c.size() == 4 || c.size() == 5)) {
        return ColorSpec::fromKelvin(*bare);
    }
    // Mirek values need a marker, because a bare "366" is below the kelvin range and is left to be
    // read as short hex.
    for (const std::string_view prefix : { "mirek:", "mirek=", "mired:", "ct:" }) {
        if (c.size() > prefix.size() && c.starts_with(prefix)) {
            const auto m = readInteger(c.substr(prefix.size()));
            if (isMirekInRange(m)) {
                return ColorSpec::fromKelvin(kelvinOfMirek(*m));
            }
        }
    }
    for (const std::string_view suffix : { "mirek", "mired" }) {
        if (c.size() > suffix.size() && c.ends_with(suffix)) {
            const auto m = readInteger(c.substr(0, c.size() - suffix.size()));
            if (isMirekInRange(m)) {
                return ColorSpec::fromKelvin(kelvinOfMirek(*m));
            }
        }
    }
    return std::nullopt;
}

// Takes both the spaced text s and the space-free text c. Without an xy prefix the spaces can be
// the separator, so s is split: "0.3 0.4" gives two numbers, whereas c would hold "0.30.4".
std::optional<ColorSpec> parseXY(std::string_view s, std::string_view c)
{
    std::string_view unprefixed = c;
    if (c.starts_with("xy:") || c.starts_with("xy=")) {
        unprefixed.remove_prefix(3);
    }
    // Text that starts "xy" has lost its spaces, so only commas and slashes can separate its numbers.
    const std::vector<std::string_view> parts = s.starts_with("xy") ? split(unprefixed, ",/") : split(s, ", /");
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const auto x = readDouble(parts[0]);
    const auto y = readDouble(parts[1]);
    // Both coordinates must lie in 0 to 1, which also turns away the infinity that readDouble
    // returns for huge numbers.
    if (!x || !y || !(*x >= 0 && *x <= 1) || !(*y >= 0 && *y <= 1)) {
        return std::nullopt;
    }
    return ColorSpec(XY { .x = *x, .y = *y });
}

std::optional<ColorSpec> parseHex(std::string_view c)
{
    std::string_view h = c;
    if (h.starts_with("#")) {
        h.remove_prefix(1);
    } else if (h.starts_with("0x")) {
        h.remove_prefix(2);
    }
    std::string digits(h);
    // The short form doubles each digit, so "f80" becomes "ff8800". The length check that follows
    // then applies to both forms.
    if (digits.size() == 3 && isHexDigit(digits[0]) && isHexDigit(digits[1]) && isHexDigit(digits[2])) {
        digits = { digits[0], digits[0], digits[1], digits[1], digits[2], digits[2] };
    }
    if (digits.size() != 6) {
        return std::nullopt;
    }
    if (const auto rgb = RGB::fromHex(digits)) {
        return ColorSpec(*rgb);
    }
    return std::nullopt;
}

// Works on the text with its spaces, since they separate numbers. Every character that is neither
// numeric nor a point ends a run, so "rgb(255, 128, 0)" and "rgb:255 128 0" both give (1, 0.502,
// 0), and "1e2" counts as two numbers.
std::optional<ColorSpec> parseTriple(std::string_view s)
{
    if (!startsWithCharacters(s, "rgb(") && !startsWithCharacters(s, "rgb:")) {
        return std::nullopt;
    }
    std::vector<double> numbers;
    std::string run;
    const auto endRun = [&] {
        if (!run.empty()) {
            // A run that cannot be read, such as "1.2.3", adds no number, so the count of three
            // below then fails.
            if (const auto value = readDouble(run)) {
                numbers.push_back(*value); // runs hold no sign or letter, so only digits and points read
            }
            run.clear();
        }
    };
    // Both prefixes are four bytes long, and the prefix test has confirmed that this cut falls
    // between whole characters.
    forEachCharacter(s.substr(4), [&](std::string_view character, UChar32 first) {
        if (character == "." || isNumber(first)) {
            run += character;
        } else {
            endRun();
        }
    });
    endRun();
    if (numbers.size() != 3) {
        return std::nullopt;
    }
    return ColorSpec(RGB { numbers[0] / 255, numbers[1] / 255, numbers[2] / 255 });
}

}

std::optional<ColorSpec> ColorSpec::parse(std::string_view text)
{
    if (text.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt; // beyond what ICU's string lengths can address; no colour is that long
    }
    const std::string s = normalised(text);
    if (s.empty()) {
        return std::nullopt;
    }
    const auto &lookup = namedLookup();
    // Names come first and ignore digits and punctuation, so "red 5" is already settled here.
    // Input such as "2700k" reduces to "k", finds nothing and goes on to the readers below.
    if (const auto found = lookup.find(lookupKey(s)); found != lookup.end()) {
        return found->second;
    }
    // Only the ASCII space is removed; a tab inside the text remains and makes most readers refuse
    // it.
    std::string c;
    c.reserve(s.size());
    for (const char ch : s) {
        if (ch != ' ') {
            c += ch;
        }
    }
    if (auto spec = parseUnit(c)) {
        return spec;
    }
    if (auto spec = parseXY(s, c)) {
        return spec;
    }
    if (auto spec = parseHex(c)) {
        return spec;
    }
    return parseTriple(s);
}

std::span<const NamedColor> ColorSpec::named()
{
    return namedColors;
}

const std::unordered_map<std::string, ColorSpec> &ColorSpec::namedLookup()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the map is const afterwards, so lookups need no lock.
    static const std::unordered_map<std::string, ColorSpec> lookup = [] {
        std::unordered_map<std::string, ColorSpec> map;
        for (const NamedColor &named : namedColors) {
            map.insert_or_assign(lookupKey(normalised(named.name)), named.spec);
        }
        // These keys go in without passing through lookupKey, so they must already be lower-case
        // letters only; "cold white" with its space could never be found. An alias equal to a
        // table name would replace it.
        const std::pair<const char *, ColorSpec> aliases[] = {
            { "warm", fromKelvin(2700) },
            { "cool", fromKelvin(5000) },
            { "cold", fromKelvin(6000) },
            { "coldwhite", fromKelvin(6000) },
            { "relax", fromKelvin(2237) },
            { "read", fromKelvin(3448) },
            { "concentrate", fromKelvin(4292) },
            { "energize", fromKelvin(6410) },
            { "energise", fromKelvin(6410) },
            { "grey", fromKelvin(4000) },
            { "gray", fromKelvin(4000) },
            { "gold", ColorSpec(RGB { 1, 0.72, 0.1 }) },
        };
        for (const auto &[key, spec] : aliases) {
            map.insert_or_assign(key, spec);
        }
        return map;
    }();
    return lookup;
}

// This and the next two accessors report only the form actually held and convert nothing; a kelvin
// value gives nullopt here.
std::optional<RGB> ColorSpec::rgbValue() const
{
    if (const auto *rgb = std::get_if<RGB>(&m_value)) {
        return *rgb;
    }
    return std::nullopt;
}

std::optional<XY> ColorSpec::xyValue() const
{
    if (const auto *xy = std::get_if<XY>(&m_value)) {
        return *xy;
    }
    return std::nullopt;
}

std::optional<std::int64_t> ColorSpec::kelvinValue() const
{
    if (const auto *kelvin = std::get_if<std::int64_t>(&m_value)) {
        return *kelvin;
    }
    return std::nullopt;
}

XY ColorSpec::xy() const
{
    if (const auto *rgb = std::get_if<RGB>(&m_value)) {
        return HueColor::xy(*rgb).xy;
    }
    if (const auto *xy = std::get_if<XY>(&m_value)) {
        return *xy;
    }
    // Reached only when the value is neither RGB nor xy. If the variant gained another
    // alternative, std::get would throw here.
    return HueColor::xyFromKelvin(double(std::get<std::int64_t>(m_value)));
}

// Only a colour temperature has a mirek value; RGB and xy colours give nullopt, even near-white
// ones.
std::optional<std::int64_t> ColorSpec::mirek() const
{
    if (const auto *kelvin = std::get_if<std::int64_t>(&m_value)) {
        return HueColor::mirekFromKelvin(double(*kelvin));
    }
    return std::nullopt;
}

RGB ColorSpec::displayRGB() const
{
    if (const auto *rgb = std::get_if<RGB>(&m_value)) {
        return *rgb;
    }
    if (const auto *xy = std::get_if<XY>(&m_value)) {
        return HueColor::rgb(*xy, 1, true);
    }
    return HueColor::rgbFromKelvin(double(std::get<std::int64_t>(m_value)));
}

std::string ColorSpec::description() const
{
    if (const auto *rgb = std::get_if<RGB>(&m_value)) {
        return rgb->hex();
    }
    if (const auto *xy = std::get_if<XY>(&m_value)) {
        // to_chars, not printf: the process locale may use a decimal comma.
        char buffer[2 * 400];
        char *end = buffer + sizeof buffer;
        char *out = buffer;
        out = std::to_chars(out, end, xy->x, std::chars_format::fixed, 4).ptr;
        *out++ = ',';
        out = std::to_chars(out, end, xy->y, std::chars_format::fixed, 4).ptr;
        return "xy " + std::string(buffer, out);
    }
    return std::to_string(std::get<std::int64_t>(m_value)) + "K";
}

std::size_t ColorSpec::hash() const noexcept
{
    const std::size_t payload
        = std::visit([](const auto &value) { return std::hash<std::decay_t<decltype(value)>> {}(value); }, m_value);
    // Starting from the index of the held alternative separates values whose payload hashes happen
    // to agree, such as an RGB and an xy colour. The shifts and the constant then spread the bits.
    std::size_t seed = m_value.index();
    seed ^= payload + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

}

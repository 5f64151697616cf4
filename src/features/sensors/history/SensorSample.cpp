#include "features/sensors/history/SensorSample.h"

#include <array>
#include <charconv>
#include <chrono>
#include <algorithm>
#include <cmath>

#include <simdjson.h>

#include "pellanor/json/JSONValue.h"

namespace vantrelisk
{

namespace
{

using Kind = SysHistorySample::Kind;

constexpr std::array<Kind, 6> kinds { Kind::temperature, Kind::lux, Kind::motion, Kind::contact, Kind::battery,
    Kind::tamper };
constexpr std::array<std::string_view, 6> stored { "temp", "lux", "motion", "contact", "battery", "tamper" };

// The shortest text that reads back to the same double; plain digits where that is short (times, readings).
void appendNumber(std::string &out, double value)
{
    std::array<char, 64> buffer {};
    const double magnitude = std::abs(value);
    const auto format = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e15) ? std::chars_format::fixed
                                                                                  : std::chars_format::general;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    out.append(buffer.data(), result.ptr);
}

void appendString(std::string &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            out.append("\\u00");
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

std::optional<SysHistorySample> decodeElement(simdjson::dom::element element)
{
    simdjson::dom::object object;
    if (element.get(object) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    std::string_view k;
    std::string_view r;
    double t = 0;
    double v = 0;
    if (object["k"].get(k) != simdjson::SUCCESS || object["r"].get(r) != simdjson::SUCCESS
        || object["t"].get(t) != simdjson::SUCCESS || object["v"].get(v) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    const std::optional<Kind> kind = SysHistorySample::kindFromStored(k);
    if (!kind || !std::isfinite(t) || !std::isfinite(v)) {
        return std::nullopt;
    }
    return SysHistorySample { .t = t, .r = std::string(r), .k = *kind, .v = v };
}

const pellanor::JSONValue *member(const pellanor::JSONValue *value, std::string_view key)
{
    return value ? value->find(key) : nullptr;
}

std::optional<bool> boolean(const pellanor::JSONValue *value)
{
    return value && value->kind() == pellanor::JSONValue::Kind::boolean ? value->boolValue() : std::nullopt;
}

std::optional<double> number(const pellanor::JSONValue *value)
{
    return value && value->kind() == pellanor::JSONValue::Kind::number ? value->doubleValue() : std::nullopt;
}

const std::string *string(const pellanor::JSONValue *value)
{
    return value ? value->asString() : nullptr;
}

double reportTime(const pellanor::JSONValue *report, double fallback)
{
    if (const std::string *changed = string(member(report, "changed"))) {
        return parseSensorTime(*changed).value_or(fallback);
    }
    return fallback;
}

enum class Family
{
    motion,
    temperature,
    light,
    contact,
    tamper,
    battery,
};

std::optional<Family> familyOf(std::string_view type)
{
    if (type == "motion" || type == "camera_motion" || type == "convenience_area_motion"
        || type == "security_area_motion" || type == "grouped_motion") {
        return Family::motion;
    }
    if (type == "temperature") {
        return Family::temperature;
    }
    if (type == "light_level" || type == "grouped_light_level") {
        return Family::light;
    }
    if (type == "contact") {
        return Family::contact;
    }
    if (type == "tamper") {
        return Family::tamper;
    }
    if (type == "device_power") {
        return Family::battery;
    }
    return std::nullopt;
}

// A reading with its own report (which wins) or the plain state member, which counts only when not flagged
// invalid. The time is the report's "changed", else the fallback.
struct Reading
{
    double value = 0;
    double t = 0;
};

template <class Get>
std::optional<Reading> reported(const pellanor::JSONValue *state, std::string_view reportKey, std::string_view valueKey,
    std::string_view validKey, double fallback, Get get)
{
    if (!state) {
        return std::nullopt;
    }
    const pellanor::JSONValue *report = member(state, reportKey);
    if (report) {
        if (const auto value = get(member(report, valueKey))) {
            return Reading { .value = *value, .t = reportTime(report, fallback) };
        }
    }
    if (const auto value = get(member(state, valueKey))) {
        if (boolean(member(state, validKey)) == false) {
            return std::nullopt;
        }
        return Reading { .value = *value, .t = fallback };
    }
    return std::nullopt;
}

// Digits of a fixed width at `at`; nullopt when any is missing.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}

std::string_view SysHistorySample::storedString(Kind kind)
{
    return stored[static_cast<std::size_t>(kind)];
}

std::optional<SysHistorySample::Kind> SysHistorySample::kindFromStored(std::string_view text)
{
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == text) {
            return kinds[i];
        }
    }
    return std::nullopt;
}

std::span<const SysHistorySample::Kind> SysHistorySample::allKinds()
{
    return kinds;
}

namespace SensorHistoryLine
{

namespace
{

// A JSON number at the start of `text`: its length, or 0 when it is not one.
std::size_t jsonNumberLength(std::string_view text)
{
    std::size_t i = 0;
    const auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    if (!digit(i)) {
        return 0;
    }
    if (text[i] == '0') {
        ++i;
    } else {
        while (digit(i)) {
            ++i;
        }
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digit(i)) {
            return 0;
        }
        while (digit(i)) {
            ++i;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digit(i)) {
            return 0;
        }
        while (digit(i)) {
            ++i;
        }
    }
    return i;
}

bool takeNumber(std::string_view &rest, double &out)
{
    const std::size_t length = jsonNumberLength(rest);
    const std::string_view token = rest.substr(0, length);
    // Integers past 64 bits are the full reader's business too.
    // A plain scan: find_first_of would call memchr once for every byte.
    const bool integer = std::none_of(token.begin(), token.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; });
    if (length == 0 || (integer && length > 18)) {
        return false;
    }
    const auto result = std::from_chars(rest.data(), rest.data() + length, out);
    if (result.ec != std::errc() || result.ptr != rest.data() + length || !std::isfinite(out)) {
        return false;
    }
    rest.remove_prefix(length);
    return true;
}

bool take(std::string_view &rest, std::string_view expected)
{
    if (!rest.starts_with(expected)) {
        return false;
    }
    rest.remove_prefix(expected.size());
    return true;
}

}

std::optional<SensorLineFields> decodeStandard(std::string_view line)
{
    std::string_view rest = line;
    SensorLineFields fields {};
    if (!take(rest, R"({"k":")")) {
        return std::nullopt;
    }
    const std::size_t kindEnd = rest.find('"');
    if (kindEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const auto kind = SysHistorySample::kindFromStored(rest.substr(0, kindEnd));
    rest.remove_prefix(kindEnd);
    if (!kind || !take(rest, R"(","r":")")) {
        return std::nullopt;
    }
    const std::size_t idEnd = rest.find('"');
    if (idEnd == std::string_view::npos) {
        return std::nullopt;
    }
    fields.r = rest.substr(0, idEnd);
    // Escapes, control characters and bytes that are not UTF-8 are the full reader's business.
    if (std::any_of(fields.r.begin(), fields.r.end(), [](char c) { return c == '\\' || static_cast<unsigned char>(c) < 0x20; })
        || !simdjson::validate_utf8(fields.r.data(), fields.r.size())) {
        return std::nullopt;
    }
    rest.remove_prefix(idEnd);
    if (!take(rest, R"(","t":)") || !takeNumber(rest, fields.t) || !take(rest, R"(,"v":)") || !takeNumber(rest, fields.v)
        || rest != "}") {
        return std::nullopt;
    }
    fields.k = *kind;
    return fields;
}

bool append(std::string &out, const SysHistorySample &sample)
{
    if (!std::isfinite(sample.t) || !std::isfinite(sample.v)) {
        return false;
    }
    out.append(R"({"k":")").append(SysHistorySample::storedString(sample.k)).append(R"(","r":)");
    appendString(out, sample.r);
    out.append(R"(,"t":)");
    appendNumber(out, sample.t);
    out.append(R"(,"v":)");
    appendNumber(out, sample.v);
    out.append("}\n");
    return true;
}

std::optional<SysHistorySample> decode(std::string_view line)
{
    if (line.size() > maxLineBytes) {
        return std::nullopt;
    }
    if (const auto fields = decodeStandard(line)) {
        return SysHistorySample { .t = fields->t, .r = std::string(fields->r), .k = fields->k, .v = fields->v };
    }
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element element;
    if (parser.parse(line.data(), line.size(), true).get(element) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return decodeElement(element);
}

}

std::string sensorSeriesKey(std::string_view resourceID, SysHistorySample::Kind kind)
{
    std::string key;
    key.reserve(resourceID.size() + 8);
    key.append(resourceID).push_back('|');
    key.append(SysHistorySample::storedString(kind));
    return key;
}

std::optional<SysHistorySample> extractSensorSample(const pellanor::JSONValue &object, double fallback)
{
    const std::string *id = string(object.find("id"));
    const std::string *type = string(object.find("type"));
    if (!id || !type) {
        return std::nullopt;
    }
    const std::optional<Family> family = familyOf(*type);
    if (!family) {
        return std::nullopt;
    }
    const auto make = [&](double t, Kind kind, double value) {
        return SysHistorySample { .t = t, .r = *id, .k = kind, .v = value };
    };
    const auto flag = [](const pellanor::JSONValue *value) -> std::optional<double> {
        if (const auto b = boolean(value)) {
            return *b ? 1.0 : 0.0;
        }
        return std::nullopt;
    };
    switch (*family) {
    case Family::motion:
        if (const auto reading = reported(object.find("motion"), "motion_report", "motion", "motion_valid", fallback, flag)) {
            return make(reading->t, Kind::motion, reading->value);
        }
        return std::nullopt;
    case Family::temperature:
        if (const auto reading = reported(
                object.find("temperature"), "temperature_report", "temperature", "temperature_valid", fallback, number)) {
            return make(reading->t, Kind::temperature, reading->value);
        }
        return std::nullopt;
    case Family::light:
        if (const auto reading
            = reported(object.find("light"), "light_level_report", "light_level", "light_level_valid", fallback, number)) {
            const double lux = std::round(std::pow(10.0, (reading->value - 1) / 10000) * 10) / 10;
            if (!std::isfinite(lux)) {
                return std::nullopt; // a level no sensor reports; an infinity would reach every chart
            }
            return make(reading->t, Kind::lux, lux);
        }
        return std::nullopt;
    case Family::contact: {
        const pellanor::JSONValue *report = object.find("contact_report");
        const std::string *state = string(member(report, "state"));
        if (!state) {
            return std::nullopt;
        }
        return make(reportTime(report, fallback), Kind::contact, *state == "no_contact" ? 1 : 0);
    }
    case Family::tamper: {
        const pellanor::JSONValue *reports = object.find("tamper_reports");
        const pellanor::JSONArray *list = reports ? reports->asArray() : nullptr;
        if (!list || list->empty()) {
            return std::nullopt;
        }
        const pellanor::JSONValue &last = list->back();
        const std::string *state = string(last.find("state"));
        if (!state) {
            return std::nullopt;
        }
        return make(reportTime(&last, fallback), Kind::tamper, *state == "tampered" ? 1 : 0);
    }
    case Family::battery:
        if (const auto level = number(member(object.find("power_state"), "battery_level"))) {
            return make(fallback, Kind::battery, *level);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::span<const std::string_view> recordedSensorTypes()
{
    static constexpr std::array<std::string_view, 11> types { "motion", "camera_motion", "temperature", "light_level",
        "contact", "tamper", "device_power", "convenience_area_motion", "security_area_motion", "grouped_motion",
        "grouped_light_level" };
    return types;
}

std::optional<double> parseSensorTime(std::string_view text)
{
    // yyyy-MM-ddTHH:mm:ss
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-'
        || (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':' || *hour > 23 || *minute > 59
        || *second > 60) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date { std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
        std::chrono::day(static_cast<unsigned>(*day)) };
    if (!date.ok()) {
        return std::nullopt;
    }
    double seconds = static_cast<double>(std::chrono::sys_days(date).time_since_epoch().count()) * 86400.0
        + *hour * 3600.0 + *minute * 60.0 + *second;
    std::size_t at = 19;
    if (at == text.size()) {
        return seconds; // the older interface's form, read as UTC
    }
    if (text[at] == '.') {
        ++at;
        double scale = 0.1;
        const std::size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            seconds += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == first) {
            return std::nullopt;
        }
    }
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) {
        return seconds;
    }
    if (at < text.size() && (text[at] == '+' || text[at] == '-') && at + 6 == text.size() && text[at + 3] == ':') {
        const auto offsetHours = digits(text, at + 1, 2);
        const auto offsetMinutes = digits(text, at + 4, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
            return std::nullopt;
        }
        const double offset = *offsetHours * 3600.0 + *offsetMinutes * 60.0;
        return text[at] == '+' ? seconds - offset : seconds + offset;
    }
    return std::nullopt;
}

}

/*
 * Reads single optional fields of a JSON object and reports absence and failure separately, so
 * that a decoder such as MacAction::decode can collect several fields and then reject the record
 * if one has the wrong type.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pellanor/json/JSONValue.h"

// Strict readers of stored records: a wrong JSON type fails the whole record, a missing key or null is absent.
namespace vantrelisk::jsonfields
{

// Both an absent and a failed field have an empty value, so callers must test ok first. The
// defaults mean "absent", which is why the readers return {} for a missing key.
template <class T> struct Read
{
    bool ok = true;
    std::optional<T> value;
};

inline Read<std::string> optionalString(const pellanor::JSONObject &object, std::string_view key)
{
    const pellanor::JSONValue *found = object.find(key);
    if (!found || found->isNull()) {
        return {};
    }
    if (const std::string *text = found->asString()) {
        return { .ok = true, .value = *text };
    }
    return { .ok = false, .value = std::nullopt };
}

inline Read<double> optionalNumber(const pellanor::JSONObject &object, std::string_view key)
{
    const pellanor::JSONValue *found = object.find(key);
    if (!found || found->isNull()) {
        return {};
    }
    if (std::optional<double> number = found->doubleValue()) {
        return { .ok = true, .value = number };
    }
    return { .ok = false, .value = std::nullopt };
}

// A whole number within 64 bits; 1.5 fails.
inline Read<std::int64_t> optionalInteger(const pellanor::JSONObject &object, std::string_view key)
{
    Read<double> number = optionalNumber(object, key);
    if (!number.ok || !number.value) {
        return { .ok = number.ok, .value = std::nullopt };
    }
    const double value = *number.value;
    // The range is checked before the cast, which is undefined for values outside it. The upper
    // bound is exclusive because 2^63 is a double but does not fit in 64 signed bits, while -2^63
    // does.
    if (std::trunc(value) != value || !(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
        return { .ok = false, .value = std::nullopt };
    }
    return { .ok = true, .value = static_cast<std::int64_t>(value) };
}

inline Read<bool> optionalBool(const pellanor::JSONObject &object, std::string_view key)
{
    const pellanor::JSONValue *found = object.find(key);
    if (!found || found->isNull()) {
        return {};
    }
    if (std::optional<bool> flag = found->boolValue()) {
        return { .ok = true, .value = flag };
    }
    return { .ok = false, .value = std::nullopt };
}

}

#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/color/XY.h"
#include "pellanor/json/JSONValue.h"

// Lookups that the scene readers share: a missing key, or a key looked up in anything but an object, is a miss.
namespace pellanor::scenejson
{

const JSONValue *valueAt(const JSONValue &value, std::initializer_list<std::string_view> keys);
const std::string *textAt(const JSONValue &value, std::initializer_list<std::string_view> keys);
std::optional<double> numberAt(const JSONValue &value, std::initializer_list<std::string_view> keys);
std::optional<bool> boolAt(const JSONValue &value, std::initializer_list<std::string_view> keys);
const JSONArray *arrayAt(const JSONValue &value, std::initializer_list<std::string_view> keys);
// Both "x" and "y" numbers under the path.
std::optional<XY> xyAt(const JSONValue &value, std::initializer_list<std::string_view> keys);
// A number's whole part; a number beyond the 64-bit range counts as missing.
std::optional<std::int64_t> mirekAt(const JSONValue &value, std::initializer_list<std::string_view> keys);

// {"points": [{"color": {"xy": …}}, …], "mode": …}, coordinates rounded to 4 decimals.
JSONValue gradientJSON(const std::vector<XY> &points, const std::optional<std::string> &mode);

}

/*
 * Builds JSON objects and reads text or numbers at slash-separated paths such as "on/mode", with
 * an empty optional in place of an error.
 */
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pellanor/json/JSONValue.h"

namespace vantrelisk::powerup_json
{

// Reading and writing a light's "powerup" tree, for the power-on presets and the powerup editor.

inline pellanor::JSONValue object(std::initializer_list<std::pair<std::string, pellanor::JSONValue>> members)
{
    return pellanor::JSONValue::object(members);
}

inline std::optional<std::string> textAt(const pellanor::JSONValue &value, std::string_view path)
{
    const pellanor::JSONValue *found = value.findPath(path);
    // A missing path and a value that isn't text give the same empty result. The returned string
    // is its own, independent of the tree.
    return found && found->asString() ? std::optional(*found->asString()) : std::nullopt;
}

inline std::optional<double> numberAt(const pellanor::JSONValue &value, std::string_view path)
{
    const pellanor::JSONValue *found = value.findPath(path);
    return found ? found->doubleValue() : std::nullopt;
}

}

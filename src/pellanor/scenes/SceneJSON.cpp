/*
 * Reads values out of parsed JSON by key path and builds the JSON for a gradient. Each typed
 * lookup walks the path with valueAt and then converts what it finds, so a caller sees one empty
 * result whether the path breaks or the conversion yields nothing. Some lookups hand back
 * pointers, not copies, so the tree passed in has to outlive them.
 */
#include "pellanor/scenes/SceneJSON.h"

#include "pellanor/scenes/SceneTools.h"

namespace pellanor::scenejson
{

const JSONValue *valueAt(const JSONValue &value, std::initializer_list<std::string_view> keys)
{
    const JSONValue *current = &value;
    // Stops at the first miss, before a null current could be followed. An empty key list gives
    // back the value itself.
    for (std::string_view key : keys) {
        current = current->find(key);
        if (!current) {
            return nullptr;
        }
    }
    return current;
}

const std::string *textAt(const JSONValue &value, std::initializer_list<std::string_view> keys)
{
    const JSONValue *found = valueAt(value, keys);
    return found ? found->asString() : nullptr;
}

std::optional<double> numberAt(const JSONValue &value, std::initializer_list<std::string_view> keys)
{
    const JSONValue *found = valueAt(value, keys);
    return found ? found->doubleValue() : std::nullopt;
}

std::optional<bool> boolAt(const JSONValue &value, std::initializer_list<std::string_view> keys)
{
    const JSONValue *found = valueAt(value, keys);
    return found ? found->boolValue() : std::nullopt;
}

const JSONArray *arrayAt(const JSONValue &value, std::initializer_list<std::string_view> keys)
{
    const JSONValue *found = valueAt(value, keys);
    return found ? found->asArray() : nullptr;
}

std::optional<XY> xyAt(const JSONValue &value, std::initializer_list<std::string_view> keys)
{
    const JSONValue *found = valueAt(value, keys);
    if (!found) {
        return std::nullopt;
    }
    // A point needs both coordinates: one with x alone comes back empty, not with y as 0.
    const auto x = numberAt(*found, { "x" });
    const auto y = numberAt(*found, { "y" });
    if (!x || !y) {
        return std::nullopt;
    }
    return XY { .x = *x, .y = *y };
}

std::optional<std::int64_t> mirekAt(const JSONValue &value, std::initializer_list<std::string_view> keys)
{
    const JSONValue *found = valueAt(value, keys);
    return found ? found->intValue() : std::nullopt;
}

JSONValue gradientJSON(const std::vector<XY> &points, const std::optional<std::string> &mode)
{
    JSONArray list;
    list.reserve(points.size());
    for (const XY &point : points) {
        list.push_back(JSONValue::object({ { "color", JSONValue::object({ { "xy", SceneTools::xyJSON(point) } }) } }));
    }
    JSONValue gradient = JSONValue::object({ { "points", JSONValue(std::move(list)) } });
    // Without a mode the key is left out, not written as null.
    if (mode) {
        gradient.set("mode", JSONValue(*mode));
    }
    return gradient;
}

}

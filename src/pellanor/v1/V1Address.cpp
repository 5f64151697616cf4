/*
 * Splits classic bridge paths into collection, id and attribute, joins them again, and tells which
 * attributes, value types and operators fit an address. Parsing rests on v1AddressPieces(), which
 * drops empty pieces, so "/lights//3/" and "lights/3" give equal addresses. An unknown collection
 * keeps its text but has no kind. The catalog functions work from the leaf, the last piece of the
 * attribute, and in some cases from the kind as well.
 */
#include "pellanor/v1/V1Address.h"

namespace pellanor
{

namespace
{

struct KindRow
{
    V1ResourceKind kind;
    std::string_view raw;
    std::string_view singular;
};

// rawValue() and singular() use the enumerator as an index into this table, so the rows must stay
// in the order of V1ResourceKind. A new kind needs its row at the same position.
constexpr KindRow kindRows[] = {
    { V1ResourceKind::sensors, "sensors", "Sensor" },
    { V1ResourceKind::groups, "groups", "Group" },
    { V1ResourceKind::lights, "lights", "Light" },
    { V1ResourceKind::scenes, "scenes", "Scene" },
    { V1ResourceKind::schedules, "schedules", "Schedule" },
    { V1ResourceKind::rules, "rules", "Rule" },
    { V1ResourceKind::resourcelinks, "resourcelinks", "Resource link" },
    { V1ResourceKind::config, "config", "Bridge" },
};

// Gives an empty string when from is at or past the end, which is how a path without an attribute
// ends up with an empty one. Testing text for emptiness places the separators correctly because
// the pieces themselves are never empty.
std::string joined(const std::vector<std::string_view> &parts, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!text.empty()) {
            text += '/';
        }
        text += parts[i];
    }
    return text;
}

}

std::optional<V1ResourceKind> v1ResourceKindFromRaw(std::string_view text)
{
    for (const KindRow &entry : kindRows) {
        if (entry.raw == text) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(V1ResourceKind kind)
{
    return kindRows[static_cast<int>(kind)].raw;
}

std::string_view singular(V1ResourceKind kind)
{
    return kindRows[static_cast<int>(kind)].singular;
}

// "/sensors/5/state/buttonevent" gives collection "sensors", id "5" and attribute
// "state/buttonevent". A path with no pieces leaves the address as default-constructed.
V1Address::V1Address(std::string_view path)
{
    const auto parts = v1AddressPieces(path);
    if (parts.empty()) {
        return;
    }
    collection = std::string(parts[0]);
    kind = v1ResourceKindFromRaw(parts[0]);
    // The configuration is a single resource with no id, so everything after the first piece is
    // attribute: "/config/localtime" gives "localtime". Without this branch "localtime" would be
    // taken for the id.
    if (kind == V1ResourceKind::config) {
        attribute = joined(parts, 1);
        return;
    }
    if (parts.size() >= 2) {
        id = std::string(parts[1]);
    }
    attribute = joined(parts, 2);
}

// Inside the initialisers the names mean the parameters, not the members. An id passed for config
// is discarded, while the attribute is stored as given, so the caller must pass it without outer
// or doubled slashes.
V1Address::V1Address(V1ResourceKind kind, std::optional<std::string> id, std::string attribute)
    : kind(kind)
    , collection(rawValue(kind))
    , id(kind == V1ResourceKind::config ? std::nullopt : std::move(id))
    , attribute(std::move(attribute))
{
}

std::string V1Address::resourcePath() const
{
    std::string text = "/" + collection;
    if (id) {
        text += "/" + *id;
    }
    return text;
}

std::string V1Address::path() const
{
    std::string text = resourcePath();
    if (!attribute.empty()) {
        text += "/" + attribute;
    }
    return text;
}

std::string V1Address::leaf() const
{
    const auto parts = v1AddressPieces(attribute);
    return parts.empty() ? std::string() : std::string(parts.back());
}

bool V1Address::isBroken() const
{
    if (id && (*id == "null" || *id == "(null)")) {
        return true;
    }
    // "/groups" is broken and "/config" is not. A collection of unknown kind passes without an id,
    // since nothing here says whether it needs one.
    return !id && kind && *kind != V1ResourceKind::config;
}

namespace V1AttributeCatalog
{

std::vector<std::string> conditionAttributes(std::string_view sensorType)
{
    struct Row
    {
        std::vector<std::string_view> types;
        std::vector<std::string> attributes;
    };
    static const std::vector<Row> rows {
        { { "ZLLSwitch", "ZGPSwitch", "ZHASwitch", "CLIPSwitch" }, { "state/buttonevent", "state/lastupdated" } },
        { { "ZLLRelativeRotary" },
            { "state/rotaryevent", "state/expectedrotation", "state/expectedeventduration", "state/lastupdated" } },
        { { "ZLLPresence", "CLIPPresence" }, { "state/presence", "state/lastupdated" } },
        { { "ZLLLightLevel", "CLIPLightLevel" },
            { "state/lightlevel", "state/dark", "state/daylight", "state/lastupdated" } },
        { { "ZLLTemperature", "CLIPTemperature" }, { "state/temperature", "state/lastupdated" } },
        { { "Daylight" }, { "state/daylight", "state/lastupdated" } },
        { { "CLIPGenericStatus" }, { "state/status", "state/lastupdated" } },
        { { "CLIPGenericFlag" }, { "state/flag", "state/lastupdated" } },
        { { "CLIPOpenClose", "ZLLOpenClose" }, { "state/open", "state/lastupdated" } },
        { { "CLIPHumidity" }, { "state/humidity", "state/lastupdated" } },
        { { "Geofence" }, { "state/presence", "state/lastupdated" } },
    };
    // Used for sensor types without a row. A matching row replaces this list instead of adding to
    // it, so each row has to name "state/lastupdated" itself.
    std::vector<std::string> attributes { "state/lastupdated" };
    for (const Row &entry : rows) {
        if (std::find(entry.types.begin(), entry.types.end(), sensorType) != entry.types.end()) {
            attributes = entry.attributes;
            break;
        }
    }
    attributes.push_back("config/on");
    // Decided by the prefix, not the table: "ZLLSwitch" gets these two entries, "ZGPSwitch" stops
    // at "config/on", and an unlisted type starting with ZLL gets them as well.
    if (sensorType.starts_with("ZLL")) {
        attributes.push_back("config/reachable");
        attributes.push_back("config/battery");
    }
    return attributes;
}

std::vector<std::string> actionAttributes(V1ResourceKind kind)
{
    switch (kind) {
    case V1ResourceKind::sensors:
        return { "state", "config" };
    case V1ResourceKind::groups:
        return { "action" };
    case V1ResourceKind::lights:
        return { "state" };
    default:
        // One empty attribute, not an empty list: the action addresses the resource itself, and
        // path() then adds nothing after the id.
        return { "" };
    }
}

// Only the last piece counts, so "state/on" and "config/on" are both boolean. A leaf in neither
// list is a string, which leaves it with the fewest operators in operators().
ValueType valueType(const V1Address &address)
{
    static const std::string_view booleans[]
        = { "presence", "dark", "daylight", "flag", "any_on", "all_on", "on", "reachable", "open" };
    static const std::string_view integers[] = { "buttonevent", "status", "lightlevel", "temperature", "bri", "ct",
        "hue", "sat", "battery", "humidity", "rotaryevent", "expectedrotation", "expectedeventduration" };
    const std::string leaf = address.leaf();
    if (std::find(std::begin(booleans), std::end(booleans), leaf) != std::end(booleans)) {
        return ValueType::boolean;
    }
    if (std::find(std::begin(integers), std::end(integers), leaf) != std::end(integers)) {
        return ValueType::integer;
    }
    return ValueType::string;
}

std::vector<V1Operator> operators(const V1Address &address)
{
    using enum V1Operator;
    const std::string leaf = address.leaf();
    // The special leaves must be tested before the value type. "localtime" and "lastupdated" are
    // in neither list of valueType(), so they would otherwise count as strings and be offered eq.
    if (address.kind == V1ResourceKind::config && leaf == "localtime") {
        return { in, notIn };
    }
    if (leaf == "lastupdated") {
        return { dx, ddx, stable, notStable };
    }
    if (address.kind == V1ResourceKind::schedules && leaf == "localtime") {
        return { dx, ddx };
    }
    switch (valueType(address)) {
    case ValueType::boolean:
        return { eq, dx, ddx, stable, notStable };
    case ValueType::integer:
        return { eq, gt, lt, dx, ddx, stable, notStable };
    case ValueType::string:
        break;
    }
    return { eq, dx, ddx };
}

}

// The pieces are views into text, so they are valid only as long as the caller's characters are.
// For "/sensors//5" the empty stretches at 0 and 9 are skipped, leaving "sensors" and "5".
std::vector<std::string_view> v1AddressPieces(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('/', start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start) {
            parts.push_back(text.substr(start, stop - start));
        }
        if (end == std::string_view::npos) {
            break;
        }
        // At most text.size(), reached after a trailing slash; the next round then finds an empty
        // piece and leaves through the break.
        start = end + 1;
    }
    return parts;
}

}

/*
 * Turns wire names into cases and back through one array indexed by case value. Decoding looks a
 * name up in a hash table built from that array, and a name it lacks is held as text by the value
 * itself. The table, the case list and the hashes of the named cases are function-local statics,
 * so they are built on first use, and C++ makes that initialization thread-safe.
 */
#include "pellanor/model/ResourceType.h"

#include <array>
#include <unordered_map>

namespace pellanor
{

namespace
{

// Indexed by Case, so the entries must stand in the enum's order. One entry too many fails to
// compile, but one too few leaves an empty name at the end, and a swapped pair compiles and
// decodes to the wrong case.
constexpr std::array<std::string_view, ResourceType::namedCaseCount> wireNames = {
    "light",
    "grouped_light",
    "room",
    "zone",
    "bridge_home",
    "scene",
    "smart_scene",
    "device",
    "bridge",
    "device_power",
    "zigbee_connectivity",
    "zgp_connectivity",
    "zigbee_device_discovery",
    "device_software_update",
    "motion",
    "camera_motion",
    "temperature",
    "light_level",
    "button",
    "bell_button",
    "relative_rotary",
    "contact",
    "tamper",
    "grouped_motion",
    "grouped_light_level",
    "entertainment",
    "entertainment_configuration",
    "behavior_script",
    "behavior_instance",
    "geofence_client",
    "geolocation",
    "homekit",
    "matter",
    "matter_fabric",
    "motion_area_candidate",
    "motion_area_configuration",
    "convenience_area_motion",
    "security_area_motion",
    "servicegroup",
    "service_group",
    "private_scene",
    "power_output_configuration",
    "clip",
    "wifi_connectivity",
    "speaker",
    "sonos",
};

// Built once, on first use, from allCases in order; only read afterwards.
const std::unordered_map<std::string_view, ResourceType::Case> &wireNameTable()
{
    static const std::unordered_map<std::string_view, ResourceType::Case> table = [] {
        std::unordered_map<std::string_view, ResourceType::Case> made;
        for (const ResourceType &type : ResourceType::allCases()) {
            made.insert_or_assign(wireNames[type.value()], type.value());
        }
        return made;
    }();
    return table;
}

}

ResourceType ResourceType::fromRawValue(std::string_view rawValue)
{
    const auto &table = wireNameTable();
    if (const auto it = table.find(rawValue); it != table.end()) {
        return ResourceType(it->second);
    }
    return otherNamed(rawValue);
}

ResourceType ResourceType::otherNamed(std::string_view name)
{
    ResourceType type;
    // An empty name leaves m_other absent; rawValue() then gives an empty view, so the result is
    // the same.
    if (!name.empty()) {
        type.m_other.emplace(name);
    }
    return type;
}

const std::vector<ResourceType> &ResourceType::allCases()
{
    static const std::vector<ResourceType> cases = [] {
        std::vector<ResourceType> made;
        made.reserve(namedCaseCount);
        for (std::size_t i = 0; i < namedCaseCount; ++i) {
            made.emplace_back(static_cast<Case>(i));
        }
        return made;
    }();
    return cases;
}

std::string_view ResourceType::rawValue() const
{
    if (m_case != other) {
        return wireNames[m_case];
    }
    return m_other ? std::string_view(*m_other) : std::string_view();
}

std::size_t ResourceType::hash() const
{
    // Equal values must hash alike: otherNamed("light") equals the case light, so both hash the
    // text "light", one from this array and one on the spot.
    static const auto named = [] {
        std::array<std::size_t, namedCaseCount> hashes {};
        for (std::size_t i = 0; i < namedCaseCount; ++i) {
            hashes[i] = std::hash<std::string_view>()(wireNames[i]);
        }
        return hashes;
    }();
    return m_case != other ? named[m_case] : std::hash<std::string_view>()(rawValue());
}

std::string ResourceType::displayName() const
{
    const std::string_view name = rawValue();
    std::string display;
    std::size_t start = 0;
    // For "grouped_light" the words start at 0 and 8; start then becomes 14, past the size of 13,
    // and the loop ends. An empty name runs once, yields an empty word and gives an empty result.
    while (start <= name.size()) {
        std::size_t end = name.find('_', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        std::string_view word = name.substr(start, end - start);
        start = end + 1;
        // Doubled, leading or trailing underscores give empty words; skipping them avoids stray
        // spaces and keeps front() valid.
        if (word.empty()) {
            continue;
        }
        if (!display.empty()) {
            display.push_back(' ');
        }
        const char first = word.front();
        display.push_back(first >= 'a' && first <= 'z' ? char(first - 'a' + 'A') : first);
        display.append(word.substr(1));
    }
    return display;
}

bool ResourceType::isSensorLike() const
{
    // Goes by the case alone, so a type held as text gives false whatever its name. Grouped kinds
    // and buttons give false too.
    switch (m_case) {
    case motion:
    case cameraMotion:
    case temperature:
    case lightLevel:
    case contact:
    case tamper:
    case convenienceAreaMotion:
    case securityAreaMotion:
        return true;
    default:
        return false;
    }
}

}

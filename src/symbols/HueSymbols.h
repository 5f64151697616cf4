#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace pellanor
{
struct HueGroup;
}

namespace vantrelisk
{

// Symbol names for rooms, zones and lights, chosen from the bridge's archetype by exact, case-sensitive
// comparison. Unlisted archetypes get a fixed symbol, so a new archetype never leaves a row without an icon.
namespace HueSymbols
{

// The zone flag does not change the matching; it only picks the fallback.
QString symbolForRoomArchetype(std::string_view archetype, bool isZone);
QString symbolForArchetype(const std::optional<std::string> &archetype);

}

// A room's, zone's or the bridge home's symbol, from its archetype ("other" without one).
QString groupSymbol(const pellanor::HueGroup &group);

}

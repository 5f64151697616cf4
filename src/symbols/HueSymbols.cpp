/*
 * Maps archetype strings to symbol names through two fixed tables, one for rooms and zones and one
 * for lights. Both public lookups go through the same linear scan and differ in the table they
 * search and in the name they return when no row matches. A compile-time check stops the build if
 * an archetype appears twice in one table. groupSymbol takes the archetype and the zone flag from
 * a group and passes them to the room lookup. The tables hold views into string literals, and a
 * matched name is returned over that same storage.
 */
#include "symbols/HueSymbols.h"

#include <array>

#include "pellanor/model/HueGroup.h"
#include "symbols/SymbolTable.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Both members are views, so a row must be built from text that outlives the table, which string
// literals do.
struct ArchetypeSymbol
{
    // Narrow text here matches the std::string form of the archetypes being looked up, so
    // comparing needs no conversion.
    std::string_view archetype;
    // UTF-16 here lets symbolTableText wrap the literal as a QString without converting or copying
    // it.
    std::u16string_view symbol;
};

// In the order of comparison; no archetype is listed twice.
constexpr std::array roomSymbols {
    ArchetypeSymbol { "living_room", u"sofa" },
    ArchetypeSymbol { "lounge", u"sofa" },
    ArchetypeSymbol { "tv", u"sofa" },
    ArchetypeSymbol { "kitchen", u"refrigerator" },
    ArchetypeSymbol { "dining", u"fork.knife" },
    ArchetypeSymbol { "bedroom", u"bed.double" },
    ArchetypeSymbol { "kids_bedroom", u"bed.double" },
    ArchetypeSymbol { "guest_room", u"bed.double" },
    ArchetypeSymbol { "nursery", u"bed.double" },
    ArchetypeSymbol { "bathroom", u"shower" },
    ArchetypeSymbol { "toilet", u"shower" },
    ArchetypeSymbol { "office", u"desktopcomputer" },
    ArchetypeSymbol { "computer", u"desktopcomputer" },
    ArchetypeSymbol { "garage", u"car" },
    ArchetypeSymbol { "carport", u"car" },
    ArchetypeSymbol { "garden", u"leaf" },
    ArchetypeSymbol { "terrace", u"leaf" },
    ArchetypeSymbol { "balcony", u"leaf" },
    ArchetypeSymbol { "porch", u"leaf" },
    ArchetypeSymbol { "driveway", u"leaf" },
    ArchetypeSymbol { "hallway", u"door.left.hand.open" },
    ArchetypeSymbol { "staircase", u"door.left.hand.open" },
    ArchetypeSymbol { "front_door", u"door.left.hand.open" },
    ArchetypeSymbol { "upstairs", u"door.left.hand.open" },
    ArchetypeSymbol { "downstairs", u"door.left.hand.open" },
    ArchetypeSymbol { "top_floor", u"door.left.hand.open" },
    ArchetypeSymbol { "attic", u"door.left.hand.open" },
    ArchetypeSymbol { "gym", u"dumbbell" },
    ArchetypeSymbol { "laundry_room", u"washer" },
    ArchetypeSymbol { "storage", u"washer" },
    ArchetypeSymbol { "closet", u"washer" },
    ArchetypeSymbol { "music", u"music.note.house" },
    ArchetypeSymbol { "recreation", u"music.note.house" },
    ArchetypeSymbol { "man_cave", u"music.note.house" },
    ArchetypeSymbol { "pool", u"figure.pool.swim" },
    ArchetypeSymbol { "reading", u"book" },
    ArchetypeSymbol { "studio", u"paintbrush" },
    ArchetypeSymbol { "home", u"house" },
};

// Rows match the whole string, not a prefix: "hue_lightstrip" does not cover "hue_lightstrip_tv",
// so each variant needs a row of its own.
constexpr std::array lightSymbols {
    ArchetypeSymbol { "hue_lightstrip", u"light.strip.2" },
    ArchetypeSymbol { "hue_lightstrip_tv", u"light.strip.2" },
    ArchetypeSymbol { "hue_lightstrip_pc", u"light.strip.2" },
    ArchetypeSymbol { "hue_play", u"lightbulb.led.wide" },
    ArchetypeSymbol { "hue_signe", u"lightbulb.led.wide" },
    ArchetypeSymbol { "hue_centris", u"lightbulb.led.wide" },
    ArchetypeSymbol { "hue_tube", u"lightbulb.led.wide" },
    ArchetypeSymbol { "hue_go", u"light.cylindrical.ceiling" },
    ArchetypeSymbol { "hue_iris", u"lamp.table" },
    ArchetypeSymbol { "hue_bloom", u"lamp.table" },
    ArchetypeSymbol { "spot_bulb", u"light.recessed" },
    ArchetypeSymbol { "recessed_ceiling", u"light.recessed" },
    ArchetypeSymbol { "single_spot", u"light.recessed" },
    ArchetypeSymbol { "double_spot", u"light.recessed" },
    ArchetypeSymbol { "ceiling_round", u"light.panel" },
    ArchetypeSymbol { "ceiling_square", u"light.panel" },
    ArchetypeSymbol { "ceiling_tube", u"light.panel" },
    ArchetypeSymbol { "flush_bulb", u"light.panel" },
    ArchetypeSymbol { "ceiling_horizontal", u"light.panel" },
    ArchetypeSymbol { "pendant_round", u"light.cylindrical.ceiling" },
    ArchetypeSymbol { "pendant_long", u"light.cylindrical.ceiling" },
    ArchetypeSymbol { "pendant_spot", u"light.cylindrical.ceiling" },
    ArchetypeSymbol { "floor_shade", u"lamp.floor" },
    ArchetypeSymbol { "floor_lantern", u"lamp.floor" },
    ArchetypeSymbol { "table_shade", u"lamp.desk" },
    ArchetypeSymbol { "table_wash", u"lamp.desk" },
    ArchetypeSymbol { "wall_shade", u"lamp.ceiling" },
    ArchetypeSymbol { "wall_lantern", u"lamp.ceiling" },
    ArchetypeSymbol { "wall_spot", u"lamp.ceiling" },
    ArchetypeSymbol { "christmas_tree", u"tree" },
    ArchetypeSymbol { "plug", u"poweroutlet.type.b" },
    ArchetypeSymbol { "hue_plug", u"poweroutlet.type.b" },
    ArchetypeSymbol { "candle_bulb", u"flame" },
    ArchetypeSymbol { "string_light", u"light.strip.2" },
    ArchetypeSymbol { "hue_festavia", u"light.strip.2" },
    ArchetypeSymbol { "garden_post", u"light.beacon.max" },
    ArchetypeSymbol { "bollard", u"light.beacon.max" },
    ArchetypeSymbol { "ground_spot", u"light.beacon.max" },
    ArchetypeSymbol { "up_and_down", u"light.beacon.max" },
    ArchetypeSymbol { "up_and_down_up", u"light.beacon.max" },
    ArchetypeSymbol { "up_and_down_down", u"light.beacon.max" },
    ArchetypeSymbol { "flood_bulb", u"light.beacon.max" },
    ArchetypeSymbol { "hue_chime", u"bell" },
};

// Compares each pair of rows once by starting j just after i; four rows take 3 + 2 + 1 = 6
// comparisons. The symbol is left out of the test because many archetypes share one.
template <std::size_t N> constexpr bool listsEachOnce(const std::array<ArchetypeSymbol, N> &rows)
{
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            if (rows[i].archetype == rows[j].archetype) {
                return false;
            }
        }
    }
    return true;
}
// lookUp stops at its first match, so a second row for the same archetype could never be reached.
// Checking here turns such an edit into a build error.
static_assert(listsEachOnce(roomSymbols) && listsEachOnce(lightSymbols));

// Returns an empty optional for an unlisted archetype instead of a default name, so that each
// caller can apply its own fallback. The row count is a template parameter because the two tables
// have different lengths.
template <std::size_t N>
std::optional<QString> lookUp(const std::array<ArchetypeSymbol, N> &rows, std::string_view archetype)
{
    for (const ArchetypeSymbol &row : rows) {
        if (row.archetype == archetype) {
            // The result points at the literal in the table, not at `archetype`, so it stays valid
            // after the caller's string is gone.
            return symbolTableText(row.symbol);
        }
    }
    return std::nullopt;
}

}

namespace HueSymbols
{

// "garage" gives "car" for a room and a zone alike. "other" has no row, so it gives
// "circle.dashed" for a zone and "square.split.bottomrightquarter" for a room.
QString symbolForRoomArchetype(std::string_view archetype, bool isZone)
{
    if (auto symbol = lookUp(roomSymbols, archetype)) {
        return *symbol;
    }
    return isZone ? u"circle.dashed"_s : u"square.split.bottomrightquarter"_s;
}

// A missing archetype and an unlisted one both end at "lightbulb"; "hue_bloom" gives "lamp.table".
// The optional must be tested before it is dereferenced for the lookup.
QString symbolForArchetype(const std::optional<std::string> &archetype)
{
    if (archetype) {
        if (auto symbol = lookUp(lightSymbols, *archetype)) {
            return *symbol;
        }
    }
    return u"lightbulb"_s;
}

}

// Any group type other than zone gets the room fallback when its archetype is unlisted.
QString groupSymbol(const pellanor::HueGroup &group)
{
    return HueSymbols::symbolForRoomArchetype(group.archetype(), group.type == pellanor::ResourceType::zone);
}

}

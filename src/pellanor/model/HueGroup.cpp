/*
 * Derives the display name, archetype, grouped light id and reference of a room, zone or home from
 * its decoded record.
 */
#include "pellanor/model/HueGroup.h"

namespace pellanor
{

std::string HueGroup::name() const
{
    return nameOr(metadata, type == ResourceType::bridgeHome ? "Home" : "Group");
}

std::string HueGroup::archetype() const
{
    return metadata && metadata->archetype ? *metadata->archetype : std::string("other");
}

std::optional<std::string> HueGroup::groupedLightID() const
{
    if (!services) {
        return std::nullopt;
    }
    for (const ResourceRef &service : *services) {
        // The first match in list order wins; without a match the result is empty, not an empty
        // string.
        if (service.rtype == ResourceType::groupedLight) {
            return service.rid;
        }
    }
    return std::nullopt;
}

ResourceRef HueGroup::ref() const
{
    return ResourceRef { .rid = id, .rtype = type };
}

}

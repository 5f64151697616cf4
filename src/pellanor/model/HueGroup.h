#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/HueMetadata.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/model/ResourceType.h"

namespace pellanor
{

// A room, a zone or the bridge home: `type` is what tells them apart.
struct HueGroup
{
    std::string id;
    std::optional<std::string> idV1;
    ResourceType type;
    std::vector<ResourceRef> children; // in the bridge's order
    std::optional<std::vector<ResourceRef>> services;
    std::optional<HueMetadata> metadata;

    static constexpr auto fields = pellanor::fields(field("id", &HueGroup::id), field("idV1", &HueGroup::idV1),
        field("type", &HueGroup::type), field("children", &HueGroup::children), field("services", &HueGroup::services),
        field("metadata", &HueGroup::metadata));
    bool operator==(const HueGroup &) const = default;

    std::string name() const; // "Home" or "Group" without a name
    std::string archetype() const; // "other" without one
    std::optional<std::string> groupedLightID() const; // the first grouped light among the services
    ResourceRef ref() const;
};

}

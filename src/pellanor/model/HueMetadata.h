#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/OptionalBox.h"
#include "pellanor/model/ResourceRef.h"

namespace pellanor
{

// The "metadata" block of every named resource. Every field is optional, so {} decodes.
struct HueMetadata
{
    std::optional<std::string> name;
    // Every named resource carries this block and most fill only one or two of these, so an absent one costs a
    // pointer.
    OptionalBox<std::string> archetype;
    OptionalBox<std::string> function;
    std::optional<ResourceRef> image;
    std::optional<std::int64_t> controlId; // the number of a button on its device
    OptionalBox<std::string> category;
    OptionalBox<std::string> appdata;

    static constexpr auto fields = pellanor::fields(field("name", &HueMetadata::name),
        field("archetype", &HueMetadata::archetype), field("function", &HueMetadata::function),
        field("image", &HueMetadata::image), field("controlId", &HueMetadata::controlId),
        field("category", &HueMetadata::category), field("appdata", &HueMetadata::appdata));
    bool operator==(const HueMetadata &) const = default;
};

// `metadata.name` when both are present (an empty name included), else the fallback.
inline std::string nameOr(const std::optional<HueMetadata> &metadata, const char *fallback)
{
    return metadata && metadata->name ? *metadata->name : std::string(fallback);
}

}

/*
 * Describes a motion area as a plain record: an id, with optional name, group, participants and
 * services. The nested structs stand before the members that hold them, since a std::optional or
 * vector member needs its type declared first. Defaulted equality goes member by member, down
 * through the vectors.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/ResourceRef.h"

namespace pellanor
{

// "motion_area_configuration": lights that together sense motion from the radio signals between them.
struct MotionAreaConfiguration
{
    struct Participant
    {
        struct Status
        {
            // Kept as text, so a health word not listed here is still held as it came.
            std::optional<std::string> health; // "healthy", "degraded", "partially_healthy", "unhealthy", …

            static constexpr auto fields = pellanor::fields(field("health", &Status::health));
            bool operator==(const Status &) const = default;
        };

        ResourceRef resource; // its owning device is what the user sees
        std::optional<Status> status;

        static constexpr auto fields
            = pellanor::fields(field("resource", &Participant::resource), field("status", &Participant::status));
        bool operator==(const Participant &) const = default;
    };

    std::string id;
    std::optional<std::string> name;
    std::optional<ResourceRef> group;
    // Absent and present but empty are different values and compare unequal; test the optional
    // before walking the vector.
    std::optional<std::vector<Participant>> participants;
    std::optional<std::vector<ResourceRef>> services; // its convenience and security motion services
    std::optional<bool> enabled;

    static constexpr auto fields = pellanor::fields(field("id", &MotionAreaConfiguration::id),
        field("name", &MotionAreaConfiguration::name), field("group", &MotionAreaConfiguration::group),
        field("participants", &MotionAreaConfiguration::participants),
        field("services", &MotionAreaConfiguration::services), field("enabled", &MotionAreaConfiguration::enabled));
    bool operator==(const MotionAreaConfiguration &) const = default;
};

}

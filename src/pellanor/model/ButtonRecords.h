#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/HueMetadata.h"
#include "pellanor/model/ResourceRef.h"

namespace pellanor
{

// "button": one button of a switch. Event words are the bridge's own and stay text.
struct ButtonResource
{
    struct Report
    {
        std::optional<std::string> updated;
        std::optional<std::string> event;

        static constexpr auto fields
            = pellanor::fields(field("updated", &Report::updated), field("event", &Report::event));
        bool operator==(const Report &) const = default;
    };

    struct State
    {
        std::optional<std::string> lastEvent; // the plain word; see ButtonResource::lastEvent()
        std::optional<Report> buttonReport;
        std::optional<std::int64_t> repeatInterval;
        std::optional<std::vector<std::string>> eventValues;

        static constexpr auto fields
            = pellanor::fields(field("lastEvent", &State::lastEvent), field("buttonReport", &State::buttonReport),
                field("repeatInterval", &State::repeatInterval), field("eventValues", &State::eventValues));
        bool operator==(const State &) const = default;
    };

    std::string id;
    std::optional<std::string> idV1;
    ResourceRef owner;
    std::optional<HueMetadata> metadata;
    std::optional<State> button;

    static constexpr auto fields = pellanor::fields(field("id", &ButtonResource::id),
        field("idV1", &ButtonResource::idV1), field("owner", &ButtonResource::owner),
        field("metadata", &ButtonResource::metadata), field("button", &ButtonResource::button));
    bool operator==(const ButtonResource &) const = default;

    std::int64_t controlId() const; // 0 when the metadata gives none
    std::optional<std::string> lastEvent() const; // the report's word, else the plain one
};

// "relative_rotary": a dial. Its state stays an untyped tree; turns are read from the event stream instead.
struct RelativeRotary
{
    std::string id;
    ResourceRef owner;
    std::optional<JSONValue> relativeRotary;

    static constexpr auto fields = pellanor::fields(field("id", &RelativeRotary::id),
        field("owner", &RelativeRotary::owner), field("relativeRotary", &RelativeRotary::relativeRotary));
    bool operator==(const RelativeRotary &) const = default;
};

}

/*
 * Describes entertainment areas from two sides: `channels` give each stream colour a position and
 * the services behind it, while `locations` give each service its positions.
 * `EntertainmentService` is the device side and states what a service can render. The records
 * point to one another by `ResourceRef` instead of holding the target, so a reader has to look it
 * up by id. Each type, nested ones included, carries its own `fields` list for JSON. Ranges,
 * counts and references are not validated here.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/HueMetadata.h"
#include "pellanor/model/ResourceRef.h"

// Entertainment areas and the entertainment capability of devices. Read only; their nested values can be
// written.
namespace pellanor
{

// A point in an area's space, each coordinate nominally -1…1.
struct Position3D
{
    // The nominal range is not enforced, so values outside it are kept. A default position is the
    // centre, 0, 0, 0.
    double x = 0;
    double y = 0;
    double z = 0;

    static constexpr auto fields
        = pellanor::fields(field("x", &Position3D::x), field("y", &Position3D::y), field("z", &Position3D::z));
    // Coordinates compare exactly, without tolerance: 0.5 and 0.5000001 are different positions,
    // and a NaN makes a position unequal even to itself.
    bool operator==(const Position3D &) const = default;
};

// The unit a stream sends one colour to.
struct EntertainmentChannel
{
    // Service and index together tell members apart, so one service can appear more than once with
    // different indexes.
    struct Member
    {
        ResourceRef service;
        std::int64_t index = 0;

        static constexpr auto fields
            = pellanor::fields(field("service", &Member::service), field("index", &Member::index));
        bool operator==(const Member &) const = default;
    };

    // Nothing here ties this to the position in the `channels` list, so find a channel by this
    // value and not by its place.
    std::int64_t channelId = 0;
    Position3D position;
    std::vector<Member> members; // may be empty

    static constexpr auto fields = pellanor::fields(field("channelId", &EntertainmentChannel::channelId),
        field("position", &EntertainmentChannel::position), field("members", &EntertainmentChannel::members));
    bool operator==(const EntertainmentChannel &) const = default;
};

// "entertainment_configuration": an entertainment area.
struct EntertainmentConfiguration
{
    // The two members are independent: a mode can come without a node, so test `node` before
    // following it.
    struct StreamProxy
    {
        std::optional<std::string> mode;
        std::optional<ResourceRef> node;

        static constexpr auto fields
            = pellanor::fields(field("mode", &StreamProxy::mode), field("node", &StreamProxy::node));
        bool operator==(const StreamProxy &) const = default;
    };

    struct ServiceLocation
    {
        ResourceRef service;
        // A list, because one service can have more than one point in the space.
        std::optional<std::vector<Position3D>> positions;
        // No default is supplied when it is absent; the reader has to choose one.
        std::optional<double> equalizationFactor;

        static constexpr auto fields = pellanor::fields(field("service", &ServiceLocation::service),
            field("positions", &ServiceLocation::positions),
            field("equalizationFactor", &ServiceLocation::equalizationFactor));
        bool operator==(const ServiceLocation &) const = default;
    };

    // Mirrors the nesting of the JSON, so two presence checks come before the list: `locations`
    // first, then `serviceLocations`.
    struct Locations
    {
        std::optional<std::vector<ServiceLocation>> serviceLocations;

        static constexpr auto fields = pellanor::fields(field("serviceLocations", &Locations::serviceLocations));
        bool operator==(const Locations &) const = default;
    };

    std::string id;
    std::optional<std::string> idV1;
    std::optional<std::string> name; // the top-level name; the metadata's name is preferred
    std::optional<HueMetadata> metadata;
    std::optional<std::string> configurationType; // "screen", "monitor", "music", "3dspace", "other"
    std::optional<std::string> status; // "active" while streaming
    // `isActive()` does not look at this; it goes by `status` alone.
    std::optional<ResourceRef> activeStreamer;
    std::optional<StreamProxy> streamProxy;
    // Absent and empty differ: an area without this block is unequal to one whose list has no
    // channels.
    std::optional<std::vector<EntertainmentChannel>> channels;
    std::optional<Locations> locations;
    std::optional<std::vector<ResourceRef>> lightServices;

    static constexpr auto fields = pellanor::fields(field("id", &EntertainmentConfiguration::id),
        field("idV1", &EntertainmentConfiguration::idV1), field("name", &EntertainmentConfiguration::name),
        field("metadata", &EntertainmentConfiguration::metadata),
        field("configurationType", &EntertainmentConfiguration::configurationType),
        field("status", &EntertainmentConfiguration::status),
        field("activeStreamer", &EntertainmentConfiguration::activeStreamer),
        field("streamProxy", &EntertainmentConfiguration::streamProxy),
        field("channels", &EntertainmentConfiguration::channels),
        field("locations", &EntertainmentConfiguration::locations),
        field("lightServices", &EntertainmentConfiguration::lightServices));
    bool operator==(const EntertainmentConfiguration &) const = default;

    std::string displayName() const; // metadata name, else top-level name, else "Entertainment area"
    // Exact word match. An absent status gives false, since an empty optional never equals a
    // value.
    bool isActive() const { return status == "active"; }
};

// "entertainment": what one device can do in an area.
struct EntertainmentService
{
    struct Segments
    {
        struct Segment
        {
            // A start of 2 with a length of 3 covers segments 2, 3 and 4. Overlaps and negative
            // values are not checked here.
            std::int64_t start = 0;
            std::int64_t length = 0;

            static constexpr auto fields
                = pellanor::fields(field("start", &Segment::start), field("length", &Segment::length));
            bool operator==(const Segment &) const = default;
        };

        std::optional<bool> configurable;
        // Not compared with the size of `segments`; a caller that relies on the limit has to check
        // it.
        std::optional<std::int64_t> maxSegments;
        std::optional<std::vector<Segment>> segments;

        static constexpr auto fields = pellanor::fields(field("configurable", &Segments::configurable),
            field("maxSegments", &Segments::maxSegments), field("segments", &Segments::segments));
        bool operator==(const Segments &) const = default;
    };

    std::string id;
    ResourceRef owner;
    // An optional that holds false is still true in a bare condition, so compare with true or use
    // value_or(false).
    std::optional<bool> renderer; // only renderers can be placed in an area
    std::optional<ResourceRef> rendererReference; // the light that renders
    std::optional<bool> proxy;
    std::optional<bool> equalizer;
    // Empty means that no figure was given, not that zero streams are possible.
    std::optional<std::int64_t> maxStreams;
    std::optional<Segments> segments;

    static constexpr auto fields = pellanor::fields(field("id", &EntertainmentService::id),
        field("owner", &EntertainmentService::owner), field("renderer", &EntertainmentService::renderer),
        field("rendererReference", &EntertainmentService::rendererReference),
        field("proxy", &EntertainmentService::proxy), field("equalizer", &EntertainmentService::equalizer),
        field("maxStreams", &EntertainmentService::maxStreams), field("segments", &EntertainmentService::segments));
    bool operator==(const EntertainmentService &) const = default;
};

}

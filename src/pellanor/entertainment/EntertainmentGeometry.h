#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pellanor/model/EntertainmentRecords.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// One channel of an area as the engine and the screens see it. Room coordinates: x left to right, y back to
// front, z floor to ceiling, each nominally -1…1.
struct EntertainmentChannelGeometry
{
    std::int64_t id = 0;
    Position3D position;
    std::int64_t memberCount = 0;
    std::vector<std::string> serviceIDs;

    double u() const noexcept; // x mapped to 0…1
    double v() const noexcept; // y mapped to 0…1
    double w() const noexcept; // z mapped to 0…1
    // Direction of (x, y) in turns, 0 to the front, 0.25 to the right.
    double azimuth() const noexcept;
    double radius() const noexcept; // horizontal distance from the centre
    bool operator==(const EntertainmentChannelGeometry &) const = default;
    auto hashedFields() const { return std::tie(id, position, memberCount, serviceIDs); }
};

// The area's channels sorted by id (stable); empty without a channel list.
// A position coordinate (-1…1) mapped to 0…1; not a number maps to 0.
double entertainmentUnit(double coordinate) noexcept;
std::vector<EntertainmentChannelGeometry> entertainmentGeometry(const EntertainmentConfiguration &configuration);
bool isScreenConfiguration(const EntertainmentConfiguration &configuration);

}

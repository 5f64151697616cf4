/*
 * Turns an area's configuration into a list of channels sorted by id, and derives unit
 * coordinates, direction and horizontal distance from each channel's position. The list is a copy,
 * so it stays valid after the configuration is gone. The derived values are computed from the
 * position on every call, so a changed position needs no further update.
 */
#include "pellanor/entertainment/EntertainmentGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellanor
{

double entertainmentUnit(double coordinate) noexcept
{
    const double value = (coordinate + 1) / 2;
    if (std::isnan(value)) {
        // std::clamp would pass a NaN straight through, because every comparison with it is false.
        return 0;
    }
    return std::clamp(value, 0.0, 1.0);
}

double EntertainmentChannelGeometry::u() const noexcept
{
    return entertainmentUnit(position.x);
}

double EntertainmentChannelGeometry::v() const noexcept
{
    return entertainmentUnit(position.y);
}

double EntertainmentChannelGeometry::w() const noexcept
{
    return entertainmentUnit(position.z);
}

double EntertainmentChannelGeometry::azimuth() const noexcept
{
    // Measured from +y towards +x, so the front of the room is 0.
    double a = std::atan2(position.x, position.y) / (2 * std::numbers::pi);
    // atan2 gives -π…π, so positions left of the centre come out negative: x = -1, y = 0 gives
    // -0.25 turns, which becomes 0.75.
    if (a < 0) {
        a += 1;
    }
    return a;
}

double EntertainmentChannelGeometry::radius() const noexcept
{
    return std::hypot(position.x, position.y);
}

std::vector<EntertainmentChannelGeometry> entertainmentGeometry(const EntertainmentConfiguration &configuration)
{
    std::vector<EntertainmentChannelGeometry> geometry;
    if (!configuration.channels) {
        return geometry;
    }
    geometry.reserve(configuration.channels->size());
    for (const EntertainmentChannel &channel : *configuration.channels) {
        EntertainmentChannelGeometry item { .id = channel.channelId,
            .position = channel.position,
            .memberCount = std::int64_t(channel.members.size()),
            .serviceIDs = {} };
        for (const EntertainmentChannel::Member &member : channel.members) {
            item.serviceIDs.push_back(member.service.rid);
        }
        geometry.push_back(std::move(item));
    }
    std::stable_sort(geometry.begin(), geometry.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return geometry;
}

bool isScreenConfiguration(const EntertainmentConfiguration &configuration)
{
    return configuration.configurationType == "screen";
}

}

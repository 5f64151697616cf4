#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pellanor
{

class BridgeConnection;
struct HueGroup;
struct XY;

// The commands of a room, zone or the home, sent to its grouped light; a group without one is left alone.
// Brightness in percent, colour temperature in mirek, transitions and durations in milliseconds.
void setOn(
    BridgeConnection &connection, const HueGroup &group, bool on, std::optional<int> transitionMs = std::nullopt);
void setBrightness(BridgeConnection &connection, const HueGroup &group, double percent,
    std::optional<int> transitionMs = std::nullopt);
void setColor(
    BridgeConnection &connection, const HueGroup &group, const XY &xy, std::optional<int> transitionMs = std::nullopt);
void setColorTemperature(BridgeConnection &connection, const HueGroup &group, std::int64_t mirek,
    std::optional<int> transitionMs = std::nullopt);
void signal(BridgeConnection &connection, const HueGroup &group, const std::string &name, std::int64_t durationMs);

}

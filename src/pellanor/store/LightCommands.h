#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellanor/color/XY.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/network/WriteScheduler.h"

namespace pellanor
{

class BridgeConnection;
struct RGB;

// The commands of one light. Each turns a user's value into the patch the bridge expects and the value the mirror
// shows at once, and hands both to the connection's optimistic, paced write. Brightness in percent, colour
// temperature in mirek, transitions and durations in milliseconds.

// The "dynamics" member of a transition; nullopt without one.
std::optional<JSONValue> transition(std::optional<int> milliseconds);

void setOn(
    BridgeConnection &connection, const std::string &lightID, bool on, std::optional<int> transitionMs = std::nullopt);
void toggle(BridgeConnection &connection, const std::string &lightID);
void setBrightness(BridgeConnection &connection, const std::string &lightID, double percent,
    std::optional<int> transitionMs = std::nullopt);
void setColor(BridgeConnection &connection, const std::string &lightID, const XY &xy,
    std::optional<double> brightness = std::nullopt, std::optional<int> transitionMs = std::nullopt);
void setColor(BridgeConnection &connection, const std::string &lightID, const RGB &rgb,
    std::optional<int> transitionMs = std::nullopt);
void setColorTemperature(BridgeConnection &connection, const std::string &lightID, std::int64_t mirek,
    std::optional<int> transitionMs = std::nullopt);
// `kind` puts the program's own end of an effect behind what the user asks for.
void setEffect(BridgeConnection &connection, const std::string &lightID, const std::string &effect,
    WriteScheduler::Kind kind = WriteScheduler::Kind::command);
void setTimedEffect(BridgeConnection &connection, const std::string &lightID, const std::string &effect,
    std::optional<std::int64_t> durationMs = std::nullopt, WriteScheduler::Kind kind = WriteScheduler::Kind::command);
void setGradient(BridgeConnection &connection, const std::string &lightID, const std::vector<XY> &points,
    const std::optional<std::string> &mode = std::nullopt);
void signal(BridgeConnection &connection, const std::string &lightID, const std::string &name, std::int64_t durationMs,
    const std::vector<XY> &colors = {});

}

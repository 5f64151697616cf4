#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCoro/QCoroTask>

#include "features/integration/MacAction.h"
#include "pellanor/core/Clock.h"

class QObject;

namespace pellanor
{
class BridgeConnection;
class ColorSpec;
class JSONValue;
struct HueScene;
struct ResourceRef;
}

namespace vantrelisk
{

class ConnectionSource;

// The lookups every desktop driver needs around an action: which bridge, whether it has synced, its named
// targets, what a target writes to and reads as, and names typed by people. Holds nothing; main thread only.
namespace IntegrationSupport
{

// How long requests from outside the windows wait for a bridge's first full sync.
inline constexpr std::chrono::seconds syncTimeout { 6 };
inline constexpr std::chrono::seconds persistentSyncTimeout { 20 };
inline constexpr std::chrono::milliseconds syncPoll { 150 };

struct NamedTarget
{
    MacActionTarget target;
    std::string name;
    std::string kindLabel; // "Home", "Room", "Zone", "Light"

    bool operator==(const NamedTarget &) const = default;
};

struct TargetState
{
    bool isOn = false;
    double brightness = 0; // percent
};

// By id (any case), then host (exactly), then a uniquely matching bridge name. Empty text is the current bridge;
// text that names no bridge is none, never the current one.
pellanor::BridgeConnection *bridge(const ConnectionSource &bridges, std::string_view text);
// Starts the connection if needed and waits until its first full sync, the deadline, or a failure. A bridge that
// has synced before answers at once.
QCoro::Task<bool> waitForSync(
    pellanor::BridgeConnection &connection, pellanor::Clock &clock, pellanor::Clock::Duration timeout);
// Waits for each bridge in turn; every bridge is returned, synced or not.
QCoro::Task<std::vector<pellanor::BridgeConnection *>> syncedConnections(
    const ConnectionSource &bridges, pellanor::Clock &clock, pellanor::Clock::Duration timeout);
// Home (when asked and present), rooms, zones, then lights, each in name order.
std::vector<NamedTarget> targets(pellanor::BridgeConnection &connection, bool includeHome);
// The grouped light of a room, zone or home, or the light itself; none for anything the bridge lacks.
std::optional<pellanor::ResourceRef> writeTarget(const MacActionTarget &target, pellanor::BridgeConnection &connection);
TargetState state(const MacActionTarget &target, pellanor::BridgeConnection &connection);
// Switches on, with a colour temperature in range or an xy point inside the gamut; never a brightness.
pellanor::JSONValue colorBody(
    const pellanor::ColorSpec &color, const MacActionTarget &target, pellanor::BridgeConnection &connection);
// `kind` limits the search to one type name ("room", "zone", "light"); words for everything give the home.
std::optional<MacActionTarget> resolveTarget(
    std::string_view text, std::optional<std::string_view> kind, pellanor::BridgeConnection &connection);
std::shared_ptr<const pellanor::HueScene> resolveScene(
    std::string_view text, std::optional<std::string_view> room, pellanor::BridgeConnection &connection);
// "All lights" for the home; the resource's name, else its type's display name.
std::string name(const MacActionTarget &target, pellanor::BridgeConnection &connection);

// Ends once the clock has moved on by `duration` (true), or at once when `context` is destroyed first (false): the
// caller then leaves the context alone.
QCoro::Task<bool> pause(pellanor::Clock &clock, pellanor::Clock::Duration duration, QObject *context);

}

}

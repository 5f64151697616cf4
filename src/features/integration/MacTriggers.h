#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QUuid>

#include "features/integration/MacAction.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{
class JSONValue;
}

namespace vantrelisk
{

// The desktop events a rule can wait for, in picker order.
enum class MacTriggerEvent
{
    screenLocked,
    screenUnlocked,
    willSleep,
    didWake,
    displaysSlept,
    displaysWoke,
    screensaverStarted,
    screensaverStopped,
    willPowerOff,
    appLaunched,
    appQuit
};

std::string_view rawValue(MacTriggerEvent event);
std::optional<MacTriggerEvent> macTriggerEventFromRaw(std::string_view raw);
const std::vector<MacTriggerEvent> &allMacTriggerEvents();
std::string_view title(MacTriggerEvent event);
std::string_view symbol(MacTriggerEvent event);
bool needsApp(MacTriggerEvent event);
// The event that cancels a delayed firing of a rule on this one; none for power-off.
std::optional<MacTriggerEvent> opposite(MacTriggerEvent event);
// Persistent for the events after which the machine or its screen comes back.
MacActionDelivery delivery(MacTriggerEvent event);

// A stored rule: an event, optionally one application, a daily window and a delay, and the action.
struct MacTriggerRule
{
    QUuid id = QUuid::createUuid();
    bool enabled = true;
    MacTriggerEvent event = MacTriggerEvent::screenLocked;
    std::optional<std::string> appBundleID = std::nullopt; // compared exactly
    std::optional<std::string> appName = std::nullopt; // shown only
    MacAction action { .kind = MacAction::Kind::turnOff };
    std::optional<std::int64_t> activeFromMinute = std::nullopt;
    std::optional<std::int64_t> activeToMinute
        = std::nullopt; // not included; before the start, the window runs past midnight
    double delaySeconds = 0;

    bool operator==(const MacTriggerRule &) const = default;
    auto hashedFields() const
    {
        return std::tie(id, enabled, event, appBundleID, appName, action, activeFromMinute, activeToMinute, delaySeconds);
    }

    static std::optional<MacTriggerRule> decode(const pellanor::JSONValue &json);
    pellanor::JSONValue encode() const;
};

}

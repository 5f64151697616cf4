/*
 * Keeps the facts about each desktop event in one table, and reads and writes the rules that wait
 * for those events. Lookups by event index the table directly and lookups by text search it, so
 * its rows must stay in enumeration order and its raw texts must keep matching stored rules.
 * Decoding turns a rule down as a whole when a required value is missing or the event or action
 * isn't understood; encoding writes the same keys and leaves out optional fields that are unset.
 */
#include "features/integration/MacTriggers.h"

#include <array>

#include "features/integration/HotkeyBinding.h"
#include "features/integration/JsonFields.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"

namespace vantrelisk
{

using pellanor::JSONObject;
using pellanor::JSONValue;

namespace
{

// Events that undo each other name one another in "opposite", so a change to one row of a pair
// needs the same change in the other. The raw text is the stored form; title and symbol can change
// without touching stored rules.
struct EventRow
{
    MacTriggerEvent event;
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
    bool needsApp;
    std::optional<MacTriggerEvent> opposite;
    MacActionDelivery delivery;
};

using E = MacTriggerEvent;
constexpr auto direct = MacActionDelivery::direct;
constexpr auto persistent = MacActionDelivery::persistent;

// A new event needs its row at the same position as in the enumeration, and the array size raised
// with it. Persistent delivery belongs to unlocking, waking and displays waking; the screen saver
// stopping is sent directly.
const std::array<EventRow, 11> rows { {
    { E::screenLocked, "screenLocked", "Screen locks", "lock", false, E::screenUnlocked, direct },
    { E::screenUnlocked, "screenUnlocked", "Screen unlocks", "lock.open", false, E::screenLocked, persistent },
    { E::willSleep, "willSleep", "Computer goes to sleep", "moon.zzz", false, E::didWake, direct },
    { E::didWake, "didWake", "Computer wakes", "sunrise", false, E::willSleep, persistent },
    { E::displaysSlept, "displaysSlept", "Displays sleep", "display", false, E::displaysWoke, direct },
    { E::displaysWoke, "displaysWoke", "Displays wake", "display", false, E::displaysSlept, persistent },
    { E::screensaverStarted, "screensaverStarted", "Screen saver starts", "sparkles.tv", false, E::screensaverStopped,
        direct },
    { E::screensaverStopped, "screensaverStopped", "Screen saver stops", "sparkles.tv", false, E::screensaverStarted,
        direct },
    { E::willPowerOff, "willPowerOff", "Computer shuts down or logs out", "power", false, std::nullopt, direct },
    { E::appLaunched, "appLaunched", "An app launches", "app.badge.checkmark", true, E::appQuit, direct },
    { E::appQuit, "appQuit", "An app quits", "xmark.app", true, E::appLaunched, direct },
} };

// There is no range check: the event must be one of the enumerators, whose values run from 0 to 10
// here.
const EventRow &row(MacTriggerEvent event)
{
    return rows[static_cast<std::size_t>(event)];
}

}

std::string_view rawValue(MacTriggerEvent event)
{
    return row(event).raw;
}

// The match is exact, including case: "didWake" is found, "didwake" gives nothing.
std::optional<MacTriggerEvent> macTriggerEventFromRaw(std::string_view raw)
{
    for (const EventRow &entry : rows) {
        if (entry.raw == raw) {
            return entry.event;
        }
    }
    return std::nullopt;
}

// Filled on the first call and kept for the rest of the program, so callers may hold the
// reference. The order is that of the table.
const std::vector<MacTriggerEvent> &allMacTriggerEvents()
{
    static const std::vector<MacTriggerEvent> all = [] {
        std::vector<MacTriggerEvent> events;
        for (const EventRow &entry : rows) {
            events.push_back(entry.event);
        }
        return events;
    }();
    return all;
}

std::string_view title(MacTriggerEvent event)
{
    return row(event).title;
}

std::string_view symbol(MacTriggerEvent event)
{
    return row(event).symbol;
}

bool needsApp(MacTriggerEvent event)
{
    return row(event).needsApp;
}

std::optional<MacTriggerEvent> opposite(MacTriggerEvent event)
{
    return row(event).opposite;
}

MacActionDelivery delivery(MacTriggerEvent event)
{
    return row(event).delivery;
}

std::optional<MacTriggerRule> MacTriggerRule::decode(const JSONValue &json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    const std::optional<QUuid> id = uuidFromStored(object->find("id"));
    const auto enabled = jsonfields::optionalBool(*object, "enabled");
    const auto eventText = jsonfields::optionalString(*object, "event");
    const auto bundle = jsonfields::optionalString(*object, "appBundleID");
    const auto name = jsonfields::optionalString(*object, "appName");
    const auto from = jsonfields::optionalInteger(*object, "activeFromMinute");
    const auto to = jsonfields::optionalInteger(*object, "activeToMinute");
    const auto delay = jsonfields::optionalNumber(*object, "delaySeconds");
    const JSONValue *action = object->find("action");
    // The tests on "value" ask whether one was read, not whether it is true, so a rule with
    // "enabled" false still decodes. The delay is required even though the member defaults to 0,
    // whereas the application and window fields need only pass their "ok" flag.
    if (!id || !enabled.value || !eventText.value || !bundle.ok || !name.ok || !from.ok || !to.ok || !delay.value
        || !action) {
        return std::nullopt;
    }
    const std::optional<MacTriggerEvent> event = macTriggerEventFromRaw(*eventText.value);
    std::optional<MacAction> decoded = MacAction::decode(*action);
    // An unknown event name rejects the rule instead of falling back to the member's default,
    // which would make it fire on screen lock.
    if (!event || !decoded) {
        return std::nullopt;
    }
    return MacTriggerRule { .id = *id,
        .enabled = *enabled.value,
        .event = *event,
        .appBundleID = bundle.value,
        .appName = name.value,
        .action = *decoded,
        .activeFromMinute = from.value,
        .activeToMinute = to.value,
        .delaySeconds = *delay.value };
}

JSONValue MacTriggerRule::encode() const
{
    JSONValue json = JSONValue::object({ { "id", JSONValue(pellanor::toStdString(storedUuid(id))) },
        { "enabled", enabled }, { "event", JSONValue(rawValue(event)) }, { "action", action.encode() },
        { "delaySeconds", JSONValue(delaySeconds) } });
    if (appBundleID) {
        json.set("appBundleID", JSONValue(*appBundleID));
    }
    if (appName) {
        json.set("appName", JSONValue(*appName));
    }
    // Tests whether a minute is set, not its number, so a window starting at minute 0 is still
    // written.
    if (activeFromMinute) {
        json.set("activeFromMinute", JSONValue(*activeFromMinute));
    }
    if (activeToMinute) {
        json.set("activeToMinute", JSONValue(*activeToMinute));
    }
    return json;
}

}

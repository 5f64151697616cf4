/*
 * Keeps the live state of the switches as events arrive. take() finds the device an event belongs
 * to, stamps it with the next serial, stores it as the button's press or the switch's last turn,
 * and adds a feed line. For a button it also returns a Clearing, which is meant to come back
 * through clear() later; the serial ties the two together. Device and control lookups come in as
 * functions, so no bridge is needed here.
 */
#include "features/automation/switches/AutoSwitchLive.h"

#include <limits>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ButtonRecords.h"
#include "pellanor/store/BridgeConnection.h"

using namespace pellanor;

namespace vantrelisk
{

namespace
{

// A missing value and one that is not a string look the same to callers, which lets them chain
// fallbacks.
std::optional<std::string> stringAt(const JSONValue &object, std::string_view path)
{
    const JSONValue *value = object.findPath(path);
    if (!value || !value->asString()) {
        return std::nullopt;
    }
    return *value->asString();
}

// Control ids and steps arrive as JSON numbers of any size; what no int can hold counts as 0.
int boundedInt(const JSONValue *value)
{
    if (!value) {
        return 0;
    }
    const std::optional<std::int64_t> whole = value->intValue();
    // The range is checked before the cast, which would otherwise turn 3000000000 into an
    // unrelated number; here it gives 0.
    if (!whole || *whole < std::numeric_limits<int>::min() || *whole > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(*whole);
}

}

AutoSwitchLive::Lookup AutoSwitchLive::Lookup::of(BridgeConnection &bridge)
{
    Lookup lookup;
    // Both functions hold the bridge by reference, so a Lookup must not outlive it.
    lookup.owner = [&bridge](const std::string &id, bool isButton) -> std::optional<std::string> {
        if (auto device = bridge.owner(id, isButton ? ResourceType::button : ResourceType::relativeRotary)) {
            return device->id;
        }
        return std::nullopt;
    };
    lookup.controlID = [&bridge](const std::string &buttonID) -> std::int64_t {
        auto button = bridge.bucket(ResourceType::button).decoded<ButtonResource>(buttonID);
        return button ? button->controlId() : 0;
    };
    return lookup;
}

std::optional<AutoSwitchLive::Clearing> AutoSwitchLive::take(
    const JSONValue &object, const QDateTime &now, const Lookup &lookup)
{
    const std::optional<std::string> type = stringAt(object, "type");
    const std::optional<std::string> id = stringAt(object, "id");
    if (!type || !id || (*type != "button" && *type != "relative_rotary")) {
        return std::nullopt;
    }
    const bool isButton = *type == "button";
    // The report's own owner goes first. If the lookup finds none either, the event is dropped
    // before anything has changed.
    std::optional<std::string> device = stringAt(object, "owner/rid");
    if (!device && lookup.owner) {
        device = lookup.owner(*id, isButton);
    }
    if (!device) {
        return std::nullopt;
    }
    // Buttons and dials share this count, so a higher serial means a later event on whichever
    // switch.
    ++serial;

    std::optional<Clearing> clearing;
    if (isButton) {
        const std::int64_t rawControl = lookup.controlID ? lookup.controlID(*id) : 0;
        const int control = rawControl >= std::numeric_limits<int>::min() && rawControl <= std::numeric_limits<int>::max()
            ? static_cast<int>(rawControl)
            : 0;
        const std::string name = stringAt(object, "button/button_report/event")
                                     .value_or(stringAt(object, "button/last_event").value_or("?"));
        const QString rawEvent = QString::fromStdString(name);
        // Replaces the button's earlier press, whose pending Clearing then no longer matches.
        states[*device][control] = AutoButtonPress { buttonEventKindFromRaw(name), rawEvent, now, serial };
        clearing = Clearing { *device, control, serial };
        feed.push_back({ QUuid::createUuid(), now, *device, control, rawEvent, false });
        // Other event words, such as a repeat while a key is held, leave the selection alone.
        if (name == "initial_press" || name == "short_release") {
            selection = *device;
        }
    } else {
        const JSONValue *rotation = object.findPath("relative_rotary/rotary_report/rotation");
        if (!rotation) {
            rotation = object.findPath("relative_rotary/last_event/rotation");
        }
        const std::optional<std::string> direction = rotation ? stringAt(*rotation, "direction") : std::nullopt;
        // A missing direction also differs from this word, so it counts as clockwise.
        const bool clockwise = direction != "counter_clock_wise";
        const int steps = boundedInt(rotation ? rotation->find("steps") : nullptr);
        rotary[*device] = AutoRotary { serial, clockwise };
        const QString text = (clockwise ? QStringLiteral("↻ ") : QStringLiteral("↺ ")) + QString::number(steps)
            + QStringLiteral(" steps");
        feed.push_back({ QUuid::createUuid(), now, *device, 0, text, true });
    }
    while (feed.size() > feedLimit) {
        feed.pop_front();
    }
    return clearing;
}

void AutoSwitchLive::clear(const Clearing &clearing)
{
    auto device = states.find(clearing.deviceID);
    if (device == states.end()) {
        return;
    }
    auto press = device->second.find(clearing.control);
    // If press 7 was replaced by press 9, the clearing for 7 finds serial 9 and leaves it on show.
    // A clearing that comes twice does nothing the second time.
    if (press != device->second.end() && press->second.serial == clearing.serial) {
        device->second.erase(press);
    }
}

// Searches from the newest end. The pointer leads into feed and dangles once take() trims that
// entry; it is null if the feed holds nothing of the device.
const AutoSwitchEvent *AutoSwitchLive::lastEvent(const std::string &deviceID) const
{
    for (auto it = feed.rbegin(); it != feed.rend(); ++it) {
        if (it->deviceID == deviceID) {
            return &*it;
        }
    }
    return nullptr;
}

}

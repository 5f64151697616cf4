#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include "features/automation/switches/AutoSwitchPictures.h"

namespace pellanor
{
class BridgeConnection;
class JSONValue;
}

namespace vantrelisk
{

// One line of the live switch feed.
struct AutoSwitchEvent
{
    QUuid id;
    QDateTime date;
    std::string deviceID;
    int control = 0; // 0 for dial turns and buttons without a number
    QString event; // the button's event word ("?" without one), or the dial turn's text
    bool isRotary = false;

    bool operator==(const AutoSwitchEvent &) const = default;
};

// What the Switches screen keeps of the event stream: the last press per button still on show, the last dial turn
// per switch, a feed of recent events and the switch a press selected. Plain state so it can be driven by tables.
struct AutoSwitchLive
{
    static constexpr std::size_t feedLimit = 200;

    // How a report's device and control id are found when the report does not carry them.
    struct Lookup
    {
        std::function<std::optional<std::string>(const std::string &id, bool isButton)> owner;
        std::function<std::int64_t(const std::string &buttonID)> controlID;

        static Lookup of(pellanor::BridgeConnection &bridge);
    };

    // A press to take off show once it is 6 s old, unless a newer one of the same button replaced it.
    struct Clearing
    {
        std::string deviceID;
        int control = 0;
        std::int64_t serial = 0;
    };

    std::map<std::string, std::map<int, AutoButtonPress>> states;
    std::map<std::string, AutoRotary> rotary;
    std::deque<AutoSwitchEvent> feed; // oldest first
    std::int64_t serial = 0;
    std::optional<std::string> selection; // set by a press, so the pressed switch shows

    // Takes one object of an event's data; a button report asks for its clearing.
    std::optional<Clearing> take(const pellanor::JSONValue &object, const QDateTime &now, const Lookup &lookup);
    void clear(const Clearing &clearing);
    // The newest feed entry of a device.
    const AutoSwitchEvent *lastEvent(const std::string &deviceID) const;
};

}

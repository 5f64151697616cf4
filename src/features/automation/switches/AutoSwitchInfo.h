#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

#include "pellanor/model/ButtonRecords.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/v1/V1Buttons.h"

namespace pellanor
{
class BridgeConnection;
struct BehaviorInstance;
}

namespace vantrelisk
{

// One switch, dial or smart button of a bridge, as every switch screen works from it.
struct AutoSwitchInfo
{
    pellanor::Device device;
    std::vector<pellanor::ButtonResource> buttons; // decodable ones, by control id (0 first), device order on ties
    std::vector<std::string> rotaryIDs; // the device's order, not decoded
    std::optional<pellanor::DevicePower> power;
    std::optional<std::string> v1SensorID;
    pellanor::SwitchModel model;

    const std::string &id() const { return device.id; }
    // The button numbers; buttons without one (0) are left out.
    std::vector<int> controlIDs() const;

    // Every device with a button or a dial service, by name and then id (code-point order, not the locale's).
    static std::vector<AutoSwitchInfo> all(pellanor::BridgeConnection &bridge);
};

// The bridge's own automations (made by other applications) that mention a switch, or one of its buttons.
namespace AutoHueAppBehaviors
{
std::vector<pellanor::BehaviorInstance> related(const AutoSwitchInfo &info, pellanor::BridgeConnection &bridge,
    const pellanor::ButtonResource *button = nullptr);
}

namespace SwitchIcon
{
// The latest button report time the bridge holds for the switch, read to the second as UTC.
std::optional<QDateTime> lastPressed(const AutoSwitchInfo &info);
// "Room · Product", either part only when known; empty when neither is.
QString subtitle(const AutoSwitchInfo &info, pellanor::BridgeConnection &bridge);
}

}

/*
 * Builds the description of each switch a bridge knows, and answers questions about one of them.
 * all() sorts the devices by name, keeps those with a button or dial service, and joins them to
 * their button records, battery record, classic sensor id and picture model. The result holds
 * copies, so it does not follow later changes on the bridge. The other functions start from such a
 * description; related() and subtitle() go back to the bridge for automations and the room.
 */
#include "features/automation/switches/AutoSwitchInfo.h"

#include <algorithm>
#include <limits>

#include "pellanor/model/BehaviorRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "pellanor/v1/V1Address.h"

using namespace pellanor;

namespace vantrelisk
{

// The records hold 64-bit ids while the drawing numbers its keys with int, so ids from 1 to the
// largest int pass. Ids 0, 1, 2 give {1, 2}: the result can be shorter than buttons, so positions
// in the two do not match.
std::vector<int> AutoSwitchInfo::controlIDs() const
{
    std::vector<int> ids;
    for (const ButtonResource &button : buttons) {
        const std::int64_t control = button.controlId();
        if (control >= 1 && control <= std::numeric_limits<int>::max()) {
            ids.push_back(static_cast<int>(control));
        }
    }
    return ids;
}

std::vector<AutoSwitchInfo> AutoSwitchInfo::all(BridgeConnection &bridge)
{
    // This local list must stay unchanged until the last loop ends, since order holds pointers
    // into it.
    std::vector<Device> devices = *bridge.devices();
    std::vector<std::pair<std::string, const Device *>> order;
    order.reserve(devices.size());
    for (const Device &device : devices) {
        order.emplace_back(device.name(), &device);
    }
    // Plain byte order of UTF-8 is code-point order.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        // Devices may share a name; the id then keeps their order the same from one call to the
        // next.
        return a.second->id < b.second->id;
    });

    std::vector<AutoSwitchInfo> infos;
    const ResourceBucket &buttonBucket = bridge.bucket(ResourceType::button);
    for (const auto &[name, device] : order) {
        const std::vector<std::string> buttonIDs = device->serviceIds(ResourceType::button);
        std::vector<std::string> rotaryIDs = device->serviceIds(ResourceType::relativeRotary);
        if (buttonIDs.empty() && rotaryIDs.empty()) {
            continue;
        }
        AutoSwitchInfo info;
        info.device = *device;
        for (const std::string &id : buttonIDs) {
            // A record that cannot be decoded is passed over, so buttons may end up empty although
            // the device counts as a switch.
            if (auto button = buttonBucket.decoded<ButtonResource>(id)) {
                info.buttons.push_back(*button);
            }
        }
        std::stable_sort(info.buttons.begin(), info.buttons.end(),
            [](const ButtonResource &a, const ButtonResource &b) { return a.controlId() < b.controlId(); });
        info.rotaryIDs = std::move(rotaryIDs);
        const auto powers = bridge.services<DevicePower>(*device, ResourceType::devicePower);
        if (!powers.empty()) {
            info.power = powers.front();
        }
        // The lowest-numbered button's classic address goes first, as the sort above put it in
        // front. Without one the device's own address is used; further buttons are not asked.
        std::optional<std::string> classic;
        if (!info.buttons.empty() && info.buttons.front().idV1) {
            classic = info.buttons.front().idV1;
        } else {
            classic = device->idV1;
        }
        if (classic) {
            info.v1SensorID = V1Address(*classic).id;
        }
        info.model = SwitchModel::forModel(
            device->productData ? device->productData->modelId : std::nullopt, static_cast<int>(info.buttons.size()));
        infos.push_back(std::move(info));
    }
    return infos;
}

namespace AutoHueAppBehaviors
{

// Matches by plain text search: an automation belongs to the switch if one of the ids appears
// anywhere in its configuration or dependees. Given a button, only that button's id counts.
std::vector<BehaviorInstance> related(const AutoSwitchInfo &info, BridgeConnection &bridge, const ButtonResource *button)
{
    std::vector<std::string> ids;
    if (button) {
        ids.push_back(button->id);
    } else {
        ids.push_back(info.device.id);
        for (const ButtonResource &each : info.buttons) {
            ids.push_back(each.id);
        }
        ids.insert(ids.end(), info.rotaryIDs.begin(), info.rotaryIDs.end());
    }
    std::vector<BehaviorInstance> found;
    for (const BehaviorInstance &instance : *bridge.behaviorInstances()) {
        const std::string text = (instance.configuration ? instance.configuration->compactString() : "null")
            + (instance.dependees ? instance.dependees->compactString() : "null");
        // One hit is enough, so an automation naming several buttons is still added once.
        if (std::any_of(ids.begin(), ids.end(),
                [&](const std::string &id) { return text.find(id) != std::string::npos; })) {
            found.push_back(instance);
        }
    }
    return found;
}

}

namespace SwitchIcon
{

std::optional<QDateTime> lastPressed(const AutoSwitchInfo &info)
{
    std::optional<QDateTime> latest;
    for (const ButtonResource &button : info.buttons) {
        if (!button.button || !button.button->buttonReport || !button.button->buttonReport->updated) {
            continue;
        }
        // Seconds only, read as UTC whatever fraction or zone follows.
        const QString text = QString::fromStdString(button.button->buttonReport->updated->substr(0, 19)) + u'Z';
        const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
        // Reports whose time does not parse are skipped; if none parses the result is empty.
        if (date.isValid() && (!latest || date > *latest)) {
            latest = date;
        }
    }
    return latest;
}

QString subtitle(const AutoSwitchInfo &info, BridgeConnection &bridge)
{
    QStringList parts;
    if (auto room = roomContainingDevice(bridge, info.device.id)) {
        parts << QString::fromStdString(room->name());
    }
    if (info.device.productData && info.device.productData->productName) {
        parts << QString::fromStdString(*info.device.productData->productName);
    }
    return parts.join(QStringLiteral(" · "));
}

}

}

/*
 * Sorts a device into one group by looking at the types of its services, then derives the group's
 * title and the device's symbol from that. `sysCategory` makes the decision and `sysSymbol` builds
 * on it, looking at services again only to tell sensors apart. Titles convert both ways through
 * `rawValue`, so the text exists in one place.
 */
#include "features/system/SysDeviceCategory.h"

#include <algorithm>

#include "pellanor/core/Text.h"
#include "pellanor/model/DeviceRecords.h"
#include "symbols/HueSymbols.h"

using namespace Qt::StringLiterals;
using pellanor::Device;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

// True when at least one service has one of the types; a device without services gives false.
bool hasAny(const Device &device, std::initializer_list<ResourceType::Case> types)
{
    return std::any_of(device.services.begin(), device.services.end(), [&](const pellanor::ResourceRef &service) {
        return std::any_of(types.begin(), types.end(), [&](ResourceType::Case type) { return service.rtype == type; });
    });
}

// Null when the record has no product data or no product name. Searching a null string for "plug"
// or "tap" finds nothing, so callers need no check of their own.
QString productName(const Device &device)
{
    return device.productData && device.productData->productName ? pellanor::toQString(*device.productData->productName)
                                                                 : QString();
}

}

QString rawValue(SysDeviceCategory category)
{
    switch (category) {
    case SysDeviceCategory::lights:
        return u"Lights"_s;
    case SysDeviceCategory::switches:
        return u"Switches"_s;
    case SysDeviceCategory::sensors:
        return u"Sensors"_s;
    case SysDeviceCategory::plugs:
        return u"Plugs"_s;
    case SysDeviceCategory::bridge:
        return u"Bridge"_s;
    case SysDeviceCategory::other:
        return u"Other"_s;
    }
    return {};
}

// Compares with each title exactly, case included: "Plugs" gives `plugs`, "plugs" gives nullopt. A
// category left out of `allSysDeviceCategories` could not be found here.
std::optional<SysDeviceCategory> sysDeviceCategory(const QString &text)
{
    for (SysDeviceCategory category : allSysDeviceCategories()) {
        if (rawValue(category) == text) {
            return category;
        }
    }
    return std::nullopt;
}

const std::vector<SysDeviceCategory> &allSysDeviceCategories()
{
    static const std::vector<SysDeviceCategory> categories { SysDeviceCategory::lights, SysDeviceCategory::switches,
        SysDeviceCategory::sensors, SysDeviceCategory::plugs, SysDeviceCategory::bridge, SysDeviceCategory::other };
    return categories;
}

// The order of the tests decides for devices with several kinds of service: one with both `motion`
// and `light` is a sensor, because the light test comes later.
SysDeviceCategory sysCategory(const Device &device)
{
    if (hasAny(device, { ResourceType::bridge })) {
        return SysDeviceCategory::bridge;
    }
    if (hasAny(device,
            { ResourceType::motion, ResourceType::cameraMotion, ResourceType::temperature, ResourceType::lightLevel,
                ResourceType::contact, ResourceType::tamper })) {
        return SysDeviceCategory::sensors;
    }
    if (hasAny(device, { ResourceType::button, ResourceType::relativeRotary, ResourceType::bellButton })) {
        return SysDeviceCategory::switches;
    }
    if (hasAny(device, { ResourceType::light })) {
        // The space keeps the end of one archetype and the start of the other from forming "plug"
        // together; a missing archetype counts as empty.
        const std::string archetypes
            = (device.productData ? device.productData->productArchetype.value_or(std::string()) : std::string()) + ' '
            + (device.metadata ? device.metadata->archetype.value_or(std::string()) : std::string());
        const bool plug = archetypes.find("plug") != std::string::npos // as written: "PLUG" is no plug here
            || productName(device).contains(u"plug"_s, Qt::CaseInsensitive);
        return plug ? SysDeviceCategory::plugs : SysDeviceCategory::lights;
    }
    return SysDeviceCategory::other;
}

QString sysSymbol(const Device &device)
{
    switch (sysCategory(device)) {
    case SysDeviceCategory::lights: {
        std::optional<std::string> archetype;
        // The archetype in the metadata wins over the product's, which is used only when the
        // metadata has none.
        if (device.metadata && device.metadata->archetype) {
            archetype = device.metadata->archetype;
        } else if (device.productData) {
            archetype = device.productData->productArchetype;
        }
        return HueSymbols::symbolForArchetype(archetype);
    }
    case SysDeviceCategory::switches:
        return productName(device).contains(u"tap"_s, Qt::CaseInsensitive) ? u"hand.tap"_s : u"button.programmable"_s;
    case SysDeviceCategory::sensors:
        // Motion is tested before contact, so a device with both gets the motion symbol. A sensor
        // with neither, such as one with only `temperature`, gets the general one.
        if (hasAny(device, { ResourceType::motion })) {
            return u"figure.walk.motion"_s;
        }
        return hasAny(device, { ResourceType::contact }) ? u"door.left.hand.open"_s : u"sensor"_s;
    case SysDeviceCategory::plugs:
        return u"poweroutlet.type.b"_s;
    case SysDeviceCategory::bridge:
        return u"server.rack"_s;
    case SysDeviceCategory::other:
        break;
    }
    return u"cpu"_s;
}

}

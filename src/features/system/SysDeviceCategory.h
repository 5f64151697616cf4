#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace pellanor
{
struct Device;
}

namespace vantrelisk
{

// The groups the devices table sorts devices into; the raw value is also the group's title.
enum class SysDeviceCategory
{
    lights,
    switches,
    sensors,
    plugs,
    bridge,
    other
};

QString rawValue(SysDeviceCategory category); // "Lights", "Switches", "Sensors", "Plugs", "Bridge", "Other"
std::optional<SysDeviceCategory> sysDeviceCategory(const QString &rawValue);
const std::vector<SysDeviceCategory> &allSysDeviceCategories();

// The group of a device from its services: a bridge service wins, then any sensor service, then any button or
// dial, then a light (a plug when its archetypes or product name say "plug"), else other. Reads only the record.
SysDeviceCategory sysCategory(const pellanor::Device &device);
// The symbol name of a device, by its group.
QString sysSymbol(const pellanor::Device &device);

}

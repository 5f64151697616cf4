#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace pellanor
{
class BridgeConnection;
struct Device;
}

namespace vantrelisk
{

// What deleting a device changes, worked out from the live store: the rooms and zones it disappears from, the
// scenes that lose it and the automations and entertainment areas that refer to it. Names are distinct and in
// code-point order.
struct SysDeleteConsequences
{
    std::vector<std::string> roomsAndZones;
    int sceneCount = 0;
    std::vector<std::string> automations;
    bool operator==(const SysDeleteConsequences &) const = default;
};

// From the references to the device and to each of its light services; other services are not followed.
SysDeleteConsequences sysDeleteConsequences(pellanor::BridgeConnection &bridge, const pellanor::Device &device);
// The consequence lines of the sheet, in order.
QStringList sysDeleteLines(const SysDeleteConsequences &consequences);
QString sysDeleteTitle(const pellanor::Device &device);
// The typed text must be the device's name exactly (canonically equivalent; no trimming, case counts).
bool sysDeleteNameMatches(const QString &typed, const pellanor::Device &device);

}

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "features/system/SysDeviceCategory.h"

namespace pellanor
{
class BridgeConnection;
struct Device;
}

namespace vantrelisk
{

// One row of the devices table, derived from the store at every redraw.
struct SysDeviceRow
{
    QString id;
    QString name;
    QString symbol;
    SysDeviceCategory category = SysDeviceCategory::other;
    QString room;
    QString product;
    QString model;
    QString manufacturer;
    QString firmware;
    QString zigbee; // display text
    std::optional<QString> zigbeeStatus;
    QString mac; // or a Green Power source id
    std::int64_t battery = -1; // percent; -1 without a level
    std::optional<QString> batteryState;
    QString update; // display text
    std::optional<QString> updateState;

    bool operator==(const SysDeviceRow &) const = default;

    static SysDeviceRow build(const pellanor::Device &device, pellanor::BridgeConnection &bridge);
};

// Every device of the bridge, in the store's name order.
std::vector<SysDeviceRow> sysDeviceRows(pellanor::BridgeConnection &bridge);

// A connectivity problem, a battery below 25 % or any firmware state but "no_update".
bool sysNeedsAttention(const SysDeviceRow &row);

struct SysDeviceFilter
{
    std::optional<SysDeviceCategory> category;
    bool issuesOnly = false;
    QString search;
};

// The rows that pass, in their order.
std::vector<SysDeviceRow> sysDevicesFiltered(const std::vector<SysDeviceRow> &rows, const SysDeviceFilter &filter);

// The table's columns in their declared order.
enum class SysDeviceColumn
{
    name,
    room,
    product,
    model,
    manufacturer,
    firmware,
    zigbee,
    mac,
    battery,
    update
};

struct SysDeviceColumnInfo
{
    SysDeviceColumn column;
    QString id; // kept in the saved arrangement
    QString title;
    int minWidth;
    int idealWidth;
    bool shownByDefault;
};
const std::vector<SysDeviceColumnInfo> &sysDeviceColumns();

struct SysDeviceSortKey
{
    SysDeviceColumn column = SysDeviceColumn::name;
    bool ascending = true;
    bool operator==(const SysDeviceSortKey &) const = default;
};
using SysDeviceSortOrder = std::vector<SysDeviceSortKey>;

// Stable: rows equal under every key keep their order.
void sysSortDevices(std::vector<SysDeviceRow> &rows, const SysDeviceSortOrder &order);
// The clicked column first; clicking the first key again turns it round.
SysDeviceSortOrder sysDeviceSortClicked(const SysDeviceSortOrder &order, SysDeviceColumn column);

struct SysDeviceSection
{
    SysDeviceCategory category;
    std::vector<SysDeviceRow> rows;
};
// The sorted rows by category, in the categories' order; empty categories left out.
std::vector<SysDeviceSection> sysDeviceSections(const std::vector<SysDeviceRow> &sorted);

// Where each column stands, whether it shows and how wide it is, as the user left them.
struct SysDeviceColumnState
{
    SysDeviceColumn column;
    bool visible = true;
    int width = 0;
};
// In shown order. Missing or unreadable entries take the declared place and defaults; the name always shows.
std::vector<SysDeviceColumnState> sysDeviceColumnsFromJSON(const QByteArray &json);
QByteArray sysDeviceColumnsToJSON(const std::vector<SysDeviceColumnState> &columns);

// The items of the table's menu for these devices (ids that find no device already left out); "-" is a divider.
QStringList sysDeviceMenuItems(const std::vector<pellanor::Device> &devices, pellanor::BridgeConnection &bridge);

// The names of the devices, one a line, no line feed at the end.
QString sysDeviceNames(const std::vector<pellanor::Device> &devices);

}

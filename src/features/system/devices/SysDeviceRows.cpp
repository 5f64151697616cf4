/*
 * Turns the bridge's stored devices into flat rows for a table, then filters, sorts and groups
 * those rows. SysDeviceRow::build does the joining: it reads a device with its services and room
 * once and copies the results into the row, so the later steps work on rows alone and never go
 * back to the bridge. The sort order and the column layout are plain values passed in and
 * returned, with no state kept here beyond the constant column table. That table also ties the
 * layout to its saved JSON, through the column ids. The menu items and the copied names work from
 * the devices themselves.
 */
#include "features/system/devices/SysDeviceRows.h"

#include <algorithm>

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "features/system/SysConnectionQueries.h"
#include "features/system/SysStatus.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/NameOrder.h"

using namespace Qt::StringLiterals;
using pellanor::Device;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

QString devText(const std::optional<std::string> &value)
{
    return value ? QString::fromStdString(*value) : QString();
}

// Fetches the device's services of one type and keeps the first, moved out of the temporary list.
// A device without such a service gives nullopt, which callers must test before reading a field.
template <class T> std::optional<T> devFirst(pellanor::BridgeConnection &bridge, const Device &device, ResourceType type)
{
    std::vector<T> records = bridge.services<T>(device, type);
    if (records.empty()) {
        return std::nullopt;
    }
    return std::move(records.front());
}

// Accepts a null object, so a failed lookup can be passed straight in. A missing key and a value
// that is not a string both give nullopt.
std::optional<QString> devString(const pellanor::JSONValue *object, std::string_view key)
{
    const pellanor::JSONValue *value = object ? object->find(key) : nullptr;
    if (!value || !value->asString()) {
        return std::nullopt;
    }
    return QString::fromStdString(*value->asString());
}

}

// Each source is optional: a missing room, product data, power or update record leaves its fields
// at the row's defaults instead of failing the row.
SysDeviceRow SysDeviceRow::build(const Device &device, pellanor::BridgeConnection &bridge)
{
    const auto zigbeeRecord = devFirst<pellanor::ZigbeeConnectivity>(bridge, device, ResourceType::zigbeeConnectivity);
    const auto power = devFirst<pellanor::DevicePower>(bridge, device, ResourceType::devicePower);
    const auto firmware = devFirst<pellanor::DeviceSoftwareUpdate>(bridge, device, ResourceType::deviceSoftwareUpdate);
    // Stays null when the device lists no zgpConnectivity service; devString then yields nothing
    // for both fallbacks below.
    const pellanor::JSONValue *greenPower = nullptr;
    if (const auto ids = device.serviceIds(ResourceType::zgpConnectivity); !ids.empty()) {
        greenPower = bridge.bucket(ResourceType::zgpConnectivity).find(ids.front());
    }

    SysDeviceRow row;
    row.id = QString::fromStdString(device.id);
    row.name = QString::fromStdString(device.name());
    row.symbol = sysSymbol(device);
    row.category = sysCategory(device);
    if (const auto room = sysRoom(bridge, device)) {
        row.room = QString::fromStdString(room->name());
    }
    if (device.productData) {
        row.product = devText(device.productData->productName);
        row.model = devText(device.productData->modelId);
        row.manufacturer = devText(device.productData->manufacturerName);
        row.firmware = devText(device.productData->softwareVersion);
    }
    // Status and MAC fall back separately, so a Zigbee record that has a status but no address
    // still takes its address from the other record's source_id.
    if (zigbeeRecord && zigbeeRecord->status) {
        row.zigbeeStatus = QString::fromStdString(*zigbeeRecord->status);
    } else {
        row.zigbeeStatus = devString(greenPower, "status");
    }
    if (zigbeeRecord && zigbeeRecord->macAddress) {
        row.mac = QString::fromStdString(*zigbeeRecord->macAddress);
    } else {
        row.mac = devString(greenPower, "source_id").value_or(QString());
    }
    // Only the label is set for a bridge without a status. zigbeeStatus stays empty, so
    // sysNeedsAttention does not count the bridge as disconnected.
    if (row.zigbeeStatus) {
        row.zigbee = SysZigbeeStatusStyle::label(row.zigbeeStatus);
    } else if (device.isBridge()) {
        row.zigbee = u"Coordinator"_s;
    }
    if (power && power->powerState) {
        // -1 marks a power state without a level. It lies outside the range sysNeedsAttention
        // tests, and it sorts below 0 percent.
        row.battery = power->powerState->batteryLevel.value_or(-1);
        row.batteryState = power->powerState->batteryState ? std::optional(devText(power->powerState->batteryState))
                                                            : std::nullopt;
    }
    if (firmware && firmware->state) {
        row.updateState = QString::fromStdString(*firmware->state);
    }
    row.update = SysUpdateState::label(row.updateState);
    return row;
}

std::vector<SysDeviceRow> sysDeviceRows(pellanor::BridgeConnection &bridge)
{
    const auto devices = bridge.devices();
    std::vector<SysDeviceRow> rows;
    rows.reserve(devices->size());
    for (const Device &device : *devices) {
        rows.push_back(SysDeviceRow::build(device, bridge));
    }
    return rows;
}

// Absent values never count as a problem: a status or update state must be present and differ from
// its good value. For the battery, 24 counts, while 25 and the unknown level -1 do not.
bool sysNeedsAttention(const SysDeviceRow &row)
{
    return (row.zigbeeStatus && *row.zigbeeStatus != u"connected"_s) || (row.battery >= 0 && row.battery < 25)
        || (row.updateState && *row.updateState != u"no_update"_s);
}

// A row must pass the category, the issues test and the search, and kept rows stay in their given
// order. Spaces and tabs are cut from the ends of the query only, so " living room " searches for
// "living room", and a query of blanks alone filters nothing.
std::vector<SysDeviceRow> sysDevicesFiltered(const std::vector<SysDeviceRow> &rows, const SysDeviceFilter &filter)
{
    QString query = filter.search;
    while (!query.isEmpty() && (query.front() == u' ' || query.front() == u'\t')) {
        query.remove(0, 1);
    }
    while (!query.isEmpty() && (query.back() == u' ' || query.back() == u'\t')) {
        query.chop(1);
    }
    std::vector<SysDeviceRow> kept;
    kept.reserve(rows.size());
    for (const SysDeviceRow &row : rows) {
        if (filter.category && *filter.category != row.category) {
            continue;
        }
        if (filter.issuesOnly && !sysNeedsAttention(row)) {
            continue;
        }
        if (!query.isEmpty()) {
            // One field containing the whole query is enough; words are not matched across fields.
            // The battery level and the category are not searched.
            const QString *fields[] = { &row.name, &row.room, &row.product, &row.model, &row.manufacturer,
                &row.firmware, &row.mac, &row.zigbee, &row.update, &row.id };
            if (std::none_of(std::begin(fields), std::end(fields),
                    [&query](const QString *field) { return field->contains(query, Qt::CaseInsensitive); })) {
                continue;
            }
        }
        kept.push_back(row);
    }
    return kept;
}

// The entries must stay in the order of the SysDeviceColumn values, because sysDeviceColumnsToJSON
// uses a column's value as an index here. The ids are what saved layouts refer to: after renaming
// one, its stored entry no longer matches and the column returns to its defaults.
const std::vector<SysDeviceColumnInfo> &sysDeviceColumns()
{
    static const std::vector<SysDeviceColumnInfo> columns {
        { SysDeviceColumn::name, u"name"_s, u"Name"_s, 150, 220, true },
        { SysDeviceColumn::room, u"room"_s, u"Room"_s, 70, 120, true },
        { SysDeviceColumn::product, u"product"_s, u"Product"_s, 100, 170, true },
        { SysDeviceColumn::model, u"model"_s, u"Model"_s, 60, 80, true },
        { SysDeviceColumn::manufacturer, u"manufacturer"_s, u"Manufacturer"_s, 80, 150, false },
        { SysDeviceColumn::firmware, u"firmware"_s, u"Firmware"_s, 70, 110, true },
        { SysDeviceColumn::zigbee, u"zigbee"_s, u"Zigbee"_s, 60, 80, true },
        { SysDeviceColumn::mac, u"mac"_s, u"MAC"_s, 100, 150, false },
        { SysDeviceColumn::battery, u"battery"_s, u"Battery"_s, 50, 70, true },
        { SysDeviceColumn::update, u"update"_s, u"Update"_s, 70, 110, true },
    };
    return columns;
}

namespace
{

enum class DevComparison
{
    localized,
    plain,
    numeric
};

// Picks how a column sorts: collation keys for names and other prose, the number for the battery,
// and QString's own comparison for the codes and labels left to the default.
DevComparison devComparison(SysDeviceColumn column)
{
    switch (column) {
    case SysDeviceColumn::name:
    case SysDeviceColumn::room:
    case SysDeviceColumn::product:
    case SysDeviceColumn::manufacturer:
        return DevComparison::localized;
    case SysDeviceColumn::battery:
        return DevComparison::numeric;
    default:
        return DevComparison::plain;
    }
}

// Returns a reference into the row, so the row must outlive its use. The battery has no text of
// its own and is compared as a number before this would be called for it.
const QString &devValue(const SysDeviceRow &row, SysDeviceColumn column)
{
    switch (column) {
    case SysDeviceColumn::name:
        return row.name;
    case SysDeviceColumn::room:
        return row.room;
    case SysDeviceColumn::product:
        return row.product;
    case SysDeviceColumn::model:
        return row.model;
    case SysDeviceColumn::manufacturer:
        return row.manufacturer;
    case SysDeviceColumn::firmware:
        return row.firmware;
    case SysDeviceColumn::zigbee:
        return row.zigbee;
    case SysDeviceColumn::mac:
        return row.mac;
    case SysDeviceColumn::update:
    case SysDeviceColumn::battery:
        break;
    }
    return row.update;
}

}

// Sorts by the first key and uses each later one only to break ties. Rows equal in all keys keep
// their earlier order, as the sort is stable.
void sysSortDevices(std::vector<SysDeviceRow> &rows, const SysDeviceSortOrder &order)
{
    if (order.empty() || rows.size() < 2) {
        return;
    }
    const QCollator collator = pellanor::nameCollator();
    // Collation keys once per row and key, not per comparison.
    std::vector<std::vector<QCollatorSortKey>> keys(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (devComparison(order[k].column) == DevComparison::localized) {
            keys[k].reserve(rows.size());
            for (const SysDeviceRow &row : rows) {
                keys[k].push_back(collator.sortKey(devValue(row, order[k].column)));
            }
        }
    }
    // Positions are sorted instead of rows. The collation keys are stored by original position, so
    // the rows must not move until the sort is done.
    std::vector<std::size_t> index(rows.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        index[i] = i;
    }
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            const SysDeviceColumn column = order[k].column;
            int c = 0;
            switch (devComparison(column)) {
            case DevComparison::localized:
                c = keys[k][a].compare(keys[k][b]);
                break;
            case DevComparison::plain:
                c = devValue(rows[a], column).compare(devValue(rows[b], column));
                break;
            case DevComparison::numeric:
                c = rows[a].battery < rows[b].battery ? -1 : (rows[a].battery > rows[b].battery ? 1 : 0);
                break;
            }
            if (c != 0) {
                // The direction belongs to each key, so descending by room can still break ties
                // ascending by name.
                return order[k].ascending ? c < 0 : c > 0;
            }
        }
        return false;
    });
    std::vector<SysDeviceRow> sorted;
    sorted.reserve(rows.size());
    // Every position occurs once in the index, so no row is moved from twice.
    for (std::size_t i : index) {
        sorted.push_back(std::move(rows[i]));
    }
    rows = std::move(sorted);
}

// Clicking the leading column flips its direction. Another column goes to the front, ascending,
// and the older keys remain behind it as tie-breakers. With name ascending then room descending, a
// click on room gives room ascending, then name ascending.
SysDeviceSortOrder sysDeviceSortClicked(const SysDeviceSortOrder &order, SysDeviceColumn column)
{
    if (!order.empty() && order.front().column == column) {
        SysDeviceSortOrder turned = order;
        turned.front().ascending = !turned.front().ascending;
        return turned;
    }
    SysDeviceSortOrder result { { column, true } };
    for (const SysDeviceSortKey &key : order) {
        if (key.column != column) {
            result.push_back(key);
        }
    }
    return result;
}

// Sections follow the order of allSysDeviceCategories, and rows inside one keep the order they
// came in, so sort first. Categories without rows get no section.
std::vector<SysDeviceSection> sysDeviceSections(const std::vector<SysDeviceRow> &sorted)
{
    std::vector<SysDeviceSection> sections;
    for (SysDeviceCategory category : allSysDeviceCategories()) {
        SysDeviceSection section { category, {} };
        for (const SysDeviceRow &row : sorted) {
            if (row.category == category) {
                section.rows.push_back(row);
            }
        }
        if (!section.rows.empty()) {
            sections.push_back(std::move(section));
        }
    }
    return sections;
}

// Stored columns come first, in their stored order, followed by the declared ones the JSON lacks.
// Unreadable JSON parses to an empty list and so gives the default layout. Unknown ids are
// ignored, and for a repeated id the first entry wins.
std::vector<SysDeviceColumnState> sysDeviceColumnsFromJSON(const QByteArray &json)
{
    const auto &declared = sysDeviceColumns();
    std::vector<SysDeviceColumnState> result;
    std::vector<bool> placed(declared.size(), false);
    const QJsonArray stored = QJsonDocument::fromJson(json).object().value(u"columns"_s).toArray();
    for (const QJsonValue &value : stored) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(u"id"_s).toString();
        for (std::size_t i = 0; i < declared.size(); ++i) {
            if (declared[i].id != id || placed[i]) {
                continue;
            }
            placed[i] = true;
            const int width = entry.value(u"width"_s).toInt(declared[i].idealWidth);
            // The name column is shown whatever was stored. A narrow width is raised to the
            // minimum: with a minimum of 70, a stored 40 becomes 70, while a missing width takes
            // the ideal one.
            result.push_back({ declared[i].column,
                declared[i].column == SysDeviceColumn::name
                    || entry.value(u"visible"_s).toBool(declared[i].shownByDefault),
                std::max(width, declared[i].minWidth) });
        }
    }
    for (std::size_t i = 0; i < declared.size(); ++i) {
        if (!placed[i]) {
            result.push_back({ declared[i].column, declared[i].shownByDefault, declared[i].idealWidth });
        }
    }
    return result;
}

QByteArray sysDeviceColumnsToJSON(const std::vector<SysDeviceColumnState> &columns)
{
    QJsonArray list;
    for (const SysDeviceColumnState &state : columns) {
        list.append(QJsonObject { { u"id"_s, sysDeviceColumns()[std::size_t(state.column)].id },
            { u"visible"_s, state.visible }, { u"width"_s, state.width } });
    }
    return QJsonDocument(QJsonObject { { u"columns"_s, list } }).toJson(QJsonDocument::Compact);
}

// Several devices share only the two actions that suit a group. A bridge gets no item to edit,
// replace or delete it. "-" stands between groups of items.
QStringList sysDeviceMenuItems(const std::vector<Device> &devices, pellanor::BridgeConnection &bridge)
{
    if (devices.empty()) {
        return {};
    }
    if (devices.size() > 1) {
        return { u"Identify"_s, u"Copy Names"_s };
    }
    const Device &device = devices.front();
    QStringList items { u"Identify"_s };
    if (!device.isBridge()) {
        items << u"Edit Name & Room\u2026"_s;
    }
    items << u"Show in Inspector"_s << u"Show in API Explorer"_s << u"-"_s << u"Copy ID"_s;
    // Only the Zigbee record's address brings the copy item; a source_id shown as the row's MAC
    // does not.
    const auto zigbee = devFirst<pellanor::ZigbeeConnectivity>(bridge, device, ResourceType::zigbeeConnectivity);
    if (zigbee && zigbee->macAddress) {
        items << u"Copy MAC Address"_s;
    }
    items << u"Copy JSON"_s;
    if (!device.isBridge()) {
        items << u"-"_s;
        if (!device.serviceIds(ResourceType::light).empty()) {
            items << u"Replace Light\u2026"_s;
        }
        items << u"Delete Device\u2026"_s;
    }
    return items;
}

// One name per line in the given order, without a trailing line break; an empty list gives empty
// text.
QString sysDeviceNames(const std::vector<Device> &devices)
{
    QStringList names;
    for (const Device &device : devices) {
        names << QString::fromStdString(device.name());
    }
    return names.join(u'\n');
}

}

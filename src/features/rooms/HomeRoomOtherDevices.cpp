/*
 * Lists the devices of a room that give no light and keeps a row of widgets for each. A room
 * record goes in through setRoom, homeOtherDevices turns it into plain row values, and these are
 * compared with the values on show to decide whether the widgets need work. If they do, makeRow
 * builds the widgets of a device not shown before, and fill writes the values into new and kept
 * rows alike. Rows are found by device id, so a device keeps its widgets when its name, battery or
 * place changes. The widgets belong to their Qt parents; the map holds plain pointers to them.
 */
#include "features/rooms/HomeRoomOtherDevices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/home/HomeSmallViews.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/DeviceCommands.h"
#include "shared/Buttons.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::ResourceType;

namespace vantrelisk
{

// The first match wins, so a device with both a motion and a button service shows as a sensor.
QString homeDeviceSymbol(const pellanor::Device &device)
{
    if (!device.serviceIds(ResourceType::motion).empty()) {
        return u"sensor"_s;
    }
    if (!device.serviceIds(ResourceType::button).empty()) {
        return u"lightswitch.on"_s;
    }
    if (!device.serviceIds(ResourceType::contact).empty()) {
        return u"door.left.hand.closed"_s;
    }
    return u"cpu"_s;
}

bool homeBatteryIsLow(std::int64_t level)
{
    // The bound is exclusive: 19 is low, 20 is not. A row's battery symbol and its colour both
    // rest on this test, so they switch at the same level.
    return level < 20;
}

QString homeBatterySymbol(std::int64_t level)
{
    return homeBatteryIsLow(level) ? u"battery.25percent"_s : u"battery.75percent"_s;
}

// A room holding a lamp, a motion sensor and a wall switch gives two rows, the sensor and the
// switch in the order of the room's children.
std::vector<HomeOtherDevice> homeOtherDevices(pellanor::BridgeConnection &connection, const pellanor::HueGroup &room)
{
    std::vector<HomeOtherDevice> devices;
    for (const pellanor::ResourceRef &child : room.children) {
        if (child.rtype != ResourceType::device) {
            continue;
        }
        const auto device = connection.device(child.rid);
        if (!device || !device->serviceIds(ResourceType::light).empty()) {
            continue;
        }
        HomeOtherDevice row { .id = device->id,
            .name = pellanor::toQString(device->name()),
            .product = {},
            .symbol = homeDeviceSymbol(*device),
            .battery = std::nullopt };
        if (device->productData && device->productData->productName) {
            row.product = pellanor::toQString(*device->productData->productName);
        }
        // Only the first power service counts. Without one, or without a power state in it, the
        // battery stays empty and fill hides that part of the row.
        const auto power = connection.services<pellanor::DevicePower>(*device, ResourceType::devicePower);
        if (!power.empty() && power.front().powerState) {
            row.battery = power.front().powerState->batteryLevel;
        }
        devices.push_back(std::move(row));
    }
    return devices;
}

// The layout is built on m_rowsWidget, so that member must stay declared before m_rows. setRoom
// comes last because it adds rows to the layout and sets the visibility.
HomeRoomOtherDevices::HomeRoomOtherDevices(
    pellanor::BridgeConnection &connection, const pellanor::HueGroup &room, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_room(room)
    , m_card(new HomeCard(u"Other devices"_s, u"switch.2"_s, this))
    , m_rowsWidget(new QWidget)
    , m_rows(new QVBoxLayout(m_rowsWidget))
{
    setObjectName(u"otherDevices"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    m_card->setContent(m_rowsWidget);
    setRoom(room);
}

QWidget *HomeRoomOtherDevices::row(const std::string &deviceID) const
{
    const auto found = m_rowsByID.find(deviceID);
    return found == m_rowsByID.end() ? nullptr : found->second.widget;
}

// Creates the widgets without values, so fill must follow. The new row has m_rowsWidget as its
// parent but is not in the layout yet; setRoom puts it there.
HomeRoomOtherDevices::Row HomeRoomOtherDevices::makeRow(const std::string &deviceID)
{
    Row row {};
    row.widget = new QWidget(m_rowsWidget);
    row.widget->setObjectName(u"otherDevice"_s);
    auto *line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    row.symbol = new QLabel(row.widget);
    row.symbol->setFixedWidth(24);
    row.symbol->setAlignment(Qt::AlignCenter);
    line->addWidget(row.symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    row.name = new QLabel(row.widget);
    row.name->setObjectName(u"deviceName"_s);
    texts->addWidget(row.name);
    row.product = new QLabel(row.widget);
    row.product->setObjectName(u"deviceProduct"_s);
    row.product->setFont(textFont(TextStyle::caption));
    setTextRole(row.product, Theme::secondaryLabel);
    texts->addWidget(row.product);
    line->addLayout(texts);
    line->addStretch(1);
    row.battery = new QWidget(row.widget);
    auto *battery = new QHBoxLayout(row.battery);
    battery->setContentsMargins(0, 0, 0, 0);
    battery->setSpacing(3);
    row.batteryIcon = new QLabel(row.battery);
    battery->addWidget(row.batteryIcon);
    row.batteryText = new QLabel(row.battery);
    row.batteryText->setObjectName(u"deviceBattery"_s);
    row.batteryText->setFont(figureFont(TextStyle::caption));
    battery->addWidget(row.batteryText);
    line->addWidget(row.battery);
    row.identify = new QPushButton(u"Identify"_s, row.widget);
    row.identify->setObjectName(u"identifyDevice"_s);
    setControlSize(row.identify, ControlSize::small);
    line->addWidget(row.identify);
    // The slot holds its own copy of the id and a guarded pointer, so a click after the connection
    // is gone does nothing. Deleting the row deletes the button and ends the slot with it.
    QPointer<pellanor::BridgeConnection> bridge(&m_connection);
    connect(row.identify, &QPushButton::clicked, this, [bridge, deviceID] {
        if (bridge) {
            pellanor::identify(*bridge, deviceID);
        }
    });
    return row;
}

void HomeRoomOtherDevices::fill(Row &row, const HomeOtherDevice &device)
{
    const QColor secondary = Theme::color(Theme::secondaryLabel, palette());
    row.symbol->setPixmap(symbolPixmap(device.symbol, QSize(18, 18), secondary, devicePixelRatioF()));
    row.name->setText(device.name);
    row.product->setText(device.product.isEmpty() ? u" "_s : device.product); // an empty line, not a shorter row
    row.battery->setVisible(device.battery.has_value());
    if (device.battery) {
        const bool low = homeBatteryIsLow(*device.battery);
        const Theme::Role role = low ? Theme::orange : Theme::secondaryLabel;
        row.batteryIcon->setPixmap(symbolPixmap(homeBatterySymbol(*device.battery), QSize(16, 12),
            Theme::color(role, palette()), devicePixelRatioF()));
        row.batteryText->setText(QString::number(*device.battery) + u'%');
        setTextRole(row.batteryText, role);
    }
}

void HomeRoomOtherDevices::setRoom(const pellanor::HueGroup &room)
{
    m_room = room;
    std::vector<HomeOtherDevice> devices = homeOtherDevices(m_connection, room);
    // Equal values mean the rows already show them, so the widgets stay untouched. A first call
    // for a room without other devices also ends here, with both lists empty, and hides the card.
    if (devices == m_devices && !m_rowsByID.empty() == !devices.empty()) {
        setVisible(!devices.empty());
        return;
    }
    m_devices = std::move(devices);
    std::map<std::string, Row> kept;
    for (const HomeOtherDevice &device : m_devices) {
        auto found = m_rowsByID.find(device.id);
        // The row is copied out before its entry is erased, since erasing invalidates the
        // iterator. After the loop m_rowsByID holds just the rows whose devices have left the
        // list.
        Row row = found != m_rowsByID.end() ? found->second : makeRow(device.id);
        if (found != m_rowsByID.end()) {
            m_rowsByID.erase(found);
        }
        fill(row, device);
        kept.emplace(device.id, row);
    }
    for (auto &[id, row] : m_rowsByID) {
        // This takes the labels and the button along, and Qt drops the deleted widget from the
        // layout.
        delete row.widget;
    }
    m_rowsByID = std::move(kept);
    for (const HomeOtherDevice &device : m_devices) {
        QWidget *widget = m_rowsByID.at(device.id).widget;
        // Moving each widget to the end in turn leaves the layout in the order of m_devices. With
        // A, B laid out and B, A wanted, B goes to the end first, then A, which gives B, A. For a
        // new row the removal does nothing.
        m_rows->removeWidget(widget);
        m_rows->addWidget(widget);
    }
    setVisible(!m_devices.empty());
}

}

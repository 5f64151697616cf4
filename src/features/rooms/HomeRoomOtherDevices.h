#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "pellanor/model/HueGroup.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
struct Device;
}

namespace vantrelisk
{

class HomeCard;

// One device of a room that offers no light: switches, sensors and the like.
struct HomeOtherDevice
{
    std::string id;
    QString name;
    QString product; // empty without product data
    QString symbol;
    std::optional<std::int64_t> battery; // percent
    bool operator==(const HomeOtherDevice &) const = default;
};

// The room's device children in their order, without those the store lacks and those with a light service.
std::vector<HomeOtherDevice> homeOtherDevices(pellanor::BridgeConnection &connection, const pellanor::HueGroup &room);
// Motion before button before contact; "cpu" for anything else.
QString homeDeviceSymbol(const pellanor::Device &device);
// A level below 20 is low: shown in orange with the quarter battery.
bool homeBatteryIsLow(std::int64_t level);
QString homeBatterySymbol(std::int64_t level);

// The "Other devices" card of a room's page: one row per other device with its battery and an "Identify" button.
// It hides itself while the room has none; rows are kept per device.
class HomeRoomOtherDevices final : public QWidget
{
    Q_OBJECT

public:
    HomeRoomOtherDevices(pellanor::BridgeConnection &connection, const pellanor::HueGroup &room,
        QWidget *parent = nullptr);

    void setRoom(const pellanor::HueGroup &room);
    const std::vector<HomeOtherDevice> &shown() const { return m_devices; }
    QWidget *row(const std::string &deviceID) const;

private:
    struct Row
    {
        QWidget *widget;
        QLabel *symbol;
        QLabel *name;
        QLabel *product;
        QWidget *battery;
        QLabel *batteryIcon;
        QLabel *batteryText;
        QPushButton *identify;
    };
    Row makeRow(const std::string &deviceID);
    void fill(Row &row, const HomeOtherDevice &device);

    pellanor::BridgeConnection &m_connection;
    pellanor::HueGroup m_room;
    HomeCard *m_card;
    QWidget *m_rowsWidget;
    QVBoxLayout *m_rows;
    std::map<std::string, Row> m_rowsByID;
    std::vector<HomeOtherDevice> m_devices;
};

}

#pragma once

#include <optional>

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "pellanor/model/DeviceRecords.h"

class QLabel;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// `base` scaled by `factor`, in points or pixels as `base` is sized, bold or not.
QFont scaledFont(const QFont &base, double factor, bool bold);

// The line under a device's name: its room ("Not in a room" without one), then the detail, joined by " · ".
QString deviceNameAndRoomSubtitle(
    pellanor::BridgeConnection &bridge, const pellanor::Device &device, const std::optional<QString> &detail);

// A device's name over its room and an optional detail.
class DeviceNameAndRoom final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceNameAndRoom)

public:
    DeviceNameAndRoom(pellanor::BridgeConnection &bridge, pellanor::Device device,
        std::optional<QString> detail = std::nullopt, QWidget *parent = nullptr);

private:
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Device m_device;
    std::optional<QString> m_detail;
    QLabel *m_name = nullptr;
    QLabel *m_subtitle = nullptr;
};

}

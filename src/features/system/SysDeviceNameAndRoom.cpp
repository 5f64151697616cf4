/*
 * Shows a device's name in large bold type over a line with its room and an optional detail. The
 * name is set once at construction, while the room line is rebuilt by `refresh`, first directly
 * and then whenever the watcher on room resources reports a change.
 */
#include "features/system/SysDeviceNameAndRoom.h"

#include <QLabel>
#include <QVBoxLayout>

#include "features/system/SysConnectionQueries.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/DisplayText.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::Device;

namespace vantrelisk
{

// Qt reports a point size of -1 for a font sized in pixels, so the sign picks the unit. Pixel
// sizes are whole numbers: 13 scaled by 1.7 is 22.1 and becomes 22.
QFont scaledFont(const QFont &base, double factor, bool bold)
{
    QFont font = base;
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else {
        font.setPixelSize(qRound(font.pixelSize() * factor));
    }
    font.setBold(bold);
    return font;
}

QString deviceNameAndRoomSubtitle(BridgeConnection &bridge, const Device &device, const std::optional<QString> &detail)
{
    const auto room = sysRoom(bridge, device);
    QString text = room ? isolated(pellanor::toQString(room->name())) : u"Not in a room"_s;
    if (detail) {
        text += u" \u00B7 "_s + *detail;
    }
    return text;
}

DeviceNameAndRoom::DeviceNameAndRoom(
    BridgeConnection &bridge, Device device, std::optional<QString> detail, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_device(std::move(device))
    , m_detail(std::move(detail))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    m_name = new QLabel(pellanor::toQString(m_device.name()), this);
    m_name->setObjectName(u"name"_s);
    m_name->setFont(scaledFont(font(), 1.7, true));
    stack->addWidget(m_name);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(u"subtitle"_s);
    setTextRole(m_subtitle, Theme::secondaryLabel);
    stack->addWidget(m_subtitle);
    auto *rooms = new pellanor::ConnectionWatcher(bridge, { pellanor::ResourceType::room }, {}, this);
    connect(rooms, &pellanor::ConnectionWatcher::changed, this, &DeviceNameAndRoom::refresh);
    // Fills the line at once, without waiting for a first change; `m_subtitle` must exist by now.
    refresh();
}

void DeviceNameAndRoom::refresh()
{
    // The pointer turns null when the bridge is destroyed; the last text then stays.
    if (m_bridge) {
        m_subtitle->setText(deviceNameAndRoomSubtitle(*m_bridge, m_device, m_detail));
    }
}

}

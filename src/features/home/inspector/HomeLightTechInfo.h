#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/Light.h"

class QGridLayout;
class QPushButton;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// One line of the technical facts; shown only with a value that is not empty.
struct HomeFact
{
    QString label;
    std::optional<QString> value;
    bool monospaced = false;
    bool operator==(const HomeFact &) const = default;
};

// What the facts are made of, read from the connection's mirror.
struct HomeTechSources
{
    std::optional<pellanor::Device> device;
    std::optional<pellanor::ZigbeeConnectivity> zigbee;
    std::optional<pellanor::DeviceSoftwareUpdate> update;
    std::optional<std::string> room;
    std::vector<std::string> zones;
};
HomeTechSources homeTechSources(pellanor::BridgeConnection &bridge, const pellanor::Light &light);

// The 22 fact rows in order, each with its value or none.
std::vector<HomeFact> homeTechFacts(const pellanor::Light &light, const HomeTechSources &sources);
QString homeGamutText(const pellanor::Light &light);
QString homeMirekText(std::int64_t minimum, std::int64_t maximum);

// The stored JSON of a resource as pretty text with sorted keys; empty when the store holds none.
QString homeStoredJSON(pellanor::BridgeConnection &bridge, const pellanor::ResourceType &type, const std::string &id);

// What the bridge knows about a light and its device, read-only, each fact copyable.
class HomeLightTechInfo final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLightTechInfo)

public:
    HomeLightTechInfo(pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent = nullptr);
    void setLight(pellanor::Light light);

    void copyLightJSON();
    void copyDeviceJSON();

private:
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Light m_light;
    std::optional<std::string> m_deviceID;
    std::vector<HomeFact> m_facts; // as the grid shows them
    QWidget *m_grid = nullptr;
    QPushButton *m_copyDevice = nullptr;
};

}

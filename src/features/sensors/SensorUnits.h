#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/MotionAreaConfiguration.h"
#include "pellanor/model/SensorRecords.h"
#include "shared/Theme.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// One sensor device with the services the Sensors screen shows.
struct SysSensorUnit
{
    pellanor::Device device;
    std::optional<pellanor::MotionSensor> motion; // "motion", else "camera_motion"
    std::optional<pellanor::TemperatureSensor> temperature;
    std::optional<pellanor::LightLevelSensor> light;
    std::optional<pellanor::ContactSensor> contact;
    std::vector<std::string> tamperIDs;
    std::optional<pellanor::DevicePower> power;
    std::optional<pellanor::ZigbeeConnectivity> zigbee;
    std::shared_ptr<const pellanor::HueGroup> room;

    const std::string &id() const { return device.id; }
    QString symbol() const;
    bool lowBattery() const; // under 25 % or reported "low"
};

// One MotionAware area with its two motion services.
struct SysMotionArea
{
    pellanor::MotionAreaConfiguration config;
    pellanor::JSONValue raw;
    std::optional<pellanor::MotionSensor> convenience;
    std::optional<pellanor::JSONValue> convenienceRaw;
    std::optional<pellanor::MotionSensor> security;
    std::optional<pellanor::JSONValue> securityRaw;

    const std::string &id() const { return config.id; }
    QString label() const; // "<name> (MotionAware)"
};

// Sensor devices in the connection's device order; devices without a sensor service are left out.
std::vector<SysSensorUnit> sysSensorUnits(pellanor::BridgeConnection &connection);
// Motion areas by name (numbers by value), equal names in id order.
std::vector<SysMotionArea> sysMotionAreas(pellanor::BridgeConnection &connection);

// The names that label the units' series, lanes and tiles: the device name, and where two devices share it, the
// room in parentheses, then a number, so that no two units read alike and no line joins two sensors.
std::vector<QString> sysUnitLabels(const std::vector<SysSensorUnit> &units);

namespace SysSensorText
{
QString sensitivity(std::int64_t level, std::int64_t maximum);
struct Health
{
    QString text;
    Theme::Role tint;
};
Health health(const std::optional<std::string> &value);
}

}

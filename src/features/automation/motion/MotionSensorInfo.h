#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/SensorRecords.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// One motion sensor of a bridge with the services, room and classic ids that the Motion screens work from.
struct MotionSensorInfo
{
    pellanor::Device device;
    pellanor::MotionSensor motion; // the device's first motion service
    std::optional<pellanor::LightLevelSensor> light;
    std::optional<pellanor::TemperatureSensor> temperature;
    std::optional<pellanor::DevicePower> power;
    std::optional<pellanor::HueGroup> room;
    std::optional<std::string> v1PresenceID; // the classic presence sensor; none: it can't be set up
    std::optional<std::string> v1LightLevelID;

    const std::string &id() const { return device.id; }

    // Every device with a motion service, by name and then id in code-point order (not the locale's). Main thread.
    static std::vector<MotionSensorInfo> all(pellanor::BridgeConnection &bridge);
};

}

/*
 * Collects the services, battery, room and classic ids of each device that has a motion service
 * into one record. all() first sorts pointers to the devices and then builds the records in that
 * order, while the two helpers fetch a single service and look up a classic id. A record holds its
 * own copies, so it stays usable once the device list is gone.
 */
#include "features/automation/motion/MotionSensorInfo.h"

#include <algorithm>
#include <utility>

#include "features/system/SysConnectionQueries.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Address.h"

using namespace pellanor;

namespace vantrelisk
{

namespace
{

// The classic id of a service, from the "id_v1" the bridge reported with it.
std::optional<std::string> classicID(BridgeConnection &bridge, const ResourceType &type, const std::string &id)
{
    // The record, its "id_v1" or a text in it may each be absent, and an address without an id
    // gives none too.
    const JSONValue *json = bridge.bucket(type).find(id);
    const JSONValue *path = json ? json->find("id_v1") : nullptr;
    const std::string *text = path ? path->asString() : nullptr;
    if (!text) {
        return std::nullopt;
    }
    return V1Address(*text).id;
}

template <class T> std::optional<T> first(BridgeConnection &bridge, const Device &device, const ResourceType &type)
{
    // The vector is local, so its front can be moved out; further services of the type are
    // dropped.
    std::vector<T> found = bridge.services<T>(device, type);
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

}

std::vector<MotionSensorInfo> MotionSensorInfo::all(BridgeConnection &bridge)
{
    // The pointers in order lead into this list, so it has to live until the loop below ends.
    const auto devices = bridge.devices();
    std::vector<std::pair<std::string, const Device *>> order;
    order.reserve(devices->size());
    for (const Device &device : *devices) {
        order.emplace_back(device.name(), &device);
    }
    // Byte order of UTF-8 is code-point order.
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return a.second->id < b.second->id;
    });

    std::vector<MotionSensorInfo> infos;
    infos.reserve(order.size()); // a record's move may throw, so a growing vector would copy them all
    for (const auto &[name, device] : order) {
        std::optional<MotionSensor> motion = first<MotionSensor>(bridge, *device, ResourceType::motion);
        if (!motion) {
            continue;
        }
        std::optional<LightLevelSensor> light = first<LightLevelSensor>(bridge, *device, ResourceType::lightLevel);
        const auto room = sysRoom(bridge, *device);
        // Both ids are looked up before motion and light are moved into the record.
        std::optional<std::string> presenceID = classicID(bridge, ResourceType::motion, motion->id);
        std::optional<std::string> lightID
            = light ? classicID(bridge, ResourceType::lightLevel, light->id) : std::nullopt;
        MotionSensorInfo info { .device = *device,
            .motion = std::move(*motion),
            .light = std::move(light),
            .temperature = first<TemperatureSensor>(bridge, *device, ResourceType::temperature),
            .power = first<DevicePower>(bridge, *device, ResourceType::devicePower),
            .room = room ? std::optional<HueGroup>(*room) : std::nullopt,
            .v1PresenceID = std::move(presenceID),
            .v1LightLevelID = std::move(lightID) };
        infos.push_back(std::move(info));
    }
    return infos;
}

}

/*
 * Both lookups scan what the connection holds at the time of the call and keep nothing between
 * calls. The room search stops at the first match; the reference search walks the bucket of each
 * known type, then sorts what it found for display.
 */
#include "features/system/SysConnectionQueries.h"

#include <algorithm>

#include "features/system/SysJSON.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace vantrelisk
{

std::shared_ptr<const pellanor::HueGroup> sysRoom(
    pellanor::BridgeConnection &connection, const pellanor::Device &device)
{
    // A room's children can name either the device or its light services, so the light ids are
    // gathered once, before the loops.
    const std::vector<std::string> lights = device.serviceIds(ResourceType::light);
    const auto rooms = connection.rooms();
    if (!rooms) {
        return nullptr;
    }
    for (const pellanor::HueGroup &room : *rooms) {
        for (const ResourceRef &child : room.children) {
            if (child.rid == device.id || std::find(lights.begin(), lights.end(), child.rid) != lights.end()) {
                // Hands out a copy, so the result stays valid after the `rooms` list is released.
                return std::make_shared<const pellanor::HueGroup>(room);
            }
        }
    }
    return nullptr;
}

std::vector<ResourceRef> sysReferences(pellanor::BridgeConnection &connection, const std::string &id)
{
    struct Found
    {
        ResourceRef ref;
        std::string name;
    };
    std::vector<Found> found;
    for (const ResourceType &type : connection.knownTypes()) {
        for (const auto &[resourceID, json] : connection.bucket(type).raw()) {
            if (resourceID != id && SysJSON::contains(json, id)) {
                found.push_back({ ResourceRef { .rid = resourceID, .rtype = type }, {} });
            }
        }
    }
    // Names are looked up once per entry before sorting, so the comparator only compares strings.
    for (Found &entry : found) {
        entry.name = pellanor::resourceName(connection, entry.ref);
    }
    // Stable, so entries equal in type and name keep the order of the scan.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.ref.rtype.rawValue() != b.ref.rtype.rawValue()) {
            return a.ref.rtype.rawValue() < b.ref.rtype.rawValue();
        }
        return a.name < b.name;
    });
    std::vector<ResourceRef> result;
    result.reserve(found.size());
    for (Found &entry : found) {
        result.push_back(std::move(entry.ref));
    }
    return result;
}

}

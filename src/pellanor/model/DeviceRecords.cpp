/*
 * Works out a device's display name and finds its services by type, using only the decoded record.
 */
#include "pellanor/model/DeviceRecords.h"

namespace pellanor
{

std::string Device::name() const
{
    // Only absence moves on to the next source; a name that is present but empty is returned as it
    // is.
    if (metadata && metadata->name) {
        return *metadata->name;
    }
    if (productData && productData->productName) {
        return *productData->productName;
    }
    return "Device";
}

std::vector<std::string> Device::serviceIds(const ResourceType &type) const
{
    std::vector<std::string> ids;
    for (const ResourceRef &service : services) {
        if (service.rtype == type) {
            ids.push_back(service.rid);
        }
    }
    return ids;
}

bool Device::isBridge() const
{
    return !serviceIds(ResourceType::bridge).empty();
}

}

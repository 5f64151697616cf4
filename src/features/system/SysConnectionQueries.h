#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pellanor/model/ResourceRef.h"

namespace pellanor
{
class BridgeConnection;
struct Device;
struct HueGroup;
}

namespace vantrelisk
{

// The first room, in the connection's room order, that lists the device itself or one of its light services
// among its children (whatever type the child reference names); zones are not searched. Null when none does.
std::shared_ptr<const pellanor::HueGroup> sysRoom(
    pellanor::BridgeConnection &connection, const pellanor::Device &device);

// Every resource of the bridge, other than the one with that id, whose JSON holds the id as a string value; sorted
// by type name, then by display name, both in plain code-unit order. Scans every resource: call once per shown
// resource, not per frame.
std::vector<pellanor::ResourceRef> sysReferences(pellanor::BridgeConnection &connection, const std::string &id);

}

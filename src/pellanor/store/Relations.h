#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/store/ResourceBucket.h"

namespace pellanor
{

class BridgeConnection;
struct GroupedLight;
struct HueGroup;
struct HueScene;
struct Light;
struct ResourceRef;

// The relations between a connection's resources. All are safe against cycles in the bridge's data.

// The light ids a reference stands for: itself, a device's lights, a group's children expanded, or every light
// for the home; each id once, in first-seen order.
std::vector<std::string> lightIDs(BridgeConnection &connection, const ResourceRef &ref);
// The group's lights, sorted by display name.
std::vector<Light> lights(BridgeConnection &connection, const HueGroup &group);
std::shared_ptr<const GroupedLight> groupedLight(BridgeConnection &connection, const HueGroup &group);
std::shared_ptr<const HueGroup> roomContainingLight(BridgeConnection &connection, std::string_view lightID);
std::shared_ptr<const HueGroup> roomContainingDevice(BridgeConnection &connection, std::string_view deviceID);
SharedList<HueGroup> zonesContainingLight(BridgeConnection &connection, std::string_view lightID);
// The group's scenes, sorted by display name.
SharedList<HueScene> scenes(BridgeConnection &connection, const HueGroup &group);
// The resource's name, else its owner's (followed), else its type's display name.
std::string resourceName(BridgeConnection &connection, const ResourceRef &ref);

// A member of a resource's raw object, and the owner's id, when they are strings.
const std::string *rawStringAt(const JSONValue &json, std::string_view key);
const std::string *rawOwnerID(const JSONValue &json);

}

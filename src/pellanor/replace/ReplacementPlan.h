#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pellanor/model/ResourceRef.h"
#include "pellanor/replace/LightCapabilities.h"
#include "pellanor/replace/ReplacementChange.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

class BridgeSnapshot;

// One side of a replacement as a snapshot shows it.
struct ReplacementLight
{
    std::string deviceID;
    std::string name = "Light";
    std::optional<std::string> productName;
    std::optional<std::string> modelID;
    std::optional<std::string> archetype;
    std::vector<ResourceRef> services;
    std::optional<std::string> v1ID; // the classic light number of the first light service
    std::optional<LightCapabilities> capabilities; // of the first light service, when its resource is there

    bool operator==(const ReplacementLight &) const = default;
    auto hashedFields() const
    {
        return std::tie(deviceID, name, productName, modelID, archetype, services, v1ID, capabilities);
    }

    // Nothing only when the snapshot has no such device; every other gap leaves a default.
    static std::optional<ReplacementLight> read(const std::string &deviceID, const BridgeSnapshot &snapshot);
    std::vector<ResourceRef> lightServices() const;
    // Every service id and the device id: each way a resource can name this light.
    std::set<std::string, std::less<>> allIDs() const;
};

// The elements of an array that are {"rid", "rtype"} objects with string members, in order.
std::vector<ResourceRef> refList(const JSONValue &value);

struct ReplacementPlan
{
    ReplacementLight old;
    ReplacementLight replacement;
    std::vector<ReplacementChange> changes; // in the order they are written
    std::vector<UnhandledReference> unhandled;
    std::vector<std::string> warnings;
    bool fromBackup = false;
    std::map<std::string, std::string> idMap; // old id to new id

    std::vector<ReplacementChange> changesIn(ReplacementChange::Category category) const;
};

}

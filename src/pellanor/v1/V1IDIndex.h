#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/model/ResourceType.h"

namespace pellanor
{

class BridgeConnection;

// Both ways between classic paths ("id_v1", such as "/groups/1") and resource ids. One path may be carried by
// several resources of different types, so lookups by path say which type they want.
class V1IDIndex
{
public:
    V1IDIndex() = default;
    // Resources as the bridge reports them; those without a string "id", "type" and a non-empty "id_v1" are skipped.
    explicit V1IDIndex(const std::vector<const JSONValue *> &resources);

    const std::vector<ResourceRef> &refs(std::string_view v1Path) const;
    std::optional<ResourceRef> ref(std::string_view v1Path, const ResourceType &type) const;
    std::optional<std::string> v1Path(std::string_view resourceID) const;
    std::optional<std::string> v1ID(std::string_view resourceID) const;
    // The room, zone, home or entertainment area of a classic group id, never its grouped light.
    std::optional<ResourceRef> group(std::string_view v1ID) const;
    std::optional<ResourceRef> scene(std::string_view v1ID) const;
    std::optional<ResourceRef> light(std::string_view v1ID) const;
    std::optional<ResourceRef> device(std::string_view v1SensorID) const; // the device owning a classic sensor

    bool operator==(const V1IDIndex &) const = default;

private:
    std::map<std::string, std::vector<ResourceRef>, std::less<>> m_byV1;
    std::map<std::string, std::string, std::less<>> m_byV2;
};

// The index of everything the connection holds: buckets by type name, each in its own order. Main thread.
V1IDIndex makeV1IDIndex(BridgeConnection &connection);

// Keeps the last index of a connection and builds a new one only when a bucket has changed since.
class V1IDIndexCache
{
public:
    const V1IDIndex &index(BridgeConnection &connection);

private:
    std::vector<std::pair<std::string, std::int64_t>> m_revisions; // (type, bucket revision) it was built from
    bool m_built = false;
    V1IDIndex m_index;
};

}

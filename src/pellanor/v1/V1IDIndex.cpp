/*
 * Maps classic "id_v1" paths to the resources that carry them, and resource ids back to their
 * path. Several resources can share one path, so a path leads to a list from which the lookups
 * pick by type. V1IDIndexCache rebuilds the whole index when a bucket's revision or the set of
 * known types changes.
 */
#include "pellanor/v1/V1IDIndex.h"

#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ResourceBucket.h"
#include "pellanor/v1/V1Address.h"

namespace pellanor
{

// Copies all it needs, so the resources may go away afterwards; the pointers must not be null.
V1IDIndex::V1IDIndex(const std::vector<const JSONValue *> &resources)
{
    for (const JSONValue *resource : resources) {
        const JSONValue *id = resource->find("id");
        const JSONValue *type = resource->find("type");
        const JSONValue *path = resource->find("id_v1");
        const std::string *idText = id ? id->asString() : nullptr;
        const std::string *typeText = type ? type->asString() : nullptr;
        const std::string *pathText = path ? path->asString() : nullptr;
        // Resources without a classic counterpart are left out of both maps.
        if (!idText || !typeText || !pathText || pathText->empty()) {
            continue;
        }
        m_byV1[*pathText].push_back(ResourceRef { .rid = *idText, .rtype = ResourceType::fromRawValue(*typeText) });
        // If an id occurs twice, the last path wins here, while both entries stay in the lists.
        m_byV2[*idText] = *pathText;
    }
}

const std::vector<ResourceRef> &V1IDIndex::refs(std::string_view v1Path) const
{
    // Gives unknown paths something to refer to, since the method returns a reference.
    static const std::vector<ResourceRef> none;
    const auto found = m_byV1.find(v1Path);
    return found == m_byV1.end() ? none : found->second;
}

std::optional<ResourceRef> V1IDIndex::ref(std::string_view v1Path, const ResourceType &type) const
{
    for (const ResourceRef &candidate : refs(v1Path)) {
        if (candidate.rtype.rawValue() == type.rawValue()) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string> V1IDIndex::v1Path(std::string_view resourceID) const
{
    const auto found = m_byV2.find(resourceID);
    return found == m_byV2.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::optional<std::string> V1IDIndex::v1ID(std::string_view resourceID) const
{
    const auto path = v1Path(resourceID);
    return path ? V1Address(*path).id : std::nullopt;
}

// Accepts several types, so ref() does not fit; the first match in insertion order wins.
std::optional<ResourceRef> V1IDIndex::group(std::string_view v1ID) const
{
    for (const ResourceRef &candidate : refs("/groups/" + std::string(v1ID))) {
        const std::string_view type = candidate.rtype.rawValue();
        if (type == "room" || type == "zone" || type == "bridge_home" || type == "entertainment_configuration") {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<ResourceRef> V1IDIndex::scene(std::string_view v1ID) const
{
    return ref("/scenes/" + std::string(v1ID), ResourceType::fromRawValue("scene"));
}

std::optional<ResourceRef> V1IDIndex::light(std::string_view v1ID) const
{
    return ref("/lights/" + std::string(v1ID), ResourceType::fromRawValue("light"));
}

std::optional<ResourceRef> V1IDIndex::device(std::string_view v1SensorID) const
{
    return ref("/sensors/" + std::string(v1SensorID), ResourceType::fromRawValue("device"));
}

// The collected pointers only need to last until the constructor has run.
V1IDIndex makeV1IDIndex(BridgeConnection &connection)
{
    std::vector<const JSONValue *> resources;
    for (const ResourceType &type : connection.knownTypes()) {
        for (const auto &[id, json] : connection.bucket(type).raw()) {
            resources.push_back(&json);
        }
    }
    return V1IDIndex(resources);
}

// Revisions are compared without the connection itself, so a cache should serve a single
// connection. A later call may replace the index behind the returned reference.
const V1IDIndex &V1IDIndexCache::index(BridgeConnection &connection)
{
    std::vector<std::pair<std::string, std::int64_t>> revisions;
    for (const ResourceType &type : connection.knownTypes()) {
        revisions.emplace_back(std::string(type.rawValue()), connection.bucket(type).revision());
    }
    // Without m_built, a connection with no known types would match the initially empty list.
    if (!m_built || revisions != m_revisions) {
        m_index = makeV1IDIndex(connection);
        m_revisions = std::move(revisions);
        m_built = true;
    }
    return m_index;
}

}

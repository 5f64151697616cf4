/*
 * Compares and hashes routes by content, so separately loaded but equal files give equal routes
 * with equal hashes.
 */
#include "features/scenes/SceneRoutes.h"

#include "pellanor/scenes/SceneTransfer.h"

namespace vantrelisk
{

bool SceneRoute::operator==(const SceneRoute &other) const
{
    if (kind != other.kind || id != other.id) {
        return false;
    }
    if (file == other.file) {
        // Same file object, or none on both sides.
        return true;
    }
    return file && other.file && *file == *other.file;
}

std::tuple<SceneRoute::Kind, std::optional<std::string>, std::size_t> SceneRoute::hashedFields() const
{
    return { kind, id, file ? pellanor::hashOf(*file) : 0 };
}

}

#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QUuid>

#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{
class BridgeConnection;
struct HueGroup;
struct SceneDraft;
}

namespace vantrelisk
{

// What the user decided for one scene of a file.
struct SceneImportPlan
{
    bool include = true;
    std::optional<std::string> groupID;
    std::string name; // made unique only when the scene is created

    bool operator==(const SceneImportPlan &) const = default;
    auto hashedFields() const { return std::tie(include, groupID, name); }
};

using SceneImportPlans = std::map<QUuid, SceneImportPlan>;

// The import page's plain operations over a file and the bridge's store.
namespace SceneImport
{

// Rooms, then zones, each by name.
std::vector<pellanor::HueGroup> candidateGroups(pellanor::BridgeConnection &bridge);
// The group holding most of the entry's lights by (lower-cased) name; the first on a tie; none without a match.
std::optional<pellanor::HueGroup> bestGroup(const pellanor::SceneTransferFile::Entry &entry,
    const std::vector<pellanor::HueGroup> &groups, pellanor::BridgeConnection &bridge);
// A plan for every entry: its own room or zone by name and type, else by name, else by its lights' names.
SceneImportPlans autoPlan(const pellanor::SceneTransferFile &file, pellanor::BridgeConnection &bridge);
SceneImportPlan planFor(const SceneImportPlans &plans, const pellanor::SceneTransferFile::Entry &entry);
// Entries with a stored plan that is included and has a target.
int readyCount(const pellanor::SceneTransferFile &file, const SceneImportPlans &plans);
// Where a target light's action came from: "Default", "← Desk (same name)", "← Desk (same type)", "← Desk".
QString sourceLabel(
    const pellanor::SceneTransferFile::Entry &entry, std::optional<std::size_t> source, const std::string &how);
// The scene made of an entry in a room or zone, under the given name.
pellanor::SceneDraft draft(const pellanor::SceneTransferFile::Entry &entry, const pellanor::HueGroup &target,
    const std::string &name, pellanor::BridgeConnection &bridge);
// "Import 3 scenes", and the line under it.
QString title(std::size_t count);
QString subtitle(const pellanor::SceneTransferFile &file);

}

}

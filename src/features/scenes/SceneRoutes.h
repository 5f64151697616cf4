#pragma once

#include <memory>
#include <optional>
#include <string>

#include "pellanor/core/Hashing.h"

class QSettings;

namespace pellanor
{
class BridgeConnection;
class Clock;
struct SceneTransferFile;
}

namespace vantrelisk
{

class ScenesModel;

// The kinds of page of the Scenes navigation; the screen registry holds one page maker for each.
enum class SceneRouteKind : int
{
    edit, // scene id
    diff, // scene id
    fromImage, // room or zone id, or none
    harmony, // room or zone id, or none
    importFile, // the file in `file`
    smartScene, // smart scene id
    smartEditor // smart scene id, none for a new one
};

// The kinds of sheet that make a scene; the screen registry holds one sheet maker for each.
enum class SceneSheetKind : int
{
    saveCurrent, // room or zone id, or none
    duplicate // scene id
};

// A page of the Scenes navigation.
struct SceneRoute
{
    using Kind = SceneRouteKind;
    Kind kind = Kind::edit;
    std::optional<std::string> id;
    std::shared_ptr<const pellanor::SceneTransferFile> file; // importFile only

    // By kind and payload; files compare field by field.
    bool operator==(const SceneRoute &other) const;
    std::tuple<Kind, std::optional<std::string>, std::size_t> hashedFields() const;
};

// A sheet that makes a scene.
struct SceneSheet
{
    using Kind = SceneSheetKind;
    Kind kind = Kind::saveCurrent;
    std::optional<std::string> id;

    bool operator==(const SceneSheet &) const = default;
    auto hashedFields() const { return std::tie(kind, id); }
};

// Where a flow sheet is opened from: the profile's settings and clock (the recall mode and transition the user
// chose, the banner's time), the room or zone of the page that opens it, and that page's scenes model.
struct SceneFlowOrigin
{
    pellanor::BridgeConnection &connection;
    QSettings &settings;
    pellanor::Clock &clock;
    std::optional<std::string> groupID; // a new smart scene starts on it
    ScenesModel *presenter = nullptr; // takes over a confirmation still showing when the sheet closes
};

}

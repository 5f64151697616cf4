#pragma once

#include <optional>
#include <string>

#include <QString>

class QDialog;
class QWidget;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class ScenesModel;

// A page of the Scenes navigation.
struct SceneRoute
{
    enum class Kind
    {
        edit, // scene id
        diff, // scene id
        fromImage, // room or zone id, or none
        harmony, // room or zone id, or none
        importFile, // the file in `file`
        smartScene, // smart scene id
        smartEditor // smart scene id, none for a new one
    };
    Kind kind = Kind::edit;
    std::optional<std::string> id;
    QString file;

    bool operator==(const SceneRoute &) const = default;
};

// A sheet that makes a scene.
struct SceneSheet
{
    enum class Kind
    {
        saveCurrent, // room or zone id, or none
        duplicate // scene id
    };
    Kind kind = Kind::saveCurrent;
    std::optional<std::string> id;

    bool operator==(const SceneSheet &) const = default;
};

QString sceneRouteTitle(const SceneRoute &route);
QString sceneSheetTitle(const SceneSheet &sheet);

// The content of a sheet that shows the route's screen with a scenes model of its own; the sheet closes when
// that screen is left. Until the Scenes screens stand, a placeholder naming the screen, with a button that closes.
QWidget *makeSceneFlowSheet(QDialog &sheet, const SceneRoute &route, pellanor::BridgeConnection &connection);
// The content of the save-current or duplicate sheet, which saves through `model`; a placeholder as above.
QWidget *makeSceneSheet(
    QDialog &sheet, const SceneSheet &which, ScenesModel &model, pellanor::BridgeConnection &connection);

}

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QStackedWidget>
#include <QString>

class QDialog;
class QSettings;
class QWidget;

namespace pellanor
{
class BridgeConnection;
class Clock;
struct SceneTransferFile;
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
    std::shared_ptr<const pellanor::SceneTransferFile> file; // importFile only

    // By kind and payload; files compare field by field.
    bool operator==(const SceneRoute &other) const;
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

// The page a route shows, given the model whose stack it is on. Pages still to come are a placeholder naming the
// page, whose button leaves it.
QWidget *makeSceneRoutePage(const SceneRoute &route, ScenesModel &model, pellanor::BridgeConnection &connection);

// A stack of scene pages over `root`, following the model's path: the page of the last route is shown, pages
// still on the path are kept as they are.
class SceneStack final : public QStackedWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneStack)

public:
    SceneStack(ScenesModel &model, pellanor::BridgeConnection &connection, QWidget *root, QWidget *parent = nullptr);

private:
    void follow();

    ScenesModel &m_model;
    pellanor::BridgeConnection &m_connection;
    std::vector<SceneRoute> m_routes;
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

// The content of a sheet that shows the route's page on a stack with a scenes model of its own (owned by the
// content), with the model's banner laid over it; pages pushed there stay in the sheet, and the sheet closes when
// its stack becomes empty.
QWidget *makeSceneFlowSheet(QDialog &sheet, const SceneRoute &route, const SceneFlowOrigin &origin);
// The content of the save-current or duplicate sheet, which saves through `model`; a placeholder as above.
QWidget *makeSceneSheet(
    QDialog &sheet, const SceneSheet &which, ScenesModel &model, pellanor::BridgeConnection &connection);
// That sheet as a window-modal dialog over `window`, deleted when closed; the caller follows finished() and opens it.
QDialog *makeSceneSheetDialog(
    QWidget *window, const SceneSheet &which, ScenesModel &model, pellanor::BridgeConnection &connection);

}

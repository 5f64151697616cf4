#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QStackedWidget>
#include <QString>

#include "features/scenes/SceneRoutes.h"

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

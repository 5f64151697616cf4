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
class ScreenRegistry;

QString sceneRouteTitle(const SceneRoute &route);
QString sceneSheetTitle(const SceneSheet &sheet);

// A stack of scene pages over `root`, following the model's path: the page of the last route is shown, pages
// still on the path are kept as they are. Each page comes from the registry's maker for its kind; a page no folder
// offers (or a route without what its page needs) is a placeholder naming the page, whose button leaves it.
class SceneStack final : public QStackedWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneStack)

public:
    SceneStack(ScenesModel &model, pellanor::BridgeConnection &connection, const ScreenRegistry *registry,
        QWidget *root, QWidget *parent = nullptr);

private:
    void follow();

    ScenesModel &m_model;
    pellanor::BridgeConnection &m_connection;
    const ScreenRegistry *m_registry;
    std::vector<SceneRoute> m_routes;
};

// The content of a sheet that shows the route's page on a stack with a scenes model of its own (owned by the
// content), with the model's banner laid over it; pages pushed there stay in the sheet, and the sheet closes when
// its stack becomes empty.
QWidget *makeSceneFlowSheet(
    QDialog &sheet, const SceneRoute &route, const SceneFlowOrigin &origin, const ScreenRegistry &registry);
// The content of the save-current or duplicate sheet, which saves through `model`, from the registry's maker for
// its kind; a placeholder as above.
QWidget *makeSceneSheet(QDialog &sheet, const SceneSheet &which, ScenesModel &model,
    pellanor::BridgeConnection &connection, const ScreenRegistry *registry);
// That sheet as a window-modal dialog over `window`, deleted when closed; the caller follows finished() and opens it.
QDialog *makeSceneSheetDialog(QWidget *window, const SceneSheet &which, ScenesModel &model,
    pellanor::BridgeConnection &connection, const ScreenRegistry *registry);

}

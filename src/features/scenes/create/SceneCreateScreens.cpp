/*
 * Hands the registry one factory for each page and sheet, none of which runs during registration.
 * A factory turns a route or sheet description, the model and the connection into a new widget, or
 * returns null when the description lacks something the widget can't do without.
 */
#include "features/scenes/create/SceneCreateScreens.h"

#include "features/scenes/ScenesModel.h"
#include "features/scenes/create/SceneCreateSheets.h"
#include "features/scenes/create/SceneFromImageView.h"
#include "features/scenes/create/SceneHarmonyView.h"
#include "features/scenes/create/SceneImportView.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerSceneCreateScreens(ScreenRegistry &registry)
{
    registry.setScenePage(SceneRoute::Kind::fromImage,
        [](const SceneRoute &route, ScenesModel &model, pellanor::BridgeConnection &connection) -> QWidget * {
            return new SceneFromImageView(route.id, model, connection);
        });
    registry.setScenePage(SceneRoute::Kind::harmony,
        [](const SceneRoute &route, ScenesModel &model, pellanor::BridgeConnection &connection) -> QWidget * {
            return new SceneHarmonyView(route.id, model, connection);
        });
    registry.setScenePage(SceneRoute::Kind::importFile,
        [](const SceneRoute &route, ScenesModel &model, pellanor::BridgeConnection &connection) -> QWidget * {
            // An import page needs its file, so a route without one gives null instead of a page.
            return route.file ? new SceneImportView(route.file, model, connection) : nullptr;
        });
    registry.setSceneSheetContent(SceneSheet::Kind::saveCurrent,
        [](QDialog &sheet, const SceneSheet &which, ScenesModel &model,
            pellanor::BridgeConnection &connection) -> QWidget * {
            // The id is passed on even when it is empty: this sheet then starts with the first
            // room.
            return new SceneSaveCurrentSheet(sheet, which.id, model, connection);
        });
    registry.setSceneSheetContent(SceneSheet::Kind::duplicate,
        [](QDialog &sheet, const SceneSheet &which, ScenesModel &model,
            pellanor::BridgeConnection &connection) -> QWidget * {
            // Here the id names the scene to copy and is dereferenced, so it has to be tested
            // first.
            return which.id ? new SceneDuplicateSheet(sheet, *which.id, model, connection) : nullptr;
        });
}

}

#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "features/home/HomeMenus.h"
#include "features/scenes/SceneRoutes.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/SmartScene.h"
#include "shell/ScreenContext.h"

class QLabel;

namespace vantrelisk
{

class AdaptiveGridLayout;
class HomeCard;
class HomeSceneTile;
class HomeSmartSceneTile;
class ScenesModel;

// The bridge's smart scenes, by name, that belong to the group.
std::vector<pellanor::SmartScene> homeGroupSmartScenes(
    pellanor::BridgeConnection &connection, const pellanor::HueGroup &group);
// "No scenes for this room yet."
QString homeNoScenesText(bool isZone);
// "Delete “name”?", "Scene" for a scene without a name.
QString homeSceneDeleteTitle(const pellanor::HueScene &scene);
inline const QString homeSceneDeleteMessage = QStringLiteral(
    "The scene is removed from the bridge for every app and switch that uses it. This can\u2019t be undone.");
// The "New Scene" menu: the save-current sheet and the image and harmony screens for the group, and a new smart
// scene for no group in particular.
HomeMenu homeNewSceneMenu(const std::string &groupID, std::function<void(SceneSheet)> presentSheet,
    std::function<void(SceneRoute)> presentFlow);

// The "Scenes" card of a room or zone page: the group's smart scenes and scenes as tiles, the new-scene menu, a
// link to the Scenes section, and what the tiles start: the scene screens and sheets, and a scene's deletion
// after a confirmation. Tiles are kept per scene.
class HomeScenesCard final : public QWidget
{
    Q_OBJECT

public:
    HomeScenesCard(const ScreenContext &context, const pellanor::HueGroup &group, QWidget *parent = nullptr);
    ~HomeScenesCard() override;

    void setGroup(const pellanor::HueGroup &group);
    void refresh();

    void presentFlow(SceneRoute route); // a new sheet every time
    void presentSheet(SceneSheet sheet);
    void askToDelete(const pellanor::HueScene &scene);

    ScenesModel &scenesModel() const { return *m_model; }
    QDialog *flowSheet() const { return m_flowSheet; }
    QUuid flowID() const { return m_flowID; }
    const std::optional<SceneRoute> &flow() const { return m_flow; }
    QDialog *sceneSheet() const { return m_sceneSheet; }
    const std::optional<SceneSheet> &sheet() const { return m_sheet; }
    QMessageBox *deleteConfirmation() const { return m_confirmation; }
    HomeMenu newSceneMenu();
    HomeSceneTile *tile(const std::string &sceneID) const;
    HomeSmartSceneTile *smartTile(const std::string &smartSceneID) const;
    // Scene tiles and smart scene tiles in the grid's order, by id.
    QStringList tileOrder() const;
    QLabel *emptyText() const { return m_empty; }

private:
    ScreenContext m_context;
    pellanor::HueGroup m_group;
    ScenesModel *m_model;
    HomeCard *m_card;
    QLabel *m_empty;
    QWidget *m_gridWidget;
    AdaptiveGridLayout *m_grid;
    std::map<std::string, HomeSceneTile *> m_tiles;
    std::map<std::string, HomeSmartSceneTile *> m_smartTiles;
    std::optional<SceneRoute> m_flow;
    QUuid m_flowID;
    QPointer<QDialog> m_flowSheet;
    std::optional<SceneSheet> m_sheet;
    QPointer<QDialog> m_sceneSheet;
    QPointer<QMessageBox> m_confirmation;
};

}

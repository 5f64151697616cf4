/*
 * Builds the scenes part of a room or zone page from what the bridge connection holds. refresh()
 * reads the group's smart scenes and scenes and reuses, adds or deletes tiles to match; the
 * constructor and setGroup() both end with it. The menu entries and tile handlers run later and
 * lead to presentFlow(), presentSheet() or askToDelete(), each of which closes its own earlier
 * dialog before opening the next. Those dialogs work through the shared m_model but belong to the
 * window, so the card tracks them with QPointers and deletes them itself.
 */
#include "features/rooms/HomeScenesCard.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/home/HomeSmallViews.h"
#include "features/rooms/HomeSceneTile.h"
#include "features/scenes/SceneBanner.h"
#include "features/scenes/ScenesModel.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/Buttons.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/ScreenRegistry.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

// Copies the matching scenes and keeps the order smartScenes() gives, since nothing is sorted
// here. A group without smart scenes gives an empty vector.
std::vector<pellanor::SmartScene> homeGroupSmartScenes(
    pellanor::BridgeConnection &connection, const pellanor::HueGroup &group)
{
    std::vector<pellanor::SmartScene> kept;
    for (const pellanor::SmartScene &scene : *connection.smartScenes()) {
        if (scene.group.rid == group.id) {
            kept.push_back(scene);
        }
    }
    return kept;
}

QString homeNoScenesText(bool isZone)
{
    return u"No scenes for this "_s + (isZone ? u"zone"_s : u"room"_s) + u" yet."_s;
}

QString homeSceneDeleteTitle(const pellanor::HueScene &scene)
{
    return u"Delete \u201C"_s + pellanor::toQString(scene.name()) + u"\u201D?"_s;
}

// The actions run after this call has returned, so each one holds its own copies of the callback
// and the group id rather than references to the parameters.
HomeMenu homeNewSceneMenu(const std::string &groupID, std::function<void(SceneSheet)> presentSheet,
    std::function<void(SceneRoute)> presentFlow)
{
    // flow(route) binds the callback and one route into an action without arguments. The image and
    // harmony routes carry groupID; the smart editor's route carries std::nullopt.
    auto flow = [presentFlow](SceneRoute route) { return [presentFlow, route] { presentFlow(route); }; };
    return {
        { .title = u"Save Current Lights as Scene\u2026"_s,
            .symbol = u"camera.metering.matrix"_s,
            .action
            = [presentSheet,
                  groupID] { presentSheet(SceneSheet { .kind = SceneSheet::Kind::saveCurrent, .id = groupID }); } },
        { .title = u"Scene from Image\u2026"_s,
            .symbol = u"photo"_s,
            .action = flow(SceneRoute { .kind = SceneRoute::Kind::fromImage, .id = groupID, .file = {} }) },
        { .title = u"Generate Colour Harmony\u2026"_s,
            .symbol = u"circle.hexagongrid"_s,
            .action = flow(SceneRoute { .kind = SceneRoute::Kind::harmony, .id = groupID, .file = {} }) },
        HomeMenuItem::divider(),
        { .title = u"New Smart Scene\u2026"_s,
            .symbol = u"clock.badge"_s,
            .action = flow(SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = std::nullopt, .file = {} }) },
    };
}

// m_gridWidget has to stay declared before m_grid in the class: members are initialised in
// declaration order, and the grid takes that widget as its parent. m_empty and m_gridWidget start
// without a parent and get one when they are added to the content's layout.
HomeScenesCard::HomeScenesCard(const ScreenContext &context, const pellanor::HueGroup &group, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_group(group)
    , m_model(new ScenesModel(context.settings, context.clock, this))
    , m_card(new HomeCard(u"Scenes"_s, u"paintpalette"_s, this))
    , m_empty(new QLabel)
    , m_gridWidget(new QWidget)
    , m_grid(new AdaptiveGridLayout(150, 240, 10, m_gridWidget))
{
    setObjectName(u"scenesCard"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    SceneBanner::following(*m_model, *this); // confirms what the scene sheets opened here did

    auto *accessory = new QWidget;
    auto *row = new QHBoxLayout(accessory);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *create = new QToolButton(accessory);
    create->setObjectName(u"newScene"_s);
    create->setText(u"New Scene"_s);
    create->setIcon(symbolIcon(u"plus"));
    create->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    create->setAutoRaise(true);
    // With InstantPopup a press opens the menu directly, so the button needs no clicked handler of
    // its own.
    create->setPopupMode(QToolButton::InstantPopup);
    setControlSize(create, ControlSize::small);
    create->setToolTip(u"Create a scene for "_s + pellanor::toQString(group.name()));
    auto *menu = new QMenu(create);
    menu->setObjectName(u"newSceneMenu"_s);
    fillMenu(*menu, newSceneMenu());
    create->setMenu(menu);
    row->addWidget(create);
    QPushButton *all = makeLinkButton(u"All Scenes"_s, Theme::link, accessory);
    all->setObjectName(u"allScenes"_s);
    all->setFont(textFont(TextStyle::caption));
    connect(all, &QPushButton::clicked, this, [this] { m_context.model.setSelectedSection(AppSection::scenes); });
    row->addWidget(all);
    m_card->setAccessory(accessory);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_empty->setObjectName(u"noScenes"_s);
    m_empty->setWordWrap(true);
    setTextRole(m_empty, Theme::secondaryLabel);
    m_empty->setText(homeNoScenesText(group.type == pellanor::ResourceType::zone));
    column->addWidget(m_empty);
    m_grid->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_gridWidget);
    m_card->setContent(content);
    // The first fill has to wait until m_empty and m_gridWidget sit in the content widget:
    // refresh() shows one of them, and a widget shown without a parent would open as a window.
    refresh();
}

// A QPointer is null once its dialog is gone, and deleting null does nothing. The sheets go in
// this body because m_model was handed to them: as a child of the card it is destroyed only
// afterwards, by the base class.
HomeScenesCard::~HomeScenesCard()
{
    // Sheets are parented to the window, not the card: they go with the page.
    delete m_flowSheet;
    delete m_sceneSheet;
    delete m_confirmation;
}

// The callbacks hold a QPointer to the card, so an entry triggered after the card is gone does
// nothing.
HomeMenu HomeScenesCard::newSceneMenu()
{
    QPointer<HomeScenesCard> self(this);
    return homeNewSceneMenu(
        m_group.id,
        [self](SceneSheet sheet) {
            if (self) {
                self->presentSheet(std::move(sheet));
            }
        },
        [self](SceneRoute route) {
            if (self) {
                self->presentFlow(std::move(route));
            }
        });
}

// The group is stored first because refresh() picks the scenes by m_group.
void HomeScenesCard::setGroup(const pellanor::HueGroup &group)
{
    m_group = group;
    refresh();
}

// Gives nullptr for an id without a tile. The tile is still the card's: the first refresh() that
// no longer finds the scene deletes it, so callers shouldn't keep the pointer.
HomeSceneTile *HomeScenesCard::tile(const std::string &sceneID) const
{
    const auto found = m_tiles.find(sceneID);
    return found == m_tiles.end() ? nullptr : found->second;
}

HomeSmartSceneTile *HomeScenesCard::smartTile(const std::string &smartSceneID) const
{
    const auto found = m_smartTiles.find(smartSceneID);
    return found == m_smartTiles.end() ? nullptr : found->second;
}

// Reads the layout and not the two maps, because those are sorted by id and can't tell the
// displayed order. Widgets of any other type are skipped.
QStringList HomeScenesCard::tileOrder() const
{
    QStringList order;
    for (int index = 0; index < m_grid->count(); ++index) {
        QWidget *widget = m_grid->itemAt(index)->widget();
        if (auto *smart = qobject_cast<HomeSmartSceneTile *>(widget)) {
            order << pellanor::toQString(smart->scene().id);
        } else if (auto *scene = qobject_cast<HomeSceneTile *>(widget)) {
            order << pellanor::toQString(scene->scene().id);
        }
    }
    return order;
}

// Works by elimination: a scene that is still present takes its tile out of the old map and into a
// new one, so whatever stays in the old maps has lost its scene. With tiles A and B and scenes B
// and C, B is updated, C is built and A is deleted.
void HomeScenesCard::refresh()
{
    pellanor::BridgeConnection &connection = m_context.connection;
    const auto scenes = pellanor::scenes(connection, m_group);
    const std::vector<pellanor::SmartScene> smartScenes = homeGroupSmartScenes(connection, m_group);

    std::map<std::string, HomeSmartSceneTile *> smartTiles;
    // Collects smart scenes first and ordinary scenes after them, which becomes the order in the
    // grid.
    std::vector<QWidget *> order;
    for (const pellanor::SmartScene &scene : smartScenes) {
        auto found = m_smartTiles.find(scene.id);
        HomeSmartSceneTile *tile = nullptr;
        if (found != m_smartTiles.end()) {
            tile = found->second;
            m_smartTiles.erase(found);
            tile->setScene(scene);
        } else {
            tile = new HomeSmartSceneTile(connection, scene, m_gridWidget);
            m_grid->addWidget(tile);
        }
        smartTiles.emplace(scene.id, tile);
        order.push_back(tile);
    }
    std::map<std::string, HomeSceneTile *> tiles;
    for (const pellanor::HueScene &scene : *scenes) {
        auto found = m_tiles.find(scene.id);
        HomeSceneTile *tile = nullptr;
        if (found != m_tiles.end()) {
            tile = found->second;
            m_tiles.erase(found);
            tile->setScene(scene);
        } else {
            // The handlers outlive this pass, so they capture the id by value and never the loop's
            // scene reference.
            QPointer<HomeScenesCard> self(this);
            const std::string id = scene.id;
            HomeSceneTileHandlers handlers {
                .onEdit =
                    [self, id] {
                        if (self) {
                            self->presentFlow(SceneRoute { .kind = SceneRoute::Kind::edit, .id = id, .file = {} });
                        }
                    },
                .onDuplicate =
                    [self, id] {
                        if (self) {
                            self->presentSheet(SceneSheet { .kind = SceneSheet::Kind::duplicate, .id = id });
                        }
                    },
                .onDelete =
                    [self, id] {
                        if (!self) {
                            return;
                        }
                        // The scene is looked up at the moment of asking, so the question shows
                        // its present name. If the connection no longer has it, no question
                        // appears.
                        if (const auto current = self->m_context.connection.scene(id)) {
                            self->askToDelete(*current);
                        }
                    },
            };
            tile = new HomeSceneTile(connection, m_context.settings, scene, std::move(handlers), m_gridWidget);
            m_grid->addWidget(tile);
        }
        tiles.emplace(scene.id, tile);
        order.push_back(tile);
    }
    // Only the leftovers are deleted here. This must come before the maps are replaced, because
    // the assignment drops the old pointers without deleting what they point to.
    for (auto &[id, tile] : m_smartTiles) {
        delete tile;
    }
    for (auto &[id, tile] : m_tiles) {
        delete tile;
    }
    m_smartTiles = std::move(smartTiles);
    m_tiles = std::move(tiles);
    // New tiles were added before their final position was known and kept ones may have changed
    // places, so each tile is put at its index in turn.
    for (int index = 0; index < int(order.size()); ++index) {
        m_grid->moveWidget(order[std::size_t(index)], index);
    }
    const bool empty = order.empty();
    m_empty->setVisible(empty);
    m_gridWidget->setVisible(!empty);
}

// An earlier sheet is closed first, even if there is no registry to build the next one. Its
// finished handler still sees its own id at that point and clears m_flow before the new route is
// stored.
void HomeScenesCard::presentFlow(SceneRoute route)
{
    if (m_flowSheet) {
        m_flowSheet->close();
    }
    if (!m_context.registry) {
        return;
    }
    m_flow = route;
    m_flowID = QUuid::createUuid();
    auto *sheet = new QDialog(window());
    sheet->setObjectName(u"sceneFlowSheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setProperty("flowID", m_flowID);
    sheet->resize(560, 420);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *content = m_context.registry->makeSceneFlowSheet(*sheet, route,
        SceneFlowOrigin { .connection = m_context.connection,
            .settings = m_context.settings,
            .clock = m_context.clock,
            .groupID = m_group.id,
            .presenter = m_model });
    // Without content the sheet is deleted unshown and the route taken back. m_flowSheet isn't set
    // until later, so it needs no reset.
    if (!content) {
        delete sheet;
        m_flow.reset();
        return;
    }
    layout->addWidget(content);
    QPointer<HomeScenesCard> self(this);
    // The handler keeps the id this sheet was given. A sheet that finishes after a newer one took
    // over finds a different m_flowID and leaves the newer route alone.
    const QUuid id = m_flowID;
    connect(sheet, &QDialog::finished, this, [self, id] {
        if (self && self->m_flowID == id) {
            self->m_flow.reset();
        }
    });
    m_flowSheet = sheet;
    sheet->open();
}

// Replaces an open sheet as presentFlow() does, but here the registry supplies the whole dialog,
// and the dialog's address does the job of the id in the finished handler. m_sheet is set only
// once a dialog exists, so a null result leaves nothing to undo.
void HomeScenesCard::presentSheet(SceneSheet which)
{
    if (m_sceneSheet) {
        m_sceneSheet->close();
    }
    QDialog *sheet = m_context.registry
        ? m_context.registry->makeSceneSheet(window(), which, *m_model, m_context.connection)
        : nullptr;
    if (!sheet) {
        return;
    }
    m_sheet = which;
    QPointer<HomeScenesCard> self(this);
    connect(sheet, &QDialog::finished, this, [self, sheet] {
        if (self && self->m_sceneSheet == sheet) {
            self->m_sheet.reset();
        }
    });
    m_sceneSheet = sheet;
    sheet->open();
}

// open() returns at once, so the deletion itself happens in the click handler. That handler needs
// its own copy of the id, since scene can be a local of the caller, as it is in the tile's
// onDelete.
void HomeScenesCard::askToDelete(const pellanor::HueScene &scene)
{
    if (m_confirmation) {
        m_confirmation->close();
    }
    const QString title = homeSceneDeleteTitle(scene);
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, window());
    box->setObjectName(u"sceneDeleteConfirmation"_s);
    box->setInformativeText(homeSceneDeleteMessage);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *remove = box->addButton(u"Delete Scene"_s, QMessageBox::DestructiveRole);
    remove->setObjectName(u"confirmSceneDelete"_s);
    box->addButton(QMessageBox::Cancel);
    QPointer<ScenesModel> model(m_model);
    QPointer<pellanor::BridgeConnection> bridge(&m_context.connection);
    const std::string id = scene.id;
    // Only the destructive button leads to a deletion; Cancel or closing the box just ends it.
    // m_model is the connection's context object, so the handler is disconnected when the model
    // goes.
    connect(remove, &QPushButton::clicked, m_model, [model, bridge, id] {
        if (model) {
            model->deleteScene(id, bridge);
        }
    });
    m_confirmation = box;
    box->open();
}

}

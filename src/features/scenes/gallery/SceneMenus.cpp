/*
 * Fills two toolbar buttons with drop-down menus whose items write requests and choices into the
 * scenes model. The create menu is built once, in its constructor, so its handlers look up the
 * room or zone filter when they run. The filter menu is emptied and rebuilt whenever it is about
 * to show, so its check marks and groups match the model and the bridge at that moment. Handlers
 * hold the model, and the bridge where they need it, in guarded pointers and do nothing once
 * either is gone.
 */
#include "features/scenes/gallery/SceneMenus.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

#include "features/scenes/ScenesModel.h"
#include "features/scenes/gallery/SceneGallery.h"
#include "pellanor/core/Text.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/DisplayText.h"
#include "shared/PageShortcut.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

QAction *addItem(QMenu &menu, const QString &text, QStringView symbol)
{
    QAction *action = menu.addAction(symbolIcon(symbol), text);
    // Set on the action itself, this wins over an application-wide or platform default that hides
    // icons in menus.
    action->setIconVisibleInMenu(true);
    return action;
}

void setUpButton(QToolButton &button, const QString &text, const QString &help)
{
    button.setText(text);
    button.setToolTip(help);
    // Assistive tools get the short label as the name; the longer help stays in the tooltip.
    button.setAccessibleName(text);
    button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button.setAutoRaise(true);
    // A press opens the menu at once, so neither button needs a click handler of its own.
    button.setPopupMode(QToolButton::InstantPopup);
}

}

SceneCreateMenu::SceneCreateMenu(ScenesModel &model, QWidget *parent)
    : QToolButton(parent)
    , m_model(model)
    , m_content(new QMenu(this))
{
    setObjectName(u"sceneCreateMenu"_s);
    setIcon(symbolIcon(u"plus"));
    const QKeySequence saveKey(Qt::CTRL | Qt::ALT | Qt::Key_N);
    setUpButton(*this, u"New Scene"_s, u"Create a scene"_s); // the item itself shows its shortcut
    m_content->setObjectName(u"sceneCreateItems"_s);
    setMenu(m_content);

    // The filtered room or zone is read when the item is chosen, not when the menu was built.
    QPointer<ScenesModel> owner(&m_model);
    QAction *saveCurrent = addItem(*m_content, u"Save Current State as Scene\u2026"_s, u"camera.metering.matrix");
    // Shown in the menu, and acting there only: the page's key below acts while the menu is closed.
    saveCurrent->setShortcut(saveKey);
    // With the default window context these keys could be claimed twice in one window, and Qt
    // triggers neither action when a key sequence is ambiguous.
    saveCurrent->setShortcutContext(Qt::WidgetShortcut);
    addPageShortcut(this, saveKey, [saveCurrent] {
        if (saveCurrent->isEnabled()) {
            // Going through the action gives the key and the menu item one handler, the one
            // connected just below.
            saveCurrent->trigger();
        }
    });
    connect(saveCurrent, &QAction::triggered, this, [owner] {
        if (owner) {
            // With no filter set the id is empty, and the request then names no room or zone.
            owner->setSheet(SceneSheet { .kind = SceneSheet::Kind::saveCurrent, .id = owner->groupFilter() });
        }
    });
    connect(addItem(*m_content, u"Scene from Image\u2026"_s, u"photo"), &QAction::triggered, this, [owner] {
        if (owner) {
            owner->push(SceneRoute { .kind = SceneRoute::Kind::fromImage, .id = owner->groupFilter(), .file = {} });
        }
    });
    connect(addItem(*m_content, u"Generate Colour Harmony\u2026"_s, u"circle.hexagongrid"), &QAction::triggered, this,
        [owner] {
            if (owner) {
                owner->push(SceneRoute { .kind = SceneRoute::Kind::harmony, .id = owner->groupFilter(), .file = {} });
            }
        });
    m_content->addSeparator();
    connect(addItem(*m_content, u"Import Scenes\u2026"_s, u"square.and.arrow.down"), &QAction::triggered, this,
        [owner] {
            if (owner) {
                owner->setImporting(true);
            }
        });
    m_content->addSeparator();
    connect(addItem(*m_content, u"New Smart Scene\u2026"_s, u"clock.badge"), &QAction::triggered, this, [owner] {
        if (owner) {
            // Unlike the two scene routes above, this one does not pass the current filter on.
            owner->push(SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = std::nullopt, .file = {} });
        }
    });
}

SceneFilterMenu::SceneFilterMenu(ScenesModel &model, pellanor::BridgeConnection &bridge, QWidget *parent)
    : QToolButton(parent)
    , m_model(model)
    , m_bridge(bridge)
    , m_content(new QMenu(this))
{
    setObjectName(u"sceneFilterMenu"_s);
    setUpButton(*this, u"Filter"_s, u"Filter by room or zone, change sort order"_s);
    m_content->setObjectName(u"sceneFilterItems"_s);
    setMenu(m_content);
    connect(m_content, &QMenu::aboutToShow, this, [this] { refill(); });
    connect(&m_model, &ScenesModel::groupFilterChanged, this, [this] { followFilter(); });
    // The signals report only later changes, so the icon and a first set of items are put in place
    // here; content() therefore has items before the menu has ever been opened.
    followFilter();
    refill();
}

QString SceneFilterMenu::symbol(const std::optional<std::string> &groupFilter)
{
    return groupFilter ? u"line.3.horizontal.decrease.circle.fill"_s : u"line.3.horizontal.decrease.circle"_s;
}

void SceneFilterMenu::followFilter()
{
    // Only the icon follows a filter change at once; the check marks wait for the next refill().
    setIcon(symbolIcon(symbol(m_model.groupFilter())));
}

void SceneFilterMenu::refill()
{
    // clear() leaves the sort submenu and the action groups behind as children.
    m_content->clear();
    // findChildren() returns a list of its own, so deleting does not disturb the walk. The sort
    // submenu takes its action group and its actions with it, being their parent.
    qDeleteAll(m_content->findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
    qDeleteAll(m_content->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    QPointer<ScenesModel> owner(&m_model);

    // One exclusive group spans the "All" item, the rooms and the zones, so checking one unchecks
    // the others. If the filter holds an id that neither list contains, no item starts out
    // checked.
    auto *show = new QActionGroup(m_content);
    const auto addChoice = [&](QAction *action, std::optional<std::string> id) {
        action->setCheckable(true);
        action->setChecked(m_model.groupFilter() == id);
        show->addAction(action);
        // The id is moved into the handler only here, after the comparison above has read it.
        connect(action, &QAction::triggered, m_content, [owner, id = std::move(id)] {
            if (owner) {
                owner->setGroupFilter(id);
            }
        });
    };
    addChoice(m_content->addAction(menuText(u"All Rooms & Zones"_s)), std::nullopt);
    m_content->addSeparator();
    for (const auto &[title, list] :
        { std::pair { u"Rooms"_s, m_bridge.rooms() }, std::pair { u"Zones"_s, m_bridge.zones() } }) {
        // A bridge with rooms but no zones gets no "Zones" heading.
        if (list->empty()) {
            continue;
        }
        m_content->addSection(title);
        for (const pellanor::HueGroup &group : *list) {
            QAction *action = addItem(*m_content, menuText(pellanor::toQString(group.name())), groupSymbol(group));
            addChoice(action, group.id);
        }
    }
    m_content->addSeparator();

    QMenu *sortMenu = m_content->addMenu(u"Sort By"_s);
    // A second exclusive group, so that picking a sort order leaves the chosen room or zone
    // checked.
    auto *sorts = new QActionGroup(sortMenu);
    for (const auto &[sort, text] :
        { std::pair { SceneSort::name, u"Name"_s }, std::pair { SceneSort::recent, u"Recently Recalled"_s } }) {
        QAction *action = sortMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(m_model.sort() == sort);
        sorts->addAction(action);
        connect(action, &QAction::triggered, m_content, [owner, sort] {
            if (owner) {
                owner->setSort(sort);
            }
        });
    }
    m_content->addSeparator();

    QPointer<pellanor::BridgeConnection> bridge(&m_bridge);
    connect(addItem(*m_content, u"Export Visible Scenes\u2026"_s, u"square.and.arrow.up"), &QAction::triggered,
        m_content, [owner, bridge] {
            if (!owner || !bridge) {
                return;
            }
            // Never disabled: with nothing shown there is simply nothing to export.
            const std::vector<pellanor::HueScene> scenes = SceneGallery::visibleScenes(*bridge, *owner);
            if (!scenes.empty()) {
                // This only stores the file: ScenesView opens the save dialog when the model
                // reports the change, and clears the file again when that dialog finishes.
                owner->setExportFile(std::make_shared<const pellanor::SceneTransferFile>(
                    pellanor::SceneTransferFile::fromBridge(scenes, *bridge)));
            }
        });
}

}

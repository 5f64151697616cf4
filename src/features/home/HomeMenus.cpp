/*
 * Describes the context menus of groups and lights as plain trees of items, then turns such a tree
 * into a QMenu, a text outline or a single item found by its titles. Titles, check marks and the
 * choice of entries are fixed when the tree is built, while the actions run later, on a click. The
 * actions therefore hold guarded pointers to the connection and app model plus their own copies of
 * ids and values, and do nothing if the object they need is gone.
 */
#include "features/home/HomeMenus.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QSettings>

#include "features/home/HomeSettings.h"
#include "features/home/HomeSupport.h"
#include "pellanor/color/XY.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/GroupCommands.h"
#include "pellanor/store/LightCommands.h"
#include "pellanor/store/Relations.h"
#include "pellanor/store/SceneCommands.h"
#include "shared/Buttons.h"
#include "shared/DisplayText.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;

namespace vantrelisk
{

namespace
{

QString percentTitle(int percent)
{
    return QString::number(percent) + u'%';
}

void copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// Writes one line per item, depth first, with the parent titles as prefix: a submenu Signal
// holding Stop gives "Signal" and then "Signal > Stop". A divider inside it becomes "Signal > -".
// The check mark is written for leaves only.
void outline(const HomeMenu &items, const QString &prefix, QStringList &lines)
{
    for (const HomeMenuItem &item : items) {
        if (item.isDivider()) {
            lines << prefix + u'-';
        } else if (!item.children.empty()) {
            lines << prefix + item.title;
            outline(item.children, prefix + item.title + u" > "_s, lines);
        } else {
            lines << prefix + item.title + (item.checked ? u" ✓"_s : QString());
        }
    }
}

}

void fillMenu(QMenu &menu, const HomeMenu &items)
{
    for (const HomeMenuItem &item : items) {
        if (item.isDivider()) {
            menu.addSeparator();
            continue;
        }
        // An item with children becomes a submenu and nothing more: its own symbol, check mark and
        // action are not used.
        if (!item.children.empty()) {
            QMenu *submenu = menu.addMenu(menuText(item.title));
            fillMenu(*submenu, item.children);
            continue;
        }
        QAction *action = menu.addAction(menuText(item.title));
        if (!item.symbol.isEmpty()) {
            action->setIcon(symbolIcon(item.symbol));
        }
        // Qt ignores setChecked on an action that is not checkable, so that comes first. Unchecked
        // items stay plain rather than showing an empty box.
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item.destructive) {
            markDestructive(action);
        }
        if (item.action) {
            // The connection stores its own copy of the action, so the item tree may be a
            // temporary. Using the menu as context ends the connection when the menu is destroyed.
            QObject::connect(action, &QAction::triggered, &menu, item.action);
        }
    }
}

QStringList menuOutline(const HomeMenu &items)
{
    QStringList lines;
    outline(items, {}, lines);
    return lines;
}

// Follows one title per level, for example Signal and then Stop, taking the first match on each. A
// title that is not found, or an empty path, gives null. The result points into the given tree, so
// that tree must outlive it.
const HomeMenuItem *menuItem(const HomeMenu &items, const QStringList &path)
{
    const HomeMenu *level = &items;
    const HomeMenuItem *found = nullptr;
    for (const QString &title : path) {
        found = nullptr;
        for (const HomeMenuItem &item : *level) {
            if (item.title == title) {
                found = &item;
                break;
            }
        }
        if (!found) {
            return nullptr;
        }
        level = &found->children;
    }
    return found;
}

HomeMenu homeGroupMenu(BridgeConnection &connection, const pellanor::HueGroup &group, std::function<void()> onOpen)
{
    QPointer<BridgeConnection> bridge(&connection);
    // Copied because the actions run after this function has returned, when the caller's group may
    // no longer exist.
    const pellanor::HueGroup target = group;
    // The group commands leave a group without a grouped light alone; the user hears of it here.
    auto command = [bridge, target](const QString &context, std::function<void(BridgeConnection &)> send) {
        // Wraps a group command for later use. On a click it first checks that the connection
        // still exists, then that the group has a grouped light, and only then sends; the context
        // tells the report which entry was chosen.
        return [bridge, target, context, send] {
            if (!bridge) {
                return;
            }
            if (!target.groupedLightID()) {
                bridge->report(
                    u"“"_s + pellanor::toQString(target.name()) + u"” has no grouped light to control."_s, context);
                return;
            }
            send(*bridge);
        };
    };

    HomeMenu items;
    if (onOpen) {
        items.push_back({ .title = group.type == pellanor::ResourceType::zone ? u"Open Zone"_s : u"Open Room"_s,
            .action = std::move(onOpen) });
    }
    // A group without a known grouped light, or one that reports no on state, counts as off and is
    // offered Turn On.
    const std::shared_ptr<const pellanor::GroupedLight> grouped = pellanor::groupedLight(connection, group);
    const bool on = grouped && grouped->on && grouped->on->on;
    // The on state is captured together with the title, so the entry does what it says even if the
    // group changes while the menu is open. The title also serves as the context of a report.
    const QString switchTitle = on ? u"Turn Off"_s : u"Turn On"_s;
    items.push_back({ .title = switchTitle,
        .action = command(switchTitle, [target, on](BridgeConnection &c) { pellanor::setOn(c, target, !on); }) });

    HomeMenuItem brightness { .title = u"Brightness"_s };
    // Brightness and white are offered for any group without asking what its lights support,
    // unlike in the light menu.
    for (const int preset : homeMenuBrightnessPresets) {
        brightness.children.push_back(
            { .title = percentTitle(preset), .action = command(u"Brightness"_s, [target, preset](BridgeConnection &c) {
                 pellanor::setBrightness(c, target, double(preset));
             }) });
    }
    items.push_back(std::move(brightness));

    HomeMenuItem white { .title = u"White"_s };
    for (const HomeWhitePreset &preset : HomeWhitePresets::all()) {
        white.children.push_back({ .title = preset.name,
            .symbol = preset.symbol,
            .action = command(u"White"_s, [target, mirek = preset.mirek](BridgeConnection &c) {
                pellanor::setColorTemperature(c, target, mirek);
            }) });
    }
    items.push_back(std::move(white));

    // A missing or empty scene list leaves the submenu out. Recalling goes by the scene's id and
    // skips the command wrapper, so it does not depend on the group having a grouped light.
    const pellanor::SharedList<pellanor::HueScene> scenes = pellanor::scenes(connection, group);
    if (scenes && !scenes->empty()) {
        HomeMenuItem sceneMenu { .title = u"Scenes"_s };
        for (const pellanor::HueScene &scene : *scenes) {
            const bool active = scene.isActive();
            sceneMenu.children.push_back({ .title = pellanor::toQString(scene.name()),
                .symbol = active ? u"checkmark"_s : QString(),
                .checked = active,
                .action = [bridge, id = scene.id] {
                    if (bridge) {
                        pellanor::recall(*bridge, id, pellanor::SceneRecallAction::active);
                    }
                } });
        }
        items.push_back(std::move(sceneMenu));
    }
    items.push_back(HomeMenuItem::divider());

    HomeMenuItem signal { .title = u"Signal"_s };
    for (const HomeSignal &row : HomeSignals::all()) {
        // These two are the signals homeSignalColors supplies colours for. The group call below
        // passes no colours, so they are left to the light menu.
        if (row.value == "on_off_color" || row.value == "alternating") {
            continue;
        }
        signal.children.push_back({ .title = row.label,
            .symbol = row.symbol,
            .action = command(row.label, [target, value = std::string(row.value)](BridgeConnection &c) {
                pellanor::signal(c, target, value, 4000);
            }) });
    }
    signal.children.push_back({ .title = u"Stop"_s,
        .action = command(u"Stop"_s, [target](BridgeConnection &c) { pellanor::signal(c, target, "no_signal", 0); }) });
    items.push_back(std::move(signal));
    items.push_back({ .title = u"Copy ID"_s, .action = [id = pellanor::toQString(group.id)] { copyText(id); } });
    return items;
}

// Gives the colours to send with a signal: red for on_off_color, red and blue for alternating. Any
// other signal gets an empty list.
std::vector<pellanor::XY> homeSignalColors(const QString &signal)
{
    const pellanor::XY red { .x = 0.6915, .y = 0.3083 };
    const pellanor::XY blue { .x = 0.1532, .y = 0.0475 };
    if (signal == u"on_off_color"_s) {
        return { red };
    }
    if (signal == u"alternating"_s) {
        return { red, blue };
    }
    return {};
}

HomeMenu homeLightMenu(BridgeConnection &connection, AppModel &model, const pellanor::Light &light, bool showReveal)
{
    QPointer<BridgeConnection> bridge(&connection);
    QPointer<AppModel> app(&model);
    const std::string id = light.id;
    // Unlike the group wrapper this checks only that the connection still exists, since a light is
    // addressed by its own id.
    auto send = [bridge](std::function<void(BridgeConnection &)> command) {
        return [bridge, command] {
            if (bridge) {
                command(*bridge);
            }
        };
    };

    HomeMenu items;
    const bool on = light.isOn();
    items.push_back({ .title = on ? u"Turn Off"_s : u"Turn On"_s,
        .action = send([id, on](BridgeConnection &c) { pellanor::setOn(c, id, !on); }) });
    // Editing needs the owning device, so the entry appears only if the connection knows it when
    // the menu is built. The request carries both the device and the light id.
    if (const std::shared_ptr<const pellanor::Device> device = connection.owner(id, pellanor::ResourceType::light)) {
        items.push_back({ .title = u"Edit Name & Room…"_s, .action = [app, deviceID = device->id, id] {
                             if (app) {
                                 app->setEditDeviceRequest(DeviceEditRequest { .deviceID = deviceID, .lightID = id });
                             }
                         } });
    }
    items.push_back(HomeMenuItem::divider());

    // From here on an entry depends on what the light can do: brightness, white and effects are
    // each left out when unsupported.
    if (light.isDimmable()) {
        HomeMenuItem brightness { .title = u"Brightness"_s };
        for (const int preset : homeMenuBrightnessPresets) {
            brightness.children.push_back({ .title = percentTitle(preset),
                .action
                = send([id, preset](BridgeConnection &c) { pellanor::setBrightness(c, id, double(preset)); }) });
        }
        items.push_back(std::move(brightness));
    }
    if (light.supportsColorTemperature()) {
        HomeMenuItem white { .title = u"White"_s };
        for (const HomeWhitePreset &preset : HomeWhitePresets::all()) {
            white.children.push_back({ .title = preset.name,
                .symbol = preset.symbol,
                .action = send([id, mirek = preset.mirek](
                                   BridgeConnection &c) { pellanor::setColorTemperature(c, id, mirek); }) });
        }
        items.push_back(std::move(white));
    }
    const std::vector<std::string> effects = light.availableEffects();
    if (!effects.empty()) {
        HomeMenuItem effect { .title = u"Effect"_s };
        for (const std::string &value : effects) {
            effect.children.push_back({ .title = HomeEffects::title(value),
                .symbol = HomeEffects::symbol(value),
                .action = send([id, value](BridgeConnection &c) { pellanor::setEffect(c, id, value); }) });
        }
        effect.children.push_back(HomeMenuItem::divider());
        effect.children.push_back({ .title = u"Stop Effect"_s,
            .action = send([id](BridgeConnection &c) { pellanor::setEffect(c, id, "no_effect"); }) });
        items.push_back(std::move(effect));
    }
    // For a light that can only be switched, this divider directly follows the previous one. QMenu
    // collapses neighbouring separators by default, but menuOutline lists both.
    items.push_back(HomeMenuItem::divider());

    items.push_back(
        { .title = u"Identify"_s, .action = send([id](BridgeConnection &c) {
             // The owner is looked up on the click, not when the menu is built, so a device that
             // has become known since then is found. With no owner the click does nothing.
             if (const std::shared_ptr<const pellanor::Device> device = c.owner(id, pellanor::ResourceType::light)) {
                 pellanor::identify(c, device->id);
             }
         }) });
    HomeMenuItem signal { .title = u"Signal"_s };
    const std::optional<std::vector<std::string>> supported
        = light.signaling ? light.signaling->signalValues : std::nullopt;
    for (const HomeSignal &row : HomeSignals::all()) {
        // A light that gives no list of signals is offered all of them, while an empty list
        // filters out every one. Stop is added after the loop and so remains in either case.
        if (supported && std::find(supported->begin(), supported->end(), row.value) == supported->end()) {
            continue;
        }
        const QString value = QString::fromLatin1(row.value);
        signal.children.push_back(
            { .title = row.label, .symbol = row.symbol, .action = send([id, value](BridgeConnection &c) {
                 pellanor::signal(c, id, value.toStdString(), 4000, homeSignalColors(value));
             }) });
    }
    signal.children.push_back(HomeMenuItem::divider());
    signal.children.push_back(
        { .title = u"Stop"_s, .action = send([id](BridgeConnection &c) { pellanor::signal(c, id, "no_signal", 0); }) });
    items.push_back(std::move(signal));

    if (showReveal) {
        items.push_back(HomeMenuItem::divider());
        items.push_back({ .title = u"Show in Lights"_s, .action = [app, id] {
                             if (app) {
                                 // The selection is written before the section changes, so that a
                                 // page reading the setting as it appears finds this light.
                                 settings::homeSelectedLight.write(app->settings(), pellanor::toQString(id));
                                 app->setSelectedSection(AppSection::lights);
                             }
                         } });
    }
    items.push_back({ .title = u"Copy Light ID"_s, .action = [text = pellanor::toQString(id)] { copyText(text); } });
    items.push_back(HomeMenuItem::divider());
    // Takes the owner's id straight from the light, so the entry is offered even when the
    // connection finds no owning device and the edit entry is left out.
    items.push_back({ .title = u"Replace Light…"_s, .action = [app, owner = light.owner.rid] {
                         if (app) {
                             app->replaceLight(owner, std::nullopt);
                         }
                     } });
    return items;
}

}

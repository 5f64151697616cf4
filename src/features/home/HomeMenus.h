#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

class QMenu;
class QSettings;

namespace pellanor
{
class BridgeConnection;
struct HueGroup;
struct Light;
struct XY;
}

namespace vantrelisk
{

class AppModel;

// One entry of a context menu as data, so what a menu offers and does can be read without showing it.
struct HomeMenuItem
{
    QString title {}; // empty for a divider
    QString symbol {};
    bool checked = false;
    std::vector<HomeMenuItem> children {}; // a submenu when not empty
    bool destructive = false; // drawn in red
    std::function<void()> action {};

    static HomeMenuItem divider() { return {}; }
    bool isDivider() const { return title.isEmpty(); }
};
using HomeMenu = std::vector<HomeMenuItem>;

// Fills `menu` with the items; submenus become child menus.
void fillMenu(QMenu &menu, const HomeMenu &items);
// Titles as lines, submenu entries as "Parent > Child" and dividers as "-", for reading a menu at a glance.
QStringList menuOutline(const HomeMenu &items);
// The item at a path of titles ("Brightness", "25%"); null when there is none.
const HomeMenuItem *menuItem(const HomeMenu &items, const QStringList &path);

// The brightness presets of the light and group menus; the lowest leaves the light lit.
inline constexpr int homeMenuBrightnessPresets[] { 1, 10, 25, 50, 75, 100 };

// The context menu of a room or zone, from the current records; `onOpen` adds the open item first. Its commands
// carry no transition. A command for a group without a grouped light is entered in the recent errors.
HomeMenu homeGroupMenu(
    pellanor::BridgeConnection &connection, const pellanor::HueGroup &group, std::function<void()> onOpen = {});

// The colours sent with a signal: one or two corners of gamut C for the colour variants, none otherwise.
std::vector<pellanor::XY> homeSignalColors(const QString &signal);

// The context menu of one light, from the current records. Its commands carry no transition; "Show in Lights"
// only with `showReveal`.
HomeMenu homeLightMenu(
    pellanor::BridgeConnection &connection, AppModel &model, const pellanor::Light &light, bool showReveal);

}

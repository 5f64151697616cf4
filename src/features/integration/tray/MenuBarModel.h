#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "pellanor/color/RGB.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "shared/Theme.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// What the tray icon and its panel show, computed from the store; the widgets only draw it.

inline constexpr int menuBarPanelWidth = 340;
inline constexpr int menuBarRowHeight = 70;
inline constexpr int menuBarListMaxHeight = 385;

// Whether some bridge's home grouped light reports on; the lights themselves are not asked.
bool homeIsOn(const std::vector<pellanor::BridgeConnection *> &connections);
// The lights whose on state is present and on.
int lightsOn(pellanor::BridgeConnection &connection);
// By the home grouped light when there is one, else by any lit light.
bool bridgeIsLit(pellanor::BridgeConnection &connection);
// Switching off needs the home's grouped light to write to.
bool canSwitchHomeOff(pellanor::BridgeConnection &connection);

struct StatusLine
{
    QString text;
    Theme::Role role = Theme::secondaryLabel;
    bool warning = false; // shown with the warning symbol
    int maxLines = 1;
};
StatusLine statusLine(pellanor::BridgeConnection &connection);

// Zones when asked and the bridge has any, else rooms; by name.
std::vector<pellanor::HueGroup> panelGroups(pellanor::BridgeConnection &connection, bool showZones);
bool panelShowsZones(pellanor::BridgeConnection &connection, bool showZones);
int groupListHeight(int groups);

// The mean of each channel, scaled so the largest is 1; a warm yellow for no colour, black stays black.
pellanor::RGB averageRGB(const std::vector<pellanor::RGB> &colors);
QString groupSubtitle(int on, int total, bool isOn);

struct GroupRowState
{
    bool isOn = false;
    double brightness = 0; // percent shown; 0 while off
    int lit = 0;
    int total = 0;
    std::optional<pellanor::RGB> color; // none: the yellow tint
    std::vector<std::string> dotLights; // the first six lit lights
};
GroupRowState groupRowState(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group);

// The pinned scenes the bridge still has, in pin order.
std::vector<pellanor::HueScene> favouriteScenes(
    pellanor::BridgeConnection &connection, const std::vector<std::string> &pinned);

}

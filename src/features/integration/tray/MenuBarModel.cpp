/*
 * Computes the tray's texts, states and colours from a bridge's store and keeps nothing between
 * calls. Two sources of "on" are used: the home's or group's grouped light, which decides when it
 * exists, and the count of lit lights, which stands in for it and feeds the texts. statusLine and
 * bridgeIsLit serve the panel's header, panelGroups and groupRowState its list, and
 * favouriteScenes its chips.
 */
#include "features/integration/tray/MenuBarModel.h"

#include <algorithm>

#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

namespace vantrelisk
{

using pellanor::BridgeConnection;

namespace
{

// Null when the bridge has no home yet or the home has no grouped light, so callers test it.
std::shared_ptr<const pellanor::GroupedLight> homeGroupedLight(BridgeConnection &connection)
{
    const std::shared_ptr<const pellanor::HueGroup> home = connection.home();
    return home ? pellanor::groupedLight(connection, *home) : nullptr;
}

}

// The pointers must not be null. An empty list gives false.
bool homeIsOn(const std::vector<BridgeConnection *> &connections)
{
    return std::any_of(connections.begin(), connections.end(), [](BridgeConnection *connection) {
        const auto grouped = homeGroupedLight(*connection);
        return grouped && grouped->isOn();
    });
}

int lightsOn(BridgeConnection &connection)
{
    // The list is held in a local so that begin and end come from the same one.
    const auto lights = connection.lights();
    return int(std::count_if(lights->begin(), lights->end(), [](const pellanor::Light &l) { return l.isOn(); }));
}

bool bridgeIsLit(BridgeConnection &connection)
{
    // The grouped light's answer is final: when it says off, lit lights are not counted.
    if (const auto grouped = homeGroupedLight(connection)) {
        return grouped->isOn();
    }
    return lightsOn(connection) >= 1;
}

bool canSwitchHomeOff(BridgeConnection &connection)
{
    return bridgeIsLit(connection) && homeGroupedLight(connection) != nullptr;
}

StatusLine statusLine(BridgeConnection &connection)
{
    using Status = BridgeConnection::Status;
    const Status &status = connection.status();
    if (status.kind() == Status::Kind::failed) {
        // A failure's text may take two lines, which the panel turns into word wrap.
        return { .text = status.text(), .role = Theme::red, .warning = true, .maxLines = 2 };
    }
    if (status.kind() == Status::Kind::connected) {
        const int on = lightsOn(connection);
        const int all = int(connection.lights()->size());
        if (on >= 1) {
            return { .text = QStringLiteral("%1 of %2 lights on").arg(on).arg(all) };
        }
        return { .text = QStringLiteral("All %1 lights off").arg(all) };
    }
    return { .text = status.label(), .role = Theme::orange };
}

bool panelShowsZones(BridgeConnection &connection, bool showZones)
{
    return showZones && !connection.zones()->empty();
}

std::vector<pellanor::HueGroup> panelGroups(BridgeConnection &connection, bool showZones)
{
    return panelShowsZones(connection, showZones) ? *connection.zones() : *connection.rooms();
}

int groupListHeight(int groups)
{
    // Three groups ask for 210; six would need 420 and are held at 385, so the list scrolls.
    return std::min(groups * menuBarRowHeight, menuBarListMaxHeight);
}

pellanor::RGB averageRGB(const std::vector<pellanor::RGB> &colors)
{
    if (colors.empty()) {
        return pellanor::RGB { .r = 1.0, .g = 0.8, .b = 0.4 };
    }
    double r = 0;
    double g = 0;
    double b = 0;
    for (const pellanor::RGB &color : colors) {
        r += color.r;
        g += color.g;
        b += color.b;
    }
    const double n = double(colors.size());
    r /= n;
    g /= n;
    b /= n;
    // Scaling keeps the hue and lifts the brightness: red and blue average to (0.5, 0, 0.5) and
    // come out as (1, 0, 1). The test below avoids dividing by zero for black.
    const double largest = std::max({ r, g, b });
    if (largest > 0) {
        r /= largest;
        g /= largest;
        b /= largest;
    }
    return pellanor::RGB { .r = r, .g = g, .b = b };
}

QString groupSubtitle(int on, int total, bool isOn)
{
    // Needs both the group's state and a lit light. With 3 of 3 it reads "All 3 on", with 1 of 1
    // "On", with 2 of 5 "2 of 5 on". A group reported on with no lit light gets the off wording.
    if (isOn && on >= 1) {
        if (on == total) {
            return on == 1 ? QStringLiteral("On") : QStringLiteral("All %1 on").arg(on);
        }
        return QStringLiteral("%1 of %2 on").arg(on).arg(total);
    }
    return total == 1 ? QStringLiteral("Off") : QStringLiteral("%1 lights \u00b7 off").arg(total);
}

GroupRowState groupRowState(BridgeConnection &connection, const pellanor::HueGroup &group)
{
    GroupRowState state;
    const std::vector<pellanor::Light> lights = pellanor::lights(connection, group);
    std::vector<pellanor::RGB> colors;
    for (const pellanor::Light &light : lights) {
        if (!light.isOn()) {
            continue;
        }
        ++state.lit;
        colors.push_back(light.displayRGB());
        // The cap is for the dots alone; the count and the colour take in all lit lights.
        if (state.dotLights.size() < 6) {
            state.dotLights.push_back(light.id);
        }
    }
    state.total = int(lights.size());
    const auto grouped = pellanor::groupedLight(connection, group);
    // The grouped light wins over the count, so isOn and lit can disagree for a while.
    state.isOn = grouped ? grouped->isOn() : state.lit >= 1;
    // Without a grouped light there is no level to show, so the brightness is 0 even when lights
    // are on.
    state.brightness = state.isOn && grouped ? grouped->brightness() : 0;
    if (!colors.empty()) {
        state.color = averageRGB(colors);
    }
    return state;
}

std::vector<pellanor::HueScene> favouriteScenes(BridgeConnection &connection, const std::vector<std::string> &pinned)
{
    std::vector<pellanor::HueScene> scenes;
    for (const std::string &id : pinned) {
        // A pin whose scene is not in the store is passed over here, and the pin itself is left
        // alone.
        if (const auto scene = connection.scene(id)) {
            scenes.push_back(*scene);
        }
    }
    return scenes;
}

}

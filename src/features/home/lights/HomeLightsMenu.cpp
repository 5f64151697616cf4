/*
 * Turns a set of light ids into menu entries whose actions run later, when the user picks one. The
 * actions therefore hold their own copy of the ids and a QPointer to the connection, and look up
 * lights and devices at that moment rather than when the menu is built. Power-on presets go
 * through a coroutine that outlives the click and reports failures once the writes are done.
 */
#include "features/home/lights/HomeLightsMenu.h"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "pellanor/core/Text.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/LightCommands.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;

namespace vantrelisk
{

// The parameters are taken by value because a coroutine goes on after its caller has returned;
// references to the caller's objects could dangle at the first suspension.
QCoro::Task<> applyPowerOnFromMenu(
    PowerOnSetting setting, std::vector<pellanor::Light> lights, QPointer<BridgeConnection> bridge)
{
    // Counted before the lights are moved away on the next line. Lights without power-on data
    // don't count: of five selected lights with one lacking it, the result text is built for 4.
    const int count = int(std::count_if(lights.begin(), lights.end(), [](const auto &l) { return l.powerup; }));
    const QStringList failures = co_await applyPowerOn(std::move(setting), std::move(lights), bridge);
    // The connection may have been destroyed during the wait, so the pointer is tested again
    // before reporting.
    if (bridge && !failures.isEmpty()) {
        bridge->report(powerOnResult(count, failures).text, u"Power-On Behaviour"_s);
    }
}

HomeMenu homeLightsMenu(
    BridgeConnection &connection, AppModel &model, const std::set<std::string> &ids, HomeLightsMenuActions actions)
{
    if (ids.empty()) {
        return {};
    }
    // An id that no longer names a light falls through to the bulk entries below.
    if (ids.size() == 1) {
        if (const std::shared_ptr<const pellanor::Light> light = connection.light(*ids.begin())) {
            return homeLightMenu(connection, model, *light, false);
        }
    }
    // Becomes null when the connection is destroyed, so an action picked after that does nothing
    // instead of touching a dead object.
    QPointer<BridgeConnection> bridge(&connection);
    const QString count = QString::number(ids.size());
    // Makes the action for one direction: the outer call fixes `on`, and the returned closure
    // carries its own copies and runs when the entry is picked.
    const auto switchAll = [bridge, ids](bool on) {
        return [bridge, ids, on] {
            if (bridge) {
                for (const std::string &id : ids) {
                    pellanor::setOn(*bridge, id, on);
                }
            }
        };
    };

    HomeMenu items;
    items.push_back({ .title = u"Turn On "_s + count + u" Lights"_s, .action = switchAll(true) });
    items.push_back({ .title = u"Turn Off "_s + count + u" Lights"_s, .action = switchAll(false) });
    items.push_back({ .title = u"Toggle Each"_s, .action = [bridge, ids] {
                         if (bridge) {
                             for (const std::string &id : ids) {
                                 pellanor::toggle(*bridge, id);
                             }
                         }
                     } });

    HomeMenuItem powerOn { .title = u"Power-On Behaviour"_s };
    for (const PowerOnPreset preset : { PowerOnPreset::safety, PowerOnPreset::powerfail, PowerOnPreset::lastOnState }) {
        powerOn.children.push_back({ .title = label(preset), .action = [bridge, ids, preset] {
                                        if (!bridge) {
                                            return;
                                        }
                                        // The lights are fetched at the click, so the preset is
                                        // applied to their current records. Ids that have
                                        // disappeared since the menu was built are skipped.
                                        std::vector<pellanor::Light> lights;
                                        for (const std::string &id : ids) {
                                            if (const auto light = bridge->light(id)) {
                                                lights.push_back(*light);
                                            }
                                        }
                                        // The same power, brightness and colour temperature go
                                        // with each of the three presets; only the preset differs.
                                        const PowerOnSetting setting { .preset = preset,
                                            .power = "on",
                                            .brightness = 100,
                                            .kelvin = 2700 };
                                        // The returned task is dropped on purpose: a QCoro task
                                        // starts at once and runs to its end without being
                                        // awaited, so the menu isn't held up.
                                        applyPowerOnFromMenu(setting, std::move(lights), bridge);
                                    } });
    }
    powerOn.children.push_back(HomeMenuItem::divider());
    // Passed on as given, so the entry has an empty action when the screen supplied no
    // showInspector.
    powerOn.children.push_back({ .title = u"Custom…"_s, .action = actions.showInspector });
    items.push_back(std::move(powerOn));
    items.push_back(HomeMenuItem::divider());

    items.push_back({ .title = u"Identify All"_s, .action = [bridge, ids] {
                         if (!bridge) {
                             return;
                         }
                         // Identify is sent to the device that owns the light, not to the light
                         // itself; a light whose owner isn't found is passed over.
                         for (const std::string &id : ids) {
                             if (const auto device = bridge->owner(id, pellanor::ResourceType::light)) {
                                 pellanor::identify(*bridge, device->id);
                             }
                         }
                     } });
    items.push_back({ .title = u"Create Zone From Selection…"_s,
        .action = [createZone = actions.createZone, ids] {
            if (createZone) {
                createZone({ ids.begin(), ids.end() });
            }
        } });
    // Needs no connection, so the ids can still be copied after the bridge has gone. They go one
    // to a line, in ascending order.
    items.push_back({ .title = u"Copy IDs"_s, .action = [ids] {
                         QStringList lines;
                         for (const std::string &id : ids) {
                             lines << pellanor::toQString(id);
                         }
                         QClipboard *clipboard = QGuiApplication::clipboard();
                         clipboard->clear();
                         clipboard->setText(lines.join(u'\n'));
                     } });
    return items;
}

}

#include "features/home/overview/HomeOverviewModel.h"

#include <cmath>
#include <map>
#include <utility>

#include <QCollator>
#include <QDateTime>

#include "features/home/HomeSupport.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/model/SensorRecords.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/NameOrder.h"
#include "pellanor/store/Relations.h"
#include "shared/DisplayText.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::toQString;

namespace vantrelisk
{

OverviewForm overviewForm(bool hasRooms, bool hasZones, bool hasLights, bool connected)
{
    if (hasRooms || hasZones || hasLights) {
        return OverviewForm::dashboard;
    }
    return connected ? OverviewForm::empty : OverviewForm::progress;
}

QString homeGreeting(int hour)
{
    if (hour >= 5 && hour <= 11) {
        return u"Good morning"_s;
    }
    if (hour >= 12 && hour <= 16) {
        return u"Good afternoon"_s;
    }
    if (hour >= 17 && hour <= 21) {
        return u"Good evening"_s;
    }
    return u"Good night"_s;
}

QString homeSubtitle(const QString &bridgeName, int on, int total)
{
    if (on == 0) {
        return bridgeName + u" · Everything is off"_s;
    }
    return bridgeName + u" · %1 of %2 lights on"_s.arg(on).arg(total);
}

HomeStats homeStats(BridgeConnection &connection)
{
    HomeStats stats;
    const pellanor::SharedList<pellanor::Light> lights = connection.lights();
    stats.lights = int(lights->size());
    for (const pellanor::Light &light : *lights) {
        stats.litLights += homeIsLit(light) ? 1 : 0;
    }
    stats.unreachable = homeUnreachableCount(connection, *lights);
    const pellanor::SharedList<pellanor::HueGroup> rooms = connection.rooms();
    stats.rooms = int(rooms->size());
    for (const pellanor::HueGroup &room : *rooms) {
        const std::shared_ptr<const pellanor::GroupedLight> grouped = pellanor::groupedLight(connection, room);
        stats.litRooms += grouped && grouped->isOn() ? 1 : 0;
    }
    // A large home's scenes outnumber its lights, and a light's change leaves them as they are: counted once per
    // change of the scenes.
    const auto sceneCounts = connection.bucket(pellanor::ResourceType::scene)
                                 .memo<std::pair<int, int>>("homeStatsSceneCounts", [&connection] {
                                     const pellanor::SharedList<pellanor::HueScene> scenes = connection.scenes();
                                     int active = 0;
                                     for (const pellanor::HueScene &scene : *scenes) {
                                         active += scene.isActive() ? 1 : 0;
                                     }
                                     return std::pair(int(scenes->size()), active);
                                 });
    stats.scenes = sceneCounts->first;
    stats.activeScenes = sceneCounts->second;
    return stats;
}

std::vector<HomeStatTileModel> homeStatTiles(const HomeStats &stats)
{
    std::vector<HomeStatTileModel> tiles;
    tiles.push_back({ .label = u"Lights on"_s,
        .value = QString::number(stats.litLights),
        .detail = u"of "_s + QString::number(stats.lights),
        .symbol = u"lightbulb.fill"_s,
        .fraction = stats.lights > 0 ? double(stats.litLights) / stats.lights : 0.0 });
    tiles.push_back({ .label = u"Rooms lit"_s,
        .value = QString::number(stats.litRooms),
        .detail = u"of "_s + QString::number(stats.rooms),
        .symbol = u"square.split.2x2"_s,
        .fraction = stats.rooms > 0 ? double(stats.litRooms) / stats.rooms : 0.0 });
    tiles.push_back({ .label = u"Active scenes"_s,
        .value = QString::number(stats.activeScenes),
        .detail = u"of "_s + QString::number(stats.scenes),
        .symbol = u"paintpalette"_s });
    if (stats.unreachable == 0) {
        tiles.push_back({ .label = u"Connectivity"_s,
            .value = u"All"_s,
            .detail = u"reachable"_s,
            .symbol = u"checkmark.circle.fill"_s,
            .status = Theme::green });
    } else {
        tiles.push_back({ .label = u"Unreachable"_s,
            .value = QString::number(stats.unreachable),
            .detail = stats.unreachable == 1 ? u"light"_s : u"lights"_s,
            .symbol = u"exclamationmark.triangle.fill"_s,
            .status = Theme::orange,
            .opensUnreachable = true });
    }
    return tiles;
}

QString homeStatAccessibleLabel(const HomeStatTileModel &tile)
{
    return tile.label + u": "_s + tile.value + u' ' + tile.detail;
}

double homeStatFillWidth(double fraction, double trackWidth)
{
    if (!(fraction > 0)) {
        return 0;
    }
    return std::min(trackWidth, std::max(4.0, trackWidth * std::min(fraction, 1.0)));
}

HomeConfirmation homeConfirmation(bool turnOn, const HomeStats &stats)
{
    if (turnOn) {
        return { .title = u"Turn on every light in the house?"_s,
            .message = u"All %1 lights will come on."_s.arg(stats.lights),
            .button = u"Turn All On"_s };
    }
    return { .title = u"Turn off every light in the house?"_s,
        .message = u"All %1 lights that are on will turn off."_s.arg(stats.litLights),
        .button = u"Turn All Off"_s };
}

QString roomStateLine(int lights, int lit)
{
    if (lights == 0) {
        return u"No lights"_s;
    }
    if (lit == 0) {
        return u"All off · %1 light%2"_s.arg(lights).arg(lights == 1 ? QString() : u"s"_s);
    }
    return u"%1 of %2 on"_s.arg(lit).arg(lights);
}

QString zoneStateLine(int lights, int lit)
{
    if (lit > 0) {
        return u"%1 of %2 on"_s.arg(lit).arg(lights);
    }
    return u"Off · %1"_s.arg(lights);
}

QString groupAccessibleLabel(const pellanor::HueGroup &group, int lights, int lit, bool zone)
{
    return (zone ? u"Zone "_s : QString()) + toQString(group.name()) + u", %1 of %2 lights on"_s.arg(lit).arg(lights);
}

std::vector<pellanor::HueScene> sortedScenes(std::vector<pellanor::HueScene> scenes)
{
    std::vector<pellanor::HueScene> byName
        = pellanor::sortByName(std::move(scenes), [](const pellanor::HueScene &scene) { return scene.name(); });
    std::stable_partition(
        byName.begin(), byName.end(), [](const pellanor::HueScene &scene) { return scene.isActive(); });
    return byName;
}

std::shared_ptr<const std::vector<pellanor::HueScene>> homeSortedScenes(
    BridgeConnection &connection, const pellanor::HueGroup &group)
{
    // Memoised by the scene bucket under the group's id: its revision moves with every scene change.
    return connection.bucket(pellanor::ResourceType::scene)
        .memo<std::vector<pellanor::HueScene>>("home.sortedScenes/" + group.id, [&connection, &group] {
            const pellanor::SharedList<pellanor::HueScene> scenes = pellanor::scenes(connection, group);
            return sortedScenes(scenes ? *scenes : std::vector<pellanor::HueScene>());
        });
}

std::vector<HomeSensorEntry> homeSensorEntries(BridgeConnection &connection)
{
    std::map<std::string, HomeSensorEntry> entries;
    auto entryFor = [&](const std::string &owner) -> HomeSensorEntry & {
        auto found = entries.find(owner);
        if (found == entries.end()) {
            const std::shared_ptr<const pellanor::Device> device = connection.device(owner);
            found = entries.emplace(owner, HomeSensorEntry { .id = owner, .name = device ? device->name() : "Sensor" })
                        .first;
        }
        return found->second;
    };
    const auto motions = connection.bucket(pellanor::ResourceType::motion).all<pellanor::MotionSensor>();
    for (const pellanor::MotionSensor &sensor : *motions) {
        HomeSensorEntry &entry = entryFor(sensor.owner.rid);
        entry.motion = sensor.isMotion();
        entry.motionChanged
            = sensor.motion && sensor.motion->motionReport ? sensor.motion->motionReport->changed : std::nullopt;
        entry.enabled = sensor.enabled.value_or(true);
    }
    const auto temperatures = connection.bucket(pellanor::ResourceType::temperature).all<pellanor::TemperatureSensor>();
    for (const pellanor::TemperatureSensor &sensor : *temperatures) {
        entryFor(sensor.owner.rid).celsius = sensor.celsius();
    }
    const auto levels = connection.bucket(pellanor::ResourceType::lightLevel).all<pellanor::LightLevelSensor>();
    for (const pellanor::LightLevelSensor &sensor : *levels) {
        entryFor(sensor.owner.rid).lux = sensor.lux();
    }
    std::vector<HomeSensorEntry> list;
    list.reserve(entries.size());
    for (auto &[id, entry] : entries) {
        list.push_back(std::move(entry)); // by id, so equal names keep the order of their ids
    }
    return pellanor::sortByName(std::move(list), [](const HomeSensorEntry &entry) { return entry.name; });
}

QString sensorDisplayName(const std::string &name)
{
    QString text = toQString(name);
    text.replace(u" Motion Sensor"_s, QString());
    text.replace(u" Sensor"_s, QString());
    return text;
}

QString sensorTemperatureText(double celsius)
{
    if (!std::isfinite(celsius)) {
        return u"–°"_s;
    }
    return QString::number(celsius, 'f', 1) + u'°';
}

QString sensorLuxText(double lux)
{
    if (!std::isfinite(lux)) {
        return u"– lx"_s;
    }
    if (lux < 10) {
        return QString::number(lux, 'f', 1) + u" lx"_s;
    }
    // Formatted from the rounded double, so no reading, however large, meets an integer conversion.
    return QString::number(std::round(lux), 'f', 0) + u" lx"_s;
}

QString sensorSymbol(const HomeSensorEntry &entry)
{
    if (!entry.motion) {
        return u"sensor"_s;
    }
    return *entry.motion ? u"figure.walk.motion"_s : u"figure.stand"_s;
}

std::optional<SensorStatus> sensorStatus(const HomeSensorEntry &entry, const QDateTime &now)
{
    if (!entry.enabled) {
        return SensorStatus { .text = u"Disabled"_s };
    }
    if (entry.motion == true) {
        return SensorStatus { .text = u"Motion"_s, .motion = true };
    }
    if (const std::optional<QString> when = HomeTime::relative(entry.motionChanged, now)) {
        return SensorStatus { .text = *when };
    }
    return std::nullopt;
}

std::vector<pellanor::Light> litNowLights(BridgeConnection &connection)
{
    std::vector<pellanor::Light> lit;
    for (const pellanor::Light &light : *connection.lights()) {
        if (homeIsLit(light)) {
            lit.push_back(light);
        }
    }
    return lit;
}

bool homeIsUnassigned(BridgeConnection &connection, const pellanor::Light &light)
{
    return !pellanor::roomContainingDevice(connection, light.owner.rid);
}

std::vector<pellanor::Light> unassignedLights(BridgeConnection &connection)
{
    std::vector<pellanor::Light> unassigned;
    for (const pellanor::Light &light : *connection.lights()) {
        if (homeIsUnassigned(connection, light)) {
            unassigned.push_back(light);
        }
    }
    return unassigned;
}

QString lightChipSubtitle(BridgeConnection &connection, const pellanor::Light &light)
{
    const QString state = homeStateText(light);
    if (const std::shared_ptr<const pellanor::HueGroup> room
        = pellanor::roomContainingDevice(connection, light.owner.rid)) {
        return isolated(toQString(room->name())) + u" · "_s + state;
    }
    return state;
}

QString lightChipToolTip(const pellanor::Light &light)
{
    return u"Turn "_s + toQString(light.name()) + (homeIsLit(light) ? u" off"_s : u" on"_s);
}

double lightStripSpacing(std::size_t lights)
{
    return lights > 24 ? 1.5 : 3.0;
}

}

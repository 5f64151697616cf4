/*
 * Derives what the home overview shows, its counts, texts, sorted lists and sensor entries, from
 * the records a bridge connection holds. Two tallies carry light and room counts from one update
 * to the next: each compares bucket revisions, follows the changed ids when it can and recounts
 * from scratch when it cannot. Scene counts and sorted scenes are kept with the scene bucket in
 * the same spirit. The tallies' counts reach the tiles through HomeStats, so update() has to run
 * before a tally is read. The remaining functions are stateless and work from their arguments or
 * from the connection's present records.
 */
#include "features/home/overview/HomeOverviewModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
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

// Content wins over the connection: one room, zone or light is enough for the dashboard even while
// disconnected. Only with nothing to show does the connection decide between the empty form and
// progress.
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
    // What is left is 22 to 23 and 0 to 4, so the night runs over midnight without a range of its
    // own.
    return u"Good night"_s;
}

QString homeSubtitle(const QString &bridgeName, int on, int total)
{
    // Also taken for a bridge with no lights at all, which avoids "0 of 0 lights on".
    if (on == 0) {
        return bridgeName + u" · Everything is off"_s;
    }
    // The arg() calls bind to the literal before the name is joined on, so a bridge name
    // containing "%1" is left as it is.
    return bridgeName + u" · %1 of %2 lights on"_s.arg(on).arg(total);
}

namespace
{

// A tally of scenes that can be corrected one id at a time. The remembered flag of each scene
// tells how much it adds to the count, which its new record alone could not.
struct SceneCounts
{
    std::unordered_map<std::string, bool> active; // by scene id, every scene that decodes
    // Equals the number of true values in the map; whoever changes one has to change the other.
    int activeCount = 0;
};

// Gives two functions to the scene bucket: one counts every scene, the other corrects an earlier
// count from the ids that changed.
std::shared_ptr<const SceneCounts> homeSceneCounts(BridgeConnection &connection)
{
    return connection.bucket(pellanor::ResourceType::scene)
        .followed<SceneCounts>(
            "home.sceneCounts",
            [&connection] {
                SceneCounts counts;
                for (const pellanor::HueScene &scene : *connection.scenes()) {
                    const bool active = scene.isActive();
                    counts.active.insert_or_assign(scene.id, active);
                    counts.activeCount += active ? 1 : 0;
                }
                return counts;
            },
            [&connection](SceneCounts &counts, const std::vector<std::string_view> &changed) {
                for (std::string_view id : changed) {
                    const std::string key(id);
                    // The old contribution is taken out first, whatever became of the scene. One
                    // that went from active to inactive takes 3 to 2 here and adds nothing below.
                    if (const auto old = counts.active.find(key); old != counts.active.end()) {
                        counts.activeCount -= old->second ? 1 : 0;
                        counts.active.erase(old);
                    }
                    // A scene that was removed has no record, so it stays out of the map and of
                    // the total; a new one had nothing to take out and is simply added.
                    if (const std::shared_ptr<const pellanor::HueScene> scene = connection.scene(id)) {
                        const bool active = scene->isActive();
                        counts.active.insert_or_assign(key, active);
                        counts.activeCount += active ? 1 : 0;
                    }
                }
            });
}

}

HomeLightTally::HomeLightTally(BridgeConnection &connection)
    : m_connection(connection)
{
}

// Tries the cheap way first: changed lights, then changed radio links. If either cannot be
// followed, the half-corrected state is thrown away by rebuild(), so follow() and followLinks()
// may stop midway.
void HomeLightTally::update()
{
    // The order is fixed by the indices used below and in followLinks(): 0 lights, 1 rooms, 2
    // devices, 3 radio links.
    const std::array<std::int64_t, 4> revisions { m_connection.bucket(pellanor::ResourceType::light).revision(),
        m_connection.bucket(pellanor::ResourceType::room).revision(),
        m_connection.bucket(pellanor::ResourceType::device).revision(),
        m_connection.bucket(pellanor::ResourceType::zigbeeConnectivity).revision() };
    if (m_made && revisions == m_revisions) {
        return;
    }
    bool followed = false;
    // Which lights have no room, and which are unreachable, is remembered per light and not
    // checked again for lights that did not change. A moved room or device revision could alter
    // those answers for lights outside the changed ids, so it leads to a rebuild.
    if (m_made && revisions[1] == m_revisions[1] && revisions[2] == m_revisions[2]) {
        std::vector<std::string> changed;
        followed = true;
        if (revisions[0] != m_revisions[0]) {
            const auto ids = m_connection.bucket(pellanor::ResourceType::light).changesSince(m_revisions[0]);
            // Without a list of the changes since that revision there is nothing to follow, and
            // the loop below does not run.
            followed = ids.has_value();
            for (std::size_t i = 0; followed && i < ids->size(); ++i) {
                followed = follow((*ids)[i]);
                changed.emplace_back((*ids)[i]);
            }
        }
        // Links come after lights because followLinks() finds lights by their device, and follow()
        // may just have moved a light to another one. A light touched by both passes is listed
        // twice in the changed ids.
        if (followed && revisions[3] != m_revisions[3]) {
            followed = followLinks(changed);
        }
        if (followed) {
            m_lastChanged = std::move(changed);
        }
    }
    // The lists are not compared with the old ones, so both revisions move on even if the new
    // lists turn out equal.
    if (!followed) {
        rebuild();
        m_lastChanged.reset();
        ++m_litRevision;
        ++m_unassignedRevision;
    }
    // Stored last, since changesSince() above and in followLinks() needs the revisions of the
    // previous update.
    m_revisions = revisions;
    m_made = true;
    ++m_revision;
}

void HomeLightTally::rebuild()
{
    // From here on the light bucket keeps the ids it changes, for the next update.
    m_connection.bucket(pellanor::ResourceType::light).recordChanges();
    // followLinks() depends on this in the same way, through changesSince().
    m_connection.bucket(pellanor::ResourceType::zigbeeConnectivity).recordChanges();
    m_facts.clear();
    m_lightsOf.clear();
    m_lit.clear();
    m_unassigned.clear();
    m_unreachable = 0;
    const pellanor::SharedList<pellanor::Light> lights = m_connection.lights();
    m_count = int(lights->size());
    m_facts.reserve(lights->size());
    // Walking the list in order and appending leaves the lit and unassigned lists sorted by place,
    // which the binary search in place() requires.
    for (std::uint32_t place = 0; place < lights->size(); ++place) {
        const pellanor::Light &light = (*lights)[place];
        Facts facts { .place = place,
            .name = light.name(),
            .owner = light.owner.rid,
            .lit = homeIsLit(light),
            .unassigned = !pellanor::roomContainingDevice(m_connection, light.owner.rid),
            .unreachable = homeIsUnreachableDevice(m_connection, light.owner.rid) };
        if (!m_facts.emplace(light.id, facts).second) {
            continue; // a record kept under another id than its own
        }
        m_lightsOf[facts.owner].push_back(light.id);
        if (facts.lit) {
            m_lit.push_back(light.id);
        }
        if (facts.unassigned) {
            m_unassigned.push_back(light.id);
        }
        m_unreachable += facts.unreachable ? 1 : 0;
    }
}

// Corrects one light's facts and whatever is counted from them. Returns false for an id without
// facts, such as a new light, and for a light that is gone or renamed, because each of these can
// shift the places of others.
bool HomeLightTally::follow(std::string_view id)
{
    const auto found = m_facts.find(std::string(id));
    if (found == m_facts.end()) {
        return false;
    }
    const std::shared_ptr<const pellanor::Light> light = m_connection.light(id);
    // The order by name is that of the names and ids alone, so while neither moves each light keeps its place.
    if (!light || light->id != id || light->name() != found->second.name) {
        return false;
    }
    Facts &facts = found->second;
    // The list and its revision are touched only when the state flips, so a change of brightness
    // alone leaves litRevision() where it was.
    if (const bool lit = homeIsLit(*light); lit != facts.lit) {
        facts.lit = lit;
        place(m_lit, found->first, lit);
        ++m_litRevision;
    }
    // Room and reachability are looked up by the owning device, so they are asked again only when
    // the owner differs. Changes to rooms and devices rebuild, and changes to links go through
    // followLinks().
    if (light->owner.rid != facts.owner) {
        std::erase(m_lightsOf[facts.owner], found->first);
        facts.owner = light->owner.rid;
        m_lightsOf[facts.owner].push_back(found->first);
        if (const bool unassigned = !pellanor::roomContainingDevice(m_connection, facts.owner);
            unassigned != facts.unassigned) {
            facts.unassigned = unassigned;
            place(m_unassigned, found->first, unassigned);
            ++m_unassignedRevision;
        }
        const bool unreachable = homeIsUnreachableDevice(m_connection, facts.owner);
        // Adds the difference between the new and the old state: 1 when the light becomes
        // unreachable, -1 when it comes back, 0 when nothing changed.
        m_unreachable += (unreachable ? 1 : 0) - (facts.unreachable ? 1 : 0);
        facts.unreachable = unreachable;
    }
    return true;
}

// Turns each changed link into its device and then into that device's lights, whose reachability
// is asked again. Their ids are added to the changed ones even if the answer stayed the same.
bool HomeLightTally::followLinks(std::vector<std::string> &changed)
{
    const pellanor::ResourceBucket &links = m_connection.bucket(pellanor::ResourceType::zigbeeConnectivity);
    const auto ids = links.changesSince(m_revisions[3]);
    if (!ids) {
        return false;
    }
    for (std::string_view id : *ids) {
        const pellanor::JSONValue *json = links.find(id);
        const std::string *owner = json ? pellanor::rawOwnerID(*json) : nullptr;
        if (!owner) {
            return false; // gone, and whose it was is not known
        }
        const auto lights = m_lightsOf.find(*owner);
        // The link belongs to a device that owns none of the known lights, so no count depends on
        // it.
        if (lights == m_lightsOf.end()) {
            continue;
        }
        const bool unreachable = homeIsUnreachableDevice(m_connection, *owner);
        for (const std::string &lightID : lights->second) {
            // The lookup needs no check: ids enter the lists by device only for lights with facts,
            // and rebuild() clears both together.
            Facts &facts = m_facts.find(lightID)->second;
            m_unreachable += (unreachable ? 1 : 0) - (facts.unreachable ? 1 : 0);
            facts.unreachable = unreachable;
            changed.push_back(lightID);
        }
    }
    return true;
}

// Puts an id into a list ordered by place, or takes it out. With A at place 0 and C at 2 in the
// list, B at place 1 finds C's position and goes before it. An id to remove that is not there
// changes nothing.
void HomeLightTally::place(std::vector<std::string> &ids, const std::string &id, bool in)
{
    const std::uint32_t at = m_facts.find(id)->second.place;
    const auto where = std::lower_bound(ids.begin(), ids.end(), at,
        [this](const std::string &each, std::uint32_t place) { return m_facts.find(each)->second.place < place; });
    if (in) {
        ids.insert(where, id);
    } else if (where != ids.end() && *where == id) {
        ids.erase(where);
    }
}

HomeRoomTally::HomeRoomTally(BridgeConnection &connection)
    : m_connection(connection)
{
}

// Follows changed grouped lights while the rooms stand still. The first call, a change of rooms or
// a missing list of changes leaves `changed` empty and leads to a rebuild.
void HomeRoomTally::update()
{
    const std::array<std::int64_t, 2> revisions { m_connection.bucket(pellanor::ResourceType::room).revision(),
        m_connection.bucket(pellanor::ResourceType::groupedLight).revision() };
    if (m_made && revisions == m_revisions) {
        return;
    }
    const auto changed = m_made && revisions[0] == m_revisions[0]
        ? m_connection.bucket(pellanor::ResourceType::groupedLight).changesSince(m_revisions[1])
        : std::nullopt;
    if (!changed) {
        rebuild();
    } else {
        for (std::string_view id : *changed) {
            const auto found = m_grouped.find(std::string(id));
            if (found == m_grouped.end()) {
                continue; // no room's
            }
            const std::shared_ptr<const pellanor::GroupedLight> grouped = m_connection.groupedLight(id);
            // A grouped light whose record is gone counts as off. Its entry stays, as the room
            // still names it, so a record that returns is found again.
            const bool on = grouped && grouped->isOn();
            // Weighted by the rooms that name the grouped light: with two rooms, switching it on
            // adds 2 and switching it off takes 2 away.
            m_lit += (on ? found->second.rooms : 0) - (found->second.on ? found->second.rooms : 0);
            found->second.on = on;
        }
    }
    m_revisions = revisions;
    m_made = true;
}

void HomeRoomTally::rebuild()
{
    // Lets update() ask this bucket which ids changed instead of counting all rooms each time.
    m_connection.bucket(pellanor::ResourceType::groupedLight).recordChanges();
    m_grouped.clear();
    m_lit = 0;
    const pellanor::SharedList<pellanor::HueGroup> rooms = m_connection.rooms();
    m_rooms = int(rooms->size());
    for (const pellanor::HueGroup &room : *rooms) {
        const std::optional<std::string> id = room.groupedLightID();
        // A room without a grouped light still counts in the total but can never count as lit.
        if (!id) {
            continue;
        }
        // Created even when the record is absent, so that update() recognises the id once it
        // appears.
        Grouped &grouped = m_grouped[*id];
        const std::shared_ptr<const pellanor::GroupedLight> record = m_connection.groupedLight(*id);
        grouped.on = record && record->isOn();
        ++grouped.rooms;
        // Added once per room, which gives the same total as the weighted step in update().
        m_lit += grouped.on ? 1 : 0;
    }
}

namespace
{

// A large home's scenes outnumber its lights, and a light's change leaves them as they are: counted from the
// scenes that changed.
void countScenes(BridgeConnection &connection, HomeStats &stats)
{
    const std::shared_ptr<const SceneCounts> sceneCounts = homeSceneCounts(connection);
    // The map is keyed by id, so its size is the number of distinct scenes.
    stats.scenes = int(sceneCounts->active.size());
    stats.activeScenes = sceneCounts->activeCount;
}

}

// Counts lights and rooms from the records on every call and needs no tally; its cost grows with
// the size of the home.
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
    countScenes(connection, stats);
    return stats;
}

// Reads the tallies as they stand and does not update them; only the scenes are looked up here.
HomeStats homeStats(BridgeConnection &connection, const HomeLightTally &lights, const HomeRoomTally &rooms)
{
    HomeStats stats { .lights = lights.lights(),
        .litLights = lights.lit(),
        .rooms = rooms.rooms(),
        .litRooms = rooms.lit(),
        .unreachable = lights.unreachable() };
    countScenes(connection, stats);
    return stats;
}

// Gives four tiles in a fixed order; the last one changes its face with the number of unreachable
// lights. Only the first two carry a fraction and with it a bar.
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
    // Only the other branch sets opensUnreachable, so the tile offers the list just when there is
    // something in it.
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

// Reads as "Lights on: 3 of 12" or "Unreachable: 1 light".
QString homeStatAccessibleLabel(const HomeStatTileModel &tile)
{
    return tile.label + u": "_s + tile.value + u' ' + tile.detail;
}

double homeStatFillWidth(double fraction, double trackWidth)
{
    // Written as a negation so that NaN, for which every comparison is false, also gives an empty
    // bar.
    if (!(fraction > 0)) {
        return 0;
    }
    // On a track of 100, a fraction of 0.01 is raised to 4 and 1.5 is held at 100. The outer
    // minimum lets a track narrower than 4 win over the least width.
    return std::min(trackWidth, std::max(4.0, trackWidth * std::min(fraction, 1.0)));
}

// The two messages name different figures: with 12 lights of which 3 are lit, switching on speaks
// of 12 and switching off of 3.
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

// For example "No lights", "All off · 1 light", "All off · 4 lights" or "2 of 4 on".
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

// Has no wording of its own for an empty zone, which reads "Off · 0".
QString zoneStateLine(int lights, int lit)
{
    if (lit > 0) {
        return u"%1 of %2 on"_s.arg(lit).arg(lights);
    }
    return u"Off · %1"_s.arg(lights);
}

QString groupAccessibleLabel(const pellanor::HueGroup &group, int lights, int lit, bool zone)
{
    // Only the literal with the counts goes through arg(), so a percent sign in the group's name
    // is not taken for a placeholder.
    return (zone ? u"Zone "_s : QString()) + toQString(group.name()) + u", %1 of %2 lights on"_s.arg(lit).arg(lights);
}

namespace
{

// Expects a list already sorted by name. The stable partition keeps that order within the active
// and the inactive half, and taking the list by value leaves the caller's untouched.
std::vector<pellanor::HueScene> activeFirst(std::vector<pellanor::HueScene> byName)
{
    std::stable_partition(
        byName.begin(), byName.end(), [](const pellanor::HueScene &scene) { return scene.isActive(); });
    return byName;
}

}

std::vector<pellanor::HueScene> sortedScenes(std::vector<pellanor::HueScene> scenes)
{
    return activeFirst(
        pellanor::sortByName(std::move(scenes), [](const pellanor::HueScene &scene) { return scene.name(); }));
}

namespace
{

// The sorted scenes of each group beside the list they were sorted from: the group's scenes are the same list while
// none of them changed. A group whose scene changed is dropped, so one removed with its scenes is not kept.
struct SortedScenes
{
    struct Entry
    {
        // Holding the source list keeps it alive, so its address cannot be reused by a newer list
        // and comparing pointers is enough to tell the two apart.
        pellanor::SharedList<pellanor::HueScene> from;
        pellanor::SharedList<pellanor::HueScene> sorted;
    };
    // Mutable because the bucket hands the cache out as const, while homeSortedScenes() fills in
    // groups as they are asked for.
    mutable std::unordered_map<std::string, Entry> groups;
};

}

// Returns the kept list as long as the group's source list is the same object, so callers share
// one sorted copy.
std::shared_ptr<const std::vector<pellanor::HueScene>> homeSortedScenes(
    BridgeConnection &connection, const pellanor::HueGroup &group)
{
    const pellanor::SharedList<pellanor::HueScene> scenes = pellanor::scenes(connection, group);
    const std::shared_ptr<const SortedScenes> kept
        = connection.bucket(pellanor::ResourceType::scene)
              .followed<SortedScenes>(
                  "home.sortedScenes", [] { return SortedScenes {}; },
                  [](SortedScenes &sorted, const std::vector<std::string_view> &changed) {
                      const std::unordered_set<std::string_view> ids(changed.begin(), changed.end());
                      // Drops each group that had one of the changed scenes. A newly added scene
                      // is in no kept list; the pointer comparison below catches that case.
                      std::erase_if(sorted.groups, [&ids](const auto &group) {
                          return std::ranges::any_of(*group.second.from,
                              [&ids](const pellanor::HueScene &scene) { return ids.contains(scene.id); });
                      });
                  });
    // A group asked for the first time gets an empty entry here, which the null test on the next
    // line recognises.
    SortedScenes::Entry &entry = kept->groups[group.id];
    if (!entry.sorted || entry.from != scenes) {
        // The group's scenes come sorted by name.
        entry.sorted = std::make_shared<const std::vector<pellanor::HueScene>>(activeFirst(*scenes));
        entry.from = scenes;
    }
    return entry.sorted;
}

// Merges three kinds of sensor service into one entry per owning device, so a device with motion,
// temperature and light level gives a single chip.
std::vector<HomeSensorEntry> homeSensorEntries(BridgeConnection &connection)
{
    std::map<std::string, HomeSensorEntry> entries;
    // Finds the device's entry or makes it. The device is looked up only on creation, and one
    // without a record is named "Sensor".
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
        // Only the motion service sets this: a missing flag counts as enabled, and a device
        // without motion keeps the default of true.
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

// The longer ending goes first: removing " Sensor" before it would turn "Hall Motion Sensor" into
// "Hall Motion". Both need the leading space, so the plain name "Sensor" survives instead of
// becoming empty.
QString sensorDisplayName(const std::string &name)
{
    QString text = toQString(name);
    text.replace(u" Motion Sensor"_s, QString());
    text.replace(u" Sensor"_s, QString());
    return text;
}

QString sensorTemperatureText(double celsius)
{
    // NaN and the infinities show a dash in place of a figure.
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
    // Small readings keep one decimal, larger ones are rounded: 3.24 gives "3.2 lx" and 12.6 gives
    // "13 lx".
    if (lux < 10) {
        return QString::number(lux, 'f', 1) + u" lx"_s;
    }
    // Formatted from the rounded double, so no reading, however large, meets an integer conversion.
    return QString::number(std::round(lux), 'f', 0) + u" lx"_s;
}

QString sensorSymbol(const HomeSensorEntry &entry)
{
    // Tests whether there is a motion value at all, not whether it is true; a device with only
    // temperature or light level ends here.
    if (!entry.motion) {
        return u"sensor"_s;
    }
    return *entry.motion ? u"figure.walk.motion"_s : u"figure.stand"_s;
}

// The order sets the priority: a disabled sensor says so even if its last report was motion, and
// present motion hides the time of the last change.
std::optional<SensorStatus> sensorStatus(const HomeSensorEntry &entry, const QDateTime &now)
{
    if (!entry.enabled) {
        return SensorStatus { .text = u"Disabled"_s };
    }
    // Comparing the optional itself makes a missing value unequal to true, so a sensor without
    // motion falls through.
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

// Membership is asked for the device that owns the light, not for the light itself.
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

// A light without a room shows its state alone, with no separator before it.
QString lightChipSubtitle(BridgeConnection &connection, const pellanor::Light &light)
{
    const QString state = homeStateText(light);
    if (const std::shared_ptr<const pellanor::HueGroup> room
        = pellanor::roomContainingDevice(connection, light.owner.rid)) {
        return isolated(toQString(room->name())) + u" · "_s + state;
    }
    return state;
}

// Names what a click would do, so the word is the opposite of the present state.
QString lightChipToolTip(const pellanor::Light &light)
{
    return u"Turn "_s + toQString(light.name()) + (homeIsLit(light) ? u" off"_s : u" on"_s);
}

double lightStripSpacing(std::size_t lights)
{
    // Exactly 24 lights still get the wide spacing; the narrow one starts at 25.
    return lights > 24 ? 1.5 : 3.0;
}

}

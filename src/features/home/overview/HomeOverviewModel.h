#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QDateTime>
#include <QString>

#include "shared/Theme.h"

namespace pellanor
{
class BridgeConnection;
struct HueGroup;
struct HueScene;
struct Light;
}

namespace vantrelisk
{

// What the overview derives from the connection, as plain functions the widgets draw.

enum class OverviewForm
{
    empty,
    progress,
    dashboard
};
OverviewForm overviewForm(bool hasRooms, bool hasZones, bool hasLights, bool connected);

QString homeGreeting(int hour); // 0…23
QString homeSubtitle(const QString &bridgeName, int on, int total);

// What the Overview counts and lists of the lights: how many are lit and unreachable, and the ids of those lit and
// of those in no room, in the connection's order by name. Kept from the lights that changed since the last update,
// so a storm of light events costs what it changed, not the size of the home; made afresh when lights come, go or
// are renamed, or the rooms or devices change.
class HomeLightTally
{
public:
    explicit HomeLightTally(pellanor::BridgeConnection &connection);

    // Brings the tally up to the connection's state; cheap when it is.
    void update();
    int lights() const { return m_count; }
    int lit() const { return int(m_lit.size()); }
    int unreachable() const { return m_unreachable; }
    const std::vector<std::string> &litIDs() const { return m_lit; }
    const std::vector<std::string> &unassignedIDs() const { return m_unassigned; }
    // Moves on whenever litIDs() or unassignedIDs() changes.
    std::int64_t litRevision() const { return m_litRevision; }
    std::int64_t unassignedRevision() const { return m_unassignedRevision; }
    // The lights changed by the last update: nullopt when it made the tally afresh.
    const std::optional<std::vector<std::string>> &lastChanged() const { return m_lastChanged; }
    // Moves on at every update that changed anything.
    std::int64_t revision() const { return m_revision; }

private:
    struct Facts
    {
        std::uint32_t place = 0; // in the connection's order by name
        std::string name;
        std::string owner;
        bool lit = false;
        bool unassigned = false;
        bool unreachable = false;
    };
    void rebuild();
    // False when the change is one the tally cannot follow (an id came or went, a light was renamed).
    bool follow(std::string_view id);
    // The same for the radio links changed since the last update: the lights of their devices.
    bool followLinks(std::vector<std::string> &changed);
    void place(std::vector<std::string> &ids, const std::string &id, bool in);

    pellanor::BridgeConnection &m_connection;
    std::array<std::int64_t, 4> m_revisions {}; // of the lights, rooms, devices and radio links
    bool m_made = false;
    std::unordered_map<std::string, Facts> m_facts;
    std::unordered_map<std::string, std::vector<std::string>> m_lightsOf; // by device id
    std::vector<std::string> m_lit;
    std::vector<std::string> m_unassigned;
    int m_count = 0;
    int m_unreachable = 0;
    std::int64_t m_litRevision = 0;
    std::int64_t m_unassignedRevision = 0;
    std::int64_t m_revision = 0;
    std::optional<std::vector<std::string>> m_lastChanged;
};

// How many rooms there are and how many are lit (their grouped light on), kept from the grouped lights that change:
// every light event of a storm moves its room's grouped light. Made afresh when the rooms change.
class HomeRoomTally
{
public:
    explicit HomeRoomTally(pellanor::BridgeConnection &connection);

    void update();
    int rooms() const { return m_rooms; }
    int lit() const { return m_lit; }

private:
    struct Grouped
    {
        int rooms = 0; // that name it
        bool on = false;
    };
    void rebuild();

    pellanor::BridgeConnection &m_connection;
    std::array<std::int64_t, 2> m_revisions {}; // of the rooms and the grouped lights
    bool m_made = false;
    std::unordered_map<std::string, Grouped> m_grouped;
    int m_rooms = 0;
    int m_lit = 0;
};

struct HomeStats
{
    int lights = 0;
    int litLights = 0;
    int rooms = 0;
    int litRooms = 0;
    int scenes = 0;
    int activeScenes = 0;
    int unreachable = 0;
    bool operator==(const HomeStats &) const = default;
};
HomeStats homeStats(pellanor::BridgeConnection &connection);
// The same, with the counts taken from tallies brought up to date.
HomeStats homeStats(pellanor::BridgeConnection &connection, const HomeLightTally &lights, const HomeRoomTally &rooms);

struct HomeStatTileModel
{
    QString label {};
    QString value {};
    QString detail {};
    QString symbol {};
    std::optional<double> fraction {}; // a bar under the figure
    std::optional<Theme::Role> status {}; // the caption icon's colour
    bool opensUnreachable = false;
    bool operator==(const HomeStatTileModel &) const = default;
};
std::vector<HomeStatTileModel> homeStatTiles(const HomeStats &stats);
QString homeStatAccessibleLabel(const HomeStatTileModel &tile);
// The bar's filled width: at least 4 whenever anything is lit, none at 0.
double homeStatFillWidth(double fraction, double trackWidth);

struct HomeConfirmation
{
    QString title {};
    QString message {};
    QString button {};
};
HomeConfirmation homeConfirmation(bool turnOn, const HomeStats &stats);

QString roomStateLine(int lights, int lit);
QString zoneStateLine(int lights, int lit);
QString groupAccessibleLabel(const pellanor::HueGroup &group, int lights, int lit, bool zone);
// Active scenes first, then by name as the Finder orders them; equal ones keep their order.
std::vector<pellanor::HueScene> sortedScenes(std::vector<pellanor::HueScene> scenes);
// The room's or zone's scenes so sorted, sorted again only when one of its scenes changes.
std::shared_ptr<const std::vector<pellanor::HueScene>> homeSortedScenes(
    pellanor::BridgeConnection &connection, const pellanor::HueGroup &group);

// One chip of the sensor strip: a device with a motion, temperature or light-level service.
struct HomeSensorEntry
{
    std::string id {};
    std::string name {};
    std::optional<double> celsius {};
    std::optional<double> lux {};
    std::optional<bool> motion {};
    std::optional<std::string> motionChanged {};
    bool enabled = true;
    bool operator==(const HomeSensorEntry &) const = default;
};
std::vector<HomeSensorEntry> homeSensorEntries(pellanor::BridgeConnection &connection);
QString sensorDisplayName(const std::string &name);
QString sensorTemperatureText(double celsius);
QString sensorLuxText(double lux);
QString sensorSymbol(const HomeSensorEntry &entry);

struct SensorStatus
{
    QString text {};
    bool motion = false; // drawn in green
    bool operator==(const SensorStatus &) const = default;
};
std::optional<SensorStatus> sensorStatus(const HomeSensorEntry &entry, const QDateTime &now);

// The lights of the two chip sections, in the connection's order by name.
std::vector<pellanor::Light> litNowLights(pellanor::BridgeConnection &connection);
std::vector<pellanor::Light> unassignedLights(pellanor::BridgeConnection &connection);
// Whether a light is in no room, so in the "Not in a room" section.
bool homeIsUnassigned(pellanor::BridgeConnection &connection, const pellanor::Light &light);
// The room's name and the state, joined with " · ".
QString lightChipSubtitle(pellanor::BridgeConnection &connection, const pellanor::Light &light);
QString lightChipToolTip(const pellanor::Light &light);
double lightStripSpacing(std::size_t lights);

}

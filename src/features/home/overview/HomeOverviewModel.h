#pragma once

#include <memory>
#include <optional>
#include <string>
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
// The room's or zone's scenes so sorted, sorted again only when a scene changes, not on every light event.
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

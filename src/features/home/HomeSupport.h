#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QDateTime>
#include <QString>

#include "pellanor/model/DeviceRecords.h"

class QSettings;

namespace pellanor
{
class BridgeConnection;
struct HueGroup;
struct Light;
}

namespace vantrelisk
{

// What every Home screen shares: the user's default transition, the colours that stand for a light, room or zone,
// a light's one-line state, reachability, the capability filter, bridge timestamps, archetype names, effect
// previews and the white and signal tables. All read only and compute from the records at each call.

// The transition every Home command carries: the stored "home.transitionMs"; none when it is negative.
std::optional<int> homeTransitionMs(const QSettings &store);

// The standard yellow that stands for a room or zone with nothing lit.
inline const QColor homeStandardYellow = QColor::fromRgbF(1.0f, 0.8f, 0.0f);

// A light's display colour: its white in colour-temperature mode, else its xy colour, else the white of 366 mirek.
QColor homeDisplayColor(const pellanor::Light &light);
// Lit: the on block is present and on.
bool homeIsLit(const pellanor::Light &light);
// The colours of one light: its gradient points (two or more, no effect playing, not in white mode), else its
// display colour.
std::vector<QColor> homeColors(const pellanor::Light &light);
// The colours of the group's lit lights, each at opacity 0.55…1 by brightness; empty when nothing is lit.
std::vector<QColor> homeColors(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group);
// The brightness-weighted mean of the lit lights' display colours, scaled so its largest channel is 1; the
// standard yellow when nothing is lit.
QColor homeTint(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group);
// The same two from the group's lights as `pellanor::lights` gives them, for a view that holds them already.
std::vector<QColor> homeColors(const std::vector<pellanor::Light> &groupLights);
QColor homeTint(const std::vector<pellanor::Light> &groupLights);
// False only when the owning device's first radio link reports a status other than "connected".
bool homeIsReachable(pellanor::BridgeConnection &connection, std::string_view lightID);
// How many of the lights homeIsReachable finds unreachable. What it reads of the devices and their links is kept
// until either changes, so a count over a large home at each redraw looks up each light's owner once.
int homeUnreachableCount(pellanor::BridgeConnection &connection, const std::vector<pellanor::Light> &lights);
// Whether the device's first readable radio link reports a status other than "connected".
bool homeIsUnreachableDevice(pellanor::BridgeConnection &connection, std::string_view deviceID);
std::optional<pellanor::ZigbeeConnectivity> homeZigbee(
    pellanor::BridgeConnection &connection, std::string_view lightID);
// "Streaming", "Off", or the brightness (or "On") with the effect, "Gradient", kelvin or "Colour", joined by " · ".
QString homeStateText(const pellanor::Light &light);

// The light-capability classes of the lights list's filter.
enum class HomeCapability
{
    all,
    color,
    ambiance,
    gradient,
    dimmable,
    onOff
};
std::span<const HomeCapability> allHomeCapabilities();
QString rawValue(HomeCapability capability);
// Exactly a raw value, case-sensitive.
std::optional<HomeCapability> homeCapabilityFromRaw(QStringView raw);
bool matches(HomeCapability capability, const pellanor::Light &light);

namespace HomeTime
{
// A bridge timestamp: RFC 3339 with or without fractional seconds; nothing else.
std::optional<QDateTime> date(const std::optional<std::string> &text);
// "just now" when under a minute old or in the future, else the abbreviated relative phrase seen from `now`.
std::optional<QString> relative(const std::optional<std::string> &text, const QDateTime &now);
}

namespace HomeArchetypes
{
QString displayName(std::string_view archetype);

struct Function
{
    std::string_view value;
    QString label;
    QString help;
};
// The light archetypes a user may pick, in menu order.
std::span<const std::string_view> lights();
std::span<const Function> functions();
}

namespace HomeEffects
{
// Preview colours of an effect value, top to bottom; gray alone for a value the table does not know.
std::vector<QColor> colors(std::string_view effect);
QString symbol(std::string_view effect);
// The effect value as words: "_" as spaces, each word capitalised.
QString title(std::string_view effect);
}

struct HomeWhitePreset
{
    QString name;
    int mirek = 0;
    QString symbol;
    int kelvin() const; // what a control shows
};

struct HomeSignal
{
    std::string_view value; // sent as signaling.signal
    QString label;
    QString symbol;
};

namespace HomeWhitePresets
{
std::span<const HomeWhitePreset> all();
}

namespace HomeSignals
{
std::span<const HomeSignal> all();
}

// The platform's standard named colours, which effect previews use.
namespace HomeNamedColors
{
inline const QColor red = QColor(255, 59, 48);
inline const QColor orange = QColor(255, 149, 0);
inline const QColor yellow = QColor(255, 204, 0);
inline const QColor green = QColor(52, 199, 89);
inline const QColor teal = QColor(48, 176, 199);
inline const QColor cyan = QColor(50, 173, 230);
inline const QColor blue = QColor(0, 122, 255);
inline const QColor indigo = QColor(88, 86, 214);
inline const QColor purple = QColor(175, 82, 222);
inline const QColor pink = QColor(255, 45, 85);
inline const QColor gray = QColor(142, 142, 147);
inline const QColor white = QColor(255, 255, 255);
}

}

#include "features/home/HomeSupport.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <QSettings>
#include <QStringList>

#include "features/home/HomeSettings.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/DateFormat.h"
#include "symbols/LightSwatch.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::Light;
using pellanor::RGB;
using pellanor::HueColor::rgb;
using pellanor::HueColor::rgbFromKelvin;

namespace vantrelisk
{

namespace
{

std::optional<double> finiteBrightness(const Light &light)
{
    if (!light.dimming || !light.dimming->brightness) {
        return std::nullopt;
    }
    return *light.dimming->brightness;
}

bool inColorTemperatureMode(const Light &light)
{
    return light.colorTemperature && light.colorTemperature->mirek && light.colorTemperature->mirekValid == true;
}

// Halves away from zero, as text, so no value ever reaches an integer conversion.
QString roundedText(double value)
{
    return QString::number(std::round(value), 'f', 0);
}

}

std::optional<int> homeTransitionMs(const QSettings &store)
{
    const int stored = settings::storedHomeTransitionMs(store);
    if (stored < 0) {
        return std::nullopt;
    }
    return stored;
}

QColor homeDisplayColor(const Light &light)
{
    return colorFromRGB(light.displayRGB());
}

bool homeIsLit(const Light &light)
{
    return light.on && light.on->on;
}

std::vector<QColor> homeColors(const Light &light)
{
    const bool whiteMode = light.colorTemperature && light.colorTemperature->mirekValid == true;
    if (light.gradient && light.gradient->points && light.gradient->points->size() >= 2 && !whiteMode
        && !light.activeEffect()) {
        std::vector<QColor> colors;
        colors.reserve(light.gradient->points->size());
        for (const pellanor::GradientPoint &point : *light.gradient->points) {
            colors.push_back(colorFromRGB(rgb(point.color.xy, 1, true)));
        }
        return colors;
    }
    return { homeDisplayColor(light) };
}

std::vector<QColor> homeColors(BridgeConnection &connection, const pellanor::HueGroup &group)
{
    return homeColors(pellanor::lights(connection, group));
}

QColor homeTint(BridgeConnection &connection, const pellanor::HueGroup &group)
{
    return homeTint(pellanor::lights(connection, group));
}

std::vector<QColor> homeColors(const std::vector<Light> &groupLights)
{
    std::vector<QColor> colors;
    for (const Light &light : groupLights) {
        if (!homeIsLit(light)) {
            continue;
        }
        const std::optional<double> brightness = finiteBrightness(light);
        double opacity = 1.0;
        if (brightness) {
            opacity = std::isfinite(*brightness) ? std::clamp(0.55 + 0.45 * *brightness / 100.0, 0.0, 1.0) : 1.0;
        }
        for (QColor color : homeColors(light)) {
            color.setAlphaF(float(opacity));
            colors.push_back(color);
        }
    }
    return colors;
}

QColor homeTint(const std::vector<Light> &groupLights)
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double weights = 0;
    for (const Light &light : groupLights) {
        if (!homeIsLit(light)) {
            continue;
        }
        const std::optional<double> brightness = finiteBrightness(light);
        double weight = 1.0;
        if (brightness) {
            weight = std::isfinite(*brightness) ? std::max(*brightness / 100.0, 0.05) : 1.0;
        }
        const RGB color = light.displayRGB();
        red += weight * color.r;
        green += weight * color.g;
        blue += weight * color.b;
        weights += weight;
    }
    if (weights <= 0) {
        return homeStandardYellow;
    }
    red /= weights;
    green /= weights;
    blue /= weights;
    const double largest = std::max({ red, green, blue });
    if (largest > 0) {
        red /= largest;
        green /= largest;
        blue /= largest;
    }
    return colorFromRGB(RGB { .r = red, .g = green, .b = blue });
}

namespace
{

// The device's first radio link that decodes, read in place: the overview asks this of every light per event.
std::shared_ptr<const pellanor::ZigbeeConnectivity> firstZigbee(BridgeConnection &connection, std::string_view lightID)
{
    const std::shared_ptr<const pellanor::Device> device = connection.owner(lightID, pellanor::ResourceType::light);
    if (!device) {
        return nullptr;
    }
    const pellanor::ResourceBucket &links = connection.bucket(pellanor::ResourceType::zigbeeConnectivity);
    for (const pellanor::ResourceRef &service : device->services) {
        if (service.rtype != pellanor::ResourceType::zigbeeConnectivity) {
            continue;
        }
        if (auto link = links.decoded<pellanor::ZigbeeConnectivity>(service.rid)) {
            return link;
        }
    }
    return nullptr;
}

}

std::optional<pellanor::ZigbeeConnectivity> homeZigbee(BridgeConnection &connection, std::string_view lightID)
{
    const std::shared_ptr<const pellanor::ZigbeeConnectivity> link = firstZigbee(connection, lightID);
    return link ? std::optional(*link) : std::nullopt;
}

namespace
{

// The devices whose first readable radio link reports a status other than "connected", kept by the links that change;
// made afresh when the devices change, since a device's services may change without its links (the devices'
// revision it was made at is kept beside it).
struct UnreachableDevices
{
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>()(id); }
    };
    using Set = std::unordered_set<std::string, Hash, std::equal_to<>>;
    mutable std::int64_t devicesRevision = -1;
    mutable std::shared_ptr<const Set> ids;
    mutable std::unordered_map<std::string, std::string, Hash, std::equal_to<>> deviceOfLink;
};

// Whether the device's first readable link reports it unreachable.
bool deviceIsUnreachable(const pellanor::ResourceBucket &links, const pellanor::Device &device)
{
    for (const pellanor::ResourceRef &service : device.services) {
        if (service.rtype != pellanor::ResourceType::zigbeeConnectivity) {
            continue;
        }
        if (auto link = links.decoded<pellanor::ZigbeeConnectivity>(service.rid)) {
            return link->status && *link->status != "connected";
        }
    }
    return false;
}

void findUnreachable(BridgeConnection &connection, const UnreachableDevices &made)
{
    const pellanor::ResourceBucket &links = connection.bucket(pellanor::ResourceType::zigbeeConnectivity);
    auto ids = std::make_shared<UnreachableDevices::Set>();
    made.deviceOfLink.clear();
    for (const pellanor::Device &device : *connection.devices()) {
        for (const pellanor::ResourceRef &service : device.services) {
            if (service.rtype == pellanor::ResourceType::zigbeeConnectivity) {
                made.deviceOfLink.try_emplace(service.rid, device.id);
            }
        }
        if (deviceIsUnreachable(links, device)) {
            ids->insert(device.id);
        }
    }
    made.ids = std::move(ids);
    made.devicesRevision = connection.bucket(pellanor::ResourceType::device).revision();
}

std::shared_ptr<const UnreachableDevices::Set> unreachableDevices(BridgeConnection &connection)
{
    const pellanor::ResourceBucket &links = connection.bucket(pellanor::ResourceType::zigbeeConnectivity);
    const std::int64_t devices = connection.bucket(pellanor::ResourceType::device).revision();
    const std::shared_ptr<const UnreachableDevices> memo = links.followed<UnreachableDevices>(
        "home.unreachableDevices", [] { return UnreachableDevices {}; },
        [&](UnreachableDevices &kept, const std::vector<std::string_view> &changed) {
            if (!kept.ids || kept.devicesRevision != devices) {
                return; // made afresh below
            }
            auto ids = std::make_shared<UnreachableDevices::Set>(*kept.ids);
            for (std::string_view link : changed) {
                const auto owner = kept.deviceOfLink.find(link);
                if (owner == kept.deviceOfLink.end()) {
                    continue; // a link no device lists counts for none
                }
                const std::shared_ptr<const pellanor::Device> device = connection.device(owner->second);
                if (device && deviceIsUnreachable(links, *device)) {
                    ids->insert(owner->second);
                } else {
                    ids->erase(owner->second);
                }
            }
            kept.ids = std::move(ids);
        });
    if (!memo->ids || memo->devicesRevision != devices) {
        findUnreachable(connection, *memo);
    }
    return memo->ids;
}

}

int homeUnreachableCount(BridgeConnection &connection, const std::vector<pellanor::Light> &lights)
{
    const std::shared_ptr<const UnreachableDevices::Set> unreachable = unreachableDevices(connection);
    if (unreachable->empty()) {
        return 0;
    }
    int count = 0;
    for (const pellanor::Light &light : lights) {
        count += unreachable->contains(std::string_view(light.owner.rid)) ? 1 : 0;
    }
    return count;
}

bool homeIsUnreachableDevice(BridgeConnection &connection, std::string_view deviceID)
{
    return unreachableDevices(connection)->contains(deviceID);
}

bool homeIsReachable(BridgeConnection &connection, std::string_view lightID)
{
    const std::shared_ptr<const pellanor::ZigbeeConnectivity> link = firstZigbee(connection, lightID);
    if (!link || !link->status) {
        return true;
    }
    return *link->status == "connected";
}

QString homeStateText(const Light &light)
{
    if (light.mode == "streaming") {
        return u"Streaming"_s;
    }
    if (!homeIsLit(light)) {
        return u"Off"_s;
    }
    QString first = u"On"_s;
    if (light.dimming) {
        const double brightness = light.dimming->brightness.value_or(100.0);
        // Not from a bridge; shown as plain "On" rather than as a number that means nothing.
        if (std::isfinite(brightness)) {
            first = roundedText(brightness) + u'%';
        }
    }
    QString second;
    if (const std::optional<std::string> effect = light.activeEffect()) {
        second = HomeEffects::title(*effect);
    } else if (light.supportsGradient() && light.gradient->points && light.gradient->points->size() >= 2) {
        second = u"Gradient"_s;
    } else if (inColorTemperatureMode(light)) {
        const double mirek = std::max<double>(double(*light.colorTemperature->mirek), 1.0);
        second = roundedText(1'000'000.0 / mirek) + u" K"_s;
    } else if (light.supportsColor()) {
        second = u"Colour"_s;
    }
    return second.isEmpty() ? first : first + u" · "_s + second;
}

std::span<const HomeCapability> allHomeCapabilities()
{
    static constexpr std::array cases { HomeCapability::all, HomeCapability::color, HomeCapability::ambiance,
        HomeCapability::gradient, HomeCapability::dimmable, HomeCapability::onOff };
    return cases;
}

QString rawValue(HomeCapability capability)
{
    switch (capability) {
    case HomeCapability::all:
        return u"all"_s;
    case HomeCapability::color:
        return u"color"_s;
    case HomeCapability::ambiance:
        return u"ambiance"_s;
    case HomeCapability::gradient:
        return u"gradient"_s;
    case HomeCapability::dimmable:
        return u"dimmable"_s;
    case HomeCapability::onOff:
        return u"onOff"_s;
    }
    return {};
}

std::optional<HomeCapability> homeCapabilityFromRaw(QStringView raw)
{
    for (const HomeCapability capability : allHomeCapabilities()) {
        if (rawValue(capability) == raw) {
            return capability;
        }
    }
    return std::nullopt;
}

bool matches(HomeCapability capability, const Light &light)
{
    const bool schema = light.colorTemperature && light.colorTemperature->mirekSchema;
    switch (capability) {
    case HomeCapability::all:
        return true;
    case HomeCapability::color:
        return light.supportsColor();
    case HomeCapability::ambiance:
        return schema && !light.supportsColor();
    case HomeCapability::gradient:
        return light.supportsGradient();
    case HomeCapability::dimmable:
        return light.dimming && !light.supportsColor() && !schema;
    case HomeCapability::onOff:
        return !light.dimming;
    }
    return false;
}

namespace HomeTime
{

std::optional<QDateTime> date(const std::optional<std::string> &text)
{
    if (!text) {
        return std::nullopt;
    }
    return DateFormat::internetDate(pellanor::toQString(*text));
}

std::optional<QString> relative(const std::optional<std::string> &text, const QDateTime &now)
{
    const std::optional<QDateTime> when = date(text);
    if (!when) {
        return std::nullopt;
    }
    return DateFormat::relative(*when, now, DateFormat::JustNow::lastMinuteOrAhead);
}

}

namespace HomeArchetypes
{

QString displayName(std::string_view archetype)
{
    static const std::array<std::pair<std::string_view, QString>, 6> fixed { {
        { "tv", u"TV"_s },
        { "kids_bedroom", u"Kids’ bedroom"_s },
        { "man_cave", u"Man cave"_s },
        { "hue_lightstrip_tv", u"Hue lightstrip TV"_s },
        { "hue_lightstrip_pc", u"Hue lightstrip PC"_s },
        { "unknown_archetype", u"Unknown"_s },
    } };
    for (const auto &[value, name] : fixed) {
        if (value == archetype) {
            return name;
        }
    }
    QString name = pellanor::toQString(archetype);
    name.replace(u'_', u' ');
    name.replace(u"hue "_s, u"Hue "_s);
    if (!name.isEmpty()) {
        // The first character as the user sees it, which may take two code units.
        const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
        name = name.left(length).toUpper() + name.mid(length);
    }
    return name;
}

std::span<const std::string_view> lights()
{
    static constexpr std::array<std::string_view, 54> values { "classic_bulb", "sultan_bulb", "flood_bulb", "spot_bulb",
        "candle_bulb", "luster_bulb", "vintage_bulb", "vintage_candle_bulb", "edison_bulb", "ellipse_bulb",
        "triangle_bulb", "small_globe_bulb", "large_globe_bulb", "pendant_round", "pendant_long", "pendant_spot",
        "ceiling_round", "ceiling_square", "ceiling_horizontal", "ceiling_tube", "floor_shade", "floor_lantern",
        "table_shade", "table_wash", "recessed_ceiling", "recessed_floor", "single_spot", "double_spot", "wall_lantern",
        "wall_shade", "wall_spot", "wall_washer", "flexible_lamp", "ground_spot", "bollard", "up_and_down",
        "up_and_down_up", "up_and_down_down", "plug", "hue_go", "hue_lightstrip", "hue_lightstrip_tv",
        "hue_lightstrip_pc", "hue_play", "hue_play_wallwasher", "hue_iris", "hue_bloom", "hue_centris", "hue_tube",
        "hue_signe", "christmas_tree", "string_light", "twilight", "unknown_archetype" };
    return values;
}

std::span<const Function> functions()
{
    static const std::array<Function, 3> rows { {
        { "functional", u"Functional"_s, u"Task lighting — used by Natural Light and routines for white light"_s },
        { "decorative", u"Decorative"_s, u"Accent lighting — used for colourful scenes"_s },
        { "mixed", u"Mixed"_s, u"Both functional and decorative"_s },
    } };
    return rows;
}

}

namespace HomeEffects
{

std::vector<QColor> colors(std::string_view effect)
{
    namespace C = HomeNamedColors;
    auto kelvin = [](double value) { return colorFromRGB(rgbFromKelvin(value)); };
    auto srgb = [](double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); };
    if (effect == "candle") {
        return { kelvin(2000), kelvin(1'000'000.0 / 420) };
    }
    if (effect == "fire") {
        return { C::red, C::orange, C::yellow };
    }
    if (effect == "prism") {
        return { C::red, C::yellow, C::green, C::blue, C::purple };
    }
    if (effect == "sparkle") {
        return { kelvin(4000), C::white, kelvin(1'000'000.0 / 350) };
    }
    if (effect == "opal") {
        return { srgb(0.75, 0.85, 1.0), srgb(1.0, 0.85, 0.9) };
    }
    if (effect == "glisten") {
        return { kelvin(1'000'000.0 / 300), C::white };
    }
    if (effect == "underwater") {
        return { C::blue, C::teal, C::cyan };
    }
    if (effect == "cosmos") {
        return { C::indigo, C::purple, C::blue };
    }
    if (effect == "sunbeam") {
        return { C::yellow, C::orange };
    }
    if (effect == "enchant") {
        return { C::purple, C::pink, C::orange };
    }
    if (effect == "sunrise") {
        return { srgb(0.6, 0.1, 0.1), C::orange, kelvin(4000) };
    }
    if (effect == "sunset") {
        return { kelvin(4000), C::orange, srgb(0.4, 0.05, 0.1) };
    }
    return { C::gray };
}

QString symbol(std::string_view effect)
{
    static const std::array<std::pair<std::string_view, QString>, 13> table { {
        { "candle", u"flame"_s },
        { "fire", u"fireplace"_s },
        { "prism", u"rainbow"_s },
        { "sparkle", u"sparkles"_s },
        { "opal", u"circle.hexagongrid"_s },
        { "glisten", u"sparkle"_s },
        { "underwater", u"water.waves"_s },
        { "cosmos", u"moon.stars"_s },
        { "sunbeam", u"sun.max"_s },
        { "enchant", u"wand.and.stars"_s },
        { "sunrise", u"sunrise"_s },
        { "sunset", u"sunset"_s },
        { "no_effect", u"nosign"_s },
    } };
    for (const auto &[value, name] : table) {
        if (value == effect) {
            return name;
        }
    }
    return u"wand.and.rays"_s;
}

QString title(std::string_view effect)
{
    QStringList words = pellanor::toQString(effect).split(u'_');
    for (QString &word : words) {
        if (!word.isEmpty()) {
            word = word.left(1).toUpper() + word.mid(1).toLower();
        }
    }
    return words.join(u' ');
}

}

int HomeWhitePreset::kelvin() const
{
    return mirek > 0 ? int(std::lround(1'000'000.0 / mirek)) : 0;
}

std::span<const HomeWhitePreset> HomeWhitePresets::all()
{
    static const std::array<HomeWhitePreset, 5> presets { {
        { u"Nightlight"_s, 500, u"moon"_s },
        { u"Relax"_s, 447, u"cup.and.saucer"_s },
        { u"Read"_s, 346, u"book"_s },
        { u"Concentrate"_s, 233, u"brain.head.profile"_s },
        { u"Energise"_s, 156, u"bolt"_s },
    } };
    return presets;
}

std::span<const HomeSignal> HomeSignals::all()
{
    static const std::array<HomeSignal, 3> rows { {
        { "on_off", u"Blink"_s, u"light.max"_s },
        { "on_off_color", u"Blink colour"_s, u"paintpalette"_s },
        { "alternating", u"Alternate"_s, u"arrow.left.arrow.right"_s },
    } };
    return rows;
}

}

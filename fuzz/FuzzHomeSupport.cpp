// Reads arbitrary bytes as bridge resources (one object or an array of them: lights, devices, radio links,
// sensors, rooms and zones) and as plain text, and runs what every Home screen derives from them: colours and
// tints, state lines, capabilities, reachability, bridge timestamps, names, power-on texts, filters and bodies,
// the powerup editor's load, and the controls' marker labels and seed. Beyond running without a crash, leak or
// undefined behaviour, what is derived must keep its bounds, agree with itself and survive a round trip.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "features/home/HomePowerOn.h"
#include "features/home/HomeSupport.h"
#include "features/home/inspector/HomePowerupModel.h"
#include "features/rooms/HomeGroupControlsModel.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONValue;
using pellanor::Light;

void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define CHECK(condition) checkAt((condition), __LINE__)

const QDateTime &now()
{
    static const QDateTime fixed(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
    return fixed;
}

bool isOpaqueColor(const QColor &color)
{
    return color.isValid() && color.alphaF() == 1.0f;
}

bool channelsWithinRange(const QColor &color)
{
    for (const float channel : { color.redF(), color.greenF(), color.blueF(), color.alphaF() }) {
        if (!(channel >= 0.0f && channel <= 1.0f)) {
            return false;
        }
    }
    return true;
}

// A bridge timestamp: a date only for internet date-times, which write back and read again as the same instant.
void checkTimestamp(const std::string &text)
{
    const std::optional<QDateTime> when = HomeTime::date(text);
    const std::optional<QString> relative = HomeTime::relative(text, now());
    CHECK(when.has_value() == relative.has_value());
    if (!when) {
        return;
    }
    CHECK(when->isValid());
    CHECK(!relative->isEmpty());
    if (when->msecsTo(now()) < 60'000) {
        CHECK(*relative == QStringLiteral("just now"));
    }
    const QDateTime utc = when->toUTC();
    if (utc.date().year() >= 1 && utc.date().year() <= 9999) {
        const std::string written = pellanor::toStdString(utc.toString(Qt::ISODateWithMs));
        const std::optional<QDateTime> reread = HomeTime::date(written);
        CHECK(reread && *reread == *when);
    }
}

// The marker label against a reading of its own: the last space-separated piece as a signed decimal that fits
// 64 bits, else the name's first character.
void checkMarkerLabel(const std::optional<std::string> &name)
{
    const QString label = homeMarkerLabel(name);
    const std::string text = name.value_or("Light");
    std::string last;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::size_t end = space == std::string::npos ? text.size() : space;
        if (end > start) {
            last = text.substr(start, end - start);
        }
        start = end + 1;
    }
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    std::optional<long long> number;
    if (decimal.match(pellanor::toQString(last)).hasMatch() && last.find('\0') == std::string::npos) {
        errno = 0;
        const long long value = std::strtoll(last.c_str(), nullptr, 10);
        if (errno != ERANGE) {
            number = value;
        }
    }
    if (number) {
        CHECK(label == QString::number(*number));
        CHECK(homeMarkerLabel("Lamp " + pellanor::toStdString(label)) == label); // the label reads back as itself
    } else {
        CHECK(pellanor::toQString(text).startsWith(label));
        CHECK(label.isEmpty() == text.empty());
    }
}

void checkStateText(const Light &light)
{
    const QString text = homeStateText(light);
    if (light.mode == "streaming") {
        CHECK(text == QStringLiteral("Streaming"));
        return;
    }
    if (!homeIsLit(light)) {
        CHECK(text == QStringLiteral("Off"));
        return;
    }
    const QStringList parts = text.split(QStringLiteral(" · "));
    static const QRegularExpression first(QStringLiteral("\\A(On|-?[0-9]+%)\\z"));
    CHECK(first.match(parts.front()).hasMatch());
    CHECK(light.dimming || parts.front() == QStringLiteral("On"));
    if (parts.size() > 1 && parts.back().endsWith(QStringLiteral(" K")) && !light.activeEffect()) {
        bool whole = false;
        (void)parts.back().chopped(2).toDouble(&whole);
        CHECK(whole);
    }
}

void checkCapabilities(const Light &light)
{
    for (const HomeCapability capability : allHomeCapabilities()) {
        CHECK(homeCapabilityFromRaw(rawValue(capability)) == capability);
    }
    CHECK(matches(HomeCapability::all, light));
    const int exclusive = int(matches(HomeCapability::color, light)) + int(matches(HomeCapability::ambiance, light))
        + int(matches(HomeCapability::dimmable, light));
    CHECK(exclusive <= 1);
    CHECK(matches(HomeCapability::gradient, light) == light.supportsGradient());
    CHECK(matches(HomeCapability::onOff, light) == !light.dimming);
    CHECK(!(matches(HomeCapability::onOff, light) && matches(HomeCapability::dimmable, light)));
}

void checkColors(const Light &light)
{
    const std::vector<QColor> colors = homeColors(light);
    CHECK(!colors.empty());
    for (const QColor &color : colors) {
        CHECK(isOpaqueColor(color) && channelsWithinRange(color));
    }
    const bool gradient = light.gradient && light.gradient->points && light.gradient->points->size() >= 2;
    if (!gradient) {
        CHECK(colors.size() == 1 && colors.front() == homeDisplayColor(light));
    }
    for (const HomeSignal &signal : HomeSignals::all()) {
        CHECK(!signal.label.isEmpty());
    }
    if (const std::optional<std::string> effect = light.activeEffect()) {
        CHECK(!HomeEffects::colors(*effect).empty());
        CHECK(!HomeEffects::symbol(*effect).isEmpty());
    }
}

// The power-on filter puts a light under at most one preset, and exactly when it sorts by that preset.
void checkPowerOnReading(const Light &light)
{
    const QString text = powerOnText(light);
    CHECK(!text.isEmpty());
    const int rank = powerOnSortRank(light);
    CHECK(rank >= 0 && rank <= 4);
    int presetMatches = 0;
    for (const PowerOnPreset preset : allPowerOnPresets) {
        if (PowerOnFilter::of(preset).matches(light)) {
            ++presetMatches;
            CHECK(rank == int(preset));
        }
    }
    CHECK(presetMatches == (rank < 4 ? 1 : 0));
    CHECK(PowerOnFilter {}.matches(light));
    CHECK(PowerOnFilter { .kind = PowerOnFilter::Kind::unsupported }.matches(light) == !light.powerup);
    if (!light.powerup) {
        CHECK(text == QStringLiteral("—"));
    }
}

// Each bulk setting's body, stored on the light as the bridge would keep it, reads back as that preset, and a
// colour temperature stays within the light's own range.
void checkPowerOnBodies(const Light &light)
{
    const std::optional<double> brightnesses[] = { std::nullopt, 100.0, 0.4 };
    const std::optional<int> kelvins[]
        = { std::nullopt, 2700, 1, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() };
    for (const PowerOnPreset preset : allPowerOnPresets) {
        for (const char *power : { "on", "off", "previous" }) {
            for (std::size_t i = 0; i < 3; ++i) {
                const PowerOnSetting setting { .preset = preset,
                    .power = power,
                    .brightness = brightnesses[i],
                    .kelvin = kelvins[(i * 2 + std::size_t(preset)) % 6] };
                const JSONValue body = setting.body(light);
                const JSONValue *powerup = body.find("powerup");
                CHECK(powerup && powerup->asObject());
                Light stored = light;
                stored.powerup = *powerup;
                CHECK(PowerOnFilter::of(preset).matches(stored));
                CHECK(powerOnSortRank(stored) == int(preset));
                const QString text = powerOnText(stored);
                CHECK(preset == PowerOnPreset::custom ? text.startsWith(QStringLiteral("Custom · "))
                                                      : text == label(preset));
                if (const JSONValue *mirek = powerup->findPath("color/color_temperature/mirek")) {
                    // Sent as a JSON number, so compared as one.
                    const auto &schema = *light.colorTemperature->mirekSchema;
                    const std::optional<double> value = mirek->doubleValue();
                    const bool widened = schema.mirekMaximum <= schema.mirekMinimum
                        && schema.mirekMinimum < std::numeric_limits<std::int64_t>::max();
                    const double highest = widened ? double(schema.mirekMinimum + 1) : double(schema.mirekMaximum);
                    CHECK(value && *value >= double(schema.mirekMinimum) && *value <= highest);
                }
            }
        }
    }
    CHECK(powerOnResult(3, { QStringLiteral("Desk") }).isError);
}

// The powerup editor: loading the light, sending that state and loading what the bridge then holds gives the same
// body again; only the colour's xy may move, by the trip through RGB, and stays a chromaticity.
void checkPowerupEditor(const Light &light)
{
    const std::pair<int, int> range = homePowerupMirekRange(light);
    CHECK(range.first < range.second || range.first == std::numeric_limits<int>::max());
    CHECK(!homePowerupColorModes(light).empty());
    const std::optional<HomePowerupState> loaded = homePowerupLoaded(HomePowerupState {}, light);
    CHECK(loaded.has_value() == light.powerup.has_value());
    if (!loaded) {
        CHECK(!homePowerupWaiting(light));
        return;
    }
    JSONValue body = homePowerupBody(*loaded, light);
    Light stored = light;
    stored.powerup = *body.find("powerup");
    const std::optional<HomePowerupState> reloaded = homePowerupLoaded(HomePowerupState {}, stored);
    CHECK(reloaded && reloaded->preset == loaded->preset);
    JSONValue again = homePowerupBody(*reloaded, stored);
    for (JSONValue *tree : { &body, &again }) {
        if (const JSONValue *xy = tree->findPath("powerup/color/color/xy")) {
            for (const char *axis : { "x", "y" }) {
                const std::optional<double> value = xy->find(axis) ? xy->find(axis)->doubleValue() : std::nullopt;
                CHECK(value && std::isfinite(*value));
            }
        }
        tree->set({ "powerup", "color", "color" }, std::nullopt);
    }
    CHECK(body == again);
}

void checkLight(const Light &light)
{
    checkStateText(light);
    checkCapabilities(light);
    checkColors(light);
    checkPowerOnReading(light);
    checkPowerOnBodies(light);
    checkPowerupEditor(light);
    checkMarkerLabel(light.metadata ? light.metadata->name : std::nullopt);
}

// Every text in the tree, as a timestamp, an archetype, an effect and a light's name.
void checkTexts(const JSONValue &value, int depth = 0)
{
    if (depth > 8) {
        return;
    }
    if (const std::string *text = value.asString()) {
        checkTimestamp(*text);
        (void)HomeArchetypes::displayName(*text);
        CHECK(!HomeEffects::colors(*text).empty());
        (void)HomeEffects::title(*text);
        checkMarkerLabel(*text);
    } else if (const pellanor::JSONArray *array = value.asArray()) {
        for (const JSONValue &element : *array) {
            checkTexts(element, depth + 1);
        }
    } else if (const pellanor::JSONObject *object = value.asObject()) {
        for (const auto &[key, member] : *object) {
            checkTexts(member, depth + 1);
        }
    }
}

// The resources as a synced bridge holds them: group colours and tints, and reachability through the owner.
void checkConnection(pellanor::JSONArray resources)
{
    static pellanor::ManualClock clock;
    pellanor::BridgeConnection connection(pellanor::BridgeInfo::make("001788fffe5a1b2c", "Bridge", "127.0.0.1:1"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
    connection.loadOffline(std::move(resources));
    std::vector<pellanor::HueGroup> groups = *connection.rooms();
    groups.insert(groups.end(), connection.zones()->begin(), connection.zones()->end());
    for (const pellanor::HueGroup &group : groups) {
        const std::vector<QColor> colors = homeColors(connection, group);
        for (const QColor &color : colors) {
            CHECK(color.isValid() && channelsWithinRange(color));
        }
        const QColor tint = homeTint(connection, group);
        CHECK(tint.isValid() && channelsWithinRange(tint) && tint.alphaF() == 1.0f);
        if (colors.empty()) {
            CHECK(tint == homeStandardYellow);
        }
    }
    for (const Light &light : *connection.lights()) {
        const std::optional<pellanor::ZigbeeConnectivity> link = homeZigbee(connection, light.id);
        const bool down = link && link->status && *link->status != "connected";
        CHECK(homeIsReachable(connection, light.id) == !down);
    }
    (void)homeControlsSeed(*connection.lights());
}

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::string text(bytes);
    checkTimestamp(text);
    checkMarkerLabel(text);

    std::optional<JSONValue> tree = JSONValue::parse(bytes);
    if (!tree) {
        return 0;
    }
    checkTexts(*tree);
    pellanor::JSONArray resources;
    if (const pellanor::JSONArray *array = tree->asArray()) {
        resources = *array;
    } else {
        resources.push_back(*tree);
    }
    std::vector<Light> lights;
    for (const JSONValue &resource : resources) {
        if (std::optional<Light> light = resource.decode<Light>()) {
            checkLight(*light);
            lights.push_back(std::move(*light));
        }
    }
    (void)homeControlsSeed(lights);
    checkConnection(std::move(resources));
    return 0;
}

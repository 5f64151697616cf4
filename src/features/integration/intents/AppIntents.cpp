/*
 * Answers scripted requests about lights, scenes and temperature sensors, and carries out scripted
 * actions on them. Lookups go through all, which waits for the bridges to sync and has build make
 * a fresh list; entities, matching and suggested then filter or rank that list. Requests on a
 * single item pass their id through resolve, which splits it, finds the bridge and waits for its
 * sync. Most actions then go to the shared action runner through run, while effects and scenes are
 * sent to the bridge connection directly. Failures leave as thrown MacActionError values. No
 * results are kept between calls.
 */
#include "features/integration/intents/AppIntents.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include <QLocale>
#include <QPointer>
#include <QString>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/IntegrationSupport.h"
#include "features/integration/MacActionRunner.h"
#include "pellanor/core/Clock.h"
#include "pellanor/integration/ColorSpec.h"
#include "pellanor/integration/FuzzyMatch.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/model/SensorRecords.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/LightCommands.h"
#include "pellanor/store/NameOrder.h"
#include "pellanor/store/Relations.h"

namespace vantrelisk
{

using pellanor::BridgeConnection;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace
{

// The inverse of splitEntityID: bridge "b1", type "room" and id "7" give "b1|room|7". The parts
// are not escaped, so a bar inside one would make the split fail.
std::string joinID(const std::string &bridge, std::string_view type, const std::string &id)
{
    return bridge + "|" + std::string(type) + "|" + id;
}

// Code-point order of the canonical forms: case-sensitive, not the locale's.
std::string canonical(const std::string &text)
{
    // Composing first makes an é stored as one code point equal to an e followed by a combining
    // accent. Comparing the resulting UTF-8 bytes then gives code-point order.
    return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toStdString();
}

// Only lights and the three group types can be targets. An id of another type, such as a scene's,
// counts as absent even if the bridge has that resource.
bool targetExists(const MacActionTarget &target, BridgeConnection &connection)
{
    const ResourceType type = ResourceType::fromRawValue(target.type);
    if (type == ResourceType::light) {
        return connection.light(target.id) != nullptr;
    }
    if (type == ResourceType::room || type == ResourceType::zone || type == ResourceType::bridgeHome) {
        return connection.group(ResourceRef { .rid = target.id, .rtype = type }) != nullptr;
    }
    return false;
}

// A temperature resource is shown under the name of the device that owns it; the plain word stands
// in when no owner is found. The listing and the spoken answer both use this, so they agree.
std::string sensorName(BridgeConnection &connection, const std::string &id)
{
    if (std::shared_ptr<const pellanor::Device> device = connection.owner(id, ResourceType::temperature)) {
        return device->name();
    }
    return "Sensor";
}

long long roundedPercent(double value)
{
    // 49.5 becomes 50.
    return std::llround(value); // halves away from zero
}

}

std::optional<std::array<std::string, 3>> splitEntityID(std::string_view id)
{
    std::array<std::string, 3> parts;
    std::size_t index = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = id.find('|', start);
        // Checked before the write, so a fourth part ends the split instead of running past the
        // array. "a|b|c|" fails here too, because the text after its last bar counts as an empty
        // fourth part.
        if (index >= parts.size()) {
            return std::nullopt;
        }
        parts[index++] = std::string(id.substr(start, bar == std::string_view::npos ? id.npos : bar - start));
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    // Too few parts: "a|b" leaves the loop with index 2. "a||c" reaches 3 and passes with an empty
    // middle part.
    if (index != parts.size()) {
        return std::nullopt;
    }
    return parts;
}

std::string formatTemperature(double celsius)
{
    const QLocale locale;
    // Only the US system switches to Fahrenheit; the UK's imperial system keeps Celsius. 21.5 °C
    // gives 21.5 * 9 / 5 + 32 = 70.7 °F. The locale also chooses the decimal sign.
    if (locale.measurementSystem() == QLocale::ImperialUSSystem) {
        return locale.toString(celsius * 9.0 / 5.0 + 32.0, 'f', 1).toStdString() + " °F";
    }
    return locale.toString(celsius, 'f', 1).toStdString() + " °C";
}

// The references are kept, not copied, so the bridges, clock, runner and settings must outlive
// this object and its running tasks.
AppIntents::AppIntents(const ConnectionSource &bridges, pellanor::Clock &clock, const MacActionRunner &runner,
    const IntegrationSettings &settings, QObject *context)
    : m_bridges(bridges)
    , m_clock(clock)
    , m_runner(runner)
    , m_settings(settings)
    , m_context(context)
{
}

// Runs without suspending, so the connection pointers in the list need to be valid only for the
// length of this call.
std::vector<IntentEntity> AppIntents::build(
    IntentEntityKind kind, const std::vector<BridgeConnection *> &list) const
{
    std::vector<IntentEntity> result;
    switch (kind) {
    case IntentEntityKind::lightTarget: {
        // Counted over all paired bridges, not over the list passed in, so whether labels carry a
        // bridge name doesn't depend on which connections the caller hands over.
        const std::size_t bridgeCount = m_bridges.connections().size();
        for (BridgeConnection *connection : list) {
            for (const IntegrationSupport::NamedTarget &named : IntegrationSupport::targets(*connection, true)) {
                std::string label = named.kindLabel;
                if (bridgeCount >= 2) {
                    label += " · " + connection->info().name;
                }
                result.push_back(IntentEntity { .id = joinID(connection->id(), named.target.type, named.target.id),
                    .name = named.name,
                    .subtitle = std::move(label) });
            }
        }
        return result;
    }
    case IntentEntityKind::scene: {
        for (BridgeConnection *connection : list) {
            for (const pellanor::HueScene &scene : *connection->scenes()) {
                result.push_back(IntentEntity { .id = joinID(connection->id(), "scene", scene.id),
                    .name = scene.name(),
                    .subtitle = pellanor::resourceName(*connection, scene.group) });
            }
        }
        // The canonical forms once per scene, not at every comparison: thousands of scenes took tens of ms.
        std::vector<std::pair<std::string, std::string>> keys;
        keys.reserve(result.size());
        for (const IntentEntity &entity : result) {
            // Room first, then name: the pair's own comparison looks at the name only when the
            // rooms are equal.
            keys.emplace_back(canonical(entity.subtitle), canonical(entity.name));
        }
        // Indices are sorted rather than the entities, so that keys[i] keeps belonging to
        // result[i] throughout the sort.
        std::vector<std::size_t> order(result.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        // Stable, so scenes with equal room and name, for instance on two bridges, keep the order
        // of the bridges.
        std::stable_sort(
            order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        std::vector<IntentEntity> sorted;
        sorted.reserve(result.size());
        for (const std::size_t i : order) {
            // Each index occurs once in the order, so no entity is moved from twice.
            sorted.push_back(std::move(result[i]));
        }
        return sorted;
    }
    case IntentEntityKind::temperatureSensor: {
        for (BridgeConnection *connection : list) {
            const auto sensors = connection->bucket(ResourceType::temperature).all<pellanor::TemperatureSensor>();
            for (const pellanor::TemperatureSensor &sensor : *sensors) {
                result.push_back(IntentEntity { .id = joinID(connection->id(), "temperature", sensor.id),
                    .name = sensorName(*connection, sensor.id),
                    .subtitle = {} });
            }
        }
        return pellanor::sortByName(std::move(result), [](const IntentEntity &entity) { return entity.name; });
    }
    }
    return result;
}

QCoro::Task<std::vector<IntentEntity>> AppIntents::all(IntentEntityKind kind) const
{
    const std::vector<BridgeConnection *> list
        = co_await IntegrationSupport::syncedConnections(m_bridges, m_clock, IntegrationSupport::syncTimeout);
    co_return build(kind, list);
}

QCoro::Task<std::vector<IntentEntity>> AppIntents::entities(IntentEntityKind kind, std::vector<std::string> ids) const
{
    const std::vector<IntentEntity> list = co_await all(kind);
    std::vector<IntentEntity> result;
    // Walking the asked ids, not the list, gives the caller's order. An id asked for twice is
    // answered twice, which is why the match is copied.
    for (const std::string &id : ids) {
        const auto found = std::find_if(list.begin(), list.end(), [&id](const IntentEntity &e) { return e.id == id; });
        if (found != list.end()) {
            result.push_back(*found);
        }
    }
    co_return result;
}

QCoro::Task<std::vector<IntentEntity>> AppIntents::matching(IntentEntityKind kind, std::string text) const
{
    const std::vector<IntentEntity> list = co_await all(kind);
    // For scenes the room joins the searched text, so "Relax" in "Kitchen" is ranked as "Relax
    // Kitchen" and either word can match.
    const bool withRoom = kind == IntentEntityKind::scene;
    std::vector<IntentEntity> result;
    for (auto &ranked : pellanor::FuzzyMatch::rank(text, list, [withRoom](const IntentEntity &e) {
             return withRoom ? e.name + " " + e.subtitle : e.name;
         })) {
        result.push_back(std::move(ranked.item));
    }
    co_return result;
}

QCoro::Task<std::vector<IntentEntity>> AppIntents::suggested(IntentEntityKind kind) const
{
    std::vector<IntentEntity> list = co_await all(kind);
    if (kind == IntentEntityKind::lightTarget) {
        // The type is read back from the middle part of the id. An entity whose id doesn't split
        // into three is kept.
        std::erase_if(list, [](const IntentEntity &e) {
            const auto parts = splitEntityID(e.id);
            return parts && (*parts)[1] == "light";
        });
    }
    co_return list;
}

// Checks that the id has three parts and that its bridge is known, but not that the resource
// exists on it; callers that need that check it themselves. A malformed id and an unknown bridge
// raise the same error.
QCoro::Task<AppIntents::Resolved> AppIntents::resolve(const std::string &id) const
{
    const auto parts = splitEntityID(id);
    BridgeConnection *connection = parts ? m_bridges.connection((*parts)[0]) : nullptr;
    if (!connection) {
        throw MacActionError::noBridge();
    }
    // The bridge can be removed while this waits, which would leave the plain pointer dangling.
    // The guarded pointer turns null instead, and the call ends with the no-bridge error.
    QPointer<BridgeConnection> alive(connection);
    co_await IntegrationSupport::waitForSync(*connection, m_clock, IntegrationSupport::syncTimeout);
    if (!alive) {
        throw MacActionError::noBridge();
    }
    co_return Resolved { .connection = alive.data(), .target = MacActionTarget { .type = (*parts)[1], .id = (*parts)[2] } };
}

// The id is taken by reference across suspensions. That holds because each caller owns the string
// in its own coroutine frame and awaits this task at once, which is why the public methods take
// their strings by value.
QCoro::Task<> AppIntents::run(
    MacAction::Kind kind, const std::string &id, std::optional<double> value, std::optional<std::string> color) const
{
    const Resolved resolved = co_await resolve(id);
    const MacAction action { .kind = kind,
        .bridgeID = resolved.connection->id(),
        .target = resolved.target,
        .value = value,
        .color = color };
    co_await m_runner.run(action, MacActionDelivery::direct);
}

QCoro::Task<> AppIntents::allLightsOff() const
{
    // Only the wait matters here, so the returned list is dropped; the action names neither a
    // bridge nor a target.
    co_await IntegrationSupport::syncedConnections(m_bridges, m_clock, IntegrationSupport::syncTimeout);
    co_await m_runner.run(MacAction { .kind = MacAction::Kind::allOff }, MacActionDelivery::direct);
}

QCoro::Task<IntentAnswer> AppIntents::setPower(std::string target, LightPowerState state) const
{
    const MacAction::Kind kind = state == LightPowerState::on ? MacAction::Kind::turnOn
        : state == LightPowerState::off                        ? MacAction::Kind::turnOff
                                                               : MacAction::Kind::toggle;
    const Resolved resolved = co_await resolve(target);
    // State and name are read before the action runs. Toggle's answer depends on the earlier
    // state, and the connection pointer is not guarded across the wait inside run, so nothing
    // below that call uses it.
    const bool wasOn = IntegrationSupport::state(resolved.target, *resolved.connection).isOn;
    const std::string name = IntegrationSupport::name(resolved.target, *resolved.connection);
    co_await run(kind, target, std::nullopt, std::nullopt);
    // The answer is worked out, not read back from the bridge: on and off answer themselves, and a
    // toggle answers the opposite of the state before, so a lit room gives 0 and "is off."
    const bool on = state == LightPowerState::on ? true : state == LightPowerState::off ? false : !wasOn;
    co_return IntentAnswer { .value = on ? 1.0 : 0.0, .dialog = name + (on ? " is on." : " is off.") };
}

QCoro::Task<> AppIntents::setBrightness(std::string target, int brightness) const
{
    co_await run(MacAction::Kind::setBrightness, target, double(brightness), std::nullopt);
}

QCoro::Task<> AppIntents::adjustBrightness(std::string target, BrightnessDirection direction, int step) const
{
    const MacAction::Kind kind
        = direction == BrightnessDirection::brighter ? MacAction::Kind::brighter : MacAction::Kind::dimmer;
    co_await run(kind, target, double(step), std::nullopt);
}

QCoro::Task<> AppIntents::setColor(std::string target, std::string color) const
{
    // Parsed before anything is awaited, so a misspelt colour fails at once with a sentence that
    // shows the accepted forms, without waiting for a sync. The text itself is passed on, not the
    // parsed value.
    if (!pellanor::ColorSpec::parse(color)) {
        throw MacActionError::badValue(
            "\u201c" + color + "\u201d isn't a colour I know. Try a name, #RRGGBB or 2700K.");
    }
    co_await run(MacAction::Kind::setColor, target, std::nullopt, color);
}

QCoro::Task<> AppIntents::setColorTemperature(std::string target, int kelvin) const
{
    // Takes the colour path by writing the temperature as text: 2700 becomes "2700K", one of the
    // forms setColor names.
    co_await run(MacAction::Kind::setColor, target, std::nullopt, std::to_string(kelvin) + "K");
}

QCoro::Task<> AppIntents::setEffect(std::string target, LightEffectChoice effect) const
{
    const Resolved resolved = co_await resolve(target);
    BridgeConnection &connection = *resolved.connection;
    const ResourceRef ref { .rid = resolved.target.id, .rtype = ResourceType::fromRawValue(resolved.target.type) };
    // The effect's raw text serves both as the value sent and as the one looked up among a light's
    // offered effects, so both must use the same spelling.
    const std::string raw(intentRaw(allLightEffectChoices(), effect));
    int served = 0;
    for (const std::string &lightID : pellanor::lightIDs(connection, ref)) {
        const std::shared_ptr<const pellanor::Light> light = connection.light(lightID);
        if (!light) {
            continue;
        }
        // Stopping an effect goes to every light found, whatever it offers. Other effects skip
        // lights that don't list them, so a room with one capable light out of three ends with
        // served at 1 and no error.
        if (effect != LightEffectChoice::none) {
            const std::vector<std::string> offered = light->availableEffects();
            if (std::find(offered.begin(), offered.end(), raw) == offered.end()) {
                continue;
            }
        }
        pellanor::setEffect(connection, lightID, raw);
        ++served;
    }
    // Stopping an effect where there is no light to serve is not an error; asking for an effect
    // that no light took is.
    if (served == 0 && effect != LightEffectChoice::none) {
        throw MacActionError::badValue("None of those lights support that effect.");
    }
}

QCoro::Task<> AppIntents::recallScene(std::string scene, bool dynamic) const
{
    const Resolved resolved = co_await resolve(scene);
    JSONValue recall = JSONValue::object({ { "action", dynamic ? "dynamic_palette" : "active" } });
    // A fade below 1 ms leaves the duration out of the request altogether. With 400 the body reads
    // {"recall": {"action": "active", "duration": 400}}.
    if (const std::int64_t fade = m_settings.defaultTransitionMs(); fade >= 1) {
        recall.set("duration", double(fade));
    }
    const JSONValue body = JSONValue::object({ { "recall", recall } });
    co_await resolved.connection->put(ResourceType::scene, resolved.target.id, body);
}

QCoro::Task<IntentAnswer> AppIntents::lightsState(std::string target) const
{
    const Resolved resolved = co_await resolve(target);
    // A target the bridge no longer has is not "off".
    if (!targetExists(resolved.target, *resolved.connection)) {
        throw MacActionError::notFound("that light or room");
    }
    const IntegrationSupport::TargetState state = IntegrationSupport::state(resolved.target, *resolved.connection);
    const std::string name = IntegrationSupport::name(resolved.target, *resolved.connection);
    if (state.isOn) {
        // The percentage appears only in the sentence; the value stays a plain 1 for on.
        co_return IntentAnswer {
            .value = 1, .dialog = name + " is on at " + std::to_string(roundedPercent(state.brightness)) + "%."
        };
    }
    co_return IntentAnswer { .value = 0, .dialog = name + " is off." };
}

QCoro::Task<IntentAnswer> AppIntents::temperature(std::string sensor) const
{
    const Resolved resolved = co_await resolve(sensor);
    BridgeConnection &connection = *resolved.connection;
    const std::string &id = resolved.target.id;
    const std::string name = sensorName(connection, id);
    const auto record = connection.bucket(ResourceType::temperature).decoded<pellanor::TemperatureSensor>(id);
    // Empty both when the bridge has no such record and when the record holds no temperature.
    // Together with the invalid mark below, these cases share one error, so a script never gets a
    // made-up number.
    std::optional<double> reading = record ? record->celsius() : std::nullopt;
    // A reading the sensor itself marks invalid is no reading.
    if (record && record->temperature && record->temperature->temperatureValid == false) {
        reading.reset();
    }
    if (!reading) {
        throw MacActionError::notFound("a reading for " + name);
    }
    // The value stays in Celsius whatever the locale, so scripts can compute with it; only the
    // sentence is converted.
    co_return IntentAnswer { .value = *reading, .dialog = name + ": " + formatTemperature(*reading) };
}

}

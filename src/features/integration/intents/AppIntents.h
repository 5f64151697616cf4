#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCoro/QCoroTask>

#include "features/integration/MacAction.h"
#include "features/integration/intents/IntentValues.h"

class QObject;

namespace pellanor
{
class BridgeConnection;
class Clock;
}

namespace vantrelisk
{

class ConnectionSource;
class IntegrationSettings;
class MacActionRunner;

// "bridge|type|id" in its three parts, empty parts kept; none for any other number of parts.
std::optional<std::array<std::string, 3>> splitEntityID(std::string_view id);

// A light target (home, room, zone, light), scene or temperature sensor as scripts name and show it.
struct IntentEntity
{
    std::string id; // bridge id, resource type, resource id, joined by "|"
    std::string name;
    std::string subtitle; // a target's kind (with the bridge's name when there are several), a scene's room

    bool operator==(const IntentEntity &) const = default;
};

enum class IntentEntityKind
{
    lightTarget,
    scene,
    temperatureSensor
};

struct IntentAnswer
{
    double value = 0; // a Boolean as 0 or 1, or degrees Celsius
    std::string dialog;
};

// The scripted actions and the lookups of their parameters, built afresh from the paired bridges at every call.
// Each call first waits a bounded time for the bridges' first full sync. Main thread only.
class AppIntents final
{
public:
    AppIntents(const ConnectionSource &bridges, pellanor::Clock &clock, const MacActionRunner &runner,
        const IntegrationSettings &settings, QObject *context);

    // Targets: bridges in order, each home, rooms, zones, lights. Scenes by room then name, sensors by name.
    QCoro::Task<std::vector<IntentEntity>> all(IntentEntityKind kind) const;
    // In the order asked; unknown ids are skipped.
    QCoro::Task<std::vector<IntentEntity>> entities(IntentEntityKind kind, std::vector<std::string> ids) const;
    // Best match first; a scene matches by its name and room.
    QCoro::Task<std::vector<IntentEntity>> matching(IntentEntityKind kind, std::string text) const;
    // Targets without the single lights; everything for the others.
    QCoro::Task<std::vector<IntentEntity>> suggested(IntentEntityKind kind) const;

    QCoro::Task<> allLightsOff() const;
    // The state the target is taken to have afterwards, and the sentence saying so ("Kitchen is off.").
    QCoro::Task<IntentAnswer> setPower(std::string target, LightPowerState state) const;
    QCoro::Task<> setBrightness(std::string target, int brightness) const;
    QCoro::Task<> adjustBrightness(std::string target, BrightnessDirection direction, int step) const;
    QCoro::Task<> setColor(std::string target, std::string color) const;
    QCoro::Task<> setColorTemperature(std::string target, int kelvin) const;
    QCoro::Task<> setEffect(std::string target, LightEffectChoice effect) const;
    QCoro::Task<> recallScene(std::string scene, bool dynamic) const;
    QCoro::Task<IntentAnswer> lightsState(std::string target) const;
    QCoro::Task<IntentAnswer> temperature(std::string sensor) const;

private:
    struct Resolved
    {
        pellanor::BridgeConnection *connection = nullptr;
        MacActionTarget target;
    };
    QCoro::Task<Resolved> resolve(const std::string &id) const;
    QCoro::Task<> run(MacAction::Kind kind, const std::string &id, std::optional<double> value,
        std::optional<std::string> color) const;
    std::vector<IntentEntity> build(IntentEntityKind kind, const std::vector<pellanor::BridgeConnection *> &list) const;

    const ConnectionSource &m_bridges;
    pellanor::Clock &m_clock;
    const MacActionRunner &m_runner;
    const IntegrationSettings &m_settings;
    QObject *m_context;
};

// Degrees Celsius as the locale shows a temperature, with one decimal ("21.5 °C", or °F where the locale
// measures so).
std::string formatTemperature(double celsius);

}

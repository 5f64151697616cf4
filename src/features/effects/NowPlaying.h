#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

#include "features/effects/EffectCatalog.h"

namespace pellanor
{
class BridgeConnection;
class RunningLightEffect;
struct Light;
}

namespace vantrelisk
{

// Everything that plays one effect on a bridge, whoever runs it.
struct PlayingEffect
{
    std::string id; // a catalogue id, a kind's raw value, "builtin:" or "timed:" and the effect name
    QString title;
    QString symbol;
    std::optional<EffectItem> item;
    std::vector<std::string> builtInLights;
    std::vector<std::string> timedLights;
    std::vector<std::shared_ptr<pellanor::RunningLightEffect>> appEffects;

    std::vector<std::string> lightIDs() const; // own, timed, then each app effect's, unknown ones included
    std::optional<double> progress() const; // the first app effect's that has one
};

// The program's running effects in their order, then each light's own and timed effect in the lights' order,
// grouped by effect.
std::vector<PlayingEffect> nowPlaying(const std::vector<std::shared_ptr<pellanor::RunningLightEffect>> &running,
    const std::vector<pellanor::Light> &lights);

// "Kitchen · 1 light", "Living room, Hall · 4 lights", "Living room + 2 more · 7 lights", "3 lights".
QString whereText(pellanor::BridgeConnection &bridge, const std::vector<pellanor::Light> &lights);
// The detail of a sunrise or sunset, else the time since it started as "m:ss" or "h:mm:ss".
QString elapsedText(const pellanor::RunningLightEffect &effect, const QDateTime &now);

}

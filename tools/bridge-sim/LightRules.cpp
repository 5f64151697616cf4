/*
 * Judges writes to lights and devices the way a bridge does, and plays out later what an accepted
 * light write sets going. A write is first checked against the stored resource; a refusal becomes
 * a 400 answer, while an accepted light body is rewritten in place from what was requested into
 * the state to keep. After the write, timers end timed effects and signals and confirm power-up
 * settings, by changing the resource in the simulator. Those timers share a table of generation
 * numbers, through which a newer write cancels an older one's pending change. Deleting a device is
 * handled here as well, by removing its services and its places in rooms and zones.
 */
#include "bridge-sim/LightRules.h"

#include <chrono>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimer>

#include "bridge-sim/BridgeSimulator.h"
#include "bridge-sim/TimedEffects.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

namespace
{

// The longest timed effect a bridge accepts: six hours.
constexpr qint64 longestTimedEffectMs = 21'600'000;

// The archetypes a bridge knows for lights and devices.
const QSet<QString> &archetypes()
{
    static const QSet<QString> known {
        u"bridge_v2"_s, u"unknown_archetype"_s, u"classic_bulb"_s, u"sultan_bulb"_s, u"flood_bulb"_s,
        u"spot_bulb"_s, u"candle_bulb"_s, u"luster_bulb"_s, u"vintage_bulb"_s, u"vintage_candle_bulb"_s,
        u"edison_bulb"_s, u"ellipse_bulb"_s, u"triangle_bulb"_s, u"small_globe_bulb"_s, u"large_globe_bulb"_s,
        u"pendant_round"_s, u"pendant_long"_s, u"pendant_spot"_s, u"ceiling_round"_s, u"ceiling_square"_s,
        u"ceiling_horizontal"_s, u"ceiling_tube"_s, u"floor_shade"_s, u"floor_lantern"_s, u"table_shade"_s,
        u"table_wash"_s, u"recessed_ceiling"_s, u"recessed_floor"_s, u"single_spot"_s, u"double_spot"_s,
        u"wall_lantern"_s, u"wall_shade"_s, u"wall_spot"_s, u"wall_washer"_s, u"flexible_lamp"_s, u"ground_spot"_s,
        u"bollard"_s, u"up_and_down"_s, u"up_and_down_up"_s, u"up_and_down_down"_s, u"plug"_s, u"hue_go"_s,
        u"hue_lightstrip"_s, u"hue_lightstrip_tv"_s, u"hue_lightstrip_pc"_s, u"hue_play"_s,
        u"hue_play_wallwasher"_s, u"hue_iris"_s, u"hue_bloom"_s, u"hue_centris"_s, u"hue_tube"_s, u"hue_signe"_s,
        u"hue_festavia"_s, u"hue_chime"_s, u"hue_floodlight_camera"_s, u"christmas_tree"_s, u"string_light"_s,
        u"twilight"_s, u"twilight_front"_s, u"twilight_back"_s,
    };
    return known;
}

const QSet<QString> &functions()
{
    static const QSet<QString> known { u"functional"_s, u"decorative"_s, u"mixed"_s, u"unknown"_s };
    return known;
}

// Has the same shape as other bridge answers, with an empty "data" beside the single error, so a
// client can parse both alike.
HttpResponse refusal(const QString &description)
{
    const QJsonObject body { { u"data"_s, QJsonArray() },
        { u"errors"_s, QJsonArray { QJsonObject { { u"description"_s, description } } } } };
    return HttpResponse::json(400, QJsonDocument(body));
}

// Follows the keys down through nested objects. A step that is missing or not an object counts as
// an empty object, so the result is then undefined and callers need no checks on the way.
QJsonValue at(const QJsonObject &object, const QStringList &path)
{
    QJsonValue value = object;
    for (const QString &key : path) {
        value = value.toObject().value(key);
    }
    return value;
}

// A missing list converts to an empty array and so contains nothing: a light that does not declare
// its values has them refused.
bool listed(const QJsonValue &list, const QString &value)
{
    return list.toArray().contains(QJsonValue(value));
}

// Only members that are present are checked, so metadata without an archetype or function passes.
// A value that is not a string converts to an empty one, which neither set holds.
std::optional<QString> checkMetadata(const QJsonObject &metadata)
{
    if (metadata.contains(u"archetype"_s) && !archetypes().contains(metadata.value(u"archetype"_s).toString())) {
        return u"invalid value for metadata.archetype: unknown archetype"_s;
    }
    if (metadata.contains(u"function"_s) && !functions().contains(metadata.value(u"function"_s).toString())) {
        return u"invalid value for metadata.function: unknown function"_s;
    }
    return std::nullopt;
}

std::optional<QString> checkPowerup(const QJsonObject &powerup)
{
    const QJsonValue preset = powerup.value(u"preset"_s);
    // Any preset other than custom must stand alone: a body with such a preset and "on" beside it
    // is refused, naming "on". A body without a preset skips this test and goes on to the modes.
    if (preset.isString() && preset.toString() != u"custom"_s) {
        for (const QString &key : powerup.keys()) {
            if (key != u"preset"_s) {
                return QString(u"invalid value for powerup."_s + key + u": only a custom preset takes it"_s);
            }
        }
    }
    // Each mode that sets a value needs the value beside it.
    const struct
    {
        QString member;
        QString mode;
        QString value;
    } needs[] = {
        { u"on"_s, u"on"_s, u"on"_s },
        { u"dimming"_s, u"dimming"_s, u"dimming"_s },
        { u"color"_s, u"color_temperature"_s, u"color_temperature"_s },
        { u"color"_s, u"color"_s, u"color"_s },
    };
    // The member named by the mode must be an object. Color with mode "color_temperature" but only
    // a "color" object inside is refused, while a mode without a row in the table passes.
    for (const auto &need : needs) {
        const QJsonObject block = powerup.value(need.member).toObject();
        if (block.value(u"mode"_s).toString() == need.mode && !block.value(need.value).isObject()) {
            return QString(u"invalid value for powerup."_s + need.member + u": mode "_s + need.mode + u" needs "_s
                + need.value);
        }
    }
    return std::nullopt;
}

// Returns the description of the first problem found, or nullopt when the body may be written.
// Changes nothing, so a refused write leaves both the light and the body as they were.
std::optional<QString> checkLight(const QJsonObject &light, const QJsonObject &body)
{
    // A feature the light lacks (brightness on an on/off plug, colour on a white bulb) refuses the whole write.
    const struct
    {
        QString member;
        QString feature;
    } features[] = {
        { u"dimming"_s, u"dimming"_s },
        { u"dimming_delta"_s, u"dimming"_s },
        { u"color"_s, u"color"_s },
        { u"color_temperature"_s, u"color_temperature"_s },
        { u"color_temperature_delta"_s, u"color_temperature"_s },
    };
    // The delta members are tested against the feature they shift: dimming_delta needs the light
    // to have "dimming", as there is no feature of its own to look for.
    for (const auto &[member, feature] : features) {
        if (body.contains(member) && !light.contains(feature)) {
            return QString(u"invalid value for "_s + member + u": the light has no "_s + feature);
        }
    }
    if (auto problem = outOfRange(light, body)) {
        return problem;
    }
    if (body.contains(u"effects_v2"_s)) {
        const QString effect = at(body, { u"effects_v2"_s, u"action"_s, u"effect"_s }).toString();
        // no_effect is accepted without being listed, so stopping an effect does not depend on
        // what the light declares. The same holds for the other effects and for no_signal below.
        if (effect != u"no_effect"_s
            && !listed(at(light, { u"effects_v2"_s, u"action"_s, u"effect_values"_s }), effect)) {
            return QString(u"invalid value for effects_v2.action.effect: "_s + effect + u" is not supported"_s);
        }
    }
    if (body.contains(u"effects"_s)) {
        const QString effect = at(body, { u"effects"_s, u"effect"_s }).toString();
        if (effect != u"no_effect"_s && !listed(at(light, { u"effects"_s, u"effect_values"_s }), effect)) {
            return QString(u"invalid value for effects.effect: "_s + effect + u" is not supported"_s);
        }
    }
    if (body.contains(u"timed_effects"_s)) {
        const QJsonObject timed = body.value(u"timed_effects"_s).toObject();
        const QString effect = timed.value(u"effect"_s).toString();
        // Stopping a timed effect needs no duration; starting one does.
        if (effect != u"no_effect"_s) {
            if (!listed(at(light, { u"timed_effects"_s, u"effect_values"_s }), effect)) {
                return QString(u"invalid value for timed_effects.effect: "_s + effect + u" is not supported"_s);
            }
            const QJsonValue duration = timed.value(u"duration"_s);
            if (!duration.isDouble()) {
                return u"invalid value for timed_effects.duration: a duration is required"_s;
            }
            // Both ends are allowed: 0 and exactly 21600000 pass, 21600001 is refused.
            if (duration.toDouble() < 0 || duration.toDouble() > double(longestTimedEffectMs)) {
                return u"invalid value for timed_effects.duration: at most 21600000 ms"_s;
            }
        }
    }
    if (body.contains(u"signaling"_s)) {
        const QJsonObject signaling = body.value(u"signaling"_s).toObject();
        const QString signal = signaling.value(u"signal"_s).toString();
        const qsizetype colors = signaling.value(u"colors"_s).toArray().size();
        if (signal != u"no_signal"_s && !listed(at(light, { u"signaling"_s, u"signal_values"_s }), signal)) {
            return QString(u"invalid value for signaling.signal: "_s + signal + u" is not supported"_s);
        }
        // These two signals need an exact number of colours; a missing "colors" counts as none and
        // is refused. Other signals are not held to a count.
        if (signal == u"on_off_color"_s && colors != 1) {
            return u"invalid value for signaling.colors: on_off_color takes one colour"_s;
        }
        if (signal == u"alternating"_s && colors != 2) {
            return u"invalid value for signaling.colors: alternating takes two colours"_s;
        }
    }
    if (body.contains(u"gradient"_s)) {
        const QJsonObject gradient = body.value(u"gradient"_s).toObject();
        if (gradient.contains(u"points"_s)) {
            const qsizetype points = gradient.value(u"points"_s).toArray().size();
            // A light without a gradient gives 0 here, so no number of points can pass. With 5 as
            // the capability, 2 to 5 points are accepted.
            const int capable = at(light, { u"gradient"_s, u"points_capable"_s }).toInt();
            if (points < 2 || points > capable) {
                return QString(u"invalid value for gradient.points: 2 to "_s + QString::number(capable) + u" points"_s);
            }
        }
        if (gradient.contains(u"mode"_s)
            && !listed(at(light, { u"gradient"_s, u"mode_values"_s }), gradient.value(u"mode"_s).toString())) {
            return u"invalid value for gradient.mode: not in mode_values"_s;
        }
    }
    if (body.contains(u"powerup"_s)) {
        return checkPowerup(body.value(u"powerup"_s).toObject());
    }
    return std::nullopt;
}

// What the bridge keeps of a light body: no durations, and the requested effect or signal as its status.
void rewriteLight(QJsonObject &body, qint64 nowMs)
{
    // An object left empty once the duration is gone is removed altogether, so that no bare
    // "dynamics" ends up in the state.
    if (body.contains(u"dynamics"_s)) {
        QJsonObject dynamics = body.value(u"dynamics"_s).toObject();
        dynamics.remove(u"duration"_s);
        if (dynamics.isEmpty()) {
            body.remove(u"dynamics"_s);
        } else {
            body.insert(u"dynamics"_s, dynamics);
        }
    }
    if (body.contains(u"effects_v2"_s)) {
        const QJsonObject action = at(body, { u"effects_v2"_s, u"action"_s }).toObject();
        QJsonObject status { { u"effect"_s, action.value(u"effect"_s) } };
        if (action.contains(u"parameters"_s)) {
            status.insert(u"parameters"_s, action.value(u"parameters"_s));
        }
        // The status replaces the whole member, so the action does not stay beside it: an action
        // with effect "candle" becomes a status with effect "candle", along with its parameters if
        // it had some.
        body.insert(u"effects_v2"_s, QJsonObject { { u"status"_s, status } });
    }
    if (body.contains(u"effects"_s)) {
        // Here the status is the plain effect name, not an object as in effects_v2.
        body.insert(u"effects"_s, QJsonObject { { u"status"_s, at(body, { u"effects"_s, u"effect"_s }) } });
    }
    if (body.contains(u"timed_effects"_s)) {
        // Drops the duration too; written() takes it from the body as sent.
        body.insert(
            u"timed_effects"_s, QJsonObject { { u"status"_s, at(body, { u"timed_effects"_s, u"effect"_s }) } });
    }
    if (body.contains(u"signaling"_s)) {
        const QJsonObject signaling = body.value(u"signaling"_s).toObject();
        QJsonObject status { { u"signal"_s, signaling.value(u"signal"_s) } };
        if (signaling.value(u"signal"_s).toString() != u"no_signal"_s) {
            // The duration is in milliseconds: a signal of 5000 written at 60000 ends at 65000,
            // stored as 1970-01-01T00:01:05Z. A missing duration counts as 0, making the end the
            // moment of the write.
            const qint64 end = nowMs + qint64(signaling.value(u"duration"_s).toDouble());
            status.insert(u"estimated_end"_s, QDateTime::fromMSecsSinceEpoch(end, Qt::UTC).toString(Qt::ISODate));
            if (signaling.contains(u"colors"_s)) {
                status.insert(u"colors"_s, signaling.value(u"colors"_s));
            }
        }
        body.insert(u"signaling"_s, QJsonObject { { u"status"_s, status } });
    }
    if (body.contains(u"powerup"_s)) {
        QJsonObject powerup = body.value(u"powerup"_s).toObject();
        // Stays false until the timer set in written() fires or confirmPowerups() runs.
        powerup.insert(u"configured"_s, false);
        body.insert(u"powerup"_s, powerup);
    }
}

}

LightRules::LightRules(BridgeSimulator &simulator)
    : QObject(&simulator)
    , m_simulator(simulator)
{
}

// Gives the refusal to answer with, or nullopt when there is nothing to object to, which includes
// other types and ids that are not stored. The body is rewritten only after it has passed the
// checks that can refuse it, so a caller that also needs it as sent must keep a copy.
std::optional<HttpResponse> LightRules::check(const QString &type, const QString &id, QJsonObject &body) const
{
    if (type != u"light"_s && type != u"device"_s) {
        return std::nullopt;
    }
    const std::optional<QJsonObject> stored = m_simulator.resource(type, id);
    if (!stored) {
        return std::nullopt;
    }
    if (auto problem = checkMetadata(body.value(u"metadata"_s).toObject())) {
        return refusal(*problem);
    }
    if (type == u"device"_s) {
        body.remove(u"identify"_s); // an action, not a state
        return std::nullopt;
    }
    if (auto problem = checkLight(*stored, body)) {
        return refusal(*problem);
    }
    rewriteLight(body, QDateTime::currentMSecsSinceEpoch());
    return std::nullopt;
}

// Sets the timers for a light write that has been carried out. It needs the body as the client
// sent it: the effect, signal and duration read here are no longer there once rewriteLight() has
// turned them into a status.
void LightRules::written(const QString &type, const QString &id, const QJsonObject &body)
{
    if (type != u"light"_s) {
        return;
    }
    if (body.contains(u"timed_effects"_s)) {
        const QJsonObject timed = body.value(u"timed_effects"_s).toObject();
        const bool running = timed.value(u"effect"_s).toString() != u"no_effect"_s;
        const QString effect = timed.value(u"effect"_s).toString();
        // A negative time sets no timer but still cancels the pending one, so no_effect keeps an
        // earlier effect's end from firing later. The suffix in the key keeps the timers of one
        // light apart: a new signal does not cancel a running timed effect.
        later(running ? qint64(timed.value(u"duration"_s).toDouble()) : -1, id + u"/timed"_s, [this, id, effect] {
            m_simulator.changeResource(u"light"_s, id, timedEffectEnd(effect));
        });
    }
    if (body.contains(u"signaling"_s)) {
        const QJsonObject signaling = body.value(u"signaling"_s).toObject();
        const bool running = signaling.value(u"signal"_s).toString() != u"no_signal"_s;
        later(running ? qint64(signaling.value(u"duration"_s).toDouble()) : -1, id + u"/signal"_s, [this, id] {
            const QJsonObject status { { u"signal"_s, u"no_signal"_s } };
            m_simulator.changeResource(
                u"light"_s, id, QJsonObject { { u"signaling"_s, QJsonObject { { u"status"_s, status } } } });
        });
    }
    if (body.contains(u"powerup"_s)) {
        // A negative delay leaves the setting unconfirmed until confirmPowerups() is called.
        later(m_powerupDelayMs, id + u"/powerup"_s, [this, id] {
            m_simulator.changeResource(
                u"light"_s, id, QJsonObject { { u"powerup"_s, QJsonObject { { u"configured"_s, true } } } });
        });
    }
}

// Runs the action after the given time unless a later call with the same key comes first. If one
// write gets generation 7 and the next gets 8, the first timer finds 8 in the table and does
// nothing, and the second runs its action.
void LightRules::later(qint64 ms, const QString &key, std::function<void()> action)
{
    const quint64 generation = ++m_nextGeneration;
    m_generations.insert(key, generation); // a newer write replaces what an older one would still do
    if (ms < 0) {
        return;
    }
    // With this object as the context, a timer still pending when it is destroyed does not fire.
    QTimer::singleShot(std::chrono::milliseconds(ms), this, [this, key, generation, action = std::move(action)] {
        if (m_generations.value(key) == generation) {
            // Removed before the action runs, so that an entry the action might set under the same
            // key is not lost.
            m_generations.remove(key);
            action();
        }
    });
}

void LightRules::confirmPowerups()
{
    for (const QJsonValue &value : m_simulator.resources()) {
        const QJsonObject light = value.toObject();
        // Compares with false itself, so lights without a power-up setting, where the value is
        // undefined, are passed over.
        if (light.value(u"type"_s) == u"light"_s && at(light, { u"powerup"_s, u"configured"_s }) == QJsonValue(false)) {
            const QString id = light.value(u"id"_s).toString();
            // Without its generation the pending timer does nothing, so the setting is not
            // confirmed a second time.
            m_generations.remove(id + u"/powerup"_s);
            m_simulator.changeResource(
                u"light"_s, id, QJsonObject { { u"powerup"_s, QJsonObject { { u"configured"_s, true } } } });
        }
    }
}

// Handles the commands that steer power-up confirmation; nullopt means the command is not one of
// these.
std::optional<QJsonObject> LightRules::control(const QJsonObject &command)
{
    const QString name = command.value(u"command"_s).toString();
    if (name == u"setPowerupDelay"_s) {
        // A missing or non-integer "ms" brings back the default delay. Timers already running keep
        // the delay they were set with.
        setPowerupDelay(command.value(u"ms"_s).toInt(defaultPowerupDelayMs));
        return QJsonObject { { u"ok"_s, true } };
    }
    if (name == u"confirmPowerups"_s) {
        confirmPowerups();
        return QJsonObject { { u"ok"_s, true } };
    }
    return std::nullopt;
}

// Must run while the device is still stored, since its list of services is read from there. The
// device itself is not deleted here.
void LightRules::deviceDeleting(const QString &id)
{
    const std::optional<QJsonObject> device = m_simulator.resource(u"device"_s, id);
    if (!device) {
        return;
    }
    // Holds the device's id and those of its services, because a group may list either: if device
    // d1 has light l1, a room with children d1 and d2 keeps d2, and a zone with only l1 ends up
    // with no children.
    QSet<QString> gone { id };
    for (const QJsonValue &service : device->value(u"services"_s).toArray()) {
        const QJsonObject ref = service.toObject();
        gone.insert(ref.value(u"rid"_s).toString());
        m_simulator.deleteResource(ref.value(u"rtype"_s).toString(), ref.value(u"rid"_s).toString());
    }
    for (const QJsonValue &value : m_simulator.resources()) {
        const QJsonObject group = value.toObject();
        const QString type = group.value(u"type"_s).toString();
        if (type != u"room"_s && type != u"zone"_s) {
            continue;
        }
        QJsonArray children;
        for (const QJsonValue &child : group.value(u"children"_s).toArray()) {
            if (!gone.contains(child.toObject().value(u"rid"_s).toString())) {
                children.append(child);
            }
        }
        // Filtering only drops entries and keeps their order, so an equal size means an unchanged
        // list, and groups that did not hold the device are not written.
        if (children.size() != group.value(u"children"_s).toArray().size()) {
            m_simulator.changeResource(type, group.value(u"id"_s).toString(), QJsonObject { { u"children"_s, children } });
        }
    }
}

}

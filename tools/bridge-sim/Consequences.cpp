#include "bridge-sim/Consequences.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include "bridge-sim/Answers.h"
#include "bridge-sim/BridgeSimulator.h"
#include "bridge-sim/SceneBehaviour.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

namespace
{

// Members that ask the bridge to do something and never become part of the resource.
const QStringList commandMembers { u"recall"_s, u"identify"_s, u"dynamics"_s };

// A light's members that a scene sets: a change of any of them ends the scenes showing on the light.
const QStringList stateMembers { u"on"_s, u"dimming"_s, u"color"_s, u"color_temperature"_s, u"gradient"_s, u"effects"_s,
    u"effects_v2"_s };

QString rid(const QJsonValue &reference)
{
    return reference.toObject().value(u"rid"_s).toString();
}

QString rtype(const QJsonValue &reference)
{
    return reference.toObject().value(u"rtype"_s).toString();
}

// The light services a reference stands for: a light itself, a device's lights.
QStringList lightsOf(const BridgeSimulator &simulator, const QJsonValue &reference)
{
    if (rtype(reference) == u"light"_s) {
        return { rid(reference) };
    }
    QStringList lights;
    if (rtype(reference) == u"device"_s) {
        if (const auto device = simulator.resource(u"device"_s, rid(reference))) {
            for (const QJsonValue &service : device->value(u"services"_s).toArray()) {
                if (rtype(service) == u"light"_s) {
                    lights.append(rid(service));
                }
            }
        }
    }
    return lights;
}

// The lights of a room, zone or the home, each once.
QStringList groupLights(const BridgeSimulator &simulator, const QJsonObject &group)
{
    QStringList lights;
    if (group.value(u"type"_s) == u"bridge_home"_s) {
        for (const QJsonValue &value : simulator.resources()) {
            if (value.toObject().value(u"type"_s) == u"light"_s) {
                lights.append(value.toObject().value(u"id"_s).toString());
            }
        }
        return lights;
    }
    for (const QJsonValue &child : group.value(u"children"_s).toArray()) {
        for (const QString &light : lightsOf(simulator, child)) {
            if (!lights.contains(light)) {
                lights.append(light);
            }
        }
    }
    return lights;
}

std::optional<QJsonObject> groupOwning(const BridgeSimulator &simulator, const QJsonObject &groupedLight)
{
    const QJsonValue owner = groupedLight.value(u"owner"_s);
    return simulator.resource(rtype(owner), rid(owner));
}

struct Point
{
    double x = 0;
    double y = 0;
};

Point closest(Point a, Point b, Point p)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    return { a.x + t * dx, a.y + t * dy };
}

// An xy point moved into the light's gamut (its own, else gamut C), as the bridge does.
QJsonObject clampedXY(const QJsonObject &xy, const QJsonObject &light)
{
    const QJsonObject gamut = light.value(u"color"_s).toObject().value(u"gamut"_s).toObject();
    auto corner = [&](const QString &name, Point fallback) {
        const QJsonObject point = gamut.value(name).toObject();
        return point.isEmpty() ? fallback : Point { point.value(u"x"_s).toDouble(), point.value(u"y"_s).toDouble() };
    };
    const Point r = corner(u"red"_s, { 0.6915, 0.3083 });
    const Point g = corner(u"green"_s, { 0.17, 0.7 });
    const Point b = corner(u"blue"_s, { 0.1532, 0.0475 });
    const Point p { xy.value(u"x"_s).toDouble(), xy.value(u"y"_s).toDouble() };
    auto side = [](Point a, Point c, Point q) { return (c.x - a.x) * (q.y - a.y) - (c.y - a.y) * (q.x - a.x); };
    const double s1 = side(r, g, p);
    const double s2 = side(g, b, p);
    const double s3 = side(b, r, p);
    const bool inside = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
    Point result = p;
    if (!inside) {
        auto distance = [&](Point q) { return std::hypot(q.x - p.x, q.y - p.y); };
        result = closest(r, g, p);
        for (const Point candidate : { closest(g, b, p), closest(b, r, p) }) {
            if (distance(candidate) < distance(result)) {
                result = candidate;
            }
        }
    }
    return QJsonObject { { u"x"_s, result.x }, { u"y"_s, result.y } };
}

// What a write to a grouped light does to one light of its group.
QJsonObject lightPatch(const QJsonObject &body, const QJsonObject &light)
{
    QJsonObject patch;
    if (body.value(u"on"_s).isObject()) {
        patch.insert(u"on"_s, body.value(u"on"_s));
    }
    const QJsonValue brightness = body.value(u"dimming"_s).toObject().value(u"brightness"_s);
    if (brightness.isDouble() && light.contains(u"dimming"_s)) {
        patch.insert(u"dimming"_s, QJsonObject { { u"brightness"_s, brightness } });
    }
    const QJsonObject xy = body.value(u"color"_s).toObject().value(u"xy"_s).toObject();
    if (!xy.isEmpty() && light.contains(u"color"_s)) {
        patch.insert(u"color"_s, QJsonObject { { u"xy"_s, clampedXY(xy, light) } });
        if (light.contains(u"color_temperature"_s)) {
            patch.insert(u"color_temperature"_s, QJsonObject { { u"mirek_valid"_s, false } });
        }
    }
    const QJsonValue mirek = body.value(u"color_temperature"_s).toObject().value(u"mirek"_s);
    const QJsonObject schema = light.value(u"color_temperature"_s).toObject().value(u"mirek_schema"_s).toObject();
    if (mirek.isDouble() && !schema.isEmpty()) {
        const int lowest = schema.value(u"mirek_minimum"_s).toInt(153);
        const int highest = schema.value(u"mirek_maximum"_s).toInt(500);
        const int clamped
            = int(std::clamp(mirek.toDouble(), double(std::min(lowest, highest)), double(std::max(lowest, highest))));
        patch.insert(u"color_temperature"_s, QJsonObject { { u"mirek"_s, clamped }, { u"mirek_valid"_s, true } });
    }
    return patch;
}

// The bridge keeps "mirek_valid" in step with the last colour written to a light.
QJsonObject withColorMode(QJsonObject body, const QJsonObject &light)
{
    if (!light.contains(u"color_temperature"_s)) {
        return body;
    }
    if (body.value(u"color_temperature"_s).toObject().contains(u"mirek"_s)) {
        QJsonObject temperature = body.value(u"color_temperature"_s).toObject();
        temperature.insert(u"mirek_valid"_s, true);
        body.insert(u"color_temperature"_s, temperature);
    } else if (body.value(u"color"_s).toObject().contains(u"xy"_s)) {
        body.insert(u"color_temperature"_s, QJsonObject { { u"mirek_valid"_s, false } });
    }
    return body;
}

QJsonObject withoutCommands(QJsonObject body)
{
    for (const QString &member : commandMembers) {
        body.remove(member);
    }
    return body;
}

int minutesOf(const QJsonObject &slot)
{
    const QJsonObject time = slot.value(u"start_time"_s).toObject().value(u"time"_s).toObject();
    return time.value(u"hour"_s).toInt() * 60 + time.value(u"minute"_s).toInt();
}

// The scene of the smart scene's time slot now: today's last slot that has started, else today's last slot.
std::optional<std::pair<QString, QJsonObject>> currentSlot(const QJsonObject &smartScene)
{
    static const QStringList weekdays { u"monday"_s, u"tuesday"_s, u"wednesday"_s, u"thursday"_s, u"friday"_s,
        u"saturday"_s, u"sunday"_s };
    const QDateTime now = QDateTime::currentDateTime();
    const QString today = weekdays.value(now.date().dayOfWeek() - 1);
    const int minutes = now.time().hour() * 60 + now.time().minute();
    for (const QJsonValue &week : smartScene.value(u"week_timeslots"_s).toArray()) {
        if (!week.toObject().value(u"recurrence"_s).toArray().contains(today)) {
            continue;
        }
        const QJsonArray timeslots = week.toObject().value(u"timeslots"_s).toArray();
        if (timeslots.isEmpty()) {
            continue;
        }
        int chosen = int(timeslots.size()) - 1;
        int best = -1;
        for (int index = 0; index < timeslots.size(); ++index) {
            const int start = minutesOf(timeslots[index].toObject());
            if (start <= minutes && start >= best) {
                best = start;
                chosen = index;
            }
        }
        return std::pair { today,
            QJsonObject {
                { u"index"_s, chosen }, { u"scene"_s, rid(timeslots[chosen].toObject().value(u"target"_s)) } } };
    }
    return std::nullopt;
}

}

bool Consequences::refuses(int answering) const
{
    return m_enabled && m_inFlightLimit > 0 && answering >= m_inFlightLimit;
}

std::optional<HttpResponse> Consequences::write(
    BridgeSimulator &simulator, const QString &type, const QString &id, const QJsonObject &body)
{
    if (!m_enabled) {
        return std::nullopt;
    }
    const std::optional<QJsonObject> resource = simulator.resource(type, id);
    if (!resource) {
        return std::nullopt;
    }
    Batch batch(*this, simulator);
    if (type == u"light"_s) {
        const QJsonObject stored = withColorMode(withoutCommands(body), *resource);
        if (!stored.isEmpty()) {
            simulator.changeResource(type, id, stored);
        }
        return resourceReference(id, type);
    }
    if (type == u"grouped_light"_s) {
        if (const auto group = groupOwning(simulator, *resource)) {
            for (const QString &lightId : groupLights(simulator, *group)) {
                if (const auto light = simulator.resource(u"light"_s, lightId)) {
                    const QJsonObject patch = lightPatch(body, *light);
                    if (!patch.isEmpty()) {
                        simulator.changeResource(u"light"_s, lightId, patch);
                    }
                }
            }
        }
        QJsonObject stored;
        for (const QString &member : { u"on"_s, u"dimming"_s }) {
            if (body.contains(member)) {
                stored.insert(member, body.value(member));
            }
        }
        if (!stored.isEmpty()) {
            simulator.changeResource(type, id, stored);
        }
        return resourceReference(id, type);
    }
    if (type == u"smart_scene"_s && body.value(u"recall"_s).isObject()) {
        const QString action = body.value(u"recall"_s).toObject().value(u"action"_s).toString();
        if (action == u"deactivate"_s) {
            simulator.changeResource(type, id, QJsonObject { { u"state"_s, u"inactive"_s } });
        } else if (action == u"activate"_s) {
            simulator.changeResource(type, id, QJsonObject { { u"state"_s, u"active"_s } });
            if (const auto slot = currentSlot(*resource)) {
                const QString scene = slot->second.value(u"scene"_s).toString();
                simulator.changeResource(type, id,
                    QJsonObject { { u"active_timeslot"_s,
                        QJsonObject {
                            { u"timeslot_id"_s, slot->second.value(u"index"_s) }, { u"weekday"_s, slot->first } } } });
                if (simulator.resource(u"scene"_s, scene)) {
                    sceneWrite(simulator, "PUT", scene,
                        QJsonDocument(QJsonObject { { u"recall"_s, QJsonObject { { u"action"_s, u"active"_s } } } })
                            .toJson(QJsonDocument::Compact));
                }
            }
        } else {
            return resourceError(400, u"invalid value for recall.action"_s);
        }
        const QJsonObject rest = withoutCommands(body);
        if (!rest.isEmpty()) {
            simulator.changeResource(type, id, rest);
        }
        return resourceReference(id, type);
    }
    if (body.contains(u"identify"_s) && withoutCommands(body).isEmpty()) {
        return resourceReference(id, type);
    }
    return std::nullopt;
}

void Consequences::lightChanged(BridgeSimulator &simulator, const QString &lightId, const QJsonObject &patch)
{
    // A light set by other means than the recall of a scene no longer shows that scene.
    if (m_enabled && std::any_of(stateMembers.begin(), stateMembers.end(), [&](const QString &member) {
            return patch.contains(member);
        })) {
        if (m_batchDepth > 0) {
            m_sceneLights.insert(lightId);
        } else {
            endScenes(simulator, { lightId });
        }
    }
    if (!m_enabled || (!patch.contains(u"on"_s) && !patch.contains(u"dimming"_s))) {
        return;
    }
    if (m_batchDepth > 0) {
        m_pending.insert(lightId);
        return;
    }
    recompute(simulator, { lightId });
}

void Consequences::recompute(BridgeSimulator &simulator, const QSet<QString> &lightIds)
{
    for (const QJsonObject &group : simulator.store().groupsOfLights(lightIds)) {
        const QString groupedId = groupedLightOf(group);
        const std::optional<QJsonObject> grouped = simulator.resource(u"grouped_light"_s, groupedId);
        if (!grouped) {
            continue;
        }
        bool anyOn = false;
        double sum = 0;
        int dimmed = 0;
        for (const ResourceStore::LightLevel &light : simulator.store().lightLevels(group.value(u"id"_s).toString())) {
            if (!light.on) {
                continue;
            }
            anyOn = true;
            if (light.brightness) {
                sum += *light.brightness;
                ++dimmed;
            }
        }
        QJsonObject patch;
        if (grouped->value(u"on"_s).toObject().value(u"on"_s).toBool() != anyOn
            || !grouped->value(u"on"_s).isObject()) {
            patch.insert(u"on"_s, QJsonObject { { u"on"_s, anyOn } });
        }
        if (dimmed > 0) {
            const double mean = sum / dimmed;
            if (grouped->value(u"dimming"_s).toObject().value(u"brightness"_s).toDouble(-1) != mean) {
                patch.insert(u"dimming"_s, QJsonObject { { u"brightness"_s, mean } });
            }
        }
        if (!patch.isEmpty()) {
            simulator.changeResource(u"grouped_light"_s, groupedId, patch);
        }
    }
}

void Consequences::endScenes(BridgeSimulator &simulator, const QSet<QString> &lightIds)
{
    if (!m_activeScenesByLight) {
        QHash<QString, QStringList> byLight;
        for (const QJsonValue &value : simulator.resources()) {
            const QJsonObject scene = value.toObject();
            const QString active = scene.value(u"status"_s).toObject().value(u"active"_s).toString();
            if (scene.value(u"type"_s) != u"scene"_s || active.isEmpty() || active == u"inactive"_s) {
                continue;
            }
            for (const QJsonValue &action : scene.value(u"actions"_s).toArray()) {
                const QJsonValue target = action.toObject().value(u"target"_s);
                if (rtype(target) == u"light"_s) {
                    byLight[rid(target)].append(scene.value(u"id"_s).toString());
                }
            }
        }
        m_activeScenesByLight = std::move(byLight);
    }
    QStringList ending;
    for (const QString &lightId : lightIds) {
        for (const QString &scene : m_activeScenesByLight->value(lightId)) {
            if (!m_recalled.contains(scene) && !ending.contains(scene)) {
                ending.append(scene);
            }
        }
    }
    for (const QString &scene : ending) {
        simulator.changeResource(
            u"scene"_s, scene, QJsonObject { { u"status"_s, QJsonObject { { u"active"_s, u"inactive"_s } } } });
    }
}

Consequences::Batch::Batch(Consequences &consequences, BridgeSimulator &simulator)
    : m_consequences(consequences)
    , m_simulator(simulator)
{
    ++m_consequences.m_batchDepth;
}

Consequences::Batch::~Batch()
{
    if (--m_consequences.m_batchDepth > 0) {
        return;
    }
    if (!m_consequences.m_sceneLights.isEmpty()) {
        m_consequences.endScenes(m_simulator, std::exchange(m_consequences.m_sceneLights, {}));
    }
    m_consequences.m_recalled.clear();
    if (m_consequences.m_pending.isEmpty()) {
        return;
    }
    const QSet<QString> pending = std::exchange(m_consequences.m_pending, {});
    m_consequences.recompute(m_simulator, pending);
}

}

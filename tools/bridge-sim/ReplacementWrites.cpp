/*
 * Carries a write made in one place over to the resources it also affects. All state lives in the
 * simulator: resources are read as JSON copies, altered, and handed back through changeResource,
 * with a scene's actions passed as one whole list. The room function compares the children before
 * the write with those stored now, so the room must already hold its new children when it runs.
 * The streaming check works the other way round and only helps if asked before the write is
 * applied. The classic function runs last, on an answer already made, which it may replace.
 */
#include "bridge-sim/ReplacementWrites.h"

#include <QJsonDocument>
#include <QSet>

#include "bridge-sim/Answers.h"
#include "bridge-sim/BridgeSimulator.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

namespace
{

// Takes the first resource whose type and "id_v1" both match, so a resource of another type
// carrying the same classic address is passed over.
std::optional<QJsonObject> byClassicAddress(BridgeSimulator &simulator, const QString &type, const QString &address)
{
    for (const QJsonValue &value : simulator.resources()) {
        const QJsonObject resource = value.toObject();
        if (resource.value(u"type"_s).toString() == type && resource.value(u"id_v1"_s).toString() == address) {
            return resource;
        }
    }
    return std::nullopt;
}

// The error travels in the body with status 200, as an array of one item; the refusal check in
// classicLightAndSceneWrite recognises this same shape.
HttpResponse classicError(int type, const QString &address, const QString &description)
{
    return HttpResponse::json(200,
        QJsonDocument(QJsonArray { QJsonObject { { u"error"_s,
            QJsonObject { { u"type"_s, type }, { u"address"_s, address }, { u"description"_s, description } } } } }));
}

// A scene action's state as the older interface words it.
QJsonObject classicState(const QJsonObject &action)
{
    // Only what the action holds is copied, so a member it lacks stays out of the state instead of
    // appearing with a default.
    QJsonObject state;
    if (action.contains(u"on"_s)) {
        state.insert(u"on"_s, action.value(u"on"_s).toObject().value(u"on"_s).toBool());
    }
    const QJsonValue brightness = action.value(u"dimming"_s).toObject().value(u"brightness"_s);
    if (brightness.isDouble()) {
        // Percent becomes the classic 1 to 254 scale: 50 gives 127 and 100 gives 254, while 0 is
        // raised to 1 because the lower bound is 1.
        state.insert(u"bri"_s, qBound(1, qRound(brightness.toDouble() * 2.54), 254));
    }
    const QJsonObject xy = action.value(u"color"_s).toObject().value(u"xy"_s).toObject();
    if (!xy.isEmpty()) {
        state.insert(u"xy"_s, QJsonArray { xy.value(u"x"_s), xy.value(u"y"_s) });
    }
    const QJsonValue mirek = action.value(u"color_temperature"_s).toObject().value(u"mirek"_s);
    if (mirek.isDouble()) {
        state.insert(u"ct"_s, mirek);
    }
    return state;
}

// The older interface's state written over a scene action's.
QJsonObject withClassicState(QJsonObject action, const QJsonObject &state)
{
    // Members the state does not name keep their value in the action.
    if (state.contains(u"on"_s)) {
        action.insert(u"on"_s, QJsonObject { { u"on"_s, state.value(u"on"_s).toBool() } });
    }
    if (state.value(u"bri"_s).isDouble()) {
        // The reverse of classicState: 127 gives 50, and 1 gives about 0.39, which rounds back to
        // 1 when read again.
        action.insert(u"dimming"_s,
            QJsonObject { { u"brightness"_s, qBound(0.0, state.value(u"bri"_s).toDouble() / 2.54, 100.0) } });
    }
    const QJsonArray xy = state.value(u"xy"_s).toArray();
    // An action keeps one colour form, so writing one removes the other. With both given, "xy"
    // wins; an "xy" without exactly two elements counts as absent and lets "ct" apply.
    if (xy.size() == 2) {
        action.remove(u"color_temperature"_s);
        action.insert(u"color"_s, QJsonObject { { u"xy"_s, QJsonObject { { u"x"_s, xy[0] }, { u"y"_s, xy[1] } } } });
    } else if (state.value(u"ct"_s).isDouble()) {
        action.remove(u"color"_s);
        action.insert(u"color_temperature"_s, QJsonObject { { u"mirek"_s, state.value(u"ct"_s).toInt() } });
    }
    return action;
}

QString lightIdOf(const QJsonObject &action)
{
    return action.value(u"target"_s).toObject().value(u"rid"_s).toString();
}

}

void leaveRoomScenes(BridgeSimulator &simulator, const QString &roomId, const QJsonArray &childrenBefore)
{
    const std::optional<QJsonObject> room = simulator.resource(u"room"_s, roomId);
    if (!room) {
        return;
    }
    // With devices A and B before and only A now, A is in this set and B's light services end up
    // in the leaving one.
    QSet<QString> staying;
    for (const QJsonValue &child : room->value(u"children"_s).toArray()) {
        staying.insert(child.toObject().value(u"rid"_s).toString());
    }
    QSet<QString> leaving;
    for (const QJsonValue &child : childrenBefore) {
        const QString rid = child.toObject().value(u"rid"_s).toString();
        const std::optional<QJsonObject> device = simulator.resource(u"device"_s, rid);
        // Children that are still there are skipped, as are those that name no device, such as a
        // light placed directly in the group.
        if (staying.contains(rid) || !device) {
            continue;
        }
        for (const QJsonValue &service : device->value(u"services"_s).toArray()) {
            if (service.toObject().value(u"rtype"_s).toString() == u"light"_s) {
                leaving.insert(service.toObject().value(u"rid"_s).toString());
            }
        }
    }
    if (leaving.isEmpty()) {
        return;
    }
    for (const QJsonValue &value : simulator.resources()) {
        const QJsonObject scene = value.toObject();
        // Only scenes whose group is this room are touched; scenes of other groups keep their
        // actions for the same lights.
        if (scene.value(u"type"_s).toString() != u"scene"_s
            || scene.value(u"group"_s).toObject().value(u"rid"_s).toString() != roomId) {
            continue;
        }
        QJsonArray kept;
        const QJsonArray actions = scene.value(u"actions"_s).toArray();
        for (const QJsonValue &action : actions) {
            if (!leaving.contains(lightIdOf(action.toObject()))) {
                kept.append(action);
            }
        }
        // Actions are only ever dropped, so an equal count means nothing changed and the scene
        // needs no write.
        if (kept.size() != actions.size()) {
            simulator.changeResource(u"scene"_s, scene.value(u"id"_s).toString(), QJsonObject { { u"actions"_s, kept } });
        }
    }
}

std::optional<HttpResponse> refuseWhileStreaming(
    BridgeSimulator &simulator, const QString &areaId, const QJsonObject &body)
{
    const std::optional<QJsonObject> area = simulator.resource(u"entertainment_configuration"_s, areaId);
    // All three must hold for a refusal: the body names "locations", the area exists and its
    // status is "active". Other writes to a streaming area pass.
    if (!body.contains(u"locations"_s) || !area || area->value(u"status"_s).toString() != u"active"_s) {
        return std::nullopt;
    }
    return resourceAnswer(403, {}, { u"cannot change locations while the area is streaming"_s });
}

void classicLightAndSceneWrite(BridgeSimulator &simulator, const QString &method, const QStringList &rest,
    const QByteArray &body, HttpResponse &response)
{
    const QJsonDocument answered = QJsonDocument::fromJson(response.body);
    // A successful write is answered with an array too, so the first item has to carry "error"
    // before the answer counts as refused.
    const bool refused = answered.isArray() && !answered.array().isEmpty()
        && answered.array().first().toObject().contains(u"error"_s);
    if (response.status != 200 || refused || rest.size() < 2) {
        return;
    }
    const QString address = u"/"_s + rest.join(u'/');
    const QJsonObject written = QJsonDocument::fromJson(body).object();
    // The length check keeps out deeper paths such as "/lights/3/state", whose bodies do not
    // rename the light.
    if (rest[0] == u"lights"_s && rest.size() == 2 && method == u"PUT"_s && written.value(u"name"_s).isString()) {
        if (const auto light = byClassicAddress(simulator, u"light"_s, address)) {
            // The name is set in a copy of the present metadata, so its other members are passed
            // along unchanged.
            QJsonObject metadata = light->value(u"metadata"_s).toObject();
            metadata.insert(u"name"_s, written.value(u"name"_s));
            simulator.changeResource(
                u"light"_s, light->value(u"id"_s).toString(), QJsonObject { { u"metadata"_s, metadata } });
        }
        return;
    }
    if (rest[0] != u"scenes"_s) {
        return;
    }
    const auto scene = byClassicAddress(simulator, u"scene"_s, u"/scenes/"_s + rest[1]);
    if (!scene) {
        return;
    }
    QJsonArray actions = scene->value(u"actions"_s).toArray();
    if (method == u"GET"_s && rest.size() == 2 && answered.isObject()) {
        QJsonObject states;
        for (const QJsonValue &action : actions) {
            const auto light = simulator.resource(u"light"_s, lightIdOf(action.toObject()));
            const QString lightAddress = light ? light->value(u"id_v1"_s).toString() : QString();
            // Lights that are gone or have no classic address are left out. The prefix is eight
            // characters long, so "/lights/12" becomes the key "12".
            if (lightAddress.startsWith(u"/lights/"_s)) {
                states.insert(lightAddress.mid(8), classicState(action.toObject().value(u"action"_s).toObject()));
            }
        }
        QJsonObject withStates = answered.object();
        withStates.insert(u"lightstates"_s, states);
        response = HttpResponse::json(200, QJsonDocument(withStates));
        return;
    }
    if (method != u"PUT"_s || rest.size() != 4 || rest[2] != u"lightstates"_s) {
        return;
    }
    // An unknown light skips the loop entirely and ends in the error below, as does a light the
    // scene has no action for.
    const auto light = byClassicAddress(simulator, u"light"_s, u"/lights/"_s + rest[3]);
    for (qsizetype i = 0; light && i < actions.size(); ++i) {
        QJsonObject action = actions[i].toObject();
        if (lightIdOf(action) != light->value(u"id"_s).toString()) {
            continue;
        }
        // The first action for the light is changed and the whole list written back; the answer
        // already given then stands.
        action.insert(u"action"_s, withClassicState(action.value(u"action"_s).toObject(), written));
        actions[i] = action;
        simulator.changeResource(u"scene"_s, scene->value(u"id"_s).toString(), QJsonObject { { u"actions"_s, actions } });
        return;
    }
    // This replaces the answer the older interface gave, with the full path, such as
    // "/scenes/abc/lightstates/3", as its address.
    response = classicError(3, address, u"resource, "_s + address + u", not available"_s);
}

}

#include "bridge-sim/GroupRules.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "bridge-sim/Answers.h"
#include "bridge-sim/BridgeSimulator.h"
#include "bridge-sim/ReplacementWrites.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

namespace
{

const QStringList roomArchetypes = { u"living_room"_s, u"kitchen"_s, u"dining"_s, u"bedroom"_s, u"kids_bedroom"_s,
    u"bathroom"_s, u"nursery"_s, u"recreation"_s, u"office"_s, u"gym"_s, u"hallway"_s, u"toilet"_s, u"front_door"_s,
    u"garage"_s, u"terrace"_s, u"garden"_s, u"driveway"_s, u"carport"_s, u"home"_s, u"downstairs"_s, u"upstairs"_s,
    u"top_floor"_s, u"attic"_s, u"guest_room"_s, u"staircase"_s, u"lounge"_s, u"man_cave"_s, u"computer"_s, u"studio"_s,
    u"music"_s, u"tv"_s, u"reading"_s, u"closet"_s, u"storage"_s, u"laundry_room"_s, u"balcony"_s, u"porch"_s,
    u"barbecue"_s, u"pool"_s, u"other"_s };

// The bridge's limits on a room or zone body; the description of the first broken one.
std::optional<QString> invalidBody(
    BridgeSimulator &simulator, const QString &type, const QJsonObject &body, const std::optional<QJsonObject> &stored)
{
    const bool creating = !stored;
    // What the group lists already was accepted when it came; only new children are looked up.
    const QJsonArray listed = stored ? stored->value(u"children"_s).toArray() : QJsonArray();
    const QJsonObject metadata = body.value(u"metadata"_s).toObject();
    if (creating || metadata.contains(u"name"_s)) {
        const QJsonValue name = metadata.value(u"name"_s);
        if (!name.isString() || name.toString().isEmpty() || name.toString().toUcs4().size() > 32) {
            return u"invalid value for metadata.name: a name of 1 to 32 characters is required"_s;
        }
    }
    if (creating || metadata.contains(u"archetype"_s)) {
        if (!roomArchetypes.contains(metadata.value(u"archetype"_s).toString())) {
            return u"invalid value for metadata.archetype: "_s + metadata.value(u"archetype"_s).toString();
        }
    }
    if (creating || body.contains(u"children"_s)) {
        if (!body.value(u"children"_s).isArray()) {
            return u"invalid value for children"_s;
        }
        const QString childType = type == u"zone"_s ? u"light"_s : u"device"_s;
        for (const QJsonValue &child : body.value(u"children"_s).toArray()) {
            const QString rid = child.toObject().value(u"rid"_s).toString();
            if (listed.contains(child)) {
                continue;
            }
            // A room also takes a device's light, standing for the device.
            const bool exists
                = simulator.resource(childType, rid) || (type == u"room"_s && simulator.resource(u"light"_s, rid));
            if (!exists) {
                return u"invalid value for children: "_s + rid + u" is not a "_s + childType + u" on this bridge"_s;
            }
        }
    }
    return std::nullopt;
}

// The light ids of a group's children: a zone's lights, a room's devices' lights.
QStringList childLights(BridgeSimulator &simulator, const QJsonObject &group)
{
    QStringList lights;
    for (const QJsonValue &child : group.value(u"children"_s).toArray()) {
        const QJsonObject ref = child.toObject();
        const QString rid = ref.value(u"rid"_s).toString();
        if (ref.value(u"rtype"_s).toString() == u"light"_s) {
            lights.append(rid);
            continue;
        }
        const auto device = simulator.resource(u"device"_s, rid);
        for (const QJsonValue &service : device ? device->value(u"services"_s).toArray() : QJsonArray()) {
            if (service.toObject().value(u"rtype"_s).toString() == u"light"_s) {
                lights.append(service.toObject().value(u"rid"_s).toString());
            }
        }
    }
    lights.removeDuplicates();
    return lights;
}

// The grouped light reports on while any of the group's lights is on, at the mean brightness of those that are.
void followChildren(BridgeSimulator &simulator, const QString &type, const QString &id)
{
    const auto group = simulator.resource(type, id);
    if (!group) {
        return;
    }
    const QString groupedID = groupedLightOf(*group);
    if (groupedID.isEmpty() || !simulator.resource(u"grouped_light"_s, groupedID)) {
        return;
    }
    bool anyOn = false;
    double sum = 0;
    int dimmed = 0;
    for (const QString &lightID : childLights(simulator, *group)) {
        const auto light = simulator.resource(u"light"_s, lightID);
        if (!light || !light->value(u"on"_s).toObject().value(u"on"_s).toBool()) {
            continue;
        }
        anyOn = true;
        const QJsonValue brightness = light->value(u"dimming"_s).toObject().value(u"brightness"_s);
        if (brightness.isDouble()) {
            sum += brightness.toDouble();
            ++dimmed;
        }
    }
    QJsonObject patch { { u"on"_s, QJsonObject { { u"on"_s, anyOn } } } };
    patch.insert(u"dimming"_s, QJsonObject { { u"brightness"_s, dimmed > 0 ? sum / dimmed : 0.0 } });
    simulator.changeResource(u"grouped_light"_s, groupedID, patch);
}

void deleteGroup(BridgeSimulator &simulator, const QString &type, const QString &id, const QJsonObject &group)
{
    const QString groupedID = groupedLightOf(group);
    if (!groupedID.isEmpty()) {
        simulator.deleteResource(u"grouped_light"_s, groupedID);
    }
    for (const QString &sceneType : { u"scene"_s, u"smart_scene"_s }) {
        for (const QJsonValue &item : simulator.resources()) {
            const QJsonObject scene = item.toObject();
            const QJsonObject owner = scene.value(u"group"_s).toObject();
            if (scene.value(u"type"_s).toString() == sceneType && owner.value(u"rid"_s).toString() == id) {
                simulator.deleteResource(sceneType, scene.value(u"id"_s).toString());
            }
        }
    }
    simulator.deleteResource(type, id);
}

}

std::optional<HttpResponse> groupWrite(BridgeSimulator &simulator, const QByteArray &method, const QString &type,
    const QString &id, const QByteArray &body)
{
    if (type != u"room"_s && type != u"zone"_s) {
        return std::nullopt;
    }
    if (method == "DELETE") {
        const auto group = simulator.resource(type, id);
        if (!group) {
            return std::nullopt;
        }
        deleteGroup(simulator, type, id, *group);
        return resourceReference(id, type);
    }
    const bool creating = method == "POST" && id.isEmpty();
    if (!creating && (method != "PUT" || !simulator.resource(type, id))) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        return std::nullopt;
    }
    QJsonObject object = document.object();
    const std::optional<QJsonObject> stored = creating ? std::nullopt : simulator.resource(type, id);
    if (const auto invalid = invalidBody(simulator, type, object, stored)) {
        return resourceAnswer(400, {}, { *invalid });
    }
    if (!creating) {
        simulator.changeResource(type, id, object);
        if (object.contains(u"children"_s)) {
            followChildren(simulator, type, id);
            if (type == u"room"_s) {
                leaveRoomScenes(simulator, id, stored->value(u"children"_s).toArray());
            }
        }
        return resourceReference(id, type);
    }

    const QString groupID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString groupedID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    object.insert(u"id"_s, groupID);
    object.insert(u"type"_s, type);
    object.insert(
        u"services"_s, QJsonArray { QJsonObject { { u"rid"_s, groupedID }, { u"rtype"_s, u"grouped_light"_s } } });
    simulator.addResource(object);
    simulator.addResource(QJsonObject { { u"id"_s, groupedID }, { u"type"_s, u"grouped_light"_s },
        { u"owner"_s, QJsonObject { { u"rid"_s, groupID }, { u"rtype"_s, type } } },
        { u"on"_s, QJsonObject { { u"on"_s, false } } }, { u"dimming"_s, QJsonObject { { u"brightness"_s, 0.0 } } } });
    followChildren(simulator, type, groupID);
    return resourceReference(groupID, type);
}

bool RequestTraps::matches(const Trap &trap, const HttpRequest &request)
{
    const QString path = QString::fromUtf8(request.path);
    return trap.armed && request.method == trap.method
        && (trap.wholePath ? path == trap.pathPrefix : path.startsWith(trap.pathPrefix));
}

void RequestTraps::failMatching(const QByteArray &method, const QString &pathPrefix, int nth, int status)
{
    m_failure = Trap { .method = method,
        .pathPrefix = pathPrefix,
        .left = std::max(nth, 1) - 1,
        .status = status,
        .descriptions = {},
        .armed = true,
        .wholePath = false };
}

void RequestTraps::answerMatchingWithErrors(
    const QByteArray &method, const QString &pathPrefix, int nth, const QStringList &descriptions, int status)
{
    m_errors = Trap { .method = method,
        .pathPrefix = pathPrefix,
        .left = std::max(nth, 1) - 1,
        .status = status,
        .descriptions = descriptions,
        .armed = true,
        .wholePath = false };
}

void RequestTraps::refuseMatching(const QByteArray &method, const QString &pathPrefix, int status, bool wholePath)
{
    m_standing = Trap { .method = method,
        .pathPrefix = pathPrefix,
        .left = 0,
        .status = status,
        .descriptions = {},
        .armed = true,
        .wholePath = wholePath };
}

std::optional<std::optional<HttpResponse>> RequestTraps::takeFailure(const HttpRequest &request)
{
    m_errorsDue = false;
    if (matches(m_standing, request)) {
        return std::optional(
            resourceAnswer(m_standing.status, {}, { QString::fromLatin1(reasonPhrase(m_standing.status)) }));
    }
    if (matches(m_failure, request)) {
        if (m_failure.left-- == 0) {
            m_failure.armed = false;
            if (m_failure.status == 0) {
                return std::optional<HttpResponse>();
            }
            return std::optional(
                resourceAnswer(m_failure.status, {}, { QString::fromLatin1(reasonPhrase(m_failure.status)) }));
        }
    }
    if (matches(m_errors, request) && m_errors.left-- == 0) {
        m_errors.armed = false;
        m_errorsDue = true;
    }
    return std::nullopt;
}

void RequestTraps::amend(const HttpRequest &, HttpResponse &response)
{
    if (!m_errorsDue || response.status >= 300) {
        m_errorsDue = false;
        return;
    }
    m_errorsDue = false;
    QJsonObject body = QJsonDocument::fromJson(response.body).object();
    QJsonArray items;
    for (const QString &description : m_errors.descriptions) {
        items.append(QJsonObject { { u"description"_s, description } });
    }
    body.insert(u"errors"_s, items);
    response = HttpResponse::json(m_errors.status, QJsonDocument(body));
}

void BridgeSimulator::failRequest(const QByteArray &method, const QString &pathPrefix, int nth, int status)
{
    m_traps.failMatching(method, pathPrefix, nth, status);
}

void BridgeSimulator::refuseRequests(const QByteArray &method, const QString &pathPrefix, int status, bool wholePath)
{
    m_traps.refuseMatching(method, pathPrefix, status, wholePath);
}

void BridgeSimulator::stopRefusingRequests()
{
    m_traps.stopRefusing();
}

void BridgeSimulator::setAnswering(bool answering)
{
    m_silent = !answering;
}

void BridgeSimulator::answerRequestWithErrors(
    const QByteArray &method, const QString &pathPrefix, int nth, const QStringList &descriptions, int status)
{
    m_traps.answerMatchingWithErrors(method, pathPrefix, nth, descriptions, status);
}

}

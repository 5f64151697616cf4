#include "bridge-sim/EntertainmentAreas.h"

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

const QString areaType = u"entertainment_configuration"_s;
const QStringList configurationTypes { u"screen"_s, u"monitor"_s, u"music"_s, u"3dspace"_s, u"other"_s };

bool withinSpace(const QJsonValue &position)
{
    const QJsonObject point = position.toObject();
    for (const QString &axis : { u"x"_s, u"y"_s, u"z"_s }) {
        const QJsonValue value = point.value(axis);
        if (!value.isDouble() || value.toDouble() < -1 || value.toDouble() > 1) {
            return false;
        }
    }
    return true;
}

// The description of what is wrong with the body, or nothing.
std::optional<QString> invalidBody(BridgeSimulator &simulator, const QJsonObject &body, bool creating)
{
    if (creating || body.contains(u"metadata"_s)) {
        const QJsonValue name = body.value(u"metadata"_s).toObject().value(u"name"_s);
        if (!name.isString() || name.toString().isEmpty() || name.toString().size() > 32) {
            return u"invalid value for metadata.name: a name of 1 to 32 characters is required"_s;
        }
    }
    if (creating || body.contains(u"configuration_type"_s)) {
        const QJsonValue kind = body.value(u"configuration_type"_s);
        if (!kind.isString() || !configurationTypes.contains(kind.toString())) {
            return u"invalid value for configuration_type: "_s + kind.toVariant().toString();
        }
    }
    if (creating || body.contains(u"locations"_s)) {
        const QJsonValue locations = body.value(u"locations"_s).toObject().value(u"service_locations"_s);
        if (!locations.isArray()) {
            return u"invalid value for locations: service_locations is required"_s;
        }
        for (const QJsonValue &item : locations.toArray()) {
            const QJsonObject location = item.toObject();
            const QJsonObject service = location.value(u"service"_s).toObject();
            const QString rid = service.value(u"rid"_s).toString();
            const auto found = simulator.resource(u"entertainment"_s, rid);
            if (service.value(u"rtype"_s).toString() != u"entertainment"_s || !found
                || !found->value(u"renderer"_s).toBool()) {
                return u"invalid value for locations: "_s + rid + u" is not an entertainment service of a light"_s;
            }
            const QJsonArray positions = location.value(u"positions"_s).toArray();
            if (positions.isEmpty()) {
                return u"invalid value for locations: "_s + rid + u" has no positions"_s;
            }
            for (const QJsonValue &position : positions) {
                if (!withinSpace(position)) {
                    return u"invalid value for locations: positions must lie within -1 and 1"_s;
                }
            }
        }
    }
    return std::nullopt;
}

// The channels and lights the bridge derives from the service locations.
void derive(BridgeSimulator &simulator, QJsonObject &area)
{
    QJsonArray channels;
    QJsonArray lights;
    QStringList lightIDs;
    const QJsonArray locations
        = area.value(u"locations"_s).toObject().value(u"service_locations"_s).toArray();
    for (const QJsonValue &item : locations) {
        const QJsonObject location = item.toObject();
        const QJsonObject service = location.value(u"service"_s).toObject();
        const QJsonArray positions = location.value(u"positions"_s).toArray();
        for (int index = 0; index < positions.size(); ++index) {
            channels.append(QJsonObject { { u"channel_id"_s, channels.size() }, { u"position"_s, positions[index] },
                { u"members"_s, QJsonArray { QJsonObject { { u"service"_s, service }, { u"index"_s, index } } } } });
        }
        const auto found = simulator.resource(u"entertainment"_s, service.value(u"rid"_s).toString());
        const QJsonObject renderer = found ? found->value(u"renderer_reference"_s).toObject() : QJsonObject();
        const QString lightID = renderer.value(u"rid"_s).toString();
        if (!lightID.isEmpty() && !lightIDs.contains(lightID)) {
            lightIDs.append(lightID);
            lights.append(QJsonObject { { u"rid"_s, lightID }, { u"rtype"_s, u"light"_s } });
        }
    }
    area.insert(u"channels"_s, channels);
    area.insert(u"light_services"_s, lights);
}

}

std::optional<HttpResponse> entertainmentAreaWrite(
    BridgeSimulator &simulator, const QByteArray &method, const QString &type, const QString &id, const QByteArray &body)
{
    if (type != areaType) {
        return std::nullopt;
    }
    if (method == "DELETE") {
        if (!simulator.resource(type, id)) {
            return std::nullopt;
        }
        simulator.deleteResource(type, id);
        return resourceReference(id, type);
    }
    const bool creating = method == "POST" && id.isEmpty();
    if (!creating && (method != "PUT" || !simulator.resource(type, id))) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || (!creating && document.object().contains(u"action"_s))) {
        return std::nullopt; // starting and stopping a stream, or a body the ordinary handling refuses
    }
    QJsonObject object = document.object();
    if (auto refused = creating ? std::nullopt : refuseWhileStreaming(simulator, id, object)) {
        return refused;
    }
    if (const auto invalid = invalidBody(simulator, object, creating)) {
        return resourceAnswer(400, {}, { *invalid });
    }
    if (!creating) {
        QJsonObject area = *simulator.resource(type, id);
        for (auto it = object.begin(); it != object.end(); ++it) {
            area.insert(it.key(), it.value());
        }
        QJsonObject patch = object;
        if (object.contains(u"locations"_s)) {
            derive(simulator, area);
            patch.insert(u"channels"_s, area.value(u"channels"_s));
            patch.insert(u"light_services"_s, area.value(u"light_services"_s));
        }
        simulator.changeResource(type, id, patch);
        return resourceReference(id, type);
    }
    object.remove(u"id"_s);
    object.insert(u"type"_s, type);
    object.insert(u"name"_s, object.value(u"metadata"_s).toObject().value(u"name"_s));
    object.insert(u"status"_s, u"inactive"_s);
    derive(simulator, object);
    return resourceReference(simulator.addResource(object), type);
}

}

#include "bridge-sim/SceneBehaviour.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUuid>

#include "bridge-sim/Answers.h"
#include "bridge-sim/BridgeSimulator.h"
#include "bridge-sim/Consequences.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

namespace
{

qsizetype characterCount(const QString &text)
{
    return text.toUcs4().size();
}

// The bridge's limits on a scene body; the description of the first broken one.
std::optional<QString> invalidBody(BridgeSimulator &simulator, const QJsonObject &body, bool creating)
{
    const QJsonValue name = body.value(u"metadata"_s).toObject().value(u"name"_s);
    if (creating || body.contains(u"metadata"_s)) {
        if (!name.isString() || name.toString().isEmpty() || characterCount(name.toString()) > 32) {
            return u"invalid value for metadata.name: a name of 1 to 32 characters is required"_s;
        }
    }
    if (creating || body.contains(u"group"_s)) {
        const QJsonObject group = body.value(u"group"_s).toObject();
        const QString rtype = group.value(u"rtype"_s).toString();
        if ((rtype != u"room"_s && rtype != u"zone"_s)
            || !simulator.resource(rtype, group.value(u"rid"_s).toString())) {
            return u"invalid value for group: must be a room or zone"_s;
        }
    }
    if (body.contains(u"actions"_s)) {
        if (!body.value(u"actions"_s).isArray()) {
            return u"invalid value for actions"_s;
        }
        for (const QJsonValue &action : body.value(u"actions"_s).toArray()) {
            const QJsonObject target = action.toObject().value(u"target"_s).toObject();
            if (target.value(u"rtype"_s).toString() != u"light"_s
                || !simulator.resource(u"light"_s, target.value(u"rid"_s).toString())) {
                return u"invalid value for actions.target: must be a light"_s;
            }
        }
    }
    if (body.contains(u"palette"_s)) {
        const QJsonObject palette = body.value(u"palette"_s).toObject();
        const struct
        {
            QString key;
            qsizetype most;
        } limits[] = { { u"color"_s, 9 }, { u"color_temperature"_s, 1 }, { u"dimming"_s, 1 }, { u"effects"_s, 3 },
            { u"effects_v2"_s, 3 } };
        for (const auto &limit : limits) {
            if (palette.value(limit.key).toArray().size() > limit.most) {
                return QString(
                    u"invalid value for palette."_s + limit.key + u": at most "_s + QString::number(limit.most));
            }
        }
    }
    if (body.contains(u"speed"_s)) {
        const QJsonValue speed = body.value(u"speed"_s);
        if (!speed.isDouble() || speed.toDouble() < 0 || speed.toDouble() > 1) {
            return u"invalid value for speed: must be between 0 and 1"_s;
        }
    }
    return std::nullopt;
}

// What recalling the action does to a light: its state blocks, with the light's status fields following them.
QJsonObject lightPatch(const QJsonObject &action, const QJsonObject &light, const QJsonValue &brightness)
{
    QJsonObject patch;
    patch.insert(u"on"_s, action.value(u"on"_s).isObject() ? action.value(u"on"_s) : QJsonObject { { u"on"_s, true } });
    if (!action.value(u"on"_s).toObject().value(u"on"_s).toBool(true)) {
        return patch;
    }
    if (action.contains(u"dimming"_s)) {
        patch.insert(u"dimming"_s, action.value(u"dimming"_s));
    }
    if (brightness.isDouble() && light.contains(u"dimming"_s)) {
        patch.insert(u"dimming"_s, QJsonObject { { u"brightness"_s, brightness } });
    }
    if (action.contains(u"color"_s) || action.contains(u"gradient"_s)) {
        if (action.contains(u"color"_s)) {
            patch.insert(u"color"_s, action.value(u"color"_s));
        }
        if (light.contains(u"color_temperature"_s)) {
            patch.insert(u"color_temperature"_s, QJsonObject { { u"mirek_valid"_s, false } });
        }
    }
    if (action.contains(u"color_temperature"_s)) {
        QJsonObject temperature = action.value(u"color_temperature"_s).toObject();
        temperature.insert(u"mirek_valid"_s, true);
        patch.insert(u"color_temperature"_s, temperature);
    }
    if (action.contains(u"gradient"_s)) {
        patch.insert(u"gradient"_s, action.value(u"gradient"_s));
    }
    QString effect
        = action.value(u"effects_v2"_s).toObject().value(u"action"_s).toObject().value(u"effect"_s).toString();
    if (effect.isEmpty()) {
        effect = action.value(u"effects"_s).toObject().value(u"effect"_s).toString();
    }
    if (effect.isEmpty()) {
        effect = u"no_effect"_s;
    }
    if (light.contains(u"effects_v2"_s)) {
        patch.insert(u"effects_v2"_s, QJsonObject { { u"status"_s, QJsonObject { { u"effect"_s, effect } } } });
    }
    if (light.contains(u"effects"_s)) {
        patch.insert(u"effects"_s, QJsonObject { { u"status"_s, effect } });
    }
    return patch;
}

std::optional<QString> recall(BridgeSimulator &simulator, const QString &id, const QJsonObject &request)
{
    const QString action = request.value(u"action"_s).toString();
    if (action != u"active"_s && action != u"static"_s && action != u"dynamic_palette"_s) {
        return u"invalid value for recall.action"_s;
    }
    const QJsonObject scene = *simulator.resource(u"scene"_s, id);
    // The changes of its own lights leave the scene active; they end other scenes on those lights.
    const Consequences::Batch batch(simulator.consequences(), simulator);
    simulator.consequences().sceneRecalled(id);
    const QJsonValue brightness = request.value(u"dimming"_s).toObject().value(u"brightness"_s);
    for (const QJsonValue &element : scene.value(u"actions"_s).toArray()) {
        const QString lightId = element.toObject().value(u"target"_s).toObject().value(u"rid"_s).toString();
        const std::optional<QJsonObject> light = simulator.resource(u"light"_s, lightId);
        if (light) {
            simulator.changeResource(
                u"light"_s, lightId, lightPatch(element.toObject().value(u"action"_s).toObject(), *light, brightness));
        }
    }
    const QString active = action == u"dynamic_palette"_s ? u"dynamic_palette"_s : u"static"_s;
    // A bridge stamps each recall, in UTC with milliseconds.
    simulator.changeResource(u"scene"_s, id,
        QJsonObject { { u"status"_s,
            QJsonObject { { u"active"_s, active },
                { u"last_recall"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) } } } });
    const QString group = scene.value(u"group"_s).toObject().value(u"rid"_s).toString();
    for (const QJsonValue &value : simulator.resources()) {
        const QJsonObject other = value.toObject();
        if (other.value(u"type"_s) == u"scene"_s && other.value(u"id"_s).toString() != id
            && other.value(u"group"_s).toObject().value(u"rid"_s).toString() == group
            && other.value(u"status"_s).toObject().value(u"active"_s).toString() != u"inactive"_s) {
            simulator.changeResource(u"scene"_s, other.value(u"id"_s).toString(),
                QJsonObject { { u"status"_s, QJsonObject { { u"active"_s, u"inactive"_s } } } });
        }
    }
    return std::nullopt;
}

}

std::optional<HttpResponse> sceneWrite(
    BridgeSimulator &simulator, const QByteArray &method, const QString &id, const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    QJsonObject object = document.object();
    if (method == "POST" && id.isEmpty()) {
        object.remove(u"recall"_s);
        if (auto problem = invalidBody(simulator, object, true)) {
            return resourceError(400, *problem);
        }
        const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
        object.insert(u"id"_s, created);
        object.insert(
            u"id_v1"_s, QString(u"/scenes/"_s + QString::number(QRandomGenerator::global()->bounded(100000, 999999))));
        object.insert(u"type"_s, u"scene"_s);
        object.insert(u"status"_s, QJsonObject { { u"active"_s, u"inactive"_s } });
        simulator.addResource(object);
        return resourceReference(created, u"scene"_s);
    }
    if (method != "PUT" || id.isEmpty() || !simulator.resource(u"scene"_s, id)) {
        return std::nullopt;
    }
    const QJsonValue recallRequest = object.take(u"recall"_s);
    if (auto problem = invalidBody(simulator, object, false)) {
        return resourceError(400, *problem);
    }
    if (recallRequest.isObject()) {
        if (auto problem = recall(simulator, id, recallRequest.toObject())) {
            return resourceError(400, *problem);
        }
    }
    if (!object.isEmpty()) {
        simulator.changeResource(u"scene"_s, id, object);
    }
    return resourceReference(id, u"scene"_s);
}

}

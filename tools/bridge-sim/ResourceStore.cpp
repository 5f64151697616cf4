#include "ResourceStore.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{
namespace
{

const QSet<QString> &bridgeTypes()
{
    static const QSet<QString> types {
        u"light"_s,
        u"scene"_s,
        u"room"_s,
        u"zone"_s,
        u"bridge_home"_s,
        u"grouped_light"_s,
        u"device"_s,
        u"bridge"_s,
        u"device_software_update"_s,
        u"device_power"_s,
        u"zigbee_connectivity"_s,
        u"zgp_connectivity"_s,
        u"zigbee_device_discovery"_s,
        u"motion"_s,
        u"service_group"_s,
        u"grouped_motion"_s,
        u"grouped_light_level"_s,
        u"camera_motion"_s,
        u"temperature"_s,
        u"light_level"_s,
        u"button"_s,
        u"relative_rotary"_s,
        u"behavior_script"_s,
        u"behavior_instance"_s,
        u"geofence_client"_s,
        u"geolocation"_s,
        u"entertainment_configuration"_s,
        u"entertainment"_s,
        u"homekit"_s,
        u"matter"_s,
        u"matter_fabric"_s,
        u"smart_scene"_s,
        u"contact"_s,
        u"tamper"_s,
        u"convenience_area_motion"_s,
        u"security_area_motion"_s,
        u"speaker"_s,
        u"clip"_s,
        u"motion_area_configuration"_s,
        u"motion_area_candidate"_s,
        u"wifi_connectivity"_s,
        u"bell_button"_s,
        u"public_image"_s,
    };
    return types;
}

}

std::optional<ResourceStore> ResourceStore::fromJson(const QByteArray &json, QString *error)
{
    auto fail = [error](const QString &message) -> std::optional<ResourceStore> {
        if (error) {
            *error = message;
        }
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return fail(u"not JSON: "_s + parseError.errorString() + u" at offset "_s + QString::number(parseError.offset));
    }
    QJsonArray items;
    if (document.isArray()) {
        items = document.array();
    } else if (document.isObject() && document.object().value(u"data"_s).isArray()) {
        items = document.object().value(u"data"_s).toArray();
    } else {
        return fail(u"expected {\"data\": [...]} or an array of resources"_s);
    }

    ResourceStore store;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject resource = items.at(i).toObject();
        if (!resource.value(u"id"_s).isString() || !resource.value(u"type"_s).isString()) {
            return fail(u"resource "_s + QString::number(i) + u" has no string \"id\" and \"type\""_s);
        }
        if (!store.insert(resource)) {
            return fail(
                u"resource "_s + QString::number(i) + u" repeats the id "_s + resource.value(u"id"_s).toString());
        }
    }
    return store;
}

bool ResourceStore::isKnownType(const QString &type) const
{
    if (bridgeTypes().contains(type)) {
        return true;
    }
    for (const QJsonObject &resource : m_resources) {
        if (resource.value(u"type"_s).toString() == type) {
            return true;
        }
    }
    return false;
}

QJsonArray ResourceStore::all() const
{
    QJsonArray result;
    for (const QJsonObject &resource : m_resources) {
        result.append(resource);
    }
    return result;
}

QJsonArray ResourceStore::ofType(const QString &type) const
{
    QJsonArray result;
    for (const QJsonObject &resource : m_resources) {
        if (resource.value(u"type"_s).toString() == type) {
            result.append(resource);
        }
    }
    return result;
}

qsizetype ResourceStore::indexOf(const QString &type, const QString &id) const
{
    for (qsizetype i = 0; i < m_resources.size(); ++i) {
        const QJsonObject &resource = m_resources[i];
        if (resource.value(u"id"_s).toString() == id && resource.value(u"type"_s).toString() == type) {
            return i;
        }
    }
    return -1;
}

std::optional<QJsonObject> ResourceStore::find(const QString &type, const QString &id) const
{
    const qsizetype index = indexOf(type, id);
    if (index < 0) {
        return std::nullopt;
    }
    return m_resources[index];
}

bool ResourceStore::containsId(const QString &id) const
{
    for (const QJsonObject &resource : m_resources) {
        if (resource.value(u"id"_s).toString() == id) {
            return true;
        }
    }
    return false;
}

std::optional<QJsonObject> ResourceStore::update(const QString &type, const QString &id, const QJsonObject &patch)
{
    const qsizetype index = indexOf(type, id);
    if (index < 0) {
        return std::nullopt;
    }
    QJsonObject change = patch;
    change.remove(u"id"_s);
    change.remove(u"type"_s);
    m_resources[index] = deepMerge(m_resources[index], change);
    const QJsonObject identityOfResource = identity(m_resources[index]);
    for (auto it = identityOfResource.begin(); it != identityOfResource.end(); ++it) {
        change.insert(it.key(), it.value());
    }
    return change;
}

bool ResourceStore::insert(const QJsonObject &resource)
{
    const QJsonValue id = resource.value(u"id"_s);
    if (!id.isString() || !resource.value(u"type"_s).isString() || containsId(id.toString())) {
        return false;
    }
    m_resources.append(resource);
    return true;
}

std::optional<QJsonObject> ResourceStore::remove(const QString &type, const QString &id)
{
    const qsizetype index = indexOf(type, id);
    if (index < 0) {
        return std::nullopt;
    }
    return identity(m_resources.takeAt(index));
}

QString ResourceStore::bridgeId() const
{
    const QJsonArray bridges = ofType(u"bridge"_s);
    return bridges.isEmpty() ? QString() : bridges.first().toObject().value(u"bridge_id"_s).toString();
}

void ResourceStore::setBridgeId(const QString &bridgeId)
{
    for (QJsonObject &resource : m_resources) {
        if (resource.value(u"type"_s).toString() == u"bridge"_s) {
            resource.insert(u"bridge_id"_s, bridgeId);
        }
    }
}

QString ResourceStore::timeZone() const
{
    const QJsonArray bridges = ofType(u"bridge"_s);
    if (bridges.isEmpty()) {
        return {};
    }
    return bridges.first().toObject().value(u"time_zone"_s).toObject().value(u"time_zone"_s).toString();
}

QJsonObject ResourceStore::deepMerge(QJsonObject base, const QJsonObject &patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const QJsonValue current = base.value(it.key());
        if (current.isObject() && it.value().isObject()) {
            base.insert(it.key(), deepMerge(current.toObject(), it.value().toObject()));
        } else {
            base.insert(it.key(), it.value());
        }
    }
    return base;
}

QJsonObject ResourceStore::identity(const QJsonObject &resource)
{
    QJsonObject result;
    for (const QString &key : { u"id"_s, u"id_v1"_s, u"type"_s, u"owner"_s, u"service_id"_s }) {
        if (resource.contains(key)) {
            result.insert(key, resource.value(key));
        }
    }
    return result;
}

}

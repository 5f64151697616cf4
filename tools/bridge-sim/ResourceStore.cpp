/*
 * Holds the resources as a list of JSON objects and keeps three structures beside it: a map from
 * id to position, one light level for each position, and a table of which lights each group holds.
 * Lookups by type and id go through the map. Inserting, updating and removing keep the structures
 * in step, and drop the group table when membership may have changed; the next query rebuilds it.
 * That rebuild happens inside const methods, so concurrent readers need a lock as much as writers
 * do.
 */
#include "ResourceStore.h"

#include <algorithm>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{
namespace
{

// Built once, on the first call. A type missing here is still known to isKnownType while some
// stored resource has it.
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
    // Each failed check returns through this, so the reason is written only when the caller asked
    // for one and no half-filled store gets out.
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
        // An item that is not an object turns into an empty one here and is then reported by the
        // check below with its index.
        const QJsonObject resource = items.at(i).toObject();
        if (!resource.value(u"id"_s).isString() || !resource.value(u"type"_s).isString()) {
            return fail(u"resource "_s + QString::number(i) + u" has no string \"id\" and \"type\""_s);
        }
        // The id and type are already known to be strings, so the only reason left for a refusal
        // is an id that is taken. Ids are unique across all types, not within one.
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
    // The map is keyed by id alone, so the type is compared afterwards: a known id asked for under
    // the wrong type counts as not found.
    const qsizetype index = m_positions.value(id, -1);
    if (index < 0 || m_resources[index].value(u"type"_s).toString() != type) {
        return -1;
    }
    return index;
}

// Rewrites the positions from the given one to the end. After removing position 2 of 5, the former
// 3 and 4 are stored as 2 and 3.
void ResourceStore::reindexFrom(qsizetype position)
{
    for (qsizetype i = position; i < m_resources.size(); ++i) {
        m_positions.insert(m_resources[i].value(u"id"_s).toString(), i);
    }
}

// A missing "on" reads as off, while a missing brightness stays empty, which keeps a light without
// dimming apart from one at 0.
ResourceStore::LightLevel ResourceStore::levelOf(const QJsonObject &resource)
{
    LightLevel level;
    level.on = resource.value(u"on"_s).toObject().value(u"on"_s).toBool();
    const QJsonValue brightness = resource.value(u"dimming"_s).toObject().value(u"brightness"_s);
    if (brightness.isDouble()) {
        level.brightness = brightness.toDouble();
    }
    return level;
}

// Returns the cached table or builds it in one pass over the groups. The reference points into the
// cache, so it must not be kept across an insert, a removal, or an update of a group or device.
const ResourceStore::Groups &ResourceStore::groups() const
{
    if (m_groups) {
        return *m_groups;
    }
    // The ids of all lights are gathered first because a home takes every one of them, whatever
    // its children say.
    Groups groups;
    QStringList allLights;
    for (const QJsonObject &resource : m_resources) {
        if (resource.value(u"type"_s).toString() == u"light"_s) {
            allLights.append(resource.value(u"id"_s).toString());
        }
    }
    for (qsizetype group = 0; group < m_resources.size(); ++group) {
        const QJsonObject &resource = m_resources[group];
        const QString type = resource.value(u"type"_s).toString();
        if (type != u"room"_s && type != u"zone"_s && type != u"bridge_home"_s) {
            continue;
        }
        QStringList lights;
        if (type == u"bridge_home"_s) {
            lights = allLights;
        } else {
            QSet<QString> seen;
            // A light can be reached twice, as a child itself and as a service of a child device;
            // the first place counts and the order of the children is kept.
            const auto add = [&](const QString &light) {
                if (!seen.contains(light)) {
                    seen.insert(light);
                    lights.append(light);
                }
            };
            for (const QJsonValue &child : resource.value(u"children"_s).toArray()) {
                const QJsonObject reference = child.toObject();
                const QString rtype = reference.value(u"rtype"_s).toString();
                const QString rid = reference.value(u"rid"_s).toString();
                if (rtype == u"light"_s) {
                    add(rid);
                } else if (rtype == u"device"_s) {
                    // A device child stands for its light services. One that names no stored
                    // device adds nothing.
                    const qsizetype device = indexOf(u"device"_s, rid);
                    if (device < 0) {
                        continue;
                    }
                    for (const QJsonValue &service : m_resources[device].value(u"services"_s).toArray()) {
                        if (service.toObject().value(u"rtype"_s).toString() == u"light"_s) {
                            add(service.toObject().value(u"rid"_s).toString());
                        }
                    }
                }
            }
        }
        // The lookup creates the entry, so a group without lights is present with an empty list.
        // The reference stays valid because this hash gains no entry during the loop below.
        std::vector<qsizetype> &members = groups.lightsOf[group];
        for (const QString &light : std::as_const(lights)) {
            // The id is recorded even when no such light is stored, so groupsOfLights still finds
            // the group; only stored lights get a position and thus a level.
            groups.ofLight[light].push_back(group);
            if (const qsizetype position = indexOf(u"light"_s, light); position >= 0) {
                members.push_back(position);
            }
        }
    }
    m_groups = std::move(groups);
    return *m_groups;
}

QList<QJsonObject> ResourceStore::groupsOfLights(const QSet<QString> &lightIds) const
{
    const Groups &index = groups();
    std::vector<qsizetype> found;
    for (const QString &light : lightIds) {
        if (const auto it = index.ofLight.constFind(light); it != index.ofLight.constEnd()) {
            found.insert(found.end(), it->begin(), it->end());
        }
    }
    // Several lights often share a group, and unique drops only neighbouring repeats, so sorting
    // must come first: 4, 1, 4 becomes 1, 4. It also puts the result in store order.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    QList<QJsonObject> result;
    result.reserve(qsizetype(found.size()));
    for (const qsizetype position : found) {
        result.append(m_resources[position]);
    }
    return result;
}

std::vector<ResourceStore::LightLevel> ResourceStore::lightLevels(const QString &groupId) const
{
    const Groups &index = groups();
    std::vector<LightLevel> levels;
    // An unknown id looks up -1, which is never a group's position. It gives an empty result, as
    // does the id of a resource that is no group.
    const auto it = index.lightsOf.constFind(m_positions.value(groupId, -1));
    if (it == index.lightsOf.constEnd()) {
        return levels;
    }
    levels.reserve(it->size());
    for (const qsizetype position : *it) {
        // The table holds positions and not levels, so a light's new brightness shows here without
        // a rebuild.
        levels.push_back(m_levels[std::size_t(position)]);
    }
    return levels;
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
    return m_positions.contains(id);
}

std::optional<QJsonObject> ResourceStore::update(const QString &type, const QString &id, const QJsonObject &patch)
{
    const qsizetype index = indexOf(type, id);
    if (index < 0) {
        return std::nullopt;
    }
    // Identity is taken out of a copy of the patch before merging: a changed "id" would no longer
    // match the position map, and a changed type could leave the group table stale.
    QJsonObject change = patch;
    change.remove(u"id"_s);
    change.remove(u"type"_s);
    m_resources[index] = deepMerge(m_resources[index], change);
    // A light's own update cannot change which groups hold it, so only its level is worked out
    // again and the table survives the most frequent writes.
    if (type == u"light"_s) {
        m_levels[std::size_t(index)] = levelOf(m_resources[index]);
    } else if (type == u"room"_s || type == u"zone"_s || type == u"bridge_home"_s || type == u"device"_s) {
        m_groups.reset(); // its children or services may have changed
    }
    // Read after the merge, so identity members that the patch itself changed are reported with
    // their new values. A patch of "on" returns "on" together with the id, type and whichever of
    // the others exist.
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
    // The size before appending is the position the resource is about to get, so this line has to
    // precede the append.
    m_positions.insert(id.toString(), m_resources.size());
    m_resources.append(resource);
    m_levels.push_back(levelOf(resource));
    // Both lists must grow together, so other types get a level as well. The table is dropped
    // because a new light joins the home, and a new device may be one that a room already names.
    m_groups.reset();
    return true;
}

std::optional<QJsonObject> ResourceStore::remove(const QString &type, const QString &id)
{
    const qsizetype index = indexOf(type, id);
    if (index < 0) {
        return std::nullopt;
    }
    // Taking the resource out moves all later ones down by one. The level at the same position
    // goes too, and the positions behind it are rewritten before anything looks them up.
    const QJsonObject removed = m_resources.takeAt(index);
    m_levels.erase(m_levels.begin() + index);
    m_positions.remove(id);
    reindexFrom(index);
    m_groups.reset();
    return identity(removed);
}

QString ResourceStore::bridgeId() const
{
    const QJsonArray bridges = ofType(u"bridge"_s);
    return bridges.isEmpty() ? QString() : bridges.first().toObject().value(u"bridge_id"_s).toString();
}

// Sets the value on every bridge resource, though bridgeId reads only the first. The resource's
// own "id" is untouched, so the position map needs no change.
void ResourceStore::setBridgeId(const QString &bridgeId)
{
    for (QJsonObject &resource : m_resources) {
        if (resource.value(u"type"_s).toString() == u"bridge"_s) {
            resource.insert(u"bridge_id"_s, bridgeId);
        }
    }
}

// The zone is nested, a "time_zone" string inside a "time_zone" object; if either is missing the
// result is empty.
QString ResourceStore::timeZone() const
{
    const QJsonArray bridges = ofType(u"bridge"_s);
    if (bridges.isEmpty()) {
        return {};
    }
    return bridges.first().toObject().value(u"time_zone"_s).toObject().value(u"time_zone"_s).toString();
}

// The base is taken by value, so the caller's object stays as it was. Patching {"dimming":
// {"brightness": 20}} keeps the other members of "dimming".
QJsonObject ResourceStore::deepMerge(QJsonObject base, const QJsonObject &patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const QJsonValue current = base.value(it.key());
        if (current.isObject() && it.value().isObject()) {
            base.insert(it.key(), deepMerge(current.toObject(), it.value().toObject()));
        } else {
            // Arrays are replaced whole, so a patch of "children" or "actions" has to carry the
            // full list. A null is stored as a null and does not remove the key.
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

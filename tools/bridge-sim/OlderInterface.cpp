/*
 * Answers requests on the classic interface from two sources: maps held here for rules, schedules,
 * sensors and resourcelinks, and objects computed for each request from the resource array the
 * caller passes in. handle() lets a queued answer go first, then routes by the number of path
 * parts and the method, sending POST to create() and PUT on a stored object to change(). Sensors
 * come from both sources, so their lookups, ids and limits work on the merged list. seed()
 * replaces the stored maps and ownState() reads them back. Callers hear of changed and deleted
 * objects through m_ownChanged, while writes to lights and groups leave through m_deviceWrite.
 */
#include "OlderInterface.h"

#include "ClassicSchedules.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

#include "bridge-sim/EventInjection.h"
#include "bridge-sim/HttpConnection.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{
namespace
{

// The order is part of the contract: seed() fills a local array by index in this list and then
// assigns element 0 to the rules, 1 to the schedules, 2 to the sensors and 3 to the resourcelinks.
// Reordering the names without changing those assignments would put members in the wrong map.
const QStringList ownCollections { u"rules"_s, u"schedules"_s, u"sensors"_s, u"resourcelinks"_s };
const QStringList derivedCollections { u"lights"_s, u"groups"_s, u"scenes"_s };

// QJsonDocument holds an array or an object at its top, so these two go out directly and a single
// value needs the detour below.
HttpResponse answerWith(const QJsonValue &value)
{
    if (value.isArray()) {
        return HttpResponse::json(200, QJsonDocument(value.toArray()));
    }
    if (value.isObject()) {
        return HttpResponse::json(200, QJsonDocument(value.toObject()));
    }
    // A bare scalar: written as the element of a one-element array without its brackets.
    QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Dropping one character at each end turns [true] into true and ["none"] into "none", with the
    // quotes and escapes of the string kept.
    text = text.mid(1, text.size() - 2);
    return HttpResponse { .status = 200, .contentType = "application/json", .body = text, .headers = {} };
}

// An error goes out with HTTP status 200 like a success, so a client has to look into the body,
// for example [{"error":{"type":3,"address":"/lights/9","description":"..."}}].
HttpResponse errorItem(int type, const QString &address, const QString &description)
{
    const QJsonObject error { { u"type"_s, type }, { u"address"_s, address }, { u"description"_s, description } };
    return answerWith(QJsonArray { QJsonObject { { u"error"_s, error } } });
}

HttpResponse notAvailable(const QString &address)
{
    return errorItem(3, address, u"resource, "_s + address + u", not available"_s);
}

HttpResponse methodNotAvailable(const QString &method, const QString &address)
{
    return errorItem(4, address, u"method, "_s + method + u", not available for resource, "_s + address);
}

// The error's address is extended by the parameter, so a bad status on "/rules" is reported at
// "/rules/status". A string is shown without quotes; another value is shown as compact JSON, where
// 5 is written as [5] and then loses its brackets.
HttpResponse invalidValue(const QString &address, const QString &parameter, const QJsonValue &value)
{
    const QString shown = value.isString() ? value.toString()
                                           : QString::fromUtf8(QJsonDocument(QJsonArray { value })
                                                     .toJson(QJsonDocument::Compact)
                                                     .chopped(1)
                                                     .mid(1));
    return errorItem(7, address + u"/"_s + parameter,
        u"invalid value, "_s + shown + u", for parameter, "_s + parameter);
}

// Valid JSON that is not an object, such as [1], gives nullopt just like a syntax error or an
// empty body, so callers have one failure to handle.
std::optional<QJsonObject> parseObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// The number after the collection in an "id_v1" such as "/lights/3", or an empty string.
QString classicID(const QJsonObject &resource, const QString &collection)
{
    // A resource without "id_v1" yields an empty string here, and callers take that to mean it has
    // no place in the collection. The slash at the end of the prefix keeps a longer collection
    // name from matching, and what follows is returned as text without a check that it is a
    // number.
    const QString path = resource.value(u"id_v1"_s).toString();
    const QString prefix = u"/"_s + collection + u"/"_s;
    return path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
}

QString metadataName(const QJsonObject &resource)
{
    return resource.value(u"metadata"_s).toObject().value(u"name"_s).toString();
}

// Resources refer to each other by {"rid": ...}, so derived() builds this table once per call and
// follows owners, targets and children by hash instead of scanning the array each time.
struct Index
{
    QHash<QString, QJsonObject> byID;

    explicit Index(const QJsonArray &resources)
    {
        for (const QJsonValue &value : resources) {
            const QJsonObject resource = value.toObject();
            byID.insert(resource.value(u"id"_s).toString(), resource);
        }
    }
    // An unknown or missing reference gives an empty object. Chained lookups on it then end in
    // empty strings or defaults, so a dangling reference shortens a result and does not make the
    // request fail.
    QJsonObject find(const QJsonValue &reference) const { return byID.value(reference.toObject().value(u"rid"_s).toString()); }
    // The classic light ids of a room's devices or a zone's lights.
    QJsonArray lightsOf(const QJsonArray &children) const
    {
        // A light can be reached twice, directly and as a service of its device, or through two
        // resources with the same classic id. Keeping the first occurrence matters beyond
        // tidiness: the group's "all_on" compares the number of lit lights with the size of this
        // list.
        QJsonArray ids;
        QSet<QString> seen;
        auto add = [&](const QJsonObject &light) {
            const QString id = classicID(light, u"lights"_s);
            if (!id.isEmpty() && !seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        };
        // Both forms of child are tried for each entry: a light is taken directly, and a device is
        // searched for services of type light. A group without children gets an empty list.
        for (const QJsonValue &child : children) {
            const QJsonObject resource = find(child);
            if (resource.value(u"type"_s) == u"light"_s) {
                add(resource);
            }
            for (const QJsonValue &service : resource.value(u"services"_s).toArray()) {
                if (service.toObject().value(u"rtype"_s) == u"light"_s) {
                    add(find(service));
                }
            }
        }
        return ids;
    }
};

// Follows the path parts one object at a time, and an empty path returns the object itself. Arrays
// cannot be entered, so "conditions/0" gives nullopt, as does a missing name. A member that holds
// null does exist and is returned.
std::optional<QJsonObject> lookIn(const QJsonObject &object, const QStringList &attribute)
{
    QJsonValue current = object;
    for (const QString &part : attribute) {
        if (!current.isObject() || !current.toObject().contains(part)) {
            return std::nullopt;
        }
        current = current.toObject().value(part);
    }
    if (current.isObject()) {
        return current.toObject();
    }
    // A value that is not an object is wrapped under its own name, so the path "name" on a light
    // called Desk answers {"name":"Desk"}.
    return QJsonObject { { attribute.isEmpty() ? QString() : attribute.last(), current } };
}

}

// An empty string means that there is no such file in the fixtures directory, which is fixed when
// the program is built.
QString OlderInterface::defaultStateFile()
{
    const QString classic = QStringLiteral(VRK_FIXTURES_DIR) + u"/classic.json"_s;
    return QFileInfo::exists(classic) ? classic : QString();
}

// The function in m_now, when set, replaces the system clock for creation times, sensor updates
// and the schedule calculations alike. The system time is UTC in whole seconds, written without a
// zone suffix.
QString OlderInterface::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-ddTHH:mm:ss"_s);
}

// Everything is parsed into local maps first and assigned at the end, so a refused state leaves
// the stored one as it was. A collection missing from `state` counts as empty and therefore clears
// the stored one, while an explicit null is refused. `error` may be null, and m_ownChanged is not
// called.
bool OlderInterface::seed(const QJsonObject &state, QString *error)
{
    QMap<QString, QJsonObject> collections[4];
    for (int i = 0; i < ownCollections.size(); ++i) {
        const QJsonValue members = state.value(ownCollections[i]);
        if (!members.isUndefined() && !members.isObject()) {
            if (error) {
                *error = u"\""_s + ownCollections[i] + u"\" must be an object from id to object"_s;
            }
            return false;
        }
        const QJsonObject object = members.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isObject()) {
                if (error) {
                    *error = ownCollections[i] + u"/"_s + it.key() + u" is not an object"_s;
                }
                return false;
            }
            collections[i].insert(it.key(), it.value().toObject());
        }
    }
    m_rules = collections[0];
    m_schedules = collections[1];
    m_sensors = collections[2];
    m_resourceLinks = collections[3];
    m_whitelist = state.value(u"config"_s).toObject().value(u"whitelist"_s).toObject();
    return true;
}

// Fails on a file that cannot be opened, on content that is not a JSON object, and on whatever
// seed() refuses. In each case the stored state stays untouched.
bool OlderInterface::seedFromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = u"cannot read the classic state "_s + path + u": "_s + file.errorString();
        }
        return false;
    }
    const std::optional<QJsonObject> state = parseObject(file.readAll());
    if (!state) {
        if (error) {
            *error = u"the classic state "_s + path + u" is not a JSON object"_s;
        }
        return false;
    }
    return seed(*state, error);
}

// The result has the shape seed() reads, so it can be fed back to restore these four collections.
// It holds the stored sensors without the derived ones, and it leaves out the whitelist that
// seed() takes from "config".
QJsonObject OlderInterface::ownState() const
{
    auto collection = [](const QMap<QString, QJsonObject> &members) {
        QJsonObject object;
        for (auto it = members.begin(); it != members.end(); ++it) {
            object.insert(it.key(), it.value());
        }
        return object;
    };
    return QJsonObject { { u"rules"_s, collection(m_rules) }, { u"schedules"_s, collection(m_schedules) },
        { u"sensors"_s, collection(m_sensors) }, { u"resourcelinks"_s, collection(m_resourceLinks) } };
}

// Returns the live map, so a write through the pointer changes the stored state. Null marks a
// collection that is only computed, and handle() relies on that to refuse POST there.
QMap<QString, QJsonObject> *OlderInterface::own(const QString &collection)
{
    if (collection == u"rules"_s) {
        return &m_rules;
    }
    if (collection == u"schedules"_s) {
        return &m_schedules;
    }
    if (collection == u"sensors"_s) {
        return &m_sensors;
    }
    if (collection == u"resourcelinks"_s) {
        return &m_resourceLinks;
    }
    return nullptr;
}

// The result is keyed by classic id, and resources without one are left out. For a collection kept
// purely in a map, such as rules, it is empty; sensors are the one stored collection handled here.
QJsonObject OlderInterface::derived(const QString &collection, const QJsonArray &resources) const
{
    const Index index(resources);
    QJsonObject members;
    if (collection == u"lights"_s) {
        for (const QJsonValue &value : resources) {
            const QJsonObject light = value.toObject();
            const QString id = classicID(light, collection);
            // The type is tested as well as the path, because "id_v1" alone does not say what kind
            // of resource carries it.
            if (light.value(u"type"_s) != u"light"_s || id.isEmpty()) {
                continue;
            }
            const QJsonObject device = index.find(light.value(u"owner"_s));
            // Brightness is a percentage here and 1 to 254 in the classic state: 50 becomes 127,
            // 100 becomes 254, and 0 is raised to 1. A light without dimming counts as 100.
            const double brightness = light.value(u"dimming"_s).toObject().value(u"brightness"_s).toDouble(100);
            // Color is tested before color temperature, since a light that offers both must be
            // listed as a color light.
            const QString type = light.contains(u"color"_s) ? u"Extended color light"_s
                : light.contains(u"color_temperature"_s)    ? u"Color temperature light"_s
                                                            : u"Dimmable light"_s;
            members.insert(id,
                QJsonObject { { u"name"_s, metadataName(light) }, { u"type"_s, type },
                    { u"modelid"_s, device.value(u"product_data"_s).toObject().value(u"model_id"_s) },
                    { u"state"_s,
                        QJsonObject { { u"on"_s, light.value(u"on"_s).toObject().value(u"on"_s).toBool() },
                            { u"bri"_s, qBound(1, qRound(brightness * 2.54), 254) }, { u"alert"_s, u"none"_s },
                            { u"reachable"_s, true } } } });
        }
    } else if (collection == u"groups"_s) {
        // Each classic light's power once, so a group's count costs its own lights, not the whole home's.
        QHash<QString, bool> lightOn;
        for (const QJsonValue &value : resources) {
            const QJsonObject light = value.toObject();
            if (light.value(u"type"_s) == u"light"_s) {
                const QString id = classicID(light, u"lights"_s);
                if (!id.isEmpty()) {
                    // Several light resources may share a classic id; the light counts as on as
                    // soon as one of them is, whatever their order in the array.
                    lightOn[id] = lightOn.value(id) || light.value(u"on"_s).toObject().value(u"on"_s).toBool();
                }
            }
        }
        for (const QJsonValue &value : resources) {
            const QJsonObject group = value.toObject();
            const QString id = classicID(group, collection);
            const QString kind = group.value(u"type"_s).toString();
            // Group 0 answers on its own path only, as on the bridge.
            if (id.isEmpty() || id == u"0"_s
                || (kind != u"room"_s && kind != u"zone"_s && kind != u"entertainment_configuration"_s)) {
                continue;
            }
            const QJsonArray lights = index.lightsOf(group.value(u"children"_s).toArray());
            int on = 0;
            for (const QJsonValue &lightID : lights) {
                on += lightOn.value(lightID.toString()) ? 1 : 0;
            }
            const QString type = kind == u"room"_s ? u"Room"_s : kind == u"zone"_s ? u"Zone"_s : u"Entertainment"_s;
            // With two of three lights lit, "any_on" is true and "all_on" false. The extra on > 0
            // is needed for a group without lights, where 0 == 0 would otherwise report all of
            // them as on.
            QJsonObject object { { u"name"_s, metadataName(group) }, { u"type"_s, type }, { u"lights"_s, lights },
                { u"sensors"_s, QJsonArray {} },
                { u"state"_s, QJsonObject { { u"any_on"_s, on > 0 }, { u"all_on"_s, on > 0 && on == lights.size() } } },
                { u"action"_s, QJsonObject { { u"on"_s, on > 0 } } } };
            if (kind == u"room"_s) {
                object.insert(u"class"_s, group.value(u"metadata"_s).toObject().value(u"archetype"_s));
            }
            members.insert(id, object);
        }
    } else if (collection == u"scenes"_s) {
        for (const QJsonValue &value : resources) {
            const QJsonObject scene = value.toObject();
            const QString id = classicID(scene, collection);
            if (scene.value(u"type"_s) != u"scene"_s || id.isEmpty()) {
                continue;
            }
            QJsonArray lights;
            for (const QJsonValue &action : scene.value(u"actions"_s).toArray()) {
                // Each action names its light by reference, so the classic id takes a lookup
                // first. Targets that cannot be resolved, or that have no classic id, are dropped
                // from the list.
                const QString light = classicID(index.find(action.toObject().value(u"target"_s)), u"lights"_s);
                if (!light.isEmpty()) {
                    lights.append(light);
                }
            }
            members.insert(id,
                QJsonObject { { u"name"_s, metadataName(scene) }, { u"type"_s, u"GroupScene"_s },
                    { u"group"_s, classicID(index.find(scene.value(u"group"_s)), u"groups"_s) },
                    { u"lights"_s, lights }, { u"recycle"_s, false }, { u"locked"_s, false } });
        }
    } else if (collection == u"sensors"_s) {
        // One classic sensor per "/sensors/N", typed by the services that carry it.
        QMap<QString, QList<QJsonObject>> carriers;
        // The resources are first gathered per classic id, because several of them can carry the
        // same "/sensors/N" and have to end up as one sensor.
        for (const QJsonValue &value : resources) {
            const QJsonObject resource = value.toObject();
            const QString id = classicID(resource, collection);
            if (!id.isEmpty()) {
                carriers[id].append(resource);
            }
        }
        // The order of this table is a precedence. If both a temperature and a button service
        // carry the same id, the sensor becomes a ZLLSwitch, since the outer loop below runs over
        // the table and the first match is kept.
        static const QList<std::pair<QString, QString>> typeOf { { u"button"_s, u"ZLLSwitch"_s },
            { u"relative_rotary"_s, u"ZLLRelativeRotary"_s }, { u"motion"_s, u"ZLLPresence"_s },
            { u"light_level"_s, u"ZLLLightLevel"_s }, { u"temperature"_s, u"ZLLTemperature"_s } };
        for (auto it = carriers.begin(); it != carriers.end(); ++it) {
            QString type;
            QJsonObject service;
            for (const auto &[serviceType, classicType] : typeOf) {
                for (const QJsonObject &resource : it.value()) {
                    if (type.isEmpty() && resource.value(u"type"_s) == serviceType) {
                        type = classicType;
                        service = resource;
                    }
                }
            }
            // An id carried by none of the listed service types, for instance by a device alone,
            // gives no sensor.
            if (type.isEmpty()) {
                continue;
            }
            const QJsonObject device = index.find(service.value(u"owner"_s));
            const QJsonObject product = device.value(u"product_data"_s).toObject();
            QJsonObject state { { u"lastupdated"_s, classicLastUpdated(service) } };
            const QJsonObject known = m_deviceState.value(it.key());
            if (type == u"ZLLPresence"_s) {
                state.insert(u"presence"_s, service.value(u"motion"_s).toObject().value(u"motion"_s).toBool());
            } else if (type == u"ZLLLightLevel"_s) {
                state.insert(u"lightlevel"_s,
                    service.value(u"light"_s).toObject().value(u"light_level"_s).toInt());
                // Darkness and daylight are constants and are not computed from the light level;
                // only an entry in m_deviceState can change them.
                state.insert(u"dark"_s, false);
                state.insert(u"daylight"_s, true);
            } else if (type == u"ZLLTemperature"_s) {
                // Classic temperatures are whole hundredths of a degree, so 21.5 becomes 2150. A
                // missing reading becomes 0.
                state.insert(u"temperature"_s,
                    qRound(service.value(u"temperature"_s).toObject().value(u"temperature"_s).toDouble() * 100));
            }
            // Values recorded in m_deviceState for this sensor id are laid over the computed ones
            // and win, "lastupdated" included. This has to come after the branches above, which
            // would otherwise overwrite them.
            for (auto member = known.begin(); member != known.end(); ++member) {
                state.insert(member.key(), member.value());
            }
            members.insert(it.key(),
                QJsonObject { { u"name"_s, metadataName(device) }, { u"type"_s, type },
                    { u"modelid"_s, product.value(u"model_id"_s) },
                    { u"manufacturername"_s, product.value(u"manufacturer_name"_s) },
                    { u"swversion"_s, product.value(u"software_version"_s) }, { u"state"_s, state },
                    { u"config"_s,
                        QJsonObject { { u"on"_s, service.value(u"enabled"_s).toBool(true) },
                            { u"reachable"_s, true } } } });
        }
        // Stored sensors are added last, so one with the same id as a derived sensor replaces it.
        // That agrees with handle(), which treats such an id as stored when it is written or
        // deleted.
        for (auto it = m_sensors.begin(); it != m_sensors.end(); ++it) {
            members.insert(it.key(), it.value());
        }
    }
    return members;
}

// Built from the derived lights and not from rooms or zones, so a light that belongs to no group
// is still included. As in the other groups, "all_on" needs at least one light.
QJsonObject OlderInterface::groupZero(const QJsonArray &resources) const
{
    const QJsonObject lights = derived(u"lights"_s, resources);
    QJsonArray ids;
    int on = 0;
    for (auto it = lights.begin(); it != lights.end(); ++it) {
        ids.append(it.key());
        on += it.value().toObject().value(u"state"_s).toObject().value(u"on"_s).toBool() ? 1 : 0;
    }
    return QJsonObject { { u"name"_s, u"Group 0"_s }, { u"type"_s, u"LightGroup"_s }, { u"lights"_s, ids },
        { u"sensors"_s, QJsonArray {} },
        { u"state"_s, QJsonObject { { u"any_on"_s, on > 0 }, { u"all_on"_s, on > 0 && on == ids.size() } } },
        { u"action"_s, QJsonObject { { u"on"_s, on > 0 } } } };
}

// Sensors go through derived() to get the merged list, whereas rules, schedules and resourcelinks
// are copied from their maps. Group 0 does not appear among the groups, and `config` is passed on
// as the caller built it.
QJsonObject OlderInterface::wholeState(const QJsonArray &resources, const QJsonObject &config) const
{
    auto collection = [](const QMap<QString, QJsonObject> &members) {
        QJsonObject object;
        for (auto it = members.begin(); it != members.end(); ++it) {
            object.insert(it.key(), it.value());
        }
        return object;
    };
    return QJsonObject { { u"lights"_s, derived(u"lights"_s, resources) },
        { u"groups"_s, derived(u"groups"_s, resources) }, { u"config"_s, config },
        { u"schedules"_s, collection(m_schedules) }, { u"scenes"_s, derived(u"scenes"_s, resources) },
        { u"rules"_s, collection(m_rules) }, { u"sensors"_s, derived(u"sensors"_s, resources) },
        { u"resourcelinks"_s, collection(m_resourceLinks) } };
}

// Queues one answer for a later request. An empty address or method matches any, and `nth` counts
// matching requests: 3 lets two pass and answers the third, while 0 or a negative number acts like
// 1. An empty errorType marks the entry as a plain body.
void OlderInterface::answerNext(const QJsonValue &body, const QString &address, const QString &method, int nth)
{
    m_canned.append(Canned { .body = body,
        .errorType = std::nullopt,
        .description = {},
        .address = address,
        .method = method,
        .skip = std::max(nth, 1) - 1 });
}

// Shares the queue and the counting of answerNext(). The address given here is only a filter; the
// error itself carries the address of the request that receives it.
void OlderInterface::failNext(
    int type, const QString &description, const QString &address, const QString &method, int nth)
{
    m_canned.append(Canned { .body = {},
        .errorType = type,
        .description = description,
        .address = address,
        .method = method,
        .skip = std::max(nth, 1) - 1 });
}

// Sensor ids are looked up in the merged list, because stored and derived sensors share one set of
// numbers. With 1, 2 and 4 taken the result is 3. Nothing is reserved, so the caller must insert
// the object before asking for another id.
QString OlderInterface::nextID(const QString &collection, const QJsonArray &resources) const
{
    QStringList taken;
    if (collection == u"sensors"_s) {
        taken = derived(collection, resources).keys();
    } else if (const auto *members = const_cast<OlderInterface *>(this)->own(collection)) {
        // own() is not const, hence the cast; the map is only read here.
        taken = members->keys();
    }
    // A bridge hands out the lowest free number, so a deleted object's id comes back.
    int next = 1;
    while (taken.contains(QString::number(next))) {
        ++next;
    }
    return QString::number(next);
}

HttpResponse OlderInterface::handle(const QString &method, const QStringList &rest, const QByteArray &body,
    const QString &key, const QJsonArray &resources, const QJsonObject &config)
{
    // Address filters of queued answers are compared with exactly this form: a leading slash and
    // no trailing one, as in "/lights/3/state". An empty path becomes "/".
    const QString address = u"/"_s + rest.join(u'/');
    // Entries are tried in the order they were queued, and a request counts down each waiting
    // entry it passes before one answers. If an entry with nth 2 stands before one with nth 1, the
    // first request is answered by the second entry and the next request by the first. An answered
    // request never gets to the code below, so it changes nothing.
    for (qsizetype i = 0; i < m_canned.size(); ++i) {
        Canned &canned = m_canned[i];
        if ((canned.address.isEmpty() || canned.address == address)
            && (canned.method.isEmpty() || canned.method == method)) {
            if (canned.skip > 0) {
                --canned.skip; // this request goes through; a later matching one gets the answer
                continue;
            }
            // The entry is copied out as it is removed, because removal invalidates the reference
            // `canned`. Each entry thus answers one request.
            const Canned taken = m_canned.takeAt(i);
            return taken.errorType ? errorItem(*taken.errorType, address, taken.description) : answerWith(taken.body);
        }
    }

    if (rest.isEmpty()) {
        return method == u"GET"_s ? answerWith(wholeState(resources, config)) : methodNotAvailable(method, address);
    }
    const QString collection = rest[0];
    if (!ownCollections.contains(collection) && !derivedCollections.contains(collection)) {
        return notAvailable(address);
    }
    QMap<QString, QJsonObject> *members = own(collection);
    // Computed once and reused below. For collections held purely in a map it stays empty, and
    // allMembers() copies the map instead.
    const QJsonObject all = collection == u"sensors"_s || !members ? derived(collection, resources) : QJsonObject {};
    auto allMembers = [&] {
        if (!members || collection == u"sensors"_s) {
            return all;
        }
        QJsonObject object;
        for (auto it = members->begin(); it != members->end(); ++it) {
            object.insert(it.key(), it.value());
        }
        return object;
    };

    if (rest.size() == 1) {
        if (method == u"GET"_s) {
            return answerWith(allMembers());
        }
        // Without a map there is nothing to add to, so a POST on lights, groups or scenes falls
        // through to the method error.
        if (method == u"POST"_s && members) {
            const std::optional<QJsonObject> object = parseObject(body);
            if (!object) {
                return errorItem(2, address, u"body contains invalid JSON"_s);
            }
            return create(collection, *object, key, resources);
        }
        return methodNotAvailable(method, address);
    }

    const QString id = rest[1];
    QJsonObject everything = allMembers();
    // Group 0 is added after the list has been answered, so it can be read by its own path without
    // showing up in "/groups".
    if (collection == u"groups"_s && id == u"0"_s) {
        everything.insert(id, groupZero(resources));
    }
    // Existence is settled before the method is looked at, so an unknown id gets error 3 even for
    // a method that would not be allowed.
    if (!everything.contains(id)) {
        return notAvailable(address);
    }
    const QStringList attribute = rest.mid(2);
    // Tells a stored sensor from a derived one, which share a collection but differ in what PUT
    // and DELETE may do.
    const bool isOwn = members && members->contains(id);
    if (method == u"GET"_s) {
        const std::optional<QJsonObject> found = lookIn(everything.value(id).toObject(), attribute);
        return found ? answerWith(*found) : notAvailable(address);
    }
    if (method == u"PUT"_s) {
        const std::optional<QJsonObject> object = parseObject(body);
        if (!object) {
            return errorItem(2, address, u"body contains invalid JSON"_s);
        }
        if (!isOwn) {
            // Lights and groups act through the rule engine's writes; scenes and physical sensors stay as they are.
            if (m_deviceWrite && attribute.size() == 1
                && ((collection == u"lights"_s && attribute[0] == u"state"_s)
                    || (collection == u"groups"_s && attribute[0] == u"action"_s))) {
                m_deviceWrite(collection, id, *object);
            }
            // Each member of the body is reported as a success whether or not anything acted on
            // it: {"on":true} on "/lights/3/state" answers
            // [{"success":{"/lights/3/state/on":true}}]. An empty object gives an empty array.
            QJsonArray items;
            for (auto it = object->begin(); it != object->end(); ++it) {
                items.append(QJsonObject { { u"success"_s, QJsonObject { { address + u"/"_s + it.key(), it.value() } } } });
            }
            return answerWith(items);
        }
        const QJsonObject before = members->value(id);
        HttpResponse response = change(collection, id, attribute, *object, resources);
        // Comparing the contents keeps refused writes and writes of equal values from being
        // announced. A write to a sensor's state also renews "lastupdated", so repeating the same
        // value is announced once the clock has moved on by a second.
        if (m_ownChanged && members->value(id) != before) {
            m_ownChanged(collection, id, before);
        }
        return response;
    }
    // The object is taken out before m_ownChanged runs, so the callback finds the map without it
    // and gets the last content as an argument. Derived members and attribute paths go on to the
    // method error.
    if (method == u"DELETE"_s && attribute.isEmpty() && isOwn) {
        const QJsonObject before = members->take(id);
        if (m_ownChanged) {
            m_ownChanged(collection, id, before);
        }
        const QString deleted = address + u" deleted"_s;
        return answerWith(QJsonArray { QJsonObject { { u"success"_s, deleted } } });
    }
    return methodNotAvailable(method, address);
}

// The collection must be one that own() knows, which handle() ensures. Unknown parameters are
// refused first, then missing ones, then bad values and full lists; the map is written at the very
// end, so a refused body leaves no trace.
HttpResponse OlderInterface::create(
    const QString &collection, const QJsonObject &body, const QString &key, const QJsonArray &resources)
{
    const QString address = u"/"_s + collection;
    struct Shape
    {
        QStringList allowed;
        QStringList required;
    };
    static const QHash<QString, Shape> shapes {
        { u"rules"_s,
            { { u"name"_s, u"conditions"_s, u"actions"_s, u"status"_s, u"recycle"_s },
                { u"conditions"_s, u"actions"_s } } },
        { u"schedules"_s,
            { { u"name"_s, u"description"_s, u"command"_s, u"localtime"_s, u"time"_s, u"status"_s, u"autodelete"_s,
                  u"recycle"_s },
                { u"command"_s } } },
        { u"sensors"_s,
            { { u"name"_s, u"type"_s, u"modelid"_s, u"swversion"_s, u"uniqueid"_s, u"manufacturername"_s,
                  u"productname"_s, u"state"_s, u"config"_s, u"recycle"_s },
                { u"name"_s, u"type"_s, u"modelid"_s, u"swversion"_s, u"uniqueid"_s, u"manufacturername"_s } } },
        { u"resourcelinks"_s,
            { { u"name"_s, u"description"_s, u"type"_s, u"classid"_s, u"links"_s, u"recycle"_s },
                { u"name"_s, u"classid"_s, u"links"_s } } },
    };
    // Indexing a const QHash returns a copy, which this reference keeps alive until the function
    // ends.
    const Shape &shape = shapes[collection];
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!shape.allowed.contains(it.key())) {
            return errorItem(6, address + u"/"_s + it.key(), u"parameter, "_s + it.key() + u", not available"_s);
        }
    }
    for (const QString &name : shape.required) {
        if (!body.contains(name)) {
            return errorItem(5, address, u"invalid/missing parameters in body"_s);
        }
    }
    // A schedule may give its time under either name, which the plain list of required names
    // cannot express.
    if (collection == u"schedules"_s && !body.contains(u"localtime"_s) && !body.contains(u"time"_s)) {
        return errorItem(5, address, u"invalid/missing parameters in body"_s);
    }
    const QJsonValue name = body.value(u"name"_s);
    if (!name.isUndefined() && (!name.isString() || name.toString().size() > maxNameLength)) {
        return invalidValue(address, u"name"_s, name);
    }
    const QJsonValue status = body.value(u"status"_s);
    if (!status.isUndefined() && status != u"enabled"_s && status != u"disabled"_s) {
        return invalidValue(address, u"status"_s, status);
    }

    QJsonObject stored = body;
    // Neither "owner" nor "created" is an allowed parameter, so a client cannot set them and these
    // values hold for all four collections.
    stored.insert(u"owner"_s, key);
    stored.insert(u"created"_s, now());
    if (collection == u"rules"_s) {
        const QJsonValue conditions = body.value(u"conditions"_s);
        const QJsonValue actions = body.value(u"actions"_s);
        if (!conditions.isArray() || conditions.toArray().isEmpty()
            || conditions.toArray().size() > maxConditionsPerRule) {
            return invalidValue(address, u"conditions"_s, conditions);
        }
        if (!actions.isArray() || actions.toArray().isEmpty() || actions.toArray().size() > maxActionsPerRule) {
            return invalidValue(address, u"actions"_s, actions);
        }
        // The totals start with the new rule and add the stored ones: rules with 3 and 2
        // conditions plus a new one with 4 make 9. As they include the newcomer they are compared
        // with >, while the number of rules does not include it yet and needs >=.
        qsizetype conditionCount = conditions.toArray().size();
        qsizetype actionCount = actions.toArray().size();
        for (const QJsonObject &rule : std::as_const(m_rules)) {
            conditionCount += rule.value(u"conditions"_s).toArray().size();
            actionCount += rule.value(u"actions"_s).toArray().size();
        }
        if (m_rules.size() >= maxRules || conditionCount > maxConditions || actionCount > maxActions) {
            return errorItem(601, address, u"Rule engine full"_s);
        }
        stored.insert(u"lasttriggered"_s, u"none"_s);
        stored.insert(u"timestriggered"_s, 0);
        stored.insert(u"status"_s, status.isUndefined() ? u"enabled"_s : status.toString());
        stored.insert(u"recycle"_s, body.value(u"recycle"_s).toBool(false));
        if (name.isUndefined()) {
            stored.insert(u"name"_s, u"Rule"_s);
        }
    } else if (collection == u"schedules"_s) {
        const QJsonValue description = body.value(u"description"_s);
        if (!description.isUndefined() && (!description.isString() || description.toString().size() > 64)) {
            return invalidValue(address, u"description"_s, description);
        }
        // A command that is not an object reads as an empty one here and is refused for lacking
        // the two strings.
        const QJsonObject command = body.value(u"command"_s).toObject();
        if (!command.value(u"address"_s).isString() || !command.value(u"method"_s).isString()) {
            return invalidValue(address, u"command"_s, body.value(u"command"_s));
        }
        if (m_schedules.size() >= maxSchedules) {
            return errorItem(701, address, u"Schedule list full"_s);
        }
        // The time is kept under "localtime" alone. A body with just "time" has it moved there,
        // and if both are given "localtime" wins.
        if (!body.contains(u"localtime"_s)) {
            stored.insert(u"localtime"_s, body.value(u"time"_s));
        }
        stored.remove(u"time"_s);
        stored.insert(u"status"_s, status.isUndefined() ? u"enabled"_s : status.toString());
        if (name.isUndefined()) {
            stored.insert(u"name"_s, u"schedule"_s);
        }
        // There is no earlier schedule to pass on creation, hence nullopt; change() passes the
        // earlier one. A false result refuses the body as a bad "localtime".
        if (!completeSchedule(stored, std::nullopt, now())) {
            return invalidValue(address, u"localtime"_s, stored.value(u"localtime"_s));
        }
    } else if (collection == u"sensors"_s) {
        const QJsonValue type = body.value(u"type"_s);
        // Only types that begin with CLIP can be created. A type that is not a string shows up as
        // empty text in the error.
        if (!type.isString() || !type.toString().startsWith(u"CLIP"_s)) {
            return errorItem(501, address, u"Sensor type, "_s + type.toString() + u", not allowed"_s);
        }
        // The limit applies to the merged list, so derived sensors use up places too.
        if (derived(collection, resources).size() >= maxSensors) {
            return errorItem(502, address, u"Sensor list full"_s);
        }
        // A new sensor starts with "lastupdated" as "none", even if the body brought its own
        // value; change() sets a time at the first write to the state.
        QJsonObject state = body.value(u"state"_s).toObject();
        state.insert(u"lastupdated"_s, u"none"_s);
        stored.insert(u"state"_s, state);
        // Given settings are laid over the defaults, so {"on":false} is stored as
        // {"on":false,"reachable":true}.
        QJsonObject config { { u"on"_s, true }, { u"reachable"_s, true } };
        const QJsonObject given = body.value(u"config"_s).toObject();
        for (auto it = given.begin(); it != given.end(); ++it) {
            config.insert(it.key(), it.value());
        }
        stored.insert(u"config"_s, config);
    } else {
        // The same limit bounds the links within one resourcelink and the number of resourcelinks.
        // An empty array of links is accepted.
        const QJsonValue links = body.value(u"links"_s);
        if (!links.isArray() || links.toArray().size() > maxResourceLinks) {
            return invalidValue(address, u"links"_s, links);
        }
        if (m_resourceLinks.size() >= maxResourceLinks) {
            return errorItem(11, address, u"Resourcelinks list full"_s);
        }
        if (!body.contains(u"type"_s)) {
            stored.insert(u"type"_s, u"Link"_s);
        }
    }
    const QString id = nextID(collection, resources);
    own(collection)->insert(id, stored);
    return answerWith(QJsonArray { QJsonObject { { u"success"_s, QJsonObject { { u"id"_s, id } } } } });
}

HttpResponse OlderInterface::change(const QString &collection, const QString &id, const QStringList &attribute,
    const QJsonObject &body, const QJsonArray &resources)
{
    Q_UNUSED(resources)
    QMap<QString, QJsonObject> &members = *own(collection);
    // All edits go to this copy, which is written back after the last check, so each refusal
    // leaves the stored object intact. handle() has already made sure that the id exists in the
    // map.
    QJsonObject stored = members.value(id);
    const QString address = u"/"_s + collection + u"/"_s + id;
    QJsonArray items;

    if (collection == u"sensors"_s && attribute.size() == 1
        && (attribute[0] == u"state"_s || attribute[0] == u"config"_s)) {
        // A sensor's state and config accept any names and values, merged member by member, so
        // members that the body does not mention stay.
        QJsonObject part = stored.value(attribute[0]).toObject();
        for (auto it = body.begin(); it != body.end(); ++it) {
            part.insert(it.key(), it.value());
            items.append(QJsonObject {
                { u"success"_s, QJsonObject { { address + u"/"_s + attribute[0] + u"/"_s + it.key(), it.value() } } } });
        }
        if (attribute[0] == u"state"_s) {
            // Set after the merge, so a "lastupdated" sent by the client does not survive in the
            // store.
            part.insert(u"lastupdated"_s, now());
        }
        stored.insert(attribute[0], part);
        members.insert(id, stored);
        return answerWith(items);
    }
    if (!attribute.isEmpty()) {
        return notAvailable(address + u"/"_s + attribute.join(u'/'));
    }

    // Narrower than what create() accepts: "recycle", for example, can be given at creation but
    // not changed later, and of a sensor's top-level members only the name can be written.
    static const QHash<QString, QStringList> writable {
        { u"rules"_s, { u"name"_s, u"conditions"_s, u"actions"_s, u"status"_s } },
        { u"schedules"_s,
            { u"name"_s, u"description"_s, u"command"_s, u"localtime"_s, u"status"_s, u"autodelete"_s } },
        { u"sensors"_s, { u"name"_s } },
        { u"resourcelinks"_s, { u"name"_s, u"description"_s, u"classid"_s, u"links"_s } },
    };
    // The whole body is examined before anything is applied. {"name":"A","status":"x"} is
    // therefore refused for its status, and the name stays as it was.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!writable[collection].contains(it.key())) {
            return errorItem(6, address + u"/"_s + it.key(), u"parameter, "_s + it.key() + u", not available"_s);
        }
        const QJsonValue value = it.value();
        // Names without a rule of their own here, such as "description" or "command", pass with
        // any value. "localtime" passes too, but is judged by completeSchedule() below.
        const bool valid = it.key() == u"name"_s ? value.isString() && value.toString().size() <= maxNameLength
            : it.key() == u"status"_s            ? value == u"enabled"_s || value == u"disabled"_s
            : it.key() == u"conditions"_s
            ? value.isArray() && !value.toArray().isEmpty() && value.toArray().size() <= maxConditionsPerRule
            : it.key() == u"actions"_s
            ? value.isArray() && !value.toArray().isEmpty() && value.toArray().size() <= maxActionsPerRule
            : it.key() == u"links"_s ? value.isArray() && value.toArray().size() <= maxResourceLinks
                                     : true;
        if (!valid) {
            return invalidValue(address, it.key(), value);
        }
    }
    // completeSchedule() is given the schedule as it was as well as the edited one, so this copy
    // has to be taken before the loop.
    const QJsonObject before = stored;
    for (auto it = body.begin(); it != body.end(); ++it) {
        stored.insert(it.key(), it.value());
        items.append(
            QJsonObject { { u"success"_s, QJsonObject { { address + u"/"_s + it.key(), it.value() } } } });
    }
    if (collection == u"schedules"_s && !completeSchedule(stored, before, now())) {
        return invalidValue(address, u"localtime"_s, stored.value(u"localtime"_s));
    }
    members.insert(id, stored);
    return answerWith(items);
}

// nullopt says that the command is none of those handled here. An address or method left out reads
// as an empty string, which makes a queued answer match any request.
std::optional<QJsonObject> OlderInterface::control(const QJsonObject &command)
{
    const QString name = command.value(u"command"_s).toString();
    const QString address = command.value(u"address"_s).toString();
    const QString method = command.value(u"method"_s).toString();
    auto done = [](QJsonObject answer = {}) {
        answer.insert(u"ok"_s, true);
        return answer;
    };
    if (name == u"seedClassic"_s) {
        QString error;
        // A command without "state" seeds an empty object, which clears the stored collections and
        // the whitelist.
        if (!seed(command.value(u"state"_s).toObject(), &error)) {
            return QJsonObject { { u"ok"_s, false }, { u"error"_s, error } };
        }
        return done();
    }
    if (name == u"classicState"_s) {
        return done(QJsonObject { { u"state"_s, ownState() } });
    }
    if (name == u"answerNextClassic"_s) {
        answerNext(command.value(u"body"_s), address, method, command.value(u"nth"_s).toInt(1));
        return done();
    }
    if (name == u"failNextClassic"_s) {
        // Left-out fields fall back to error type 3, the text "internal error" and the next
        // matching request.
        failNext(command.value(u"type"_s).toInt(3), command.value(u"description"_s).toString(u"internal error"_s),
            address, method, command.value(u"nth"_s).toInt(1));
        return done();
    }
    return std::nullopt;
}

}

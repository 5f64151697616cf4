#pragma once

#include "ClassicSchedules.h"

#include <functional>
#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vantrelisk::sim
{

struct HttpResponse;

// The older interface under "/api/<key>" beyond pairing and the configuration: the whole state, its
// collections and objects, and their POST, PUT and DELETE answers with the bridge's error items and limits.
// Lights, groups, scenes and physical sensors are read from the resources that carry an "id_v1", so classic
// and resource ids agree; rules, schedules, CLIP sensors and resource links are kept here.
class OlderInterface final
{
public:
    static constexpr int maxRules = 250;
    static constexpr int maxSchedules = 100;
    static constexpr int maxSensors = 250;
    static constexpr int maxResourceLinks = 64;
    static constexpr int maxConditionsPerRule = 8;
    static constexpr int maxActionsPerRule = 8;
    static constexpr int maxConditions = 1000;
    static constexpr int maxActions = 1500;
    static constexpr int maxNameLength = 32;

    // The shared classic fixture when it exists, else none.
    static QString defaultStateFile();

    // Replaces the own collections with those of `state` ("rules", "schedules", "sensors", "resourcelinks",
    // each an object from id to object; missing ones become empty) and the whitelist entries of its "config".
    // False, with the reason, when a member is not an object.
    bool seed(const QJsonObject &state, QString *error = nullptr);
    bool seedFromFile(const QString &path, QString *error = nullptr);
    // The own collections, as `seed` takes them.
    QJsonObject ownState() const;
    // Other applications' whitelist entries the state brought under "config" "whitelist" (key to entry).
    const QJsonObject &seededWhitelist() const { return m_whitelist; }
    // What "/api/<key>" answers.
    QJsonObject wholeState(const QJsonArray &resources, const QJsonObject &config) const;

    // The next classic request (whose address and method match, when given) is answered with `body` as it
    // stands; each is used once, in the order given. With `nth` above 1, the first nth − 1 matching requests go
    // through as usual (the third rule POST fails: nth 3).
    void answerNext(const QJsonValue &body, const QString &address = {}, const QString &method = {}, int nth = 1);
    // The same with one error item carrying the request's address.
    void failNext(
        int type, const QString &description, const QString &address = {}, const QString &method = {}, int nth = 1);

    // `rest` is the path after "/api/<key>"; `key` is the caller's, stored as the owner of what it creates.
    HttpResponse handle(const QString &method, const QStringList &rest, const QByteArray &body, const QString &key,
        const QJsonArray &resources, const QJsonObject &config);

    // A control-port command of the classic state ("seedClassic", "classicState", "answerNextClassic",
    // "failNextClassic"): the answer, or nullopt for any other command.
    std::optional<QJsonObject> control(const QJsonObject &command);

    void setNow(std::function<QString()> now) { m_now = std::move(now); } // the older interface's UTC text
    // The schedules' commands due after `from` up to `to` (see ClassicSchedules.h); the schedules move on.
    QList<DueCommand> runSchedules(const QDateTime &from, const QDateTime &to, const QTimeZone &zone)
    {
        return runDueSchedules(m_schedules, from, to, zone);
    }

    // For the rule engine: the own rules and sensors, a derived collection, and device sensors' classic state that
    // no resource holds (merged over what is derived). The watchers hear of a client's change to an own object
    // (`before`: the object ahead of it, empty when created) and of a PUT on a light's state or a group's action.
    using Watcher = std::function<void(const QString &collection, const QString &id, const QJsonObject &object)>;
    QMap<QString, QJsonObject> &rules() { return m_rules; }
    QMap<QString, QJsonObject> &ownSensors() { return m_sensors; }
    QJsonObject derivedCollection(const QString &collection, const QJsonArray &resources) const
    {
        return derived(collection, resources);
    }
    void setDeviceState(const QString &id, const QJsonObject &state) { m_deviceState.insert(id, state); }
    QJsonObject deviceState(const QString &id) const { return m_deviceState.value(id); }
    void setWatchers(Watcher ownChanged, Watcher deviceWrite)
    {
        m_ownChanged = std::move(ownChanged);
        m_deviceWrite = std::move(deviceWrite);
    }

private:
    struct Canned
    {
        QJsonValue body;
        std::optional<int> errorType;
        QString description;
        QString address;
        QString method;
        int skip = 0; // matching requests still to let through
    };

    HttpResponse create(const QString &collection, const QJsonObject &body, const QString &key,
        const QJsonArray &resources);
    HttpResponse change(const QString &collection, const QString &id, const QStringList &attribute,
        const QJsonObject &body, const QJsonArray &resources);
    QMap<QString, QJsonObject> *own(const QString &collection);
    QJsonObject derived(const QString &collection, const QJsonArray &resources) const;
    QJsonObject groupZero(const QJsonArray &resources) const; // every light; on its own path only
    QString nextID(const QString &collection, const QJsonArray &resources) const;
    QString now() const;

    QMap<QString, QJsonObject> m_rules;
    QMap<QString, QJsonObject> m_schedules;
    QMap<QString, QJsonObject> m_sensors;
    QMap<QString, QJsonObject> m_resourceLinks;
    QJsonObject m_whitelist;
    QList<Canned> m_canned;
    std::function<QString()> m_now;
    QHash<QString, QJsonObject> m_deviceState;
    Watcher m_ownChanged;
    Watcher m_deviceWrite;
};

}

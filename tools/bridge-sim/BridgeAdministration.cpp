/*
 * Holds what has been changed about the simulated bridge and lays it over JSON that the caller has
 * built: decoratePublic() and decorateFull() for the configuration, listing() and typeAnswer() for
 * resources. No timer runs here. A check or an install only stores the time at which it ends, and
 * settle() takes over the outcome when a request or a full configuration next needs the state.
 * handle() and control() return nullopt for what is not theirs, so the caller can go on with its
 * own answer.
 */
#include "bridge-sim/BridgeAdministration.h"

#include <QDateTime>
#include <QJsonDocument>

#include "bridge-sim/Answers.h"
#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

using namespace Qt::StringLiterals;

namespace
{

HttpResponse adminAnswer(const QJsonArray &items)
{
    return HttpResponse::json(200, QJsonDocument(items));
}

HttpResponse adminError(int type, const QString &address, const QString &description)
{
    const QJsonObject error { { u"type"_s, type }, { u"address"_s, address }, { u"description"_s, description } };
    return adminAnswer(QJsonArray { QJsonObject { { u"error"_s, error } } });
}

// Below 1.31 the older interface still deletes whitelist entries.
bool deletesKeys(const QString &version)
{
    // "1.30.0" gives 1 and 30 and so true, "1.31.0" gives false. A text such as "1" has no second
    // part; value(1) is then empty, toInt() fails and the answer is false.
    const QStringList parts = version.split(u'.', Qt::SkipEmptyParts);
    bool majorOk = false;
    bool minorOk = false;
    const int major = parts.value(0).toInt(&majorOk);
    const int minor = parts.value(1).toInt(&minorOk);
    return majorOk && minorOk && (major < 1 || (major == 1 && minor < 31));
}

bool readyToInstall(const QString &state, const QString &bridgeState)
{
    // Either state is enough: the overall one may be ready because of other devices, or the bridge
    // alone may be.
    return state == u"anyreadytoinstall"_s || state == u"allreadytoinstall"_s || bridgeState == u"readytoinstall"_s;
}

}

BridgeAdministration::BridgeAdministration(Now now, Revoke revoke)
    : m_now(std::move(now))
    , m_revoke(std::move(revoke))
{
}

void BridgeAdministration::addOtherApplications()
{
    struct App
    {
        const char *key;
        const char *name;
        const char *created;
        const char *used;
    };
    static const App apps[] = {
        { "3b1d7c1f9e2a4d6b8c0e1f2a3b4c5d6e", "Hue#iPhone of Ana", "2021-03-14T09:12:44", "2024-12-17T21:40:02" },
        { "9f8e7d6c5b4a39281706f5e4d3c2b1a0", "hue-essentials#pixel", "2022-01-02T18:30:00", "2024-12-16T07:05:51" },
        { "a1b2c3d4e5f60718293a4b5c6d7e8f90", "iConnectHue#iPad", "2019-11-20T12:00:00", "2025-06-01T10:00:00" },
        { "0f1e2d3c4b5a69788796a5b4c3d2e1f0", "Hue Sync#desktop", "2023-05-05T20:20:20", "2024-11-30T22:15:00" },
        { "5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b", "homebridge-hue#raspi", "2020-08-08T08:08:08", "2024-12-18T01:59:59" },
        { "c0ffee00c0ffee00c0ffee00c0ffee00", "Alexa#echo", "2018-12-24T17:00:00", "none" },
        { "d00dfeedd00dfeedd00dfeedd00dfeed", "OpenHAB#server", "2021-07-07T07:07:07", "2024-02-29T12:34:56" },
        { "beadfacebeadfacebeadfacebeadface", "Hue Blocks#setup", "2024-09-09T09:09:09", "2024-09-09T09:10:00" },
    };
    // insert() replaces an entry with the same key, so a second call leaves the same entries
    // rather than doubling them.
    for (const App &app : apps) {
        m_others.insert(QString::fromLatin1(app.key),
            QJsonObject { { u"name"_s, QString::fromUtf8(app.name) }, { u"create date"_s, QString::fromLatin1(app.created) },
                { u"last use date"_s, QString::fromLatin1(app.used) } });
    }
}

void BridgeAdministration::setOtherApplication(const QString &key, const QJsonObject &entry)
{
    m_others.insert(key, entry);
}

QString BridgeAdministration::olderNow() const
{
    // Wall-clock time for display, while m_now only measures how long a check or an install runs.
    return QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-ddTHH:mm:ss"_s);
}

void BridgeAdministration::settle() const
{
    const qint64 now = m_now();
    // The check is settled before the install, so when both ends have passed, the install's
    // "noupdates" is what remains.
    if (m_checkEnds && now >= *m_checkEnds) {
        m_checkEnds.reset();
        m_state = m_checkState;
        m_bridgeState = m_checkBridgeState;
    }
    if (m_installEnds && now >= *m_installEnds) {
        m_installEnds.reset();
        m_state = u"noupdates"_s;
        m_bridgeState = u"noupdates"_s;
        // This is the moment at which the end is noticed, which can be later than the end itself.
        m_lastInstall = olderNow();
    }
}

void BridgeAdministration::decoratePublic(QJsonObject &config) const
{
    // A value that was never changed here leaves the caller's own in place.
    if (m_name) {
        config.insert(u"name"_s, *m_name);
    }
    if (m_apiVersion) {
        config.insert(u"apiversion"_s, *m_apiVersion);
    }
}

void BridgeAdministration::decorateFull(QJsonObject &config) const
{
    decoratePublic(config);
    // Has to come before the states are read, or a check whose time is over would still be
    // reported as running.
    settle();
    // toObject() gives a copy, so the changed object is put back below. Fields not touched here,
    // such as "autoinstall", survive that way.
    QJsonObject update = config.value(u"swupdate2"_s).toObject();
    update.insert(u"checkforupdate"_s, m_checkEnds.has_value());
    update.insert(u"state"_s, m_state);
    QJsonObject bridge = update.value(u"bridge"_s).toObject();
    bridge.insert(u"state"_s, m_bridgeState);
    if (m_lastInstall) {
        bridge.insert(u"lastinstall"_s, *m_lastInstall);
    }
    update.insert(u"bridge"_s, bridge);
    config.insert(u"swupdate2"_s, update);

    // Added to the caller's entries, not in place of them; on an equal key the entry from m_others
    // wins.
    QJsonObject whitelist = config.value(u"whitelist"_s).toObject();
    for (auto it = m_others.begin(); it != m_others.end(); ++it) {
        whitelist.insert(it.key(), it.value());
    }
    config.insert(u"whitelist"_s, whitelist);
}

std::optional<HttpResponse> BridgeAdministration::handle(
    const QString &method, const QStringList &rest, const QByteArray &body)
{
    // value(0) of an empty list is an empty text, so a request without a path ends here too.
    if (rest.value(0) != u"config"_s) {
        return std::nullopt;
    }
    const QString address = u"/"_s + rest.join(u'/');
    if (method == u"DELETE"_s && rest.size() == 3 && rest[1] == u"whitelist"_s) {
        // This object starts empty, so it holds a version only after setApiVersion(). Without one
        // the DELETE is passed back to the caller.
        QJsonObject config;
        decoratePublic(config);
        const QString version = config.value(u"apiversion"_s).toString();
        if (!m_apiVersion && version.isEmpty()) {
            return std::nullopt;
        }
        if (!deletesKeys(m_apiVersion.value_or(version))) {
            return adminError(1, address, u"unauthorized user"_s);
        }
        const QString key = rest[2];
        // The order matters: m_revoke() itself removes a paired key and is asked only when
        // m_others lacks it. For a revoked key the remove() below then finds nothing to do.
        if (!m_others.contains(key) && !m_revoke(key)) {
            return adminError(3, address, u"resource, "_s + address + u", not available"_s);
        }
        m_others.remove(key);
        return adminAnswer(QJsonArray { QJsonObject { { u"success"_s, QString(address + u" deleted"_s) } } });
    }
    if (method != u"PUT"_s || rest.size() != 1) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        return adminError(2, address, u"body contains invalid JSON"_s);
    }
    const QJsonObject changes = document.object();
    QJsonArray items;
    if (changes.contains(u"name"_s)) {
        const QString name = changes.value(u"name"_s).toString();
        // Length is 4 to 16 UTF-16 units. The name is looked at before the other changes, so a
        // refused one leaves the whole request without effect.
        if (!changes.value(u"name"_s).isString() || name.size() < 4 || name.size() > 16) {
            return adminError(7, u"/config/name"_s,
                u"invalid value, "_s + changes.value(u"name"_s).toVariant().toString() + u", for parameter, name"_s);
        }
        m_name = name;
        items.append(QJsonObject { { u"success"_s, QJsonObject { { u"/config/name"_s, name } } } });
    }
    const QJsonObject update = changes.value(u"swupdate2"_s).toObject();
    // A check that has just ended may have made an update ready, and the install test below must
    // see that state.
    settle();
    if (update.value(u"checkforupdate"_s).toBool()) {
        // A new request during a running check starts the wait again from now.
        m_checkEnds = m_now() + m_checkMs;
        items.append(QJsonObject { { u"success"_s, QJsonObject { { u"/config/swupdate2/checkforupdate"_s, true } } } });
    }
    if (update.value(u"install"_s).toBool()) {
        // Success is reported whether or not an update is ready, but only a ready one starts the
        // install. Since "installing" is not a ready state, a second request does not move the
        // end: begun at 10000 with 2000 ms, it stays at 12000.
        if (readyToInstall(m_state, m_bridgeState)) {
            m_state = u"installing"_s;
            m_bridgeState = u"installing"_s;
            m_installEnds = m_now() + m_installMs;
        }
        items.append(QJsonObject { { u"success"_s, QJsonObject { { u"/config/swupdate2/install"_s, true } } } });
    }
    // Other fields are acknowledged with the value sent, but nothing is stored for them.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.key() != u"name"_s && it.key() != u"swupdate2"_s) {
            items.append(QJsonObject { { u"success"_s, QJsonObject { { u"/config/"_s + it.key(), it.value() } } } });
        }
    }
    return adminAnswer(items);
}

void BridgeAdministration::setUpdateCheck(qint64 delayMs, const QString &state, const QString &bridgeState)
{
    // A check already running keeps its end time but takes the outcome set here, since settle()
    // reads it only at the end.
    m_checkMs = delayMs;
    m_checkState = state;
    m_checkBridgeState = bridgeState.isEmpty() ? state : bridgeState;
}

void BridgeAdministration::setUpdateState(const QString &state, const QString &bridgeState)
{
    // Pending ends are dropped, or a later settle() would overwrite the states given here.
    m_checkEnds.reset();
    m_installEnds.reset();
    m_state = state;
    m_bridgeState = bridgeState;
}

void BridgeAdministration::leaveOutOfListing(const QString &type, Absent how)
{
    m_leftOut.insert(type, how);
}

QJsonArray BridgeAdministration::listing(const QJsonArray &all) const
{
    if (m_leftOut.isEmpty()) {
        return all;
    }
    QJsonArray kept;
    for (const QJsonValue &resource : all) {
        // A type is hidden for every kind of Absent; the kind matters only in typeAnswer().
        if (!m_leftOut.contains(resource.toObject().value(u"type"_s).toString())) {
            kept.append(resource);
        }
    }
    return kept;
}

std::optional<HttpResponse> BridgeAdministration::typeAnswer(const QString &type) const
{
    const auto found = m_leftOut.find(type);
    if (found == m_leftOut.end()) {
        return std::nullopt;
    }
    switch (*found) {
    case Absent::none:
        return resourceAnswer(200, {});
    case Absent::missing:
        return resourceError(404, u"Not Found"_s);
    case Absent::failing:
        break;
    }
    return resourceError(500, u"Internal Server Error"_s);
}

// Fields left out get defaults: a bare "setUpdateCheck" runs 8000 ms and ends in "noupdates", and
// an unknown "answer" counts as "none".
std::optional<QJsonObject> BridgeAdministration::control(const QJsonObject &command)
{
    const QString name = command.value(u"command"_s).toString();
    const QJsonObject ok { { u"ok"_s, true } };
    if (name == u"setApiVersion"_s) {
        setApiVersion(command.value(u"version"_s).toString());
        return ok;
    }
    if (name == u"setUpdateCheck"_s) {
        setUpdateCheck(command.value(u"ms"_s).toInteger(8'000), command.value(u"state"_s).toString(u"noupdates"_s),
            command.value(u"bridgeState"_s).toString());
        return ok;
    }
    if (name == u"setUpdateState"_s) {
        setUpdateState(command.value(u"state"_s).toString(), command.value(u"bridgeState"_s).toString());
        return ok;
    }
    if (name == u"leaveOutOfListing"_s) {
        const QString how = command.value(u"answer"_s).toString(u"none"_s);
        leaveOutOfListing(command.value(u"rtype"_s).toString(),
            how == u"missing"_s ? Absent::missing : how == u"failing"_s ? Absent::failing : Absent::none);
        return ok;
    }
    if (name == u"addOtherApplications"_s) {
        addOtherApplications();
        return ok;
    }
    return std::nullopt;
}

}

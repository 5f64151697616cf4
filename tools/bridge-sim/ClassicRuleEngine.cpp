#include "bridge-sim/ClassicRuleEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <QJsonDocument>
#include <QTimeZone>
#include <QTimer>

#include "bridge-sim/Answers.h"
#include "bridge-sim/BridgeSimulator.h"
#include "bridge-sim/OlderInterface.h"
#include "bridge-sim/SceneBehaviour.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

// Named, not anonymous: the simulator's sources are built in batches.
namespace classicrules
{

// Moments worked off for one outside change before the rest is dropped, so rules that trigger each other in a
// circle cannot hang the simulator.
constexpr int maxMoments = 1000;

QString referenceID(const QJsonValue &reference)
{
    return reference.toObject().value(u"rid"_s).toString();
}

// A condition value as a whole number: an optional sign and digits only, within 64 bits.
std::optional<qint64> wholeNumber(const QString &text)
{
    const QByteArray digits = text.toLatin1();
    const char *begin = digits.constData();
    const char *end = begin + digits.size();
    if (begin != end && *begin == '+') {
        ++begin;
    }
    if (begin == end || (*begin == '-' && begin + 1 == end)) {
        return std::nullopt;
    }
    qint64 value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// "PThh:mm:ss" as milliseconds.
std::optional<qint64> durationMs(const QString &text)
{
    if (!text.startsWith(u"PT"_s)) {
        return std::nullopt;
    }
    const QStringList parts = text.mid(2).split(u':');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    qint64 seconds = 0;
    for (const QString &part : parts) {
        const std::optional<qint64> number = wholeNumber(part);
        if (!number || *number < 0 || *number > 1'000'000) {
            return std::nullopt;
        }
        seconds = seconds * 60 + *number;
    }
    return seconds * 1000;
}

// Seconds into the day of "Thh:mm:ss".
std::optional<int> secondsOfDay(const QString &text)
{
    if (!text.startsWith(u'T')) {
        return std::nullopt;
    }
    const QStringList parts = text.mid(1).split(u':');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const std::optional<qint64> hours = wholeNumber(parts[0]);
    const std::optional<qint64> minutes = wholeNumber(parts[1]);
    const std::optional<qint64> seconds = wholeNumber(parts[2]);
    if (!hours || !minutes || !seconds || *hours < 0 || *hours > 23 || *minutes < 0 || *minutes > 59 || *seconds < 0
        || *seconds > 59) {
        return std::nullopt;
    }
    return int(*hours * 3600 + *minutes * 60 + *seconds);
}

// Whether a local time lies in "[W<bits>/]Thh:mm:ss/Thh:mm:ss". The weekday bits are 0MTWTFSS; an interval that
// crosses midnight belongs to the day it starts on. None for a text that is no interval.
std::optional<bool> inInterval(const QString &text, const QDateTime &local)
{
    QStringList parts = text.split(u'/');
    std::optional<qint64> weekdays;
    if (!parts.isEmpty() && parts.first().startsWith(u'W')) {
        weekdays = wholeNumber(parts.takeFirst().mid(1));
        if (!weekdays || *weekdays < 0 || *weekdays > 127) {
            return std::nullopt;
        }
    }
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const std::optional<int> from = secondsOfDay(parts[0]);
    const std::optional<int> to = secondsOfDay(parts[1]);
    if (!from || !to) {
        return std::nullopt;
    }
    const int now = local.time().msecsSinceStartOfDay() / 1000;
    auto dayAllowed = [&](const QDate &day) { return !weekdays || (*weekdays & (1 << (7 - day.dayOfWeek()))) != 0; };
    if (*from == *to) {
        return dayAllowed(local.date());
    }
    if (*from < *to) {
        return now >= *from && now < *to && dayAllowed(local.date());
    }
    if (now >= *from) {
        return dayAllowed(local.date());
    }
    return now < *to && dayAllowed(local.date().addDays(-1));
}

// The classic code of a gesture named as the resource interface names it; -1 for one without.
int gestureCode(const QString &event)
{
    if (event == u"initial_press"_s) {
        return 0;
    }
    if (event == u"repeat"_s || event == u"long_press"_s) {
        return 1;
    }
    if (event == u"short_release"_s) {
        return 2;
    }
    if (event == u"long_release"_s) {
        return 3;
    }
    return -1;
}

QString conditionValue(const QJsonValue &value)
{
    if (value.isString()) {
        return value.toString();
    }
    if (value.isBool()) {
        return value.toBool() ? u"true"_s : u"false"_s;
    }
    if (value.isDouble()) {
        return QString::fromUtf8(QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact)).chopped(1).mid(1);
    }
    return {};
}

bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isDouble() && b.isDouble()) {
        return a.toDouble() == b.toDouble();
    }
    return a == b;
}

// An action's address without the "/api/<key>" a schedule's command carries.
QStringList addressParts(const QString &address)
{
    QStringList parts = address.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() >= 2 && parts[0] == u"api"_s) {
        parts = parts.mid(2);
    }
    return parts;
}

// The classic brightness (1 to 254) of a percentage, and back.
int rawOf(double percent)
{
    return std::clamp(int(std::lround(percent * 2.54)), 1, 254);
}

double percentOf(double raw)
{
    return std::clamp(raw, 1.0, 254.0) / 2.54;
}

bool isFinite(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

// The resource body of a classic group action or light state: on, bri, xy, ct. Brightness changes by "bri_inc"
// are worked out per light.
QJsonObject resourceBody(const QJsonObject &body)
{
    QJsonObject v2;
    if (body.value(u"on"_s).isBool()) {
        v2.insert(u"on"_s, QJsonObject { { u"on"_s, body.value(u"on"_s).toBool() } });
    }
    if (isFinite(body.value(u"bri"_s))) {
        v2.insert(u"dimming"_s, QJsonObject { { u"brightness"_s, percentOf(body.value(u"bri"_s).toDouble()) } });
    }
    const QJsonArray xy = body.value(u"xy"_s).toArray();
    if (xy.size() == 2 && isFinite(xy[0]) && isFinite(xy[1])) {
        v2.insert(u"color"_s,
            QJsonObject { { u"xy"_s, QJsonObject { { u"x"_s, xy[0].toDouble() }, { u"y"_s, xy[1].toDouble() } } } });
    }
    if (isFinite(body.value(u"ct"_s))) {
        v2.insert(u"color_temperature"_s,
            QJsonObject { { u"mirek"_s, std::clamp(body.value(u"ct"_s).toDouble(), 153.0, 500.0) } });
    }
    return v2;
}

QJsonArray successItems(const QString &address, const QJsonObject &body)
{
    QJsonArray items;
    for (auto it = body.begin(); it != body.end(); ++it) {
        items.append(QJsonObject { { u"success"_s, QJsonObject { { address + u"/"_s + it.key(), it.value() } } } });
    }
    return items;
}

}

using namespace classicrules;

ClassicRuleEngine::ClassicRuleEngine(BridgeSimulator &simulator)
    : QObject(&simulator)
    , m_simulator(simulator)
    , m_older(simulator.older())
{
    m_wake = new QTimer(this);
    m_wake->setSingleShot(true);
    connect(m_wake, &QTimer::timeout, this, [this] {
        runDue(wallMs());
        scheduleWake();
    });
    m_older.setNow([this] { return utcText(); });
    m_older.setWatchers(
        [this](const QString &collection, const QString &id, const QJsonObject &before) {
            ownChanged(collection, id, before);
        },
        [this](const QString &collection, const QString &id, const QJsonObject &body) {
            deviceWrite(collection, id, body);
        });
}

// The clock.

qint64 ClassicRuleEngine::wallMs() const
{
    return m_frozen ? m_frozenMs : QDateTime::currentMSecsSinceEpoch() + m_offsetMs;
}

void ClassicRuleEngine::moveClockTo(qint64 ms)
{
    if (m_frozen) {
        m_frozenMs = ms;
    } else {
        m_offsetMs = ms - QDateTime::currentMSecsSinceEpoch();
    }
}

QDateTime ClassicRuleEngine::utcNow() const
{
    return QDateTime::fromMSecsSinceEpoch(wallMs(), QTimeZone::utc());
}

QDateTime ClassicRuleEngine::localNow() const
{
    const QTimeZone zone(m_simulator.store().timeZone().toUtf8());
    return QDateTime::fromMSecsSinceEpoch(wallMs(), zone.isValid() ? zone : QTimeZone::systemTimeZone());
}

QString ClassicRuleEngine::utcText() const
{
    return utcNow().toString(u"yyyy-MM-ddTHH:mm:ss"_s);
}

QString ClassicRuleEngine::utcMillisText() const
{
    return utcNow().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u'Z';
}

void ClassicRuleEngine::setTime(const QDateTime &time, bool running)
{
    QDateTime target = time;
    if (time.timeSpec() == Qt::LocalTime) {
        const QTimeZone zone(m_simulator.store().timeZone().toUtf8());
        target = QDateTime(time.date(), time.time(), zone.isValid() ? zone : QTimeZone::systemTimeZone());
    }
    const qint64 targetMs = target.toMSecsSinceEpoch();
    runDue(targetMs); // moving the clock on runs what falls due on the way
    m_frozen = !running;
    moveClockTo(targetMs);
    scheduleWake();
}

void ClassicRuleEngine::advance(qint64 ms)
{
    const qint64 target = wallMs() + std::max<qint64>(ms, 0);
    runDue(target);
    moveClockTo(target);
    scheduleWake();
}

void ClassicRuleEngine::runDue(qint64 untilMs)
{
    for (;;) {
        auto next = std::min_element(m_timers.begin(), m_timers.end(),
            [](const Timer &a, const Timer &b) { return a.dueMs < b.dueMs; });
        if (next == m_timers.end() || next->dueMs > untilMs) {
            return;
        }
        const Timer timer = *next;
        m_timers.erase(next);
        if (timer.dueMs > wallMs()) {
            moveClockTo(timer.dueMs);
        }
        happen(Moment { .changed = {}, .timedRule = timer.rule, .timedCondition = timer.condition });
    }
}

void ClassicRuleEngine::scheduleWake()
{
    if (m_frozen || m_timers.isEmpty()) {
        m_wake->stop();
        return;
    }
    qint64 due = std::numeric_limits<qint64>::max();
    for (const Timer &timer : std::as_const(m_timers)) {
        due = std::min(due, timer.dueMs);
    }
    m_wake->start(int(std::clamp<qint64>(due - wallMs(), 0, std::numeric_limits<int>::max())));
}

// Devices.

std::optional<QJsonObject> ClassicRuleEngine::byClassicID(const QString &path, const QStringList &types) const
{
    for (const QString &type : types) {
        for (const QJsonValue &value : m_simulator.store().ofType(type)) {
            if (value.toObject().value(u"id_v1"_s).toString() == path) {
                return value.toObject();
            }
        }
    }
    return std::nullopt;
}

std::optional<QJsonObject> ClassicRuleEngine::service(const QString &sensorID, const QString &type, int controlID) const
{
    const QString path = u"/sensors/"_s + sensorID;
    for (const QJsonValue &value : m_simulator.store().ofType(type)) {
        const QJsonObject resource = value.toObject();
        if (resource.value(u"id_v1"_s).toString() == path
            && (controlID == 0
                || resource.value(u"metadata"_s).toObject().value(u"control_id"_s).toInt() == controlID)) {
            return resource;
        }
    }
    return std::nullopt;
}

bool ClassicRuleEngine::writeOwnSensor(const QString &id, const QString &part, const QJsonObject &body)
{
    QMap<QString, QJsonObject> &sensors = m_older.ownSensors();
    if (!sensors.contains(id)) {
        return false;
    }
    QJsonObject sensor = sensors.value(id);
    QJsonObject section = sensor.value(part).toObject();
    const QString prefix = u"/sensors/"_s + id + u"/"_s + part + u"/"_s;
    Moment moment;
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!sameValue(section.value(it.key()), it.value())) {
            moment.changed.insert(prefix + it.key());
        }
        section.insert(it.key(), it.value());
    }
    if (part == u"state"_s) {
        section.insert(u"lastupdated"_s, utcText());
        moment.changed.insert(prefix + u"lastupdated"_s);
    }
    sensor.insert(part, section);
    sensors.insert(id, sensor);
    if (!moment.changed.isEmpty()) {
        happen(std::move(moment));
    }
    return true;
}

bool ClassicRuleEngine::press(const QString &sensorID, int button, const QString &event)
{
    const int code = gestureCode(event);
    if (m_older.ownSensors().contains(sensorID)) {
        return code >= 0 && writeOwnSensor(sensorID, u"state"_s, QJsonObject { { u"buttonevent"_s, button * 1000 + code } });
    }
    static const QStringList events { u"initial_press"_s, u"repeat"_s, u"short_release"_s, u"long_release"_s,
        u"long_press"_s, u"double_short_release"_s };
    const std::optional<QJsonObject> found = service(sensorID, u"button"_s, button);
    if (!found || !events.contains(event)) {
        return false;
    }
    return m_simulator.changeResource(u"button"_s, found->value(u"id"_s).toString(),
        QJsonObject { { u"button"_s,
            QJsonObject { { u"last_event"_s, event },
                { u"button_report"_s, QJsonObject { { u"event"_s, event }, { u"updated"_s, utcMillisText() } } } } } });
}

bool ClassicRuleEngine::pressCode(const QString &sensorID, qint64 buttonEvent)
{
    if (m_older.ownSensors().contains(sensorID)) {
        return writeOwnSensor(sensorID, u"state"_s, QJsonObject { { u"buttonevent"_s, buttonEvent } });
    }
    // The tap switch's codes name its four buttons; the others are button × 1000 + gesture.
    static const QHash<qint64, int> tapButtons { { 34, 1 }, { 16, 2 }, { 17, 3 }, { 18, 4 } };
    static const QStringList gestures { u"initial_press"_s, u"repeat"_s, u"short_release"_s, u"long_release"_s };
    const bool tap = tapButtons.contains(buttonEvent);
    const qint64 button = tap ? tapButtons.value(buttonEvent) : buttonEvent / 1000;
    const qint64 gesture = tap ? 0 : buttonEvent % 1000;
    if (button < 1 || button > 1000 || gesture < 0 || gesture >= gestures.size()) {
        return false;
    }
    const std::optional<QJsonObject> found = service(sensorID, u"button"_s, int(button));
    if (!found) {
        return false;
    }
    const QString event = gestures[int(gesture)];
    m_pendingCode = buttonEvent;
    const bool changed = m_simulator.changeResource(u"button"_s, found->value(u"id"_s).toString(),
        QJsonObject { { u"button"_s,
            QJsonObject { { u"last_event"_s, event },
                { u"button_report"_s, QJsonObject { { u"event"_s, event }, { u"updated"_s, utcMillisText() } } } } } });
    m_pendingCode.reset();
    return changed;
}

bool ClassicRuleEngine::turn(const QString &sensorID, const QString &direction, int steps, const QString &action)
{
    const std::optional<QJsonObject> found = service(sensorID, u"relative_rotary"_s);
    if (!found || (direction != u"clock_wise"_s && direction != u"counter_clock_wise"_s)
        || (action != u"start"_s && action != u"repeat"_s)) {
        return false;
    }
    const QJsonObject rotation {
        { u"direction"_s, direction }, { u"steps"_s, std::clamp(steps, 0, 1000) }, { u"duration"_s, 400 }
    };
    return m_simulator.changeResource(u"relative_rotary"_s, found->value(u"id"_s).toString(),
        QJsonObject { { u"relative_rotary"_s,
            QJsonObject { { u"last_event"_s, QJsonObject { { u"action"_s, action }, { u"rotation"_s, rotation } } },
                { u"rotary_report"_s,
                    QJsonObject { { u"updated"_s, utcMillisText() }, { u"action"_s, action },
                        { u"rotation"_s, rotation } } } } } });
}

bool ClassicRuleEngine::setPresence(const QString &sensorID, bool presence)
{
    if (m_older.ownSensors().contains(sensorID)) {
        return writeOwnSensor(sensorID, u"state"_s, QJsonObject { { u"presence"_s, presence } });
    }
    const std::optional<QJsonObject> found = service(sensorID, u"motion"_s);
    return found
        && m_simulator.changeResource(u"motion"_s, found->value(u"id"_s).toString(),
            QJsonObject { { u"motion"_s,
                QJsonObject { { u"motion"_s, presence }, { u"motion_valid"_s, true },
                    { u"motion_report"_s,
                        QJsonObject { { u"changed"_s, utcMillisText() }, { u"motion"_s, presence } } } } } });
}

bool ClassicRuleEngine::setDark(const QString &sensorID, bool dark)
{
    if (m_older.ownSensors().contains(sensorID)) {
        return writeOwnSensor(sensorID, u"state"_s, QJsonObject { { u"dark"_s, dark }, { u"daylight"_s, !dark } });
    }
    const std::optional<QJsonObject> found = service(sensorID, u"light_level"_s);
    const int level = dark ? darkThreshold / 4 : darkThreshold + 2 * daylightOffset;
    return found
        && m_simulator.changeResource(u"light_level"_s, found->value(u"id"_s).toString(),
            QJsonObject { { u"light"_s,
                QJsonObject { { u"light_level"_s, level }, { u"light_level_valid"_s, true },
                    { u"light_level_report"_s,
                        QJsonObject { { u"changed"_s, utcMillisText() }, { u"light_level"_s, level } } } } } });
}

bool ClassicRuleEngine::setDaylight(bool daylight)
{
    const QMap<QString, QJsonObject> &sensors = m_older.ownSensors();
    for (auto it = sensors.begin(); it != sensors.end(); ++it) {
        if (it.value().value(u"type"_s) == u"Daylight"_s) {
            return writeOwnSensor(it.key(), u"state"_s, QJsonObject { { u"daylight"_s, daylight } });
        }
    }
    return false;
}

// What changes reach the rules.

void ClassicRuleEngine::stateLoaded()
{
    m_groupStates = groupStates();
    for (const QJsonValue &value : m_simulator.store().ofType(u"motion"_s)) {
        const QJsonObject motion = value.toObject();
        const QString path = motion.value(u"id_v1"_s).toString();
        if (path.startsWith(u"/sensors/"_s)) {
            QJsonObject state = m_older.deviceState(path.mid(9));
            state.insert(u"presence"_s, motion.value(u"motion"_s).toObject().value(u"motion"_s).toBool());
            m_older.setDeviceState(path.mid(9), state);
        }
    }
}

void ClassicRuleEngine::resourceChanged(const QString &type, const QString &id, const QJsonObject &patch)
{
    if (type == u"light"_s || type == u"room"_s || type == u"zone"_s) {
        m_groupsDirty = true;
        if (!m_working && !m_settleQueued) {
            // Once the change is over (a request, a burst of device changes): one look at every group.
            m_settleQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_settleQueued = false;
                settleGroups();
            });
        }
        return;
    }
    const std::optional<QJsonObject> resource = m_simulator.resource(type, id);
    const QString path = resource ? resource->value(u"id_v1"_s).toString() : QString();
    if (!path.startsWith(u"/sensors/"_s)) {
        return;
    }
    const QString sensorID = path.mid(9);
    const QString prefix = path + u"/state/"_s;
    QJsonObject state = m_older.deviceState(sensorID);
    Moment moment;
    auto set = [&](const QString &attribute, const QJsonValue &value, bool always = false) {
        if (always || !sameValue(state.value(attribute), value)) {
            moment.changed.insert(prefix + attribute);
        }
        state.insert(attribute, value);
    };

    if (type == u"button"_s) {
        const QJsonObject button = patch.value(u"button"_s).toObject();
        const QString event = button.value(u"button_report"_s).toObject().value(u"event"_s).toString(
            button.value(u"last_event"_s).toString());
        const int code = gestureCode(event);
        const int control = resource->value(u"metadata"_s).toObject().value(u"control_id"_s).toInt();
        if (!m_pendingCode && (code < 0 || control < 1)) {
            return; // a gesture the older interface has no code for
        }
        set(u"buttonevent"_s, m_pendingCode ? QJsonValue(*m_pendingCode) : QJsonValue(control * 1000 + code), true);
    } else if (type == u"motion"_s && patch.value(u"motion"_s).toObject().contains(u"motion"_s)) {
        set(u"presence"_s, resource->value(u"motion"_s).toObject().value(u"motion"_s).toBool());
    } else if (type == u"light_level"_s && patch.value(u"light"_s).toObject().contains(u"light_level"_s)) {
        const int level = resource->value(u"light"_s).toObject().value(u"light_level"_s).toInt();
        if (!state.contains(u"dark"_s)) {
            state.insert(u"dark"_s, false); // as the older interface shows a sensor no level was reported for
            state.insert(u"daylight"_s, true);
        }
        set(u"lightlevel"_s, level);
        set(u"dark"_s, level < darkThreshold);
        set(u"daylight"_s, level >= darkThreshold + daylightOffset);
    } else {
        return;
    }
    set(u"lastupdated"_s, utcText(), true);
    m_older.setDeviceState(sensorID, state);
    happen(std::move(moment));
}

void ClassicRuleEngine::resourceDeleted(const QString &type, const QString &id)
{
    Q_UNUSED(id)
    static const QStringList referable { u"light"_s, u"room"_s, u"zone"_s, u"device"_s, u"button"_s, u"motion"_s,
        u"light_level"_s, u"relative_rotary"_s, u"temperature"_s };
    if (referable.contains(type)) {
        markDeleted();
        m_groupsDirty = true;
    }
}

void ClassicRuleEngine::ownChanged(const QString &collection, const QString &id, const QJsonObject &before)
{
    if (collection != u"sensors"_s || before.isEmpty()) {
        return;
    }
    const QMap<QString, QJsonObject> &sensors = m_older.ownSensors();
    if (!sensors.contains(id)) {
        markDeleted();
        return;
    }
    const QJsonObject after = sensors.value(id);
    Moment moment;
    for (const QString &part : { u"state"_s, u"config"_s }) {
        const QJsonObject was = before.value(part).toObject();
        const QJsonObject now = after.value(part).toObject();
        for (auto it = now.begin(); it != now.end(); ++it) {
            if (!sameValue(was.value(it.key()), it.value()) || it.key() == u"lastupdated"_s) {
                moment.changed.insert(u"/sensors/"_s + id + u"/"_s + part + u"/"_s + it.key());
            }
        }
    }
    if (!moment.changed.isEmpty()) {
        happen(std::move(moment));
    }
}

void ClassicRuleEngine::deviceWrite(const QString &collection, const QString &id, const QJsonObject &body)
{
    if (collection == u"groups"_s) {
        groupAction(id, body);
    } else {
        lightState(id, body);
    }
}

// Classic writes to lights and groups.

QJsonArray ClassicRuleEngine::groupAction(const QString &groupID, const QJsonObject &body)
{
    const QJsonArray items = writeGroup(groupID, body);
    if (!m_working) {
        settleGroups(); // the groups' changes are the next moment
    }
    return items;
}

QJsonArray ClassicRuleEngine::lightState(const QString &lightID, const QJsonObject &body)
{
    const QJsonArray items = writeLight(lightID, body);
    if (!m_working) {
        settleGroups();
    }
    return items;
}

QJsonArray ClassicRuleEngine::writeGroup(const QString &groupID, const QJsonObject &body)
{
    const std::optional<QJsonObject> group
        = byClassicID(u"/groups/"_s + groupID, { u"room"_s, u"zone"_s, u"bridge_home"_s });
    if (!group) {
        return {};
    }
    Consequences &consequences = m_simulator.consequences();
    Consequences::Batch batch(consequences, m_simulator);
    if (body.value(u"scene"_s).isString()) {
        if (const auto scene = byClassicID(u"/scenes/"_s + body.value(u"scene"_s).toString(), { u"scene"_s })) {
            sceneWrite(m_simulator, "PUT", scene->value(u"id"_s).toString(),
                QJsonDocument(QJsonObject { { u"recall"_s, QJsonObject { { u"action"_s, u"active"_s } } } })
                    .toJson(QJsonDocument::Compact));
        }
    }
    const QJsonObject v2 = resourceBody(body);
    const QString grouped = groupedLightOf(*group);
    if (!v2.isEmpty() && !grouped.isEmpty()) {
        if (!consequences.write(m_simulator, u"grouped_light"_s, grouped, v2)) {
            m_simulator.changeResource(u"grouped_light"_s, grouped, v2);
        }
    }
    if (isFinite(body.value(u"bri_inc"_s))) {
        // The group's lights, each once: the home's are every light, a room's those of its devices.
        QStringList lights;
        if (group->value(u"type"_s) == u"bridge_home"_s) {
            for (const QJsonValue &light : m_simulator.store().ofType(u"light"_s)) {
                lights.append(light.toObject().value(u"id"_s).toString());
            }
        } else {
            for (const QJsonValue &child : group->value(u"children"_s).toArray()) {
                const QString childID = referenceID(child);
                if (child.toObject().value(u"rtype"_s) == u"light"_s) {
                    lights.append(childID);
                } else if (const auto device = m_simulator.resource(u"device"_s, childID)) {
                    for (const QJsonValue &service : device->value(u"services"_s).toArray()) {
                        if (service.toObject().value(u"rtype"_s) == u"light"_s) {
                            lights.append(referenceID(service));
                        }
                    }
                }
            }
            lights.removeDuplicates();
        }
        for (const QString &light : std::as_const(lights)) {
            if (const auto found = m_simulator.resource(u"light"_s, light)) {
                writeLight(found->value(u"id_v1"_s).toString().section(u'/', 2),
                    QJsonObject { { u"bri_inc"_s, body.value(u"bri_inc"_s) } });
            }
        }
    }
    return successItems(u"/groups/"_s + groupID + u"/action"_s, body);
}

QJsonArray ClassicRuleEngine::writeLight(const QString &lightID, const QJsonObject &body)
{
    const std::optional<QJsonObject> light = byClassicID(u"/lights/"_s + lightID, { u"light"_s });
    if (!light) {
        return {};
    }
    QJsonObject v2 = resourceBody(body);
    const QJsonObject dimming = light->value(u"dimming"_s).toObject();
    const bool on = v2.contains(u"on"_s) ? v2.value(u"on"_s).toObject().value(u"on"_s).toBool()
                                         : light->value(u"on"_s).toObject().value(u"on"_s).toBool();
    // A step changes a lit light from where it stands, within 1 to 254; an unlit light keeps its level.
    if (isFinite(body.value(u"bri_inc"_s)) && !body.contains(u"bri"_s) && on && !dimming.isEmpty()) {
        const int step = int(std::clamp(body.value(u"bri_inc"_s).toDouble(), -254.0, 254.0));
        const int raw = rawOf(dimming.value(u"brightness"_s).toDouble());
        const int next = std::clamp(raw + step, 1, 254);
        if (next != raw) {
            v2.insert(u"dimming"_s, QJsonObject { { u"brightness"_s, percentOf(next) } });
        }
    }
    if (!v2.isEmpty()) {
        Consequences::Batch batch(m_simulator.consequences(), m_simulator);
        const QString id = light->value(u"id"_s).toString();
        if (!m_simulator.consequences().write(m_simulator, u"light"_s, id, v2)) {
            m_simulator.changeResource(u"light"_s, id, v2);
        }
    }
    return successItems(u"/lights/"_s + lightID + u"/state"_s, body);
}

// The rules.

void ClassicRuleEngine::happen(Moment moment)
{
    m_queue.append(std::move(moment));
    if (!m_working) {
        work();
    }
}

void ClassicRuleEngine::work()
{
    m_working = true;
    int worked = 0;
    while (!m_queue.isEmpty()) {
        if (++worked > maxMoments) {
            m_queue.clear();
            break;
        }
        const Moment moment = m_queue.takeFirst();
        noteChanges(moment.changed);
        judge(moment);
        settleGroups();
    }
    m_working = false;
    scheduleWake();
}

void ClassicRuleEngine::noteChanges(const QSet<QString> &addresses)
{
    if (addresses.isEmpty()) {
        return;
    }
    const qint64 now = wallMs();
    for (const QString &address : addresses) {
        m_changedAt.insert(address, now);
    }
    // A change (re)starts the ddx timers of the enabled rules on it.
    const QMap<QString, QJsonObject> &rules = m_older.rules();
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it.value().value(u"status"_s) != u"enabled"_s) {
            continue;
        }
        const QJsonArray conditions = it.value().value(u"conditions"_s).toArray();
        for (int i = 0; i < conditions.size(); ++i) {
            const QJsonObject condition = conditions[i].toObject();
            const QString address = condition.value(u"address"_s).toString();
            if (condition.value(u"operator"_s) != u"ddx"_s || !addresses.contains(address)) {
                continue;
            }
            const std::optional<qint64> duration = durationMs(conditionValue(condition.value(u"value"_s)));
            if (!duration) {
                continue;
            }
            m_timers.removeIf([&](const Timer &timer) { return timer.rule == it.key() && timer.condition == i; });
            m_timers.append(Timer {
                .dueMs = now + *duration, .rule = it.key(), .condition = i, .address = address, .changeMs = now });
        }
    }
}

void ClassicRuleEngine::judge(const Moment &moment)
{
    m_derivedValid = false;
    QMap<QString, QJsonObject> &rules = m_older.rules();
    QStringList ids = rules.keys();
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    // Every rule this moment triggers is judged before any of their actions runs.
    QStringList firing;
    for (const QString &id : std::as_const(ids)) {
        const QJsonObject rule = rules.value(id);
        if (rule.value(u"status"_s) != u"enabled"_s) {
            continue;
        }
        const QJsonArray conditions = rule.value(u"conditions"_s).toArray();
        bool concerned = moment.timedRule == id;
        for (int i = 0; i < conditions.size() && !concerned; ++i) {
            concerned = moment.changed.contains(conditions[i].toObject().value(u"address"_s).toString());
        }
        if (!concerned || conditions.isEmpty()) {
            continue;
        }
        bool all = true;
        for (int i = 0; i < conditions.size() && all; ++i) {
            all = holds(conditions[i].toObject(), i, id, moment);
        }
        if (all) {
            firing.append(id);
        }
    }
    for (const QString &id : std::as_const(firing)) {
        if (!rules.contains(id)) {
            continue;
        }
        QJsonObject rule = rules.value(id);
        rule.insert(u"lasttriggered"_s, utcText());
        rule.insert(u"timestriggered"_s, rule.value(u"timestriggered"_s).toInteger() + 1);
        rules.insert(id, rule);
        for (const QJsonValue &action : rule.value(u"actions"_s).toArray()) {
            runAction(action.toObject());
        }
    }
}

bool ClassicRuleEngine::holds(const QJsonObject &condition, int index, const QString &rule, const Moment &moment)
{
    const QString address = condition.value(u"address"_s).toString();
    const QString op = condition.value(u"operator"_s).toString();
    const QString value = conditionValue(condition.value(u"value"_s));
    if (op == u"dx"_s) {
        return moment.changed.contains(address);
    }
    if (op == u"ddx"_s) {
        return moment.timedRule == rule && moment.timedCondition == index;
    }
    if (op == u"stable"_s || op == u"not stable"_s) {
        const std::optional<qint64> duration = durationMs(value);
        if (!duration) {
            return false;
        }
        const auto changed = m_changedAt.constFind(address);
        const bool stable = changed == m_changedAt.constEnd() || wallMs() - *changed >= *duration;
        return stable == (op == u"stable"_s);
    }
    if (op == u"in"_s || op == u"not in"_s) {
        if (address != u"/config/localtime"_s) {
            return false;
        }
        const std::optional<bool> inside = inInterval(value, localNow());
        return inside && *inside == (op == u"in"_s);
    }
    const std::optional<QJsonValue> current = valueAt(address);
    if (!current) {
        return false;
    }
    if (op == u"eq"_s) {
        if (current->isBool()) {
            return (value == u"true"_s && current->toBool()) || (value == u"false"_s && !current->toBool());
        }
        if (current->isDouble()) {
            const std::optional<qint64> whole = wholeNumber(value);
            return whole && current->toDouble() == double(*whole);
        }
        return current->isString() && current->toString() == value;
    }
    if (op == u"gt"_s || op == u"lt"_s) {
        const std::optional<qint64> whole = wholeNumber(value);
        if (!whole || !current->isDouble()) {
            return false;
        }
        return op == u"gt"_s ? current->toDouble() > double(*whole) : current->toDouble() < double(*whole);
    }
    return false;
}

std::optional<QJsonValue> ClassicRuleEngine::valueAt(const QString &address)
{
    const QStringList parts = address.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() == 2 && parts[0] == u"config"_s) {
        if (parts[1] == u"localtime"_s) {
            return QJsonValue(localNow().toString(u"yyyy-MM-ddTHH:mm:ss"_s));
        }
        if (parts[1] == u"UTC"_s) {
            return QJsonValue(utcText());
        }
        return std::nullopt;
    }
    if (parts.size() < 4) {
        return std::nullopt;
    }
    QJsonObject object;
    if (parts[0] == u"groups"_s && parts[2] == u"state"_s) {
        const std::optional<QJsonObject> group
            = byClassicID(u"/groups/"_s + parts[1], { u"room"_s, u"zone"_s, u"bridge_home"_s });
        if (!group) {
            return std::nullopt;
        }
        bool any = false;
        bool all = true;
        int count = 0;
        for (const ResourceStore::LightLevel &level : m_simulator.store().lightLevels(group->value(u"id"_s).toString())) {
            any = any || level.on;
            all = all && level.on;
            ++count;
        }
        object.insert(u"state"_s, QJsonObject { { u"any_on"_s, any }, { u"all_on"_s, any && all && count > 0 } });
    } else if (parts[0] == u"sensors"_s || parts[0] == u"lights"_s) {
        if (parts[0] == u"sensors"_s && m_older.ownSensors().contains(parts[1])) {
            object = m_older.ownSensors().value(parts[1]);
        } else if (parts[0] == u"lights"_s) {
            object = m_older.derivedCollection(parts[0], m_simulator.resources()).value(parts[1]).toObject();
        } else {
            // Device sensors are worked out once per moment judged.
            if (!m_derivedValid) {
                m_derivedSensors = m_older.derivedCollection(parts[0], m_simulator.resources());
                m_derivedValid = true;
            }
            object = m_derivedSensors.value(parts[1]).toObject();
        }
    } else {
        return std::nullopt;
    }
    QJsonValue current = object;
    for (qsizetype i = 2; i < parts.size(); ++i) {
        if (!current.isObject() || !current.toObject().contains(parts[i])) {
            return std::nullopt;
        }
        current = current.toObject().value(parts[i]);
    }
    return current;
}

void ClassicRuleEngine::runAction(const QJsonObject &action)
{
    const QStringList parts = addressParts(action.value(u"address"_s).toString());
    const QJsonObject body = action.value(u"body"_s).toObject();
    if (action.value(u"method"_s).toString(u"PUT"_s) != u"PUT"_s || parts.size() != 3) {
        return;
    }
    if (parts[0] == u"groups"_s && parts[2] == u"action"_s) {
        writeGroup(parts[1], body);
    } else if (parts[0] == u"lights"_s && parts[2] == u"state"_s) {
        writeLight(parts[1], body);
    } else if (parts[0] == u"sensors"_s && (parts[2] == u"state"_s || parts[2] == u"config"_s)) {
        writeOwnSensor(parts[1], parts[2], body);
    }
}

QHash<QString, std::pair<bool, bool>> ClassicRuleEngine::groupStates() const
{
    QHash<QString, std::pair<bool, bool>> states;
    for (const QString &type : { u"room"_s, u"zone"_s, u"bridge_home"_s }) {
        for (const QJsonValue &value : m_simulator.store().ofType(type)) {
            const QJsonObject group = value.toObject();
            const QString path = group.value(u"id_v1"_s).toString();
            if (!path.startsWith(u"/groups/"_s)) {
                continue;
            }
            bool any = false;
            bool all = true;
            int count = 0;
            for (const ResourceStore::LightLevel &level : m_simulator.store().lightLevels(group.value(u"id"_s).toString())) {
                any = any || level.on;
                all = all && level.on;
                ++count;
            }
            states.insert(path.mid(8), { any, any && all && count > 0 });
        }
    }
    return states;
}

void ClassicRuleEngine::settleGroups()
{
    if (!m_groupsDirty) {
        return;
    }
    m_groupsDirty = false;
    const QHash<QString, std::pair<bool, bool>> now = groupStates();
    Moment moment;
    for (auto it = now.begin(); it != now.end(); ++it) {
        const std::pair<bool, bool> was = m_groupStates.value(it.key(), { false, false });
        if (was.first != it.value().first) {
            moment.changed.insert(u"/groups/"_s + it.key() + u"/state/any_on"_s);
        }
        if (was.second != it.value().second) {
            moment.changed.insert(u"/groups/"_s + it.key() + u"/state/all_on"_s);
        }
    }
    m_groupStates = now;
    if (!moment.changed.isEmpty()) {
        happen(std::move(moment));
    }
}

void ClassicRuleEngine::markDeleted()
{
    QSet<QString> existing { u"/groups/0"_s };
    // A grouped light carries its group's classic id too; the group itself is what a rule names.
    static const QStringList types { u"room"_s, u"zone"_s, u"bridge_home"_s, u"light"_s, u"button"_s, u"motion"_s,
        u"light_level"_s, u"relative_rotary"_s, u"temperature"_s };
    for (const QString &type : types) {
        for (const QJsonValue &value : m_simulator.store().ofType(type)) {
            existing.insert(value.toObject().value(u"id_v1"_s).toString());
        }
    }
    for (auto it = m_older.ownSensors().begin(); it != m_older.ownSensors().end(); ++it) {
        existing.insert(u"/sensors/"_s + it.key());
    }
    auto gone = [&](const QString &address) {
        const QStringList parts = addressParts(address);
        return parts.size() >= 2
            && (parts[0] == u"sensors"_s || parts[0] == u"groups"_s || parts[0] == u"lights"_s)
            && !existing.contains(u"/"_s + parts[0] + u"/"_s + parts[1]);
    };
    QMap<QString, QJsonObject> &rules = m_older.rules();
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it.value().value(u"status"_s) == u"resourcedeleted"_s) {
            continue;
        }
        bool deleted = false;
        for (const QString &list : { u"conditions"_s, u"actions"_s }) {
            for (const QJsonValue &item : it.value().value(list).toArray()) {
                deleted = deleted || gone(item.toObject().value(u"address"_s).toString());
            }
        }
        if (deleted) {
            it.value().insert(u"status"_s, u"resourcedeleted"_s);
        }
    }
}

// The control port.

std::optional<QJsonObject> ClassicRuleEngine::control(const QJsonObject &command)
{
    const QString name = command.value(u"command"_s).toString();
    static const QStringList names { u"press"_s, u"turn"_s, u"setPresence"_s, u"setDark"_s, u"setDaylight"_s,
        u"setTime"_s, u"advanceTime"_s, u"time"_s };
    if (!names.contains(name)) {
        return std::nullopt;
    }
    const QJsonValue sensorValue = command.value(u"sensor"_s);
    const QString sensor = sensorValue.isDouble() ? QString::number(sensorValue.toInteger()) : sensorValue.toString();
    auto answer = [this](bool ok, const QString &error) {
        QJsonObject result { { u"ok"_s, ok }, { u"localtime"_s, localNow().toString(u"yyyy-MM-ddTHH:mm:ss"_s) },
            { u"UTC"_s, utcText() } };
        if (!ok) {
            result.insert(u"error"_s, error);
        }
        return result;
    };
    const QString noSensor = u"no such sensor, button or gesture: "_s + sensor;
    if (name == u"press"_s) {
        if (command.value(u"buttonevent"_s).isDouble()) {
            return answer(pressCode(sensor, command.value(u"buttonevent"_s).toInteger()), noSensor);
        }
        return answer(press(sensor, command.value(u"button"_s).toInt(1),
                          command.value(u"event"_s).toString(u"short_release"_s)),
            noSensor);
    }
    if (name == u"turn"_s) {
        return answer(turn(sensor, command.value(u"direction"_s).toString(u"clock_wise"_s),
                          command.value(u"steps"_s).toInt(1), command.value(u"action"_s).toString(u"repeat"_s)),
            noSensor);
    }
    if (name == u"setPresence"_s) {
        return answer(setPresence(sensor, command.value(u"presence"_s).toBool(true)), noSensor);
    }
    if (name == u"setDark"_s) {
        return answer(setDark(sensor, command.value(u"dark"_s).toBool(true)), noSensor);
    }
    if (name == u"setDaylight"_s) {
        return answer(setDaylight(command.value(u"daylight"_s).toBool(true)), u"the bridge has no Daylight sensor"_s);
    }
    if (name == u"setTime"_s) {
        const QDateTime time = QDateTime::fromString(command.value(u"localtime"_s).toString(), Qt::ISODate);
        if (!time.isValid()) {
            return answer(false, u"\"localtime\" is a time such as 2026-12-14T23:00:00"_s);
        }
        setTime(time, command.value(u"running"_s).toBool(false));
        return answer(true, {});
    }
    if (name == u"advanceTime"_s) {
        const double ms = command.contains(u"seconds"_s) ? command.value(u"seconds"_s).toDouble() * 1000
                                                         : command.value(u"ms"_s).toDouble();
        advance(std::isfinite(ms) ? qint64(std::clamp(ms, 0.0, 1e13)) : 0); // up to some 300 years

        return answer(true, {});
    }
    return answer(true, {});
}

}

#include "bridge-sim/SmartScenes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "bridge-sim/Answers.h"
#include "bridge-sim/BridgeSimulator.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

namespace
{

const QStringList weekdays { u"monday"_s, u"tuesday"_s, u"wednesday"_s, u"thursday"_s, u"friday"_s, u"saturday"_s,
    u"sunday"_s };

// The first problem of a week, as the bridge words it; empty when there is none.
QString weekProblem(const BridgeSimulator &simulator, const QJsonValue &week)
{
    if (week.isUndefined()) {
        return {};
    }
    if (!week.isArray()) {
        return u"invalid value for week_timeslots: an array is required"_s;
    }
    for (const QJsonValue &day : week.toArray()) {
        for (const QJsonValue &name : day.toObject().value(u"recurrence"_s).toArray()) {
            if (!weekdays.contains(name.toString())) {
                return u"invalid value for week_timeslots.recurrence: "_s
                    + (name.isString() ? name.toString() : u"not a weekday"_s);
            }
        }
        for (const QJsonValue &slot : day.toObject().value(u"timeslots"_s).toArray()) {
            const QJsonObject timeslot = slot.toObject();
            if (!timeslot.value(u"start_time"_s).isObject()) {
                return u"invalid value for week_timeslots.timeslots: start_time is required"_s;
            }
            const QJsonObject target = timeslot.value(u"target"_s).toObject();
            const QString rid = target.value(u"rid"_s).toString();
            if (target.value(u"rtype"_s).toString() != u"scene"_s || !simulator.resource(u"scene"_s, rid)) {
                return u"invalid value for week_timeslots.timeslots.target: "_s + rid + u" is not a scene"_s;
            }
        }
    }
    return {};
}

int sunsetMinutes(const BridgeSimulator &simulator)
{
    for (const QJsonValue &geo : simulator.store().ofType(u"geolocation"_s)) {
        const QStringList parts
            = geo.toObject().value(u"sun_today"_s).toObject().value(u"sunset_time"_s).toString().split(u':');
        bool hourOk = false;
        bool minuteOk = false;
        const int hour = parts.value(0).toInt(&hourOk);
        const int minute = parts.value(1).toInt(&minuteOk);
        if (hourOk && minuteOk && hour >= 0 && hour < 24 && minute >= 0 && minute < 60) {
            return hour * 60 + minute;
        }
        break;
    }
    return 18 * 60;
}

int startOf(const QJsonObject &slot, int sunset)
{
    const QJsonObject start = slot.value(u"start_time"_s).toObject();
    if (start.value(u"kind"_s).toString() == u"sunset"_s) {
        return sunset;
    }
    const QJsonObject time = start.value(u"time"_s).toObject();
    return time.value(u"hour"_s).toInt() * 60 + time.value(u"minute"_s).toInt();
}

// The slot running at `now`: today's latest started slot, else the day before's last one (the week wraps).
std::optional<QJsonObject> runningSlot(const QJsonObject &smartScene, const QDateTime &now, int sunset)
{
    const QJsonArray week = smartScene.value(u"week_timeslots"_s).toArray();
    auto slotsOf = [&](const QString &day) -> QJsonArray {
        for (const QJsonValue &entry : week) {
            if (entry.toObject().value(u"recurrence"_s).toArray().contains(day)) {
                return entry.toObject().value(u"timeslots"_s).toArray();
            }
        }
        return {};
    };
    const int todayIndex = now.date().dayOfWeek() - 1;
    const int minute = now.time().hour() * 60 + now.time().minute();
    for (int back = 0; back < 7; ++back) {
        const QString day = weekdays.value((todayIndex - back + 7) % 7);
        const QJsonArray timeslots = slotsOf(day);
        int chosen = -1;
        int best = -1;
        for (int index = 0; index < timeslots.size(); ++index) {
            const int start = startOf(timeslots[index].toObject(), sunset);
            if ((back > 0 || start <= minute) && start >= best) {
                best = start;
                chosen = index;
            }
        }
        if (chosen >= 0) {
            return QJsonObject { { u"timeslot_id"_s, chosen }, { u"weekday"_s, day } };
        }
    }
    return std::nullopt;
}

}

std::optional<HttpResponse> smartSceneWrite(
    BridgeSimulator &simulator, const QByteArray &method, const QString &type, const QString &, const QByteArray &body)
{
    if (type != u"smart_scene"_s || (method != "POST" && method != "PUT")) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        return std::nullopt; // the usual handling answers invalid JSON
    }
    const QJsonObject request = document.object();
    const QString problem = weekProblem(simulator, request.value(u"week_timeslots"_s));
    if (!problem.isEmpty()) {
        return resourceError(400, problem);
    }
    if (method == "PUT") {
        return std::nullopt;
    }
    const QJsonObject group = request.value(u"group"_s).toObject();
    if (!simulator.resource(group.value(u"rtype"_s).toString(), group.value(u"rid"_s).toString())) {
        return resourceError(400, u"invalid value for group: a room or zone is required"_s);
    }
    QJsonObject stored = request;
    stored.remove(u"recall"_s);
    stored.insert(u"type"_s, type);
    const bool activate = request.value(u"recall"_s).toObject().value(u"action"_s).toString() == u"activate"_s;
    stored.insert(u"state"_s, activate ? u"active"_s : u"inactive"_s);
    if (activate) {
        if (auto slot = runningSlot(stored, QDateTime::currentDateTime(), sunsetMinutes(simulator))) {
            stored.insert(u"active_timeslot"_s, *slot);
        }
    }
    const QString created = simulator.addResource(stored);
    return resourceReference(created, type);
}

void advanceSmartScenes(BridgeSimulator &simulator, const QDateTime &now)
{
    const int sunset = sunsetMinutes(simulator);
    for (const QJsonValue &value : simulator.store().ofType(u"smart_scene"_s)) {
        const QJsonObject smartScene = value.toObject();
        if (smartScene.value(u"state"_s).toString() != u"active"_s) {
            continue;
        }
        const std::optional<QJsonObject> slot = runningSlot(smartScene, now, sunset);
        if (slot && smartScene.value(u"active_timeslot"_s).toObject() != *slot) {
            simulator.changeResource(u"smart_scene"_s, smartScene.value(u"id"_s).toString(),
                QJsonObject { { u"active_timeslot"_s, *slot } });
        }
    }
}

}

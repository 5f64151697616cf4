#pragma once

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimeZone>

namespace vantrelisk::sim
{

// What a bridge adds to a schedule it stores: "autodelete" true for one-off and timer schedules that do not say,
// and an enabled timer's "starttime" (UTC), renewed when it is enabled again or its time changes. `before` is the
// stored schedule ahead of a change, none on creation. False for a "localtime" the bridge cannot read.
bool completeSchedule(QJsonObject &stored, const std::optional<QJsonObject> &before, const QString &nowUTC);

// A schedule's command that fell due.
struct DueCommand
{
    QString schedule;
    QDateTime at; // UTC
    QJsonObject command; // "address", "method", "body"
};

// Moves the enabled schedules on from `from` to `to` (UTC, `to` included) on the wall clock of `zone`: the commands
// that fell due in that span, in the order they did. A weekly schedule runs on its days at its time, a one-off at
// its moment and a timer at its "starttime" plus its delay; a random window moves each run to a moment in it picked
// from `seed`, the schedule and the run. After its run a one-off or a timer's last run deletes the schedule
// ("autodelete" true or unset) or disables it; a repeating timer starts again from its run, its count one less.
QList<DueCommand> runDueSchedules(QMap<QString, QJsonObject> &schedules, const QDateTime &from, const QDateTime &to,
    const QTimeZone &zone, quint64 seed = 0);

}

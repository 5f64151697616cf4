#pragma once

#include <optional>

#include <QJsonObject>
#include <QString>

namespace vantrelisk::sim
{

// What a bridge adds to a schedule it stores: "autodelete" true for one-off and timer schedules that do not say,
// and an enabled timer's "starttime" (UTC), renewed when it is enabled again or its time changes. `before` is the
// stored schedule ahead of a change, none on creation. False for a "localtime" the bridge cannot read.
bool completeSchedule(QJsonObject &stored, const std::optional<QJsonObject> &before, const QString &nowUTC);

}

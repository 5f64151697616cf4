#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

class BridgeSimulator;

// Smart scenes as a bridge keeps them. A POST or PUT whose "week_timeslots" names an unknown weekday, targets
// anything but an existing scene or holds a timeslot without "start_time" is refused with 400 and one
// description, changing nothing. A created smart scene is "inactive" unless its POST's "recall" activates it.
// nullopt: not a write handled here (a PUT that passes goes on to the usual handling).
std::optional<HttpResponse> smartSceneWrite(
    BridgeSimulator &simulator, const QByteArray &method, const QString &type, const QString &id, const QByteArray &body);

// Moves the "active_timeslot" of every active smart scene to the slot running at `now` (today's sunset from the
// first geolocation, 18:00 without one), with an update event when it changes. The simulator calls it each
// minute; tests call it with their own time.
void advanceSmartScenes(BridgeSimulator &simulator, const QDateTime &now);

}

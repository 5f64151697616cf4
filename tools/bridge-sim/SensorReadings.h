#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

class BridgeSimulator;

// Sensors as a bridge reports them. A reading made on the device (the control port's "sensorReading") sets the
// value and its report, "changed" stamped now, in one update event; a disabled service reports nothing; the
// home's grouped motion reports motion while any motion service does. Writes to sensors are checked: 400 for a
// non-boolean "enabled", a sensitivity outside 0…"sensitivity_max" and an "algorithm_mode" the sensor does not
// list; a new sensitivity reads "status": "changing" until the delay set with "setSensitivityDelay" (1 s by
// default; negative: until "settleSensitivity"), then "set", each with its event.
std::optional<HttpResponse> sensorWrite(
    BridgeSimulator &simulator, const QByteArray &method, const QString &type, const QString &id, const QByteArray &body);

// The control port's "sensorReading" {rid, rtype, and one of motion, temperature, light_level, contact (state
// word), tamper (state word), battery_level; optionally "late" seconds: the event's "creationtime" lies that far
// back and the value comes without its report}, "setSensitivityDelay" {ms} and "settleSensitivity"; nullopt for
// any other command.
std::optional<QJsonObject> sensorControl(BridgeSimulator &simulator, const QJsonObject &command);

}

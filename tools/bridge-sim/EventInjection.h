#pragma once

#include <optional>

#include <QJsonObject>
#include <QString>

namespace vantrelisk::sim
{

class BridgeSimulator;

// Events as a test needs them, whatever the resources hold: one message with the given items of any kind, as
// given (unknown types, no "id", thousands at once). In process: `sendEvent`; on the control port:
// {"command": "sendEvent", "kind": "update", "items": [...]}.
std::optional<QJsonObject> eventInjectionControl(BridgeSimulator &simulator, const QJsonObject &command);

// The older interface's "lastupdated" of a physical sensor: its service's report time, in the classic form
// "yyyy-MM-ddTHH:mm:ss" (UTC); "none" when the service has never reported.
QString classicLastUpdated(const QJsonObject &service);

}

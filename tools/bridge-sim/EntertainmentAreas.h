#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

class BridgeSimulator;

// Creating, reconfiguring and deleting entertainment areas as a bridge answers them: a body is checked (a name of
// 1 to 32 characters, a known configuration type, every service an existing "entertainment" service of a light,
// every position within -1…1; else 400 with a description and nothing changes); "channels" (one per position of
// each service location, in order) and "light_services" are derived from the locations. Start and stop actions
// are not handled here. nullopt: not a write handled here.
std::optional<HttpResponse> entertainmentAreaWrite(
    BridgeSimulator &simulator, const QByteArray &method, const QString &type, const QString &id, const QByteArray &body);

}

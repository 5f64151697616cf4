#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

class BridgeSimulator;

// Scene writes as a bridge answers them: bodies checked against the bridge's limits (400 with a description),
// created scenes completed with "id", "id_v1", "type" and an inactive status, and a "recall" applied to the
// lights with events instead of being stored. nullopt: not a write handled here (unknown scene, body that is no
// JSON object); the ordinary resource handling answers it.
std::optional<HttpResponse> sceneWrite(
    BridgeSimulator &simulator, const QByteArray &method, const QString &id, const QByteArray &body);

}

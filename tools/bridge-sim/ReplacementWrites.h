#pragma once

#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

class BridgeSimulator;

// What a bridge does with the writes that move a light from one place to another.

// A room's children were written: the lights of each device that left the room leave the room's scenes too.
void leaveRoomScenes(BridgeSimulator &simulator, const QString &roomId, const QJsonArray &childrenBefore);

// An area that streams refuses new "locations" (its lights cannot change under a running stream): the answer, else
// nullopt.
std::optional<HttpResponse> refuseWhileStreaming(
    BridgeSimulator &simulator, const QString &areaId, const QJsonObject &body);

// After the older interface has answered a request on "/lights/<n>" or "/scenes/<id>…" (`rest` is the path after
// "/api/<key>"): a light's name and a scene's light states written there apply to the resources they stand for,
// and "/scenes/<id>" alone answers the scene with its "lightstates", which a listing of every scene leaves out. An
// error the interface answered stays as it is.
void classicLightAndSceneWrite(BridgeSimulator &simulator, const QString &method, const QStringList &rest,
    const QByteArray &body, HttpResponse &response);

}

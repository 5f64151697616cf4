#pragma once

#include <memory>

#include <QFile>

#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/AppWorld.h"

namespace vrktest
{

// The home of tests/fixtures/lights.json, synced without a network: lights at the edges of what the Lights list
// shows (white, colour, gradient with 0, 1 or 3 points, an effect while off, no name, no device, no product data,
// unreachable, odd power-on objects), two rooms and two zones, one of them empty.
inline std::unique_ptr<pellanor::BridgeConnection> lightsHome(pellanor::Clock &clock)
{
    QFile file(QStringLiteral(VRK_FIXTURES_DIR "/lights.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("lights.json is missing");
    }
    std::optional<pellanor::JSONValue> tree = pellanor::JSONValue::parse(file.readAll().toStdString());
    const pellanor::JSONValue *data = tree ? tree->find("data") : nullptr;
    if (!data || !data->asArray()) {
        qFatal("lights.json has no data");
    }
    auto connection = std::make_unique<pellanor::BridgeConnection>(
        bridgeInfo("LIGHTS", "Lights bridge"), keyFor("LIGHTS"), nullptr, clock);
    connection->loadOffline(*data->asArray());
    return connection;
}

}

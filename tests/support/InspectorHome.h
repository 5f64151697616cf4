#pragma once

#include <memory>

#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QTest>

#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/Awaiting.h"
#include "support/Simulator.h"

namespace vrktest
{

// The small home of tests/fixtures/inspector.json: lights at the edges of what the inspector's editors show
// (a full colour lamp, a white lamp with only "no_effect" timed, a plug with an empty signal list, a dimmable
// light on a device without product data, a gradient strip with a gamut of its own, and a light whose device is
// gone), with rooms, zones, scenes and automations that refer to them.
inline vantrelisk::sim::BridgeSimulator::Options inspectorHomeOptions()
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = QStringLiteral(VRK_FIXTURES_DIR "/inspector.json");
    return options;
}

// That home on a simulated bridge, with a connection that has synced it and follows its event stream.
struct InspectorBridge
{
    SimulatedBridge bridge { inspectorHomeOptions() };
    std::unique_ptr<pellanor::BridgeConnection> connection;

    // Call with QVERIFY.
    bool start(pellanor::Clock &clock = pellanor::Clock::system())
    {
        if (!bridge.start()) {
            return false;
        }
        connection = bridge.connect(clock);
        connection->connectToBridge();
        if (!QTest::qWaitFor([this] { return bridge.sim->eventStreamCount() == 1 && connection->light("light-desk"); })) {
            return false;
        }
        bridge.sim->clearRequests();
        return true;
    }

    vantrelisk::sim::BridgeSimulator &sim() { return bridge.sim.simulator(); }

    // The writes since the last clear, as "METHOD type/id {compact body}", oldest first.
    QStringList writes()
    {
        QStringList list;
        for (const auto &request : bridge.sim->requests()) {
            if (request.method == QStringLiteral("GET")) {
                continue;
            }
            QString line = request.method + u' ' + request.path.mid(QStringLiteral("/clip/v2/resource/").size());
            if (!request.body.isEmpty()) {
                const auto value = pellanor::JSONValue::parse(request.body.toStdString());
                line += u' ' + (value ? QString::fromStdString(value->compactString()) : QString::fromUtf8(request.body));
            }
            list.append(line);
        }
        return list;
    }
};

}

#pragma once

#include <memory>

#include <QMenu>
#include <QTest>

#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"
#include "support/Simulator.h"

class QMenu;

namespace vrktest
{

// A menu's item texts in order, "-" for a divider.
inline QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// The home fixture on a simulated bridge, a connection that has synced it and follows its events, and what a
// System screen is built with.
struct SystemWorld : ModelWorld
{
    SimulatedBridge bridge;
    std::unique_ptr<pellanor::BridgeConnection> connection;
    std::unique_ptr<vantrelisk::ScreenContext> context;

    // Call with QVERIFY.
    bool start()
    {
        if (!bridge.start()) {
            return false;
        }
        makeModel();
        connection = bridge.connect(pellanor::Clock::system());
        connection->connectToBridge();
        if (!QTest::qWaitFor([this] {
                return connection->lastFullSync() && !connection->devices()->empty()
                    && bridge.sim->eventStreamCount() == 1;
            })) {
            return false;
        }
        context = std::make_unique<vantrelisk::ScreenContext>(
            vantrelisk::ScreenContext { *connection, *model, pellanor::Clock::system(), settings, nullptr });
        bridge.sim->clearRequests();
        return true;
    }

    vantrelisk::sim::BridgeSimulator &sim() { return bridge.sim.simulator(); }

    // The requests other than reads since the last clear, as "METHOD path body".
    QStringList writes()
    {
        QStringList list;
        for (const auto &request : bridge.sim->requests()) {
            if (request.method != QStringLiteral("GET")) {
                list.append(request.method + u' ' + request.path + u' ' + QString::fromUtf8(request.body));
            }
        }
        return list;
    }
};

}

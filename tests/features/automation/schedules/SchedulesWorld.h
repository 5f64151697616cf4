/*
 * Starts a simulated bridge, pairs the application's model with it and hands the schedule tests
 * what they work on. start() must succeed first, since store(), ctx(), screen() and appKey()
 * dereference the connection it finds; load() then fills the classic store from the bridge. Saves
 * made by the code under test come back as requests recorded by the simulator, where bodies()
 * reads them.
 */
#pragma once

#include <memory>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include "features/automation/AutomationContext.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"
#include "support/Simulator.h"

namespace schedulestest
{

inline const QTimeZone berlin("Europe/Berlin");

// The application's model over a paired simulator whose classic state holds the fixture's two schedules: another
// app's weekly "Wake up" (enabled) and "VRK: Kitchen off", a disabled timer.
struct SchedulesWorld
{
    // Declared before the world and so destroyed after it: the model goes while its bridge still
    // stands.
    std::unique_ptr<vrktest::SimulatedBridge> bridge;
    std::unique_ptr<vrktest::ModelWorld> world;
    pellanor::BridgeConnection *connection = nullptr;

    bool start()
    {
        bridge = std::make_unique<vrktest::SimulatedBridge>();
        if (!bridge->start()) {
            return false;
        }
        world = std::make_unique<vrktest::ModelWorld>();
        const pellanor::BridgeInfo info = bridge->info();
        // The bridge and its credentials go in before loadModel(), so the model already finds them
        // when it loads.
        world->registry.upsert(info);
        world->credentials.save(bridge->bridgeCredentials(), pellanor::toQString(info.id));
        world->loadModel();
        if (!QTest::qWaitFor([&] { return world->model->connection(info.id) != nullptr; }, 10'000)) {
            return false;
        }
        connection = world->model->connection(info.id);
        return true;
    }

    pellanor::V1Datastore &store() const { return world->model->v1Stores().store(connection->id()); }
    vantrelisk::AutomationContext ctx() const { return { connection, &store(), pellanor::makeV1IDIndex(*connection) }; }
    vantrelisk::ScreenContext screen() const { return { *connection, *world->model, world->clock, world->settings }; }
    std::string appKey() const { return connection->credentials().appKey; }

    bool load()
    {
        store().refresh();
        // A store that has never refreshed is not loading either, so the wait asks for a finished
        // refresh as well.
        return QTest::qWaitFor([&] { return store().lastRefresh().has_value() && !store().isLoading(); }, 10'000);
    }

    bool seedSchedules(const QJsonObject &schedules)
    {
        QJsonObject state = bridge->sim->older().ownState();
        // insert() replaces the whole "schedules" object; the rest of the state stays.
        state.insert(QStringLiteral("schedules"), schedules);
        return bridge->sim->older().seed(state);
    }

    // The bodies of the schedule writes with this method, oldest first.
    QList<QJsonObject> bodies(const QString &method) const
    {
        QList<QJsonObject> found;
        for (const auto &request : bridge->sim->requests()) {
            if (request.method == method && request.path.contains(QStringLiteral("/schedules"))) {
                // A body that is not a JSON object still adds an entry, an empty one.
                found.push_back(QJsonDocument::fromJson(request.body).object());
            }
        }
        return found;
    }
};

}

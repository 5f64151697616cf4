/*
 * Supplies motion sensor homes for tests in two strengths. MotionHome loads fixed JSON into a
 * connection and a classic store without any network, and withSetup can first add to the classic
 * document what a compiled set-up would create. MotionWorld runs the application's model against a
 * simulated bridge, so writes can be observed; its start must succeed before the other methods are
 * used, and load fills the classic store. Both hand out contexts that point into the fixture,
 * which therefore has to outlive them.
 */
#pragma once

#include <memory>
#include <string>

#include <QJsonDocument>
#include <QJsonObject>

#include "features/automation/AutomationContext.h"
#include "features/automation/motion/MotionSensorInfo.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/MotionSetup.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1IDIndex.h"
#include "support/AppWorld.h"
#include "support/Json.h"

namespace motiontest
{

// A fixed time that fits the fixtures' time stamps: the hall sensor's motion report is from 09:55,
// about five minutes earlier, and the classic presence from 09:40, twenty minutes earlier.
inline const QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(10, 0), Qt::UTC);

// Motion sensors as the resource interface tells them: "Hall sensor" with light level, temperature and battery in
// the room "Hallway" (classic group 4); a second "Hall sensor" of a smaller id without "id_v1"; "Attic sensor"
// with two motion services; "Thermo" with a temperature service only; "Porch" whose motion service is missing
// from its bucket.
inline const char *motionResources = R"([
  {"type": "device", "id": "d-hall", "metadata": {"name": "Hall sensor", "archetype": "unknown_archetype"},
   "product_data": {"product_name": "Hue motion sensor", "model_id": "SML001"},
   "services": [{"rid": "m-hall", "rtype": "motion"}, {"rid": "l-hall", "rtype": "light_level"},
                {"rid": "t-hall", "rtype": "temperature"}, {"rid": "p-hall", "rtype": "device_power"}]},
  {"type": "device", "id": "c-hall", "metadata": {"name": "Hall sensor"},
   "services": [{"rid": "m-plain", "rtype": "motion"}]},
  {"type": "device", "id": "d-attic", "metadata": {"name": "Attic sensor"},
   "services": [{"rid": "m-attic1", "rtype": "motion"}, {"rid": "m-attic2", "rtype": "motion"}]},
  {"type": "device", "id": "d-thermo", "metadata": {"name": "Thermo"},
   "services": [{"rid": "t-thermo", "rtype": "temperature"}]},
  {"type": "device", "id": "d-porch", "metadata": {"name": "Porch"},
   "services": [{"rid": "m-gone", "rtype": "motion"}]},
  {"type": "motion", "id": "m-hall", "id_v1": "/sensors/12", "owner": {"rid": "d-hall", "rtype": "device"},
   "enabled": true, "motion": {"motion": false, "motion_valid": true,
   "motion_report": {"changed": "2026-12-18T09:55:00.123Z", "motion": false}}},
  {"type": "motion", "id": "m-plain", "owner": {"rid": "c-hall", "rtype": "device"}, "enabled": false,
   "motion": {"motion": true}},
  {"type": "motion", "id": "m-attic1", "id_v1": "/sensors/20", "owner": {"rid": "d-attic", "rtype": "device"},
   "motion": {"motion": false}},
  {"type": "motion", "id": "m-attic2", "id_v1": "/sensors/21", "owner": {"rid": "d-attic", "rtype": "device"},
   "motion": {"motion": true}},
  {"type": "light_level", "id": "l-hall", "id_v1": "/sensors/13", "owner": {"rid": "d-hall", "rtype": "device"},
   "light": {"light_level": 10001}},
  {"type": "temperature", "id": "t-hall", "owner": {"rid": "d-hall", "rtype": "device"},
   "temperature": {"temperature": 21.3}},
  {"type": "temperature", "id": "t-thermo", "owner": {"rid": "d-thermo", "rtype": "device"},
   "temperature": {"temperature": 18}},
  {"type": "device_power", "id": "p-hall", "owner": {"rid": "d-hall", "rtype": "device"},
   "power_state": {"battery_state": "normal", "battery_level": 10}},
  {"type": "room", "id": "r-hall", "id_v1": "/groups/4", "metadata": {"name": "Hallway", "archetype": "hallway"},
   "children": [{"rid": "d-hall", "rtype": "device"}], "services": []}
])";

// The classic side: rooms "Hallway" (4) and "Attic" (5), the zone "Hall spots" (6); scenes of the hallway; the
// presence sensor 12 with its light level 13, and another app's rule on 12.
inline QJsonObject classicDocument()
{
    // A slip in this text would not be reported: fromJson then gives a null document and object()
    // an empty home.
    return QJsonDocument::fromJson(R"({
      "groups": {
        "4": {"name": "Hallway", "type": "Room", "lights": ["1"]},
        "5": {"name": "Attic", "type": "Room", "lights": ["2"]},
        "6": {"name": "Hall spots", "type": "Zone", "lights": ["1"]}
      },
      "lights": {"1": {"name": "Spot", "type": "Extended color light"},
                 "2": {"name": "Bulb", "type": "Extended color light"}},
      "scenes": {
        "relax": {"name": "Relax", "type": "GroupScene", "group": "4", "lights": ["1"]},
        "read": {"name": "Read", "type": "GroupScene", "group": "4", "lights": ["1"]}
      },
      "sensors": {
        "12": {"name": "Hall presence", "type": "ZLLPresence", "state": {"presence": false,
               "lastupdated": "2026-12-18T09:40:00"}},
        "13": {"name": "Hall light", "type": "ZLLLightLevel", "state": {"lightlevel": 10001, "dark": true}}
      },
      "rules": {
        "1": {"name": "Hall on", "owner": "otherkey", "status": "enabled",
              "conditions": [{"address": "/sensors/12/state/presence", "operator": "eq", "value": "true"}],
              "actions": [{"address": "/groups/4/action", "method": "PUT", "body": {"on": true}}]}
      },
      "config": {"whitelist": {"otherkey": {"name": "Hue app#iPhone"}}}
    })")
        .object();
}

// The document once a set-up has been written to it: its status sensors from 90, its rules from 200.
inline QJsonObject withSetup(QJsonObject document, const pellanor::MotionSetup &setup)
{
    // The plan is made against a store that holds nothing, so the sensors and rules already in the
    // document have no influence on it.
    pellanor::V1Datastore empty { [] { return nullptr; } };
    const pellanor::SwitchPlan plan = pellanor::MotionCompiler::plan(setup, empty.snapshot());
    QJsonObject sensors = document.value(QStringLiteral("sensors")).toObject();
    QJsonObject rules = document.value(QStringLiteral("rules")).toObject();
    // Maps the plan's own sensor keys to the ids given out here. The rules refer to sensors by
    // key, so all sensors must be numbered before the first rule is resolved.
    std::map<std::string, std::string> ids;
    // The ids start well above the fixture's sensors 12 and 13, so none is overwritten. Two
    // planned sensors become "90" and "91", and two rules "200" and "201".
    int next = 90;
    for (const pellanor::PlannedSensor &sensor : plan.createSensors) {
        const QString id = QString::number(next++);
        ids[sensor.key] = pellanor::toStdString(id);
        QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(sensor.body.compactString())).object();
        // The status starts at 0, so conditions on the new sensor have a value to look at.
        body.insert(QStringLiteral("state"), QJsonObject { { QStringLiteral("status"), 0 } });
        sensors.insert(id, body);
    }
    next = 200;
    for (const pellanor::V1Rule &rule : plan.create) {
        const auto resolved = pellanor::SwitchPlan::resolve(rule, ids);
        // The resolved rule is dereferenced directly, so each key a rule uses must be among the
        // sensors created above.
        rules.insert(QString::number(next++),
            QJsonDocument::fromJson(QByteArray::fromStdString(resolved->body(true).compactString())).object());
    }
    // QJsonObject has value semantics: the two objects taken out above are copies and have to be
    // put back. The document itself came by value, so the caller's stays as it was.
    document.insert(QStringLiteral("sensors"), sensors);
    document.insert(QStringLiteral("rules"), rules);
    return document;
}

// An offline connection over `motionResources` and a classic store over a document.
struct MotionHome
{
    // Members are built in this order and destroyed in reverse, so the clock is there for as long
    // as the connection that is given it.
    pellanor::ManualClock clock;
    std::unique_ptr<pellanor::BridgeConnection> connection;
    // The store's connection lookup returns null, so its content comes from loadOffline.
    pellanor::V1Datastore store { [] { return nullptr; } };

    // Either side can be swapped on its own, for example MotionHome(withSetup(classicDocument(),
    // setup)) for a home where the set-up is already in place.
    explicit MotionHome(const QJsonObject &classic = classicDocument(), const char *resources = motionResources)
    {
        connection = std::make_unique<pellanor::BridgeConnection>(
            vrktest::bridgeInfo("HOME", "Home"), vrktest::keyFor("HOME"), nullptr, clock);
        connection->loadOffline(*vrktest::json(resources).asArray());
        load(classic);
    }
    // Goes through compact text because the store takes the library's own JSON type and not Qt's.
    // A test may call it again later to put a changed document in place.
    void load(const QJsonObject &classic)
    {
        store.loadOffline(vrktest::json(QJsonDocument(classic).toJson(QJsonDocument::Compact).toStdString()));
    }
    // The id index is built anew from the connection on each call, so a context made earlier does
    // not pick up resources loaded later.
    vantrelisk::AutomationContext ctx() { return { connection.get(), &store, pellanor::makeV1IDIndex(*connection) }; }
    // Looks up by device id because two fixture devices share the name "Hall sensor". The match is
    // returned by value, as the list it comes from ends with the loop.
    vantrelisk::MotionSensorInfo info(const std::string &deviceID)
    {
        for (vantrelisk::MotionSensorInfo &each : vantrelisk::MotionSensorInfo::all(*connection)) {
            if (each.id() == deviceID) {
                return each;
            }
        }
        // qFatal does not return, so a mistyped id ends the test program here and no return value
        // is needed.
        qFatal("no motion sensor %s", deviceID.c_str());
    }
};

}

#include <QTest>

#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/Simulator.h"

namespace motiontest
{

// The application's model over a paired simulator with the home and classic fixtures: the "Hallway sensor"
// (classic presence 5, light level 6) in the room Hallway, and another app's rule on it.
struct MotionWorld
{
    // The bridge is declared before the world and so outlives it on destruction: the model's
    // connections go first.
    std::unique_ptr<vrktest::SimulatedBridge> bridge;
    std::unique_ptr<vrktest::ModelWorld> world;
    // Borrowed from the model and null until start has found the connection.
    pellanor::BridgeConnection *connection = nullptr;

    // Returns false on failure because QVERIFY cannot be used in a function that returns a value;
    // the calling test has to check the result.
    bool start()
    {
        bridge = std::make_unique<vrktest::SimulatedBridge>();
        bridge->consequences = true;
        if (!bridge->start()) {
            return false;
        }
        world = std::make_unique<vrktest::ModelWorld>();
        const pellanor::BridgeInfo info = bridge->info();
        // The bridge and its credentials are stored under the same id before the model is loaded,
        // so that the model finds a paired bridge and connects to it.
        world->registry.upsert(info);
        world->credentials.save(bridge->bridgeCredentials(), pellanor::toQString(info.id));
        world->loadModel();
        if (!QTest::qWaitFor([&] { return world->model->connection(info.id) != nullptr; }, 10'000)) {
            return false;
        }
        connection = world->model->connection(info.id);
        // A connection object alone is not enough. The full sync makes the resources readable, and
        // the open event stream lets changes made from now on arrive as events.
        return QTest::qWaitFor(
            [&] { return connection->lastFullSync().has_value() && bridge->sim->eventStreamCount() > 0; }, 10'000);
    }

    pellanor::V1Datastore &store() const { return world->model->v1Stores().store(connection->id()); }
    vantrelisk::AutomationContext ctx() const
    {
        return { connection, &store(), pellanor::makeV1IDIndex(*connection) };
    }
    vantrelisk::ScreenContext screen() const { return { *connection, *world->model, world->clock, world->settings }; }

    bool load()
    {
        store().refresh();
        // Both conditions are needed: before the first load isLoading alone could be false with
        // nothing read, and after an earlier load lastRefresh already has a value.
        return QTest::qWaitFor([&] { return store().lastRefresh().has_value() && !store().isLoading(); }, 10'000);
    }

    vantrelisk::MotionSensorInfo hallway() const
    {
        for (vantrelisk::MotionSensorInfo &each : vantrelisk::MotionSensorInfo::all(*connection)) {
            if (each.device.name() == "Hallway sensor") {
                return each;
            }
        }
        qFatal("no hallway sensor");
    }

    // The classic writes, each as "<method> <path after the key>".
    QStringList classicWrites() const
    {
        QStringList found;
        for (const auto &request : bridge->sim->requests()) {
            const QStringList parts = request.path.split(u'/');
            // The leading slash makes the first part empty, so "/api/<key>/groups/4/action" has
            // "api" at index 1 and gives "PUT groups/4/action". Paths of three parts or fewer,
            // such as "/api" and "/api/<key>", are left out. The size is tested first to keep the
            // index in range.
            if (request.method != u"GET" && parts.size() > 3 && parts[1] == u"api") {
                found << request.method + u' ' + parts.mid(3).join(u'/');
            }
        }
        return found;
    }
};

}

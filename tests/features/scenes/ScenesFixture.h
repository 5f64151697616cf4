#pragma once

#include <memory>

#include <QAction>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>

#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

namespace scenestest
{

// Two rooms (Attic with the desk lamp and the strip, Bedroom with the ceiling) and one zone (Upstairs, the desk
// lamp). Attic: "Read" (static, recalled) and a scene without a name; Bedroom: "Relax" (dynamic palette) and
// "Concentrate"; Upstairs: "Sunset" with a gradient. "Lost" belongs to a room that is gone.
inline const char *const home = R"([
    {"id": "d1", "type": "device", "metadata": {"name": "Desk lamp"}, "services": [{"rid": "l1", "rtype": "light"}]},
    {"id": "d2", "type": "device", "metadata": {"name": "Strip"}, "services": [{"rid": "l2", "rtype": "light"}]},
    {"id": "d4", "type": "device", "metadata": {"name": "Ceiling"}, "services": [{"rid": "l4", "rtype": "light"}]},
    {"id": "l1", "type": "light", "owner": {"rid": "d1", "rtype": "device"}, "metadata": {"name": "Desk"},
     "on": {"on": true}, "dimming": {"brightness": 60.0}, "color": {"xy": {"x": 0.3, "y": 0.3}}},
    {"id": "l2", "type": "light", "owner": {"rid": "d2", "rtype": "device"}, "metadata": {"name": "Strip"},
     "on": {"on": false}, "dimming": {"brightness": 20.0}, "color": {"xy": {"x": 0.5, "y": 0.4}},
     "gradient": {"points": [], "points_capable": 5}},
    {"id": "l4", "type": "light", "owner": {"rid": "d4", "rtype": "device"}, "metadata": {"name": "Ceiling"},
     "on": {"on": true}, "dimming": {"brightness": 30.0},
     "color_temperature": {"mirek": 300, "mirek_valid": true,
                           "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}}},
    {"id": "ga", "type": "grouped_light", "owner": {"rid": "ra", "rtype": "room"}, "on": {"on": true}},
    {"id": "gb", "type": "grouped_light", "owner": {"rid": "rb", "rtype": "room"}, "on": {"on": false}},
    {"id": "ra", "type": "room", "metadata": {"name": "Attic", "archetype": "attic"},
     "children": [{"rid": "d1", "rtype": "device"}, {"rid": "d2", "rtype": "device"}],
     "services": [{"rid": "ga", "rtype": "grouped_light"}]},
    {"id": "rb", "type": "room", "metadata": {"name": "Bedroom", "archetype": "bedroom"},
     "children": [{"rid": "d4", "rtype": "device"}], "services": [{"rid": "gb", "rtype": "grouped_light"}]},
    {"id": "zu", "type": "zone", "metadata": {"name": "Upstairs", "archetype": "upstairs"},
     "children": [{"rid": "l1", "rtype": "light"}], "services": []},
    {"id": "sa", "type": "scene", "id_v1": "/scenes/AbC12", "metadata": {"name": "Read"},
     "group": {"rid": "ra", "rtype": "room"},
     "actions": [{"target": {"rid": "l1", "rtype": "light"},
                  "action": {"on": {"on": true}, "dimming": {"brightness": 80}, "color": {"xy": {"x": 0.55, "y": 0.4}}}},
                 {"target": {"rid": "l2", "rtype": "light"}, "action": {"on": {"on": false}}}],
     "status": {"active": "static", "last_recall": "2026-12-17T20:15:00.000Z"}},
    {"id": "sn", "type": "scene", "group": {"rid": "ra", "rtype": "room"},
     "actions": [{"target": {"rid": "l1", "rtype": "light"}, "action": {"on": {"on": true}}}]},
    {"id": "sb", "type": "scene", "metadata": {"name": "Relax"}, "group": {"rid": "rb", "rtype": "room"},
     "actions": [{"target": {"rid": "l4", "rtype": "light"},
                  "action": {"on": {"on": true}, "dimming": {"brightness": 40}, "color_temperature": {"mirek": 400}}}],
     "palette": {"color": [{"color": {"xy": {"x": 0.2, "y": 0.1}}, "dimming": {"brightness": 60}},
                           {"color": {"xy": {"x": 0.6, "y": 0.35}}, "dimming": {"brightness": 60}}],
                 "color_temperature": [{"color_temperature": {"mirek": 366}, "dimming": {"brightness": 50}}],
                 "dimming": [], "effects": []},
     "speed": 0.4, "auto_dynamic": true, "status": {"active": "dynamic_palette"}},
    {"id": "sc", "type": "scene", "metadata": {"name": "Concentrate"}, "group": {"rid": "rb", "rtype": "room"},
     "actions": [{"target": {"rid": "l4", "rtype": "light"},
                  "action": {"on": {"on": true}, "dimming": {"brightness": 100}, "color_temperature": {"mirek": 233}}}],
     "palette": {"color": [], "dimming": [{"brightness": 70}], "color_temperature": [], "effects": []},
     "status": {"active": "inactive"}},
    {"id": "sd", "type": "scene", "metadata": {"name": "Sunset"}, "group": {"rid": "zu", "rtype": "zone"},
     "actions": [{"target": {"rid": "l1", "rtype": "light"},
                  "action": {"on": {"on": true}, "dimming": {"brightness": 55},
                             "gradient": {"points": [{"color": {"xy": {"x": 0.6, "y": 0.38}}},
                                                     {"color": {"xy": {"x": 0.45, "y": 0.2}}}]}}}]},
    {"id": "sx", "type": "scene", "metadata": {"name": "Lost"}, "group": {"rid": "gone", "rtype": "room"},
     "actions": []}
])";

// A connection to a simulator seeded with `home`, synced and listening to events.
struct LiveHome
{
    QTemporaryDir dir;
    pellanor::ManualClock clock;
    std::unique_ptr<vrktest::SimulatedBridge> bridge;
    std::unique_ptr<pellanor::BridgeConnection> connection;

    bool start(const char *seed = home)
    {
        bridge = vrktest::startSeededBridge(dir, seed);
        if (!bridge) {
            return false;
        }
        connection = bridge->connect(clock);
        connection->connectToBridge();
        return QTest::qWaitFor([this] { return connection->lastFullSync().has_value(); })
            && QTest::qWaitFor([this] { return bridge->sim->eventStreamCount() == 1; });
    }

    void stop()
    {
        connection.reset();
        bridge.reset();
        testsupport::drainPostedEvents();
    }

    // The simulator's recorded writes once there are at least `count`, moving the clock so paced writes go out.
    QStringList writesAfter(int count)
    {
        QStringList writes;
        (void)QTest::qWaitFor([&] {
            clock.advance(std::chrono::milliseconds(50));
            writes = vrktest::recordedWrites(bridge->sim, 4);
            return writes.size() >= count;
        });
        return writes;
    }
};

// A menu's titles in order: "-" for a divider, "-- Title" for a section, "Sub >" then its items indented.
inline QStringList menuTitles(const QMenu &menu, const QString &prefix = {})
{
    QStringList titles;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator()) {
            titles << (action->text().isEmpty() ? QStringLiteral("-") : QStringLiteral("-- ") + action->text());
        } else if (action->menu()) {
            titles << prefix + action->text() + QStringLiteral(" >");
            titles << menuTitles(*action->menu(), prefix + QStringLiteral("  "));
        } else {
            titles << prefix + action->text();
        }
    }
    return titles;
}

inline QAction *findAction(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
        if (action->menu()) {
            if (QAction *inner = findAction(*action->menu(), text)) {
                return inner;
            }
        }
    }
    return nullptr;
}

}

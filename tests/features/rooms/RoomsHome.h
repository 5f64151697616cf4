/*
 * Seeds a simulated bridge with a small home and turns the requests that bridge has recorded into
 * lines a test can compare. A test starts the bridge, lets the program act on it, and then reads
 * the log as text such as "DELETE room/ra". Reads are left out and JSON bodies are reprinted in
 * one compact form, so expectations depend on neither polling nor spacing. The log covers
 * everything since it was last cleared, so a test that wants only its own writes clears it once
 * its connection has settled.
 */
#pragma once

#include <memory>

#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "pellanor/json/JSONValue.h"
#include "support/Awaiting.h"
#include "support/Simulator.h"

namespace roomstest
{

// Rooms by name: Attic (desk lamp and strip), Bedroom (wall switch and the ceiling, listed by its light as well);
// the porch lamp is in no room. One zone, Upstairs, holds the desk lamp. The attic has a scene and a smart scene.
inline const char *const home = R"([
    {"id": "b0", "type": "device", "metadata": {"name": "Bridge"}, "services": [{"rid": "br", "rtype": "bridge"}]},
    {"id": "br", "type": "bridge", "bridge_id": "001788fffe5a1b2c", "owner": {"rid": "b0", "rtype": "device"}},
    {"id": "d1", "type": "device", "metadata": {"name": "Desk lamp"},
     "product_data": {"product_name": "Hue go"}, "services": [{"rid": "l1", "rtype": "light"}]},
    {"id": "d2", "type": "device", "metadata": {"name": "Strip"},
     "product_data": {"product_name": "Hue lightstrip plus"}, "services": [{"rid": "l2", "rtype": "light"}]},
    {"id": "d3", "type": "device", "metadata": {"name": "Wall switch"},
     "product_data": {"product_name": "Hue dimmer switch"}, "services": []},
    {"id": "d4", "type": "device", "metadata": {"name": "Ceiling"},
     "product_data": {"product_name": "Hue white ambiance"}, "services": [{"rid": "l4", "rtype": "light"}]},
    {"id": "d5", "type": "device", "metadata": {"name": "Porch lamp"},
     "product_data": {"product_name": "Hue filament"}, "services": [{"rid": "l5", "rtype": "light"}]},
    {"id": "l1", "type": "light", "owner": {"rid": "d1", "rtype": "device"}, "metadata": {"name": "Desk"},
     "on": {"on": true}, "dimming": {"brightness": 60.0}, "color": {"xy": {"x": 0.3, "y": 0.3}}},
    {"id": "l2", "type": "light", "owner": {"rid": "d2", "rtype": "device"}, "metadata": {"name": "Strip"},
     "on": {"on": false}, "dimming": {"brightness": 20.0}, "color": {"xy": {"x": 0.5, "y": 0.4}},
     "gradient": {"points": []}},
    {"id": "l4", "type": "light", "owner": {"rid": "d4", "rtype": "device"}, "metadata": {"name": "Ceiling"},
     "on": {"on": true}, "dimming": {"brightness": 30.0},
     "color_temperature": {"mirek": 300, "mirek_valid": true,
                           "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}}},
    {"id": "l5", "type": "light", "owner": {"rid": "d5", "rtype": "device"}, "on": {"on": false}},
    {"id": "ga", "type": "grouped_light", "owner": {"rid": "ra", "rtype": "room"},
     "on": {"on": true}, "dimming": {"brightness": 44.5}},
    {"id": "gb", "type": "grouped_light", "owner": {"rid": "rb", "rtype": "room"},
     "on": {"on": true}, "dimming": {"brightness": 30.0}},
    {"id": "gu", "type": "grouped_light", "owner": {"rid": "zu", "rtype": "zone"}, "on": {"on": true}},
    {"id": "ra", "type": "room", "metadata": {"name": "Attic", "archetype": "attic"},
     "children": [{"rid": "d1", "rtype": "device"}, {"rid": "d2", "rtype": "device"}],
     "services": [{"rid": "ga", "rtype": "grouped_light"}]},
    {"id": "rb", "type": "room", "metadata": {"name": "Bedroom", "archetype": "bedroom"},
     "children": [{"rid": "d4", "rtype": "device"}, {"rid": "d3", "rtype": "device"}, {"rid": "l4", "rtype": "light"}],
     "services": [{"rid": "gb", "rtype": "grouped_light"}]},
    {"id": "zu", "type": "zone", "metadata": {"name": "Upstairs", "archetype": "upstairs"},
     "children": [{"rid": "l1", "rtype": "light"}], "services": [{"rid": "gu", "rtype": "grouped_light"}]},
    {"id": "sa", "type": "scene", "metadata": {"name": "Read"}, "group": {"rid": "ra", "rtype": "room"},
     "actions": []},
    {"id": "sb", "type": "scene", "metadata": {"name": "Relax"}, "group": {"rid": "rb", "rtype": "room"},
     "actions": []},
    {"id": "ss", "type": "smart_scene", "metadata": {"name": "Natural light"},
     "group": {"rid": "ra", "rtype": "room"}}
])";

// The simulator seeded with `home`, paired.
inline std::unique_ptr<vrktest::SimulatedBridge> startBridge(QTemporaryDir &dir)
{
    // This is the home of this namespace. The room page's header has a constant and a function
    // with the same names in its own namespace, so callers qualify them to get the right seed.
    return vrktest::startSeededBridge(dir, home);
}

// Brings a request body to one spelling by parsing and reprinting it, so `{ "on": { "on": false }
// }` and `{"on":{"on":false}}` compare equal. Expected lines in the tests must therefore be
// written in the compact form.
inline QString normalized(const QByteArray &json)
{
    const auto value = pellanor::JSONValue::parse(json.toStdString());
    // A body that does not parse is returned as it was sent, so it still appears in the list and
    // in the message of a failed comparison.
    return value ? QString::fromStdString(value->compactString()) : QString::fromUtf8(json);
}

// The writes the bridge received, as "METHOD type/id body", oldest first.
inline QStringList writes(vrktest::SimulatedBridge &bridge)
{
    QStringList list;
    for (const auto &request : bridge.sim->requests()) {
        // Syncing and refreshing send reads at times a test does not control; skipping them lets a
        // test compare the list exactly.
        if (request.method == QStringLiteral("GET")) {
            continue;
        }
        // The cut goes by the length of the prefix and does not look at its text: the 18
        // characters are dropped from "/clip/v2/resource/room/ra" and "room/ra" is left. It holds
        // for requests to the resource endpoints, which is what these tests record.
        QString line = request.method + u' ' + request.path.mid(QStringLiteral("/clip/v2/resource/").size());
        // A request without a body gets no trailing space, so a delete reads exactly "DELETE
        // room/ra".
        if (!request.body.isEmpty()) {
            line += u' ' + normalized(request.body);
        }
        list.append(line);
    }
    return list;
}

}

/*
 * Supplies a whole simulated home as a list of JSON resources, together with a helper that starts
 * a bridge filled with it. The resources form a graph joined by ids: a device names its services,
 * a service names its owner, rooms hold devices while the zone holds lights directly, and scenes
 * point at their group. A new resource therefore has to be entered at both ends, for example a
 * lamp in its device's services and the device in a room's children. The states are fixed numbers
 * that do not follow from each other: the Attic's grouped light reports 44.5 although its one lit
 * lamp is at 60.
 */
#pragma once

#include <memory>

#include <QTemporaryDir>

#include "support/Simulator.h"

namespace roompage
{

// The Attic holds a colour lamp, a gradient strip that is off, a wall switch on a low battery and a motion sensor
// that also has a button; the Bedroom a white ceiling light; the zone Upstairs the attic's lamp and the porch
// lamp, which is in no room. The Attic has two scenes (one with a palette, running) and a smart scene; the
// Bedroom's smart scene is not the Attic's.
inline const char *const home = R"([
    {"id": "b0", "type": "device", "metadata": {"name": "Bridge"}, "services": [{"rid": "br", "rtype": "bridge"}]},
    {"id": "br", "type": "bridge", "bridge_id": "001788fffe5a1b2c", "owner": {"rid": "b0", "rtype": "device"}},
    {"id": "d1", "type": "device", "metadata": {"name": "Desk lamp"}, "product_data": {"product_name": "Hue go"},
     "services": [{"rid": "l1", "rtype": "light"}]},
    {"id": "d2", "type": "device", "metadata": {"name": "Strip"},
     "product_data": {"product_name": "Hue lightstrip plus"}, "services": [{"rid": "l2", "rtype": "light"}]},
    {"id": "d3", "type": "device", "metadata": {"name": "Wall switch"},
     "product_data": {"product_name": "Hue dimmer switch"},
     "services": [{"rid": "bt3", "rtype": "button"}, {"rid": "p3", "rtype": "device_power"}]},
    {"id": "d6", "type": "device", "metadata": {"name": "Hall sensor"},
     "services": [{"rid": "bt6", "rtype": "button"}, {"rid": "m6", "rtype": "motion"}, {"rid": "p6", "rtype": "device_power"}]},
    {"id": "d4", "type": "device", "metadata": {"name": "Ceiling"},
     "product_data": {"product_name": "Hue white ambiance"}, "services": [{"rid": "l4", "rtype": "light"}]},
    {"id": "d5", "type": "device", "metadata": {"name": "Porch lamp"}, "services": [{"rid": "l5", "rtype": "light"}]},
    {"id": "bt3", "type": "button", "owner": {"rid": "d3", "rtype": "device"}},
    {"id": "bt6", "type": "button", "owner": {"rid": "d6", "rtype": "device"}},
    {"id": "m6", "type": "motion", "owner": {"rid": "d6", "rtype": "device"}, "enabled": true,
     "motion": {"motion": false, "motion_valid": true}},
    {"id": "p3", "type": "device_power", "owner": {"rid": "d3", "rtype": "device"},
     "power_state": {"battery_state": "low", "battery_level": 15}},
    {"id": "p6", "type": "device_power", "owner": {"rid": "d6", "rtype": "device"},
     "power_state": {"battery_state": "normal", "battery_level": 80}},
    {"id": "l1", "type": "light", "owner": {"rid": "d1", "rtype": "device"}, "metadata": {"name": "Hue lamp 3"},
     "on": {"on": true}, "dimming": {"brightness": 60.0},
     "color": {"xy": {"x": 0.3, "y": 0.3}, "gamut_type": "C"},
     "color_temperature": {"mirek": null, "mirek_valid": false,
                           "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}},
     "signaling": {"signal_values": ["no_signal", "on_off"]}},
    {"id": "l2", "type": "light", "owner": {"rid": "d2", "rtype": "device"}, "metadata": {"name": "Strip"},
     "on": {"on": false}, "dimming": {"brightness": 20.0}, "color": {"xy": {"x": 0.5, "y": 0.4}, "gamut_type": "C"},
     "signaling": {"signal_values": ["no_signal", "on_off"]}},
    {"id": "l4", "type": "light", "owner": {"rid": "d4", "rtype": "device"}, "metadata": {"name": "Ceiling"},
     "on": {"on": true}, "dimming": {"brightness": 30.0},
     "color_temperature": {"mirek": 300, "mirek_valid": true,
                           "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}}},
    {"id": "l5", "type": "light", "owner": {"rid": "d5", "rtype": "device"}, "metadata": {"name": "Porch"},
     "on": {"on": false}},
    {"id": "ga", "type": "grouped_light", "owner": {"rid": "ra", "rtype": "room"},
     "on": {"on": true}, "dimming": {"brightness": 44.5}},
    {"id": "gb", "type": "grouped_light", "owner": {"rid": "rb", "rtype": "room"},
     "on": {"on": true}, "dimming": {"brightness": 30.0}},
    {"id": "gu", "type": "grouped_light", "owner": {"rid": "zu", "rtype": "zone"}, "on": {"on": true}},
    {"id": "ra", "type": "room", "id_v1": "/groups/1", "metadata": {"name": "Attic", "archetype": "attic"},
     "children": [{"rid": "d1", "rtype": "device"}, {"rid": "d2", "rtype": "device"},
                  {"rid": "d3", "rtype": "device"}, {"rid": "d6", "rtype": "device"}],
     "services": [{"rid": "ga", "rtype": "grouped_light"}]},
    {"id": "rb", "type": "room", "metadata": {"name": "Bedroom", "archetype": "bedroom"},
     "children": [{"rid": "d4", "rtype": "device"}], "services": [{"rid": "gb", "rtype": "grouped_light"}]},
    {"id": "zu", "type": "zone", "metadata": {"name": "Upstairs", "archetype": "upstairs"},
     "children": [{"rid": "l1", "rtype": "light"}, {"rid": "l5", "rtype": "light"}],
     "services": [{"rid": "gu", "rtype": "grouped_light"}]},
    {"id": "sa", "type": "scene", "metadata": {"name": "Read"}, "group": {"rid": "ra", "rtype": "room"},
     "actions": [], "status": {"active": "inactive"}},
    {"id": "sc", "type": "scene", "metadata": {"name": "Sunset glow"}, "group": {"rid": "ra", "rtype": "room"},
     "actions": [], "status": {"active": "dynamic_palette"},
     "palette": {"color": [{"color": {"xy": {"x": 0.6, "y": 0.35}}, "dimming": {"brightness": 80}},
                           {"color": {"xy": {"x": 0.2, "y": 0.2}}, "dimming": {"brightness": 60}}],
                 "dimming": [], "color_temperature": []}},
    {"id": "sb", "type": "scene", "metadata": {"name": "Relax"}, "group": {"rid": "rb", "rtype": "room"},
     "actions": []},
    {"id": "ss", "type": "smart_scene", "metadata": {"name": "Natural light"},
     "group": {"rid": "ra", "rtype": "room"}, "state": "inactive",
     "week_timeslots": [], "active_timeslot": {"timeslot_id": 0, "weekday": "monday"}},
    {"id": "sz", "type": "smart_scene", "metadata": {"name": "Bedtime"},
     "group": {"rid": "rb", "rtype": "room"}, "state": "active", "week_timeslots": []}
])";

// The simulator seeded with `json`, paired.
inline std::unique_ptr<vrktest::SimulatedBridge> startBridge(QTemporaryDir &dir, const char *json = home)
{
    // The default argument seeds the home above; a test that needs other resources passes its own
    // JSON array text instead. The caller owns the returned bridge and also keeps ownership of
    // `dir`, which is only borrowed by reference. Because the default is a pointer to a string
    // constant, tests share the text but not the state: what one test changes on its bridge does
    // not alter the seed of the next. Resources cannot be added by passing a fragment, since
    // `json` replaces the whole home and is not merged with it.
    return vrktest::startSeededBridge(dir, json);
}

}

#pragma once

#include <string>

#include <QString>

namespace effectstest
{

// Lamp (colour, on at 40 %, offers its own "candle", "fire" and "prism" and the timed sunrise and sunset) and Shelf
// (white ambiance at 366 mirek, only the older effect block with "candle") in the Living room; Spot (colour, off);
// the Reading zone holds Shelf and Spot; then `extra` colour lights "Extra n", on at n %.
inline std::string effectsHome(int extra = 0)
{
    QString json = QStringLiteral(R"([
    {"id": "d1", "type": "device", "metadata": {"name": "Lamp"}, "services": [{"rid": "l1", "rtype": "light"}]},
    {"id": "d2", "type": "device", "metadata": {"name": "Shelf"}, "services": [{"rid": "l2", "rtype": "light"}]},
    {"id": "d3", "type": "device", "metadata": {"name": "Spot"}, "services": [{"rid": "l3", "rtype": "light"}]},
    {"id": "l1", "type": "light", "owner": {"rid": "d1", "rtype": "device"}, "metadata": {"name": "Lamp"},
     "on": {"on": true}, "dimming": {"brightness": 40.0}, "color": {"xy": {"x": 0.4, "y": 0.4}, "gamut_type": "C"},
     "effects_v2": {"action": {"effect_values": ["no_effect", "candle", "fire", "prism"]},
                    "status": {"effect": "no_effect", "effect_values": ["no_effect", "candle", "fire", "prism"]}},
     "timed_effects": {"status": "no_effect", "status_values": ["no_effect", "sunrise", "sunset"],
                       "effect_values": ["no_effect", "sunrise", "sunset"]}},
    {"id": "l2", "type": "light", "owner": {"rid": "d2", "rtype": "device"}, "metadata": {"name": "Shelf"},
     "on": {"on": true}, "dimming": {"brightness": 80.0},
     "color_temperature": {"mirek": 366, "mirek_valid": true,
                           "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}},
     "effects": {"status": "no_effect", "status_values": ["no_effect", "candle"],
                 "effect_values": ["no_effect", "candle"]}},
    {"id": "l3", "type": "light", "owner": {"rid": "d3", "rtype": "device"}, "metadata": {"name": "Spot"},
     "on": {"on": false}, "dimming": {"brightness": 20.0}, "color": {"xy": {"x": 0.3, "y": 0.3}}},
    {"id": "r1", "type": "room", "metadata": {"name": "Living room", "archetype": "living_room"},
     "children": [{"rid": "d1", "rtype": "device"}, {"rid": "d2", "rtype": "device"}], "services": []},
    {"id": "z1", "type": "zone", "metadata": {"name": "Reading", "archetype": "reading"},
     "children": [{"rid": "l2", "rtype": "light"}, {"rid": "l3", "rtype": "light"}], "services": []})");
    for (int n = 1; n <= extra; ++n) {
        json += QStringLiteral(R"(,
    {"id": "x%1", "type": "light", "owner": {"rid": "dx%1", "rtype": "device"}, "metadata": {"name": "Extra %1"},
     "on": {"on": true},
     "dimming": {"brightness": %1.0}, "color": {"xy": {"x": 0.3, "y": 0.3}}})")
                    .arg(n);
    }
    json += QStringLiteral("\n]");
    return json.toStdString();
}

}

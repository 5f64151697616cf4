#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "pellanor/store/BridgeConnection.h"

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

// `own` colour lights "n1".. that offer "candle", the first `playing` of them playing it already, in turns off, on
// at a colour and on at a colour temperature; then `driven` colour lights "a1".. without effects of their own.
inline std::string candleHome(int own, int playing, int driven)
{
    using namespace Qt::StringLiterals;
    QStringList items;
    for (int n = 1; n <= own; ++n) {
        QString state;
        switch (n % 3) {
        case 0:
            state = uR"("on": {"on": false}, "dimming": {"brightness": 30.0}, "color": {"xy": {"x": 0.3, "y": 0.3}})"_s;
            break;
        case 1:
            state = uR"("on": {"on": true}, "dimming": {"brightness": %1.0}, "color": {"xy": {"x": 0.5, "y": 0.4}})"_s
                        .arg(10 + n % 80);
            break;
        default:
            state = uR"("on": {"on": true}, "dimming": {"brightness": %1.0},
                "color": {"xy": {"x": 0.45, "y": 0.41}},
                "color_temperature": {"mirek": %2, "mirek_valid": true,
                                      "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}})"_s.arg(20 + n % 70)
                        .arg(200 + n % 250);
        }
        items << uR"({"id": "n%1", "type": "light", "owner": {"rid": "dn%1", "rtype": "device"},
            "metadata": {"name": "Own %1"}, %2,
            "effects_v2": {"action": {"effect_values": ["no_effect", "candle", "fire"]},
                           "status": {"effect": "%3", "effect_values": ["no_effect", "candle", "fire"]}}})"_s.arg(n)
                     .arg(state, n <= playing ? u"candle"_s : u"no_effect"_s);
    }
    for (int n = 1; n <= driven; ++n) {
        items << uR"({"id": "a%1", "type": "light", "owner": {"rid": "da%1", "rtype": "device"},
            "metadata": {"name": "Driven %1"}, "on": {"on": true},
            "dimming": {"brightness": %2.0}, "color": {"xy": {"x": 0.35, "y": 0.3}, "gamut_type": "C"}})"_s.arg(n)
                     .arg(5 + n % 90);
    }
    return QString(u"["_s + items.join(u",\n"_s) + u"]"_s).toStdString();
}

// A home's resources with the home itself and its grouped light "home-light" added.
inline std::string withHome(const std::string &resources)
{
    const std::string home = R"({"id": "home", "type": "bridge_home", "children": [],
        "services": [{"rid": "home-light", "rtype": "grouped_light"}]},
        {"id": "home-light", "type": "grouped_light", "owner": {"rid": "home", "rtype": "bridge_home"},
         "on": {"on": true}, "dimming": {"brightness": 50.0}},)";
    return "[" + home + resources.substr(resources.find('[') + 1);
}

// The ids of candleHome's lights: those with their own effect, those without, and both, own first.
struct CandleLights
{
    std::vector<std::string> own;
    std::vector<std::string> driven;
    std::vector<std::string> all;
};

inline CandleLights candleLights(int own, int driven)
{
    CandleLights ids;
    for (int n = 1; n <= own; ++n) {
        ids.own.push_back("n" + std::to_string(n));
    }
    for (int n = 1; n <= driven; ++n) {
        ids.driven.push_back("a" + std::to_string(n));
    }
    ids.all = ids.own;
    ids.all.insert(ids.all.end(), ids.driven.begin(), ids.driven.end());
    return ids;
}

// The light `id` as the connection's store holds it; empty when it holds none.
inline QJsonObject storedLight(pellanor::BridgeConnection &connection, const std::string &id)
{
    const pellanor::JSONValue *record = connection.bucket(pellanor::ResourceType::light).find(id);
    return record ? QJsonDocument::fromJson(QByteArray::fromStdString(record->compactString())).object()
                  : QJsonObject();
}

// What a put-back restores of a light: whether it is on and, when it is, its level and colour.
inline QString stateOf(const QJsonObject &light)
{
    using namespace Qt::StringLiterals;
    const auto at = [&](const char *block, const char *member) {
        return light.value(QLatin1String(block)).toObject().value(QLatin1String(member));
    };
    if (!at("on", "on").toBool()) {
        return u"off"_s;
    }
    QString state = u"on %1"_s.arg(at("dimming", "brightness").toDouble());
    if (at("color_temperature", "mirek_valid").toBool()) {
        return state + u" mirek %1"_s.arg(at("color_temperature", "mirek").toInt());
    }
    const QJsonObject xy = at("color", "xy").toObject();
    return state + u" xy %1,%2"_s.arg(xy.value(u"x"_s).toDouble()).arg(xy.value(u"y"_s).toDouble());
}

inline QString effectOf(const QJsonObject &light)
{
    using namespace Qt::StringLiterals;
    return light.value(u"effects_v2"_s).toObject().value(u"status"_s).toObject().value(u"effect"_s).toString();
}

}

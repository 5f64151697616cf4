#include "bridge-sim/TimedEffects.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

namespace
{

QJsonValue rangeMember(const QJsonObject &object, std::initializer_list<QString> path)
{
    QJsonValue value = object;
    for (const QString &key : path) {
        value = value.toObject().value(key);
    }
    return value;
}

bool outsideRange(const QJsonValue &value, double low, double high)
{
    return value.isDouble() && (value.toDouble() < low || value.toDouble() > high);
}

}

std::optional<QString> outOfRange(const QJsonObject &light, const QJsonObject &body)
{
    const QString description = u"invalid value for %1: out of range"_s;
    if (outsideRange(rangeMember(body, { u"dimming"_s, u"brightness"_s }), 0, 100)) {
        return description.arg(u"dimming.brightness"_s);
    }
    const QJsonValue xy = rangeMember(body, { u"color"_s, u"xy"_s });
    if (outsideRange(rangeMember(xy.toObject(), { u"x"_s }), 0, 1) || outsideRange(rangeMember(xy.toObject(), { u"y"_s }), 0, 1)) {
        return description.arg(u"color.xy"_s);
    }
    const QJsonObject schema = rangeMember(light, { u"color_temperature"_s, u"mirek_schema"_s }).toObject();
    const QJsonValue mirek = rangeMember(body, { u"color_temperature"_s, u"mirek"_s });
    if (!schema.isEmpty()
        && outsideRange(mirek, schema.value(u"mirek_minimum"_s).toDouble(), schema.value(u"mirek_maximum"_s).toDouble())) {
        return description.arg(u"color_temperature.mirek"_s);
    }
    return std::nullopt;
}

QJsonObject timedEffectEnd(const QString &effect)
{
    QJsonObject end { { u"timed_effects"_s, QJsonObject { { u"status"_s, u"no_effect"_s } } } };
    if (effect == u"sunrise"_s) {
        end.insert(u"on"_s, QJsonObject { { u"on"_s, true } });
    } else if (effect == u"sunset"_s) {
        end.insert(u"on"_s, QJsonObject { { u"on"_s, false } });
    }
    return end;
}

}

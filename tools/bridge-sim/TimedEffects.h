#pragma once

#include <optional>

#include <QJsonObject>
#include <QString>

namespace vantrelisk::sim
{

// A light body asking for more than the light can do: brightness outside 0…100, xy outside 0…1, or mirek outside
// the light's schema. The 400 description, else nullopt.
std::optional<QString> outOfRange(const QJsonObject &light, const QJsonObject &body);

// What a light becomes when its timed effect has run its course: no effect, and a sunrise leaves it on while a
// sunset leaves it off.
QJsonObject timedEffectEnd(const QString &effect);

}

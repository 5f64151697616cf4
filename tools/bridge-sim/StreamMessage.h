#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

namespace vantrelisk::sim
{

// One HueStream datagram as the endpoint received it.
struct StreamFrame
{
    struct Channel
    {
        quint8 id = 0;
        quint16 a = 0; // red, or x
        quint16 b = 0; // green, or y
        quint16 c = 0; // blue, or brightness
        bool operator==(const Channel &) const = default;
    };

    qint64 arrivalMs = 0; // on the simulator's clock
    quint8 sequence = 0;
    quint8 colorSpace = 0; // 0 RGB, 1 xy + brightness
    QString areaId;
    QList<Channel> channels;
};

// Decodes a HueStream 2.0 message; nullopt for anything else. The simulator's own reading, independent of the
// application's encoder.
std::optional<StreamFrame> decodeStreamMessage(const QByteArray &message);

}

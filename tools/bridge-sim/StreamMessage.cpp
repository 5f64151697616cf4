#include "bridge-sim/StreamMessage.h"

#include <algorithm>

namespace vantrelisk::sim
{

namespace
{

constexpr int headerBytes = 52;
constexpr int channelBytes = 7;

}

std::optional<StreamFrame> decodeStreamMessage(const QByteArray &message)
{
    if (message.size() < headerBytes || (message.size() - headerBytes) % channelBytes != 0
        || !message.startsWith("HueStream")) {
        return std::nullopt;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(message.constData());
    if (bytes[9] != 2 || bytes[14] > 1) {
        return std::nullopt;
    }
    StreamFrame frame;
    frame.sequence = bytes[11];
    frame.colorSpace = bytes[14];
    const QByteArray id = message.mid(16, 36);
    if (std::any_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return std::nullopt;
    }
    frame.areaId = QString::fromLatin1(id);
    for (qsizetype at = headerBytes; at < message.size(); at += channelBytes) {
        const unsigned char *r = bytes + at;
        frame.channels.append({ .id = r[0],
            .a = quint16((r[1] << 8) | r[2]),
            .b = quint16((r[3] << 8) | r[4]),
            .c = quint16((r[5] << 8) | r[6]) });
    }
    return frame;
}

}

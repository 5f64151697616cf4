// Reads arbitrary bytes as a HueStream datagram and as a stored client key. A datagram that decodes must encode
// back to the same bytes (version and reserved bytes aside) whenever the encoder accepts its id and channel
// count; a key that decodes must write back as the same digits.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <QString>

#include "pellanor/entertainment/HueStreamPacket.h"

namespace
{

using namespace pellanor;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<HueStreamPacket::Decoded> decoded = HueStreamPacket::decode(bytes)) {
        check(bytes.size() == 52 + 7 * qsizetype(decoded->channels.size()));
        std::vector<HueStreamChannelValue> values;
        for (const HueStreamPacket::RawChannel &raw : decoded->channels) {
            values.push_back({ .channelID = raw.id, .a = raw.a / 65535.0, .b = raw.b / 65535.0, .c = raw.c / 65535.0 });
        }
        try {
            const QByteArray again = HueStreamPacket::encode(
                decoded->configurationID, decoded->sequence, decoded->colorSpace, values);
            const auto redecoded = HueStreamPacket::decode(again);
            check(redecoded.has_value());
            check(redecoded->channels == decoded->channels);
            check(redecoded->sequence == decoded->sequence && redecoded->colorSpace == decoded->colorSpace);
            check(again.mid(52) == bytes.mid(52));
        } catch (const HueStreamPacket::EncodingError &) {
            // Upper-case ids and more than 20 channels decode but are not the encoder's to write.
        }
    }
    const QString text = QString::fromUtf8(bytes);
    if (const std::optional<QByteArray> key = bytesFromHueHex(text)) {
        check(QString::fromLatin1(key->toHex()) == text.trimmed().toLower());
    }
    return 0;
}

/*
 * Converts light frames to and from the binary HueStream datagram, and parses the hex form of the
 * client key. Encoding lowercases and checks the area id, writes a fixed header and id, then
 * appends one seven-byte record per channel with its values quantised to 16 bits. Decoding walks
 * the same layout backwards but leaves the values as raw integers. Both directions share the
 * length constants, so a change of layout has to be made in both.
 */
#include "pellanor/entertainment/HueStreamPacket.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QString>

#include "pellanor/core/Text.h"

namespace pellanor
{

std::optional<HueStreamColorSpace> hueStreamColorSpaceFromRaw(std::uint8_t raw)
{
    switch (raw) {
    case 0:
        return HueStreamColorSpace::rgb;
    case 1:
        return HueStreamColorSpace::xyBrightness;
    default:
        return std::nullopt;
    }
}

// Clamped before narrowing: a plain cast would wrap 256 to channel 0 and address another light.
static std::uint8_t clampedChannel(std::int64_t channel)
{
    return std::uint8_t(std::clamp<std::int64_t>(channel, 0, 255));
}

HueStreamChannelValue HueStreamChannelValue::rgb(std::int64_t channel, const RGB &color)
{
    return { .channelID = clampedChannel(channel), .a = color.r, .b = color.g, .c = color.b };
}

HueStreamChannelValue HueStreamChannelValue::xy(std::int64_t channel, const XY &xy, double brightness)
{
    return { .channelID = clampedChannel(channel), .a = xy.x, .b = xy.y, .c = brightness };
}

namespace HueStreamPacket
{

std::uint16_t quantise(double value) noexcept
{
    // Tested first because a NaN passes through `std::clamp`, and converting it to an integer is
    // undefined. Infinity gives 0 too, not full scale. For an ordinary value, 0.5 × 65535 =
    // 32767.5 rounds to 32768.
    if (!std::isfinite(value)) {
        return 0;
    }
    return std::uint16_t(std::round(std::clamp(value, 0.0, 1.0) * 65535.0));
}

// ASCII ids are lowered byte by byte, with no locale and no string conversion. Other text takes
// the Unicode path, which may change the byte count, so `encode` measures the length afterwards.
static std::string lowerCased(const std::string &id)
{
    const bool ascii = std::all_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string lower = id;
        std::transform(lower.begin(), lower.end(), lower.begin(),
            [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        return lower;
    }
    return toStdString(toQString(id).toLower());
}

void encode(QByteArray &out, const std::string &configurationID, std::uint8_t sequence,
    HueStreamColorSpace colorSpace, std::span<const HueStreamChannelValue> channels)
{
    const std::string id = lowerCased(configurationID);
    // Both checks come before `out` is touched, so a throw leaves the caller's buffer as it was.
    if (id.size() != std::size_t(configurationIDLength)) {
        throw EncodingError(InvalidConfigurationID { configurationID });
    }
    if (channels.size() > std::size_t(maxChannels)) {
        throw EncodingError(TooManyChannels { channels.size() });
    }
    // 16 + 36 + 7 per channel: three channels make 73 bytes, the full twenty make 192.
    const qsizetype size = headerLength + configurationIDLength + bytesPerChannel * qsizetype(channels.size());
    out.resize(size);
    auto *bytes = reinterpret_cast<unsigned char *>(out.data());
    std::memcpy(bytes, protocolName.data(), protocolName.size());
    // Seven bytes that follow the nine of the name and fill the header to 16. They land at offsets
    // 9 to 15, so the sequence is at 11 and the colour space at 14, where `decode` reads them.
    const unsigned char header[] = { 0x02, 0x00, sequence, 0x00, 0x00, std::uint8_t(colorSpace), 0x00 };
    std::memcpy(bytes + protocolName.size(), header, sizeof header);
    std::memcpy(bytes + headerLength, id.data(), id.size());
    unsigned char *record = bytes + headerLength + configurationIDLength;
    for (const HueStreamChannelValue &channel : channels) {
        record[0] = channel.channelID;
        const std::uint16_t values[] = { quantise(channel.a), quantise(channel.b), quantise(channel.c) };
        for (int i = 0; i < 3; ++i) {
            // High byte first, whatever the host's byte order: 32768 is written as 0x80, 0x00.
            record[1 + 2 * i] = std::uint8_t(values[i] >> 8);
            record[2 + 2 * i] = std::uint8_t(values[i] & 0xFF);
        }
        record += bytesPerChannel;
    }
}

QByteArray encode(const std::string &configurationID, std::uint8_t sequence, HueStreamColorSpace colorSpace,
    std::span<const HueStreamChannelValue> channels)
{
    QByteArray out;
    encode(out, configurationID, sequence, colorSpace, channels);
    return out;
}

// The version bytes are handed to the caller as read, without being compared to what `encode`
// writes.
std::optional<Decoded> decode(const QByteArray &datagram)
{
    const qsizetype minimum = headerLength + configurationIDLength;
    // Makes the fixed offsets read below valid, up to the end of the id.
    if (datagram.size() < minimum) {
        return std::nullopt;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(datagram.constData());
    if (std::memcmp(bytes, protocolName.data(), protocolName.size()) != 0) {
        return std::nullopt;
    }
    const std::optional<HueStreamColorSpace> colorSpace = hueStreamColorSpaceFromRaw(bytes[14]);
    // What follows the 52 fixed bytes must be whole records: 66 bytes leave 14, two channels,
    // while 60 leave 8 and are refused. No records at all is accepted.
    if (!colorSpace || (datagram.size() - minimum) % bytesPerChannel != 0) {
        return std::nullopt;
    }
    std::string id(reinterpret_cast<const char *>(bytes + headerLength), std::size_t(configurationIDLength));
    if (std::any_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return std::nullopt;
    }
    Decoded decoded { .majorVersion = bytes[9],
        .minorVersion = bytes[10],
        .sequence = bytes[11],
        .colorSpace = *colorSpace,
        .configurationID = std::move(id),
        .channels = {} };
    const qsizetype count = (datagram.size() - minimum) / bytesPerChannel;
    decoded.channels.reserve(std::size_t(count));
    for (qsizetype k = 0; k < count; ++k) {
        const unsigned char *r = bytes + minimum + k * bytesPerChannel;
        decoded.channels.push_back({ .id = r[0],
            .a = std::uint16_t((r[1] << 8) | r[2]),
            .b = std::uint16_t((r[3] << 8) | r[4]),
            .c = std::uint16_t((r[5] << 8) | r[6]) });
    }
    return decoded;
}

}

// Accepts ASCII only; `QChar::isDigit` would also let through digits of other scripts. -1 marks
// anything else.
static int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

// Each pair of digits gives one byte, the first being the high half: "0aFF" gives 0x0A, 0xFF. One
// bad digit rejects the whole text, so no partial key is returned.
std::optional<QByteArray> bytesFromHueHex(const QString &text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() % 2 != 0) {
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int high = hexDigit(digits[i]);
        const int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.append(char((high << 4) | low));
    }
    return bytes;
}

}

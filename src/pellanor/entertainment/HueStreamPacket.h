#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QString>

#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

enum class HueStreamColorSpace : std::uint8_t
{
    rgb = 0,
    xyBrightness = 1,
};

inline constexpr std::array<HueStreamColorSpace, 2> allHueStreamColorSpaces { HueStreamColorSpace::rgb,
    HueStreamColorSpace::xyBrightness };
std::optional<HueStreamColorSpace> hueStreamColorSpaceFromRaw(std::uint8_t raw);

// One channel of a frame before quantisation; values nominally 0…1 and not clamped here.
struct HueStreamChannelValue
{
    std::uint8_t channelID = 0;
    double a = 0; // red, or x
    double b = 0; // green, or y
    double c = 0; // blue, or brightness

    // The channel is clamped to 0…255; the values are kept as given.
    static HueStreamChannelValue rgb(std::int64_t channel, const RGB &color);
    static HueStreamChannelValue xy(std::int64_t channel, const XY &xy, double brightness);
    bool operator==(const HueStreamChannelValue &) const = default;
    auto hashedFields() const { return std::tie(channelID, a, b, c); }
};

// The HueStream 2.0 datagram: a 16-byte header, the area id and up to 20 channel records.
namespace HueStreamPacket
{

inline constexpr std::array<char, 9> protocolName { 'H', 'u', 'e', 'S', 't', 'r', 'e', 'a', 'm' };
inline constexpr int headerLength = 16;
inline constexpr int configurationIDLength = 36;
inline constexpr int bytesPerChannel = 7;
inline constexpr int maxChannels = 20;

struct InvalidConfigurationID
{
    std::string id; // as the caller passed it
    bool operator==(const InvalidConfigurationID &) const = default;
};
struct TooManyChannels
{
    std::size_t count = 0;
    bool operator==(const TooManyChannels &) const = default;
};
using EncodingError = std::variant<InvalidConfigurationID, TooManyChannels>;

struct RawChannel
{
    std::uint8_t id = 0;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    bool operator==(const RawChannel &) const = default;
};

struct Decoded
{
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;
    std::uint8_t sequence = 0;
    HueStreamColorSpace colorSpace = HueStreamColorSpace::rgb;
    std::string configurationID;
    std::vector<RawChannel> channels;
    bool operator==(const Decoded &) const = default;
};

// The wire form of one value: non-finite gives 0, else clamped to 0…1, × 65535, rounded half away from zero.
std::uint16_t quantise(double value) noexcept;

// Throws EncodingError. Writes into `out` (cleared first) so a caller can reuse its buffer.
void encode(QByteArray &out, const std::string &configurationID, std::uint8_t sequence,
    HueStreamColorSpace colorSpace, std::span<const HueStreamChannelValue> channels);
QByteArray encode(const std::string &configurationID, std::uint8_t sequence, HueStreamColorSpace colorSpace,
    std::span<const HueStreamChannelValue> channels);

// nullopt when the bytes are not a datagram.
std::optional<Decoded> decode(const QByteArray &datagram);

}

// The bytes written by hex digits (either case), after trimming white space at both ends; nullopt when empty,
// odd or not hex.
std::optional<QByteArray> bytesFromHueHex(const QString &text);

}

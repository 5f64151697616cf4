// Builds a picture of fuzzed size, format and pixels and extracts its palette: the shares must add up to 1, the
// ids run in order, and a second run must give the same result.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QByteArray>
#include <QImage>

#include "features/scenes/ScenePaletteExtractor.h"

namespace
{

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

constexpr QImage::Format formats[] = { QImage::Format_RGB32, QImage::Format_ARGB32,
    QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888, QImage::Format_RGBA8888,
    QImage::Format_RGBA8888_Premultiplied, QImage::Format_Grayscale8, QImage::Format_RGB16, QImage::Format_RGBA64,
    QImage::Format_BGR30, QImage::Format_Alpha8 };

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The bytes as an image file, as a paste or a drop hands them over: decoded within its limits, or nothing.
    if (const auto loaded = vantrelisk::ScenePaletteExtractor::loadImage(
            QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)))) {
        check(loaded->width() <= 1200 && loaded->height() <= 1200);
        const auto colors = vantrelisk::ScenePaletteExtractor::extract(
            *loaded, { .count = 5, .ignoreExtremes = true, .preferVivid = false });
        check(colors.size() <= 5);
    }
    if (size < 4) {
        return 0;
    }
    const int width = 1 + data[0] % 160;
    const int height = 1 + data[1] % 160;
    const QImage::Format format = formats[data[2] % std::size(formats)];
    const std::uint8_t flags = data[3];
    data += 4;
    size -= 4;
    QImage image(width, height, format);
    if (image.isNull()) {
        return 0;
    }
    image.fill(0);
    std::memcpy(image.bits(), data, std::min<std::size_t>(size, std::size_t(image.sizeInBytes())));

    const vantrelisk::ScenePaletteExtractor::Options options { .count = std::int64_t(flags % 14) - 2,
        .ignoreExtremes = (flags & 0x40) != 0,
        .preferVivid = (flags & 0x80) != 0 };
    (void)vantrelisk::ScenePaletteExtractor::samples(image, options.ignoreExtremes);
    const auto colors = vantrelisk::ScenePaletteExtractor::extract(image, options);
    double total = 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        check(colors[i].id == std::int64_t(i));
        check(colors[i].share > 0 && colors[i].share <= 1);
        check(i == 0 || colors[i].share <= colors[i - 1].share);
        total += colors[i].share;
    }
    check(colors.empty() || std::abs(total - 1) < 1e-9);
    check(vantrelisk::ScenePaletteExtractor::extract(image, options) == colors);
    return 0;
}

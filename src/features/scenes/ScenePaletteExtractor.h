#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "pellanor/scenes/ScenePaletteMath.h"

namespace vantrelisk::ScenePaletteExtractor
{

using Options = pellanor::ScenePaletteMath::Options;

inline constexpr int loadSide = 1200; // longest side of a loaded picture

// Decoded upright and fitted within 1200 pixels, inside Qt's allocation limit; none when the bytes are no picture.
// A file that cannot be decoded at the reduced size is tried once at full size.
std::optional<QImage> loadImage(const QString &path);
std::optional<QImage> loadImage(const QByteArray &data);

// The picture drawn into the zeroed, premultiplied RGBA sample bitmap; null when it cannot be made.
QImage sampleBitmap(const QImage &image);
std::vector<pellanor::SceneLab> samples(const QImage &image, bool ignoreExtremes);
std::vector<pellanor::SceneExtractedColor> extract(const QImage &image, const Options &options);

}

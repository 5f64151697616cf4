/*
 * Turns a picture file or its bytes into the small pixel grid from which scene colours are picked.
 * loadImage decodes and shrinks the picture, sampleBitmap redraws it at the grid size in sRGB, and
 * samples and extract hand those pixels to ScenePaletteMath. An empty optional, null image or
 * empty list stands for failure at each stage, so callers need no exception handling for a bad
 * picture.
 */
#include "features/scenes/ScenePaletteExtractor.h"

#include <algorithm>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace vantrelisk::ScenePaletteExtractor
{

namespace
{

// Reentrant: every call has its own reader. The reader keeps Qt's allocation limit, so an oversized picture
// fails to decode instead of exhausting memory.
std::optional<QImage> decode(QIODevice *device, bool reduced)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    if (reduced) {
        // The size comes from the header, before any turning, but the square limit makes
        // orientation irrelevant: 4000 by 3000 is read as 1200 by 900.
        const QSize size = reader.size();
        if (size.isValid() && std::max(size.width(), size.height()) > loadSide) {
            // JPEG decodes at a reduced scale when asked before reading.
            reader.setScaledSize(size.scaled(loadSide, loadSide, Qt::KeepAspectRatio));
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    // Catches formats that could not tell their size before decoding.
    if (reduced && std::max(image.width(), image.height()) > loadSide) {
        image = image.scaled(loadSide, loadSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// Borrows the image's memory without copying, so the image must stay alive and unchanged while the
// result is in use.
pellanor::ScenePixels pixelsOf(const QImage &bitmap)
{
    return { .data = bitmap.constBits(),
        .width = bitmap.width(),
        .height = bitmap.height(),
        .bytesPerLine = bitmap.bytesPerLine() };
}

}

std::optional<QImage> loadImage(const QString &path)
{
    {
        // The inner scope closes this file, and the second attempt opens it afresh from the first
        // byte. What that attempt returns is not shrunk and may exceed loadSide.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            if (auto image = decode(&file, true)) {
                return image;
            }
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return decode(&file, false);
}

std::optional<QImage> loadImage(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return decode(&buffer, true);
}

QImage sampleBitmap(const QImage &image)
{
    if (image.isNull()) {
        return {};
    }
    const auto grid = pellanor::ScenePaletteMath::sampleGrid(image.width(), image.height());
    QImage bitmap(grid.width, grid.height, QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull()) {
        return {};
    }
    // New QImage memory is uninitialised, and translucent pixels would blend with whatever it
    // held.
    bitmap.fill(Qt::transparent);
    QImage source = image;
    // A picture without a colour profile is taken as it is. The conversion works on a detached
    // copy, so the caller's image keeps its colours.
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        source.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, grid.width, grid.height), source);
    // The painter has to let go of the bitmap before it is returned.
    painter.end();
    return bitmap;
}

std::vector<pellanor::SceneLab> samples(const QImage &image, bool ignoreExtremes)
{
    // Kept in a local because pixelsOf points into it during the call.
    const QImage bitmap = sampleBitmap(image);
    if (bitmap.isNull()) {
        return {};
    }
    return pellanor::ScenePaletteMath::samples(pixelsOf(bitmap), ignoreExtremes);
}

std::vector<pellanor::SceneExtractedColor> extract(const QImage &image, const Options &options)
{
    const QImage bitmap = sampleBitmap(image);
    if (bitmap.isNull()) {
        return {};
    }
    return pellanor::ScenePaletteMath::extract(pixelsOf(bitmap), options);
}

}

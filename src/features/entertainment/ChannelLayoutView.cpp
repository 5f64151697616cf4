#include "features/entertainment/ChannelLayoutView.h"

#include <algorithm>
#include <cmath>

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QRadialGradient>
#include <QRegion>
#include <QStaticText>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "shared/Theme.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::EntertainmentChannelGeometry;
using pellanor::Position3D;
using pellanor::RGB;

namespace vantrelisk
{

const std::array<LayoutProjection, 2> &allLayoutProjections()
{
    static constexpr std::array<LayoutProjection, 2> all { LayoutProjection::top, LayoutProjection::perspective };
    return all;
}

QString rawValue(LayoutProjection projection)
{
    return projection == LayoutProjection::top ? u"2D"_s : u"3D"_s;
}

std::optional<LayoutProjection> layoutProjectionFromRaw(const QString &raw)
{
    for (const LayoutProjection projection : allLayoutProjections()) {
        if (rawValue(projection) == raw) {
            return projection;
        }
    }
    return std::nullopt;
}

namespace layout
{

namespace
{
constexpr RGB darkFallback { 0.12, 0.12, 0.14 };
constexpr RGB darkBase { 0.15, 0.15, 0.17 };
double largest(const RGB &c)
{
    return std::max({ c.r, c.g, c.b });
}
}

void tintMask(const QImage &mask, QRgb color, QImage &into)
{
    if (into.size() != mask.size() || into.format() != QImage::Format_ARGB32_Premultiplied) {
        into = QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
    }
    into.setDevicePixelRatio(mask.devicePixelRatio());
    // Every pixel is one of 256 coverages: the tinted pixel for each is worked out once.
    const QRgb ink = qPremultiply(color);
    std::array<QRgb, 256> byCoverage {};
    for (std::uint32_t coverage = 0; coverage < 256; ++coverage) {
        QRgb pixel = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            pixel |= (((ink >> shift & 0xffu) * coverage + 127) / 255) << shift;
        }
        byCoverage[coverage] = pixel;
    }
    const int width = mask.width();
    const int height = mask.height();
    for (int y = 0; y < height; ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        auto *to = reinterpret_cast<QRgb *>(into.scanLine(y));
        for (int x = 0; x < width; ++x) {
            to[x] = byCoverage[qAlpha(from[x])];
        }
    }
}

RGB hueColor(const std::optional<RGB> &color)
{
    if (!color) {
        return darkFallback;
    }
    const double m = largest(*color);
    return m > 0.003 ? RGB { color->r / m, color->g / m, color->b / m } : darkFallback;
}

double intensity(const std::optional<RGB> &color)
{
    const double m = color ? largest(*color) : 0;
    return m < 0.003 || !std::isfinite(m) ? 0 : std::min(1.0, 0.15 + 0.85 * std::sqrt(m));
}

RGB dotFill(const std::optional<RGB> &color)
{
    const RGB c = color.value_or(darkFallback);
    const double m = largest(c);
    if (!(m > 0.005) || !std::isfinite(m)) {
        return darkBase;
    }
    const RGB n { c.r / m, c.g / m, c.b / m };
    const double k = 0.7 * (1 - std::min(2.5 * m, 1.0));
    return RGB { n.r + (darkBase.r - n.r) * k, n.g + (darkBase.g - n.g) * k, n.b + (darkBase.b - n.b) * k };
}

QRectF topRoom(const QSizeF &size)
{
    const double h = size.height() - 88;
    const double w = std::min(size.width() - 120, 1.5 * h);
    return QRectF((size.width() - w) / 2, (size.height() - h) / 2 + 6, w, h);
}

QPointF planPosition(const QRectF &room, const Position3D &position)
{
    return QPointF(room.left() + room.width() * (position.x + 1) / 2, room.top() + room.height() * (1 - position.y) / 2);
}

double heightScale(double z)
{
    const double d = (z + 1) / 2;
    return d >= 0 ? 0.8 + 0.4 * std::min(d, 1.0) : 0.8;
}

double dotRadius(const QRectF &room, double z)
{
    return std::min(room.width(), room.height()) * 0.06 * heightScale(z);
}

std::vector<bool> crowded(const QRectF &room, const std::vector<EntertainmentChannelGeometry> &channels)
{
    std::vector<bool> result(channels.size(), false);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const QPointF here = planPosition(room, channels[i].position);
        const double limit = 3.2 * dotRadius(room, channels[i].position.z);
        for (std::size_t j = 0; j < channels.size() && !result[i]; ++j) {
            if (channels[j].id == channels[i].id) {
                continue;
            }
            const QPointF there = planPosition(room, channels[j].position);
            result[i] = std::hypot(here.x() - there.x(), here.y() - there.y()) < limit;
        }
    }
    return result;
}

Projected project(const Position3D &position, const QSizeF &size, double yaw, double pitch)
{
    const double scale = 0.36 * std::min(size.width(), size.height());
    constexpr double distance = 4.2;
    const double x1 = position.x * std::cos(yaw) - position.y * std::sin(yaw);
    const double y1 = position.x * std::sin(yaw) + position.y * std::cos(yaw);
    const double y2 = y1 * std::cos(pitch) - position.z * std::sin(pitch);
    const double z2 = y1 * std::sin(pitch) + position.z * std::cos(pitch);
    const double f = distance / (y2 + distance);
    return Projected { QPointF(size.width() / 2 + scale * x1 * f, 0.54 * size.height() - scale * z2 * f), f, y2 };
}

double swayedYaw(double yaw, bool autoRotate, bool dragging, double sinceInteraction)
{
    if (autoRotate && !dragging && sinceInteraction > 4) {
        return yaw + 0.6 * std::sin(0.12 * (sinceInteraction - 4));
    }
    return yaw;
}

double largestShift(const QSizeF &size, double pitch, double fromYaw, double toYaw)
{
    double largest = 0;
    for (const double x : { -1.0, 1.0 }) {
        for (const double y : { -1.0, 1.0 }) {
            for (const double z : { -1.0, 1.0 }) {
                const QPointF shift = project({ x, y, z }, size, toYaw, pitch).point
                    - project({ x, y, z }, size, fromYaw, pitch).point;
                largest = std::max(largest, std::hypot(shift.x(), shift.y()));
            }
        }
    }
    return largest;
}

double clampedPitch(double pitch)
{
    return std::clamp(pitch, 0.05, 1.35);
}

}

namespace
{

QColor qcolor(const RGB &c, double alpha = 1)
{
    return withAlpha(colorFromRGB(c), std::clamp(alpha, 0.0, 1.0));
}


// Masks of the antialiased shapes by kind, size and quarter-pixel position, each with its last tinted copy.
struct Stamp
{
    QImage mask;
    QImage tinted;
    QRgb tint = 0;
};
using StampCache = std::map<std::uint64_t, Stamp>;

// Laid-out texts by font (pixel size, weight, style hint) and text, so a frame shapes none of them again.
struct LayoutText
{
    QStaticText text;
    double width = 0;
    double height = 0;
};
using TextCache = std::map<std::tuple<int, int, int, QString>, LayoutText>;

enum class Shape : std::uint64_t
{
    disc,
    ring,
    glow,
    floorGlow, // squashed to 0.45 of its height
};

// The shape in white at full strength, centred at `centre`; the stamps' masks and the fallback share it.
void drawShape(QPainter &painter, Shape shape, const QPointF &centre, double radius, double penWidth, const QColor &color)
{
    QRadialGradient gradient(centre, radius);
    switch (shape) {
    case Shape::disc:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(centre, radius, radius);
        return;
    case Shape::ring:
        painter.setPen(QPen(color, penWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius, radius);
        return;
    case Shape::glow:
        gradient.setColorAt(0, withAlpha(color, 0.85));
        gradient.setColorAt(0.5, withAlpha(color, 0.25));
        gradient.setColorAt(1, withAlpha(color, 0));
        break;
    case Shape::floorGlow:
        gradient.setColorAt(0, color);
        gradient.setColorAt(1, withAlpha(color, 0));
        break;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, shape == Shape::floorGlow ? 0.45 * radius : radius);
}

// Qt's raster engine hands every fill of more than a few dozen spans to its thread pool, and waking it for each
// small antialiased disc cost more than the drawing. So each shape is drawn once per size and quarter-pixel
// position as a mask, tinted with the frame's colour in a small image and copied.
// Returns the device pixels it may have touched.
QRect stamp(QPainter &painter, StampCache &cache, Shape shape, const QPointF &centre, double radius, const QColor &color,
    double penWidth = 0)
{
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    const double r = std::round(radius * scale * 4) / 4;
    const double w = std::round(penWidth * scale * 4) / 4;
    if (device.type() > QTransform::TxScale || device.m22() != scale || scale <= 0 || r <= 0 || r > 2000 || w > 60) {
        drawShape(painter, shape, centre, radius, penWidth, color);
        const double reach = radius + penWidth / 2 + 1;
        return device.mapRect(QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach)).toAlignedRect();
    }
    const QPointF at = device.map(centre);
    double x = std::floor(at.x());
    double y = std::floor(at.y());
    long qx = std::lround((at.x() - x) * 4);
    long qy = std::lround((at.y() - y) * 4);
    if (qx == 4) {
        x += 1;
        qx = 0;
    }
    if (qy == 4) {
        y += 1;
        qy = 0;
    }
    const int half = int(std::ceil(r + w / 2)) + 1;
    const std::uint64_t key = std::uint64_t(shape) | std::uint64_t(std::lround(r * 4)) << 2 | std::uint64_t(qx) << 16
        | std::uint64_t(qy) << 18 | std::uint64_t(std::lround(w * 4)) << 20;
    if (cache.size() > 4096 && !cache.contains(key)) {
        cache.clear(); // a long sway through many sizes
    }
    Stamp &entry = cache[key];
    QImage &mask = entry.mask;
    if (mask.isNull()) {
        mask = QImage(2 * half + 2, 2 * half + 2, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter drawing(&mask);
        drawing.setRenderHint(QPainter::Antialiasing);
        drawShape(drawing, shape, QPointF(half + qx / 4.0, half + qy / 4.0), r, w, Qt::white);
    }
    // The tinted copy is kept with its mask: rings and unchanged channels reuse it, and a new colour is tinted
    // into the same pixels instead of a new image each frame.
    const QRgb tint = color.rgba();
    if (entry.tinted.isNull() || entry.tint != tint) {
        entry.tint = tint;
        layout::tintMask(mask, tint, entry.tinted);
    }
    painter.save();
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.drawImage(QPointF(x - half, y - half), entry.tinted);
    painter.restore();
    return QRect(int(x) - half, int(y) - half, mask.width(), mask.height());
}

// What a channel's colour draws: the tints of its halo, its floor glow (in 3D) and its dot, and the shade of its
// number. The stamps are tinted by these colours' 32-bit values, so two colours that give the same draw the same
// pixels and need no new frame.
struct ChannelInks
{
    std::optional<QColor> halo; // none: too dim to draw
    std::optional<QColor> floor;
    QColor dot;
    bool darkNumber = false;

    explicit ChannelInks(const std::optional<RGB> &color)
    {
        const RGB hue = layout::hueColor(color);
        const double strength = layout::intensity(color);
        if (strength > 0.005) {
            halo = qcolor(hue, strength);
        }
        if (strength > 0.01) {
            floor = qcolor(hue, 0.5 * strength);
        }
        const RGB fill = layout::dotFill(color);
        dot = qcolor(fill);
        darkNumber = 0.2126 * fill.r + 0.7152 * fill.g + 0.0722 * fill.b > 0.55;
    }
    bool drawsLike(const ChannelInks &other) const
    {
        const auto same = [](const std::optional<QColor> &a, const std::optional<QColor> &b) {
            return a.has_value() == b.has_value() && (!a || a->rgba() == b->rgba());
        };
        return same(halo, other.halo) && same(floor, other.floor) && dot.rgba() == other.dot.rgba()
            && darkNumber == other.darkNumber;
    }
};

void centredText(QPainter &painter, TextCache &cache, const QPointF &centre, const QString &text, const QFont &font,
    const QColor &color)
{
    auto found = cache.find(std::tuple(font.pixelSize(), font.weight(), int(font.styleHint()), text));
    if (found == cache.end()) {
        if (cache.size() > 512) {
            cache.clear();
        }
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        const QFontMetricsF metrics(font);
        found = cache
                    .emplace(std::tuple(font.pixelSize(), font.weight(), int(font.styleHint()), text),
                        LayoutText { laidOut, metrics.horizontalAdvance(text), metrics.height() })
                    .first;
    }
    painter.setFont(font);
    painter.setPen(color);
    const LayoutText &laidOut = found->second;
    painter.drawStaticText(QPointF(centre.x() - laidOut.width / 2, centre.y() - laidOut.height / 2), laidOut.text);
}

// Glows are soft, so they are drawn at a quarter of the resolution and scaled up: sixteen times fewer pixels to
// shade each frame. The layer's image is the painter's, reused from frame to frame, and only the part the glows
// touched is scaled up.
class GlowLayer
{
public:
    static constexpr double scale = 0.25;
    GlowLayer(QImage &image, const QSizeF &size)
        : m_image(image)
    {
        const QSize wanted(
            std::max(1, int(std::ceil(size.width() * scale))), std::max(1, int(std::ceil(size.height() * scale))));
        if (m_image.size() != wanted) {
            m_image = QImage(wanted, QImage::Format_ARGB32_Premultiplied);
        }
        m_image.fill(Qt::transparent);
        m_painter.begin(&m_image);
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.scale(scale, scale);
    }
    QPainter &painter() { return m_painter; }
    void touched(const QRect &pixels) { m_touched |= pixels; }
    void drawOnto(QPainter &target, const QSizeF &size)
    {
        m_painter.end();
        // Two clear pixels around the glows keep the smooth scaling's edges as over the whole layer.
        const QRect source = m_touched.adjusted(-2, -2, 2, 2) & m_image.rect();
        if (source.isEmpty()) {
            return;
        }
        const double sx = size.width() / m_image.width();
        const double sy = size.height() / m_image.height();
        target.save();
        target.setRenderHint(QPainter::SmoothPixmapTransform);
        target.drawImage(
            QRectF(source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy), m_image, source);
        target.restore();
    }

private:
    QImage &m_image;
    QPainter m_painter;
    QRect m_touched;
};

QElapsedTimer &steady()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer;
}

}

// Draws the layout's frames into an image of its own. One frame at a time: on the drawing thread while the view
// waits for nothing, or on the event loop when a paint cannot wait. It reads nothing but the scene it is given.
class LayoutPainter
{
public:
    // Draws `area` again over the last frame: the whole frame at a new size.
    LayoutFrame draw(const LayoutScene &scene, const QRegion &area);

private:
    enum class Layer
    {
        room, // the backdrop, the room and its marks
        channels, // the glows and the dots
    };
    struct BackdropKey
    {
        QSize size;
        qreal ratio = 0;
        QRgb window = 0;
        QRgb stage = 0;
        QRgb label = 0;
        bool operator==(const BackdropKey &) const = default;
    };
    struct RoomKey
    {
        BackdropKey backdrop;
        LayoutProjection projection = LayoutProjection::top;
        double yaw = 0;
        double pitch = 0;
        bool screenArea = false;
        std::vector<Position3D> stalks;
        qint64 sofa = 0;
        bool operator==(const RoomKey &) const = default;
    };

    QColor white(double alpha) const { return withAlpha(m_scene->label, alpha); }
    std::optional<RGB> colorOf(std::int64_t id) const;
    void drawBackdrop(const BackdropKey &key);
    void drawRoom(RoomKey key);
    void drawSofa(QPainter &painter, const QPointF &centre) const;
    void drawTop(QPainter &painter, Layer layer);
    void drawTopChannels(QPainter &painter, const QRectF &room);
    void drawPerspective(QPainter &painter, Layer layer);
    void drawPerspectiveChannels(QPainter &painter);
    void core(QPainter &painter, const EntertainmentChannelGeometry &channel, const QPointF &centre, double radius,
        bool showName);

    const LayoutScene *m_scene = nullptr; // while a frame is drawn
    BackdropKey m_backdropKey;
    QImage m_backdrop; // the stage's gradient, which no angle changes
    std::vector<std::pair<QPointF, QImage>> m_frame; // the corners and the border, along the four edges
    RoomKey m_roomKey;
    QImage m_room;
    QImage m_glowImage;
    StampCache m_stamps;
    TextCache m_texts;
    std::array<QImage, 2> m_pictures; // the last frame drawn and the one before it
    std::size_t m_last = 0;
    QRect m_lastPart; // where the last frame changed, in device pixels
};

LayoutFrame LayoutPainter::draw(const LayoutScene &scene, const QRegion &area)
{
    m_scene = &scene;
    const qreal ratio = scene.ratio;
    const QSize pixels = (QSizeF(scene.size) * ratio).toSize();
    const QRect whole(QPoint(0, 0), scene.size);
    // The view shows the last frame while this one is drawn, over the one before it: brought up to date where the
    // last one changed, so neither is copied whole.
    QImage &last = m_pictures[m_last];
    QImage &next = m_pictures[1 - m_last];
    const auto fits
        = [&](const QImage &picture) { return picture.size() == pixels && picture.devicePixelRatio() == ratio; };
    const bool fresh = !fits(next) || !fits(last);
    if (!fits(next)) {
        next = QImage(pixels, QImage::Format_RGB32);
        next.setDevicePixelRatio(ratio);
    }
    const QRegion changed = fresh ? QRegion(whole) : area & whole;
    const QRect part = QRectF(QPointF(changed.boundingRect().topLeft()) * ratio,
                           QSizeF(changed.boundingRect().size()) * ratio)
                           .toAlignedRect()
        & next.rect();
    if (part.isEmpty()) {
        m_scene = nullptr;
        return LayoutFrame { fits(last) ? last : QImage(), QRegion() };
    }
    // The stage's gradient and frame change only with the size and the theme; the room's lines also with the
    // angles and the kind of area. Each is drawn once and reused while only the colours move.
    const BackdropKey backdropKey { scene.size, ratio, scene.window.rgba(), scene.stage.rgba(), scene.label.rgba() };
    if (!(backdropKey == m_backdropKey) || m_backdrop.isNull()) {
        drawBackdrop(backdropKey);
    }
    RoomKey roomKey { backdropKey, scene.projection, scene.projection == LayoutProjection::perspective ? scene.yaw : 0,
        scene.pitch, scene.screenArea, {}, scene.sofa.cacheKey() };
    if (scene.projection == LayoutProjection::perspective) {
        for (const EntertainmentChannelGeometry &channel : scene.channels) {
            roomKey.stalks.push_back(channel.position);
        }
    }
    if (!(roomKey == m_roomKey) || m_room.isNull()) {
        drawRoom(std::move(roomKey));
    }
    {
        QPainter painter(&next);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (!fresh) {
            painter.drawImage(QPointF(m_lastPart.topLeft()) / ratio, last, QRectF(m_lastPart));
        }
        const QRectF clip(QPointF(part.topLeft()) / ratio, QSizeF(part.size()) / ratio);
        painter.drawImage(clip.topLeft(), m_room, QRectF(part));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRect(clip);
        painter.setRenderHint(QPainter::Antialiasing);
        if (scene.projection == LayoutProjection::perspective) {
            drawPerspective(painter, Layer::channels);
        } else {
            drawTop(painter, Layer::channels);
        }
        for (const auto &[at, piece] : m_frame) {
            if (clip.intersects(QRectF(at, piece.deviceIndependentSize()))) {
                painter.drawImage(at, piece);
            }
        }
    }
    m_scene = nullptr;
    m_last = 1 - m_last;
    m_lastPart = part;
    return LayoutFrame { next, changed };
}

std::optional<RGB> LayoutPainter::colorOf(std::int64_t id) const
{
    const auto found = m_scene->colors.find(id);
    return found == m_scene->colors.end() ? std::nullopt : std::optional(found->second);
}

void LayoutPainter::drawBackdrop(const BackdropKey &key)
{
    m_backdropKey = key;
    const QRectF bounds(QPointF(0, 0), QSizeF(key.size));
    const qreal ratio = key.ratio;
    m_backdrop = QImage((QSizeF(key.size) * ratio).toSize(), QImage::Format_RGB32);
    m_backdrop.setDevicePixelRatio(ratio);
    m_backdrop.fill(m_scene->window);
    QPainter backdrop(&m_backdrop);
    backdrop.setRenderHint(QPainter::Antialiasing);
    QLinearGradient stage(bounds.topLeft(), bounds.bottomLeft());
    stage.setColorAt(0, m_scene->stage);
    stage.setColorAt(1, m_scene->stage.darker(300));
    QPainterPath outline;
    outline.addRoundedRect(bounds, 14, 14);
    backdrop.fillPath(outline, stage);
    // The window's colour outside the rounded outline, in place of a clip path, which would slow every fill;
    // with the border it is kept as four strips along the edges, which copy without Qt's threaded span fills.
    QPainterPath corners;
    corners.addRect(bounds);
    corners = corners.subtracted(outline);
    QImage frame(m_backdrop.size(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    {
        QPainter edges(&frame);
        edges.setRenderHint(QPainter::Antialiasing);
        edges.fillPath(corners, m_scene->window);
        edges.setBrush(Qt::NoBrush);
        edges.setPen(QPen(white(0.08), 1));
        edges.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    const int band = std::min({ int(std::ceil(16 * ratio)), frame.width() / 2, frame.height() / 2 });
    const int w = frame.width();
    const int h = frame.height();
    m_frame.clear();
    for (const QRect strip : { QRect(0, 0, w, band), QRect(0, h - band, w, band), QRect(0, band, band, h - 2 * band),
             QRect(w - band, band, band, h - 2 * band) }) {
        if (strip.isEmpty()) {
            continue;
        }
        QImage piece = frame.copy(strip);
        piece.setDevicePixelRatio(ratio);
        m_frame.emplace_back(QPointF(strip.topLeft()) / ratio, std::move(piece));
    }
    m_room = QImage(); // drawn over the backdrop
}

void LayoutPainter::drawRoom(RoomKey key)
{
    m_roomKey = std::move(key);
    m_room = m_backdrop.copy();
    QPainter room(&m_room);
    room.setRenderHint(QPainter::Antialiasing);
    if (m_scene->projection == LayoutProjection::perspective) {
        drawPerspective(room, Layer::room);
    } else {
        drawTop(room, Layer::room);
    }
}

void LayoutPainter::drawSofa(QPainter &painter, const QPointF &centre) const
{
    const QSizeF size = m_scene->sofa.deviceIndependentSize();
    painter.drawImage(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), m_scene->sofa);
}

void LayoutPainter::core(
    QPainter &painter, const EntertainmentChannelGeometry &channel, const QPointF &centre, double radius, bool showName)
{
    const ChannelInks inks(colorOf(channel.id));
    stamp(painter, m_stamps, Shape::disc, centre, radius, inks.dot);
    stamp(painter, m_stamps, Shape::ring, centre, radius, white(0.8), 1.5);
    QFont number = sizedFont(int(std::max(0.75 * radius, 8.0)), QFont::Bold);
    number.setStyleHint(QFont::Monospace);
    centredText(painter, m_texts, centre, QString::number(channel.id), number,
        inks.darkNumber ? withAlpha(m_scene->shadow, 0.7) : white(0.9));
    if (showName) {
        const auto label = m_scene->labels.find(channel.id);
        if (label != m_scene->labels.end() && !label->second.isEmpty()) {
            centredText(painter, m_texts, QPointF(centre.x(), centre.y() + radius + 9), label->second,
                sizedFont(9, QFont::Medium), white(0.55));
        }
    }
}

void LayoutPainter::drawTop(QPainter &painter, Layer layer)
{
    const QRectF room = layout::topRoom(QSizeF(m_scene->size));
    if (room.width() <= 0 || room.height() <= 0) {
        return;
    }
    if (layer == Layer::channels) {
        drawTopChannels(painter, room);
        return;
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(white(0.18), 1.5));
    painter.drawRoundedRect(room, 10, 10);
    painter.setPen(QPen(white(0.05), 1));
    for (const double f : { 0.25, 0.5, 0.75 }) {
        painter.drawLine(QPointF(room.left() + room.width() * f, room.top()),
            QPointF(room.left() + room.width() * f, room.bottom()));
        painter.drawLine(QPointF(room.left(), room.top() + room.height() * f),
            QPointF(room.right(), room.top() + room.height() * f));
    }
    const QFont mark = sizedFont(9, QFont::DemiBold);
    if (m_scene->screenArea) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.55));
        const double barWidth = 0.4 * room.width();
        painter.drawRoundedRect(QRectF(room.center().x() - barWidth / 2, room.top() - 9, barWidth, 6), 3, 3);
        centredText(painter, m_texts, QPointF(room.center().x(), room.top() - 21), u"SCREEN"_s, mark, white(0.5));
    } else {
        centredText(painter, m_texts, QPointF(room.center().x(), room.top() - 14), u"FRONT"_s, mark, white(0.4));
    }
    const QFont side = sizedFont(10, QFont::Bold);
    centredText(painter, m_texts, QPointF(room.left() - 14, room.center().y()), u"L"_s, side, white(0.3));
    centredText(painter, m_texts, QPointF(room.right() + 14, room.center().y()), u"R"_s, side, white(0.3));
    drawSofa(painter, room.center());
}

void LayoutPainter::drawTopChannels(QPainter &painter, const QRectF &room)
{
    const std::vector<EntertainmentChannelGeometry> &channels = m_scene->channels;
    std::vector<std::size_t> order(channels.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
        [&channels](std::size_t a, std::size_t b) { return channels[a].position.z < channels[b].position.z; });
    const std::vector<bool> crowdedAt = layout::crowded(room, channels);
    GlowLayer glows(m_glowImage, QSizeF(m_scene->size));
    for (const std::size_t i : order) {
        if (const ChannelInks inks(colorOf(channels[i].id)); inks.halo) {
            glows.touched(stamp(glows.painter(), m_stamps, Shape::glow, layout::planPosition(room, channels[i].position),
                layout::dotRadius(room, channels[i].position.z) * 3.4, *inks.halo));
        }
    }
    glows.drawOnto(painter, QSizeF(m_scene->size));
    QFont heightFont = sizedFont(8);
    heightFont.setStyleHint(QFont::Monospace);
    for (const std::size_t i : order) {
        const EntertainmentChannelGeometry &channel = channels[i];
        const QPointF at = layout::planPosition(room, channel.position);
        const double r = layout::dotRadius(room, channel.position.z);
        core(painter, channel, at, r, !crowdedAt[i]);
        if (!crowdedAt[i]) {
            centredText(painter, m_texts, QPointF(at.x(), at.y() + r + 20),
                u"height "_s + QString::number(channel.position.z, 'f', 1), heightFont, white(0.35));
        }
    }
}

void LayoutPainter::drawPerspective(QPainter &painter, Layer layer)
{
    if (layer == Layer::channels) {
        drawPerspectiveChannels(painter);
        return;
    }
    const QSizeF size(m_scene->size);
    const double yaw = m_scene->yaw;
    const double pitch = m_scene->pitch;
    const auto at = [&](double x, double y, double z) { return layout::project({ x, y, z }, size, yaw, pitch); };
    painter.setBrush(Qt::NoBrush);
    QPainterPath grid;
    for (int i = 0; i <= 8; ++i) {
        const double t = -1 + 0.25 * i;
        grid.moveTo(at(t, -1, -1).point);
        grid.lineTo(at(t, 1, -1).point);
        grid.moveTo(at(-1, t, -1).point);
        grid.lineTo(at(1, t, -1).point);
    }
    // Thin room lines read the same without antialiasing, which costs most on dashed strokes.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(white(0.06), 1));
    painter.drawPath(grid);

    QPainterPath box;
    for (const double z : { -1.0, 1.0 }) {
        box.moveTo(at(-1, -1, z).point);
        box.lineTo(at(1, -1, z).point);
        box.lineTo(at(1, 1, z).point);
        box.lineTo(at(-1, 1, z).point);
        box.closeSubpath();
    }
    for (const auto &[x, y] : { std::pair { -1.0, -1.0 }, { 1.0, -1.0 }, { 1.0, 1.0 }, { -1.0, 1.0 } }) {
        box.moveTo(at(x, y, -1).point);
        box.lineTo(at(x, y, 1).point);
    }
    QPen dashed(white(0.12), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({ 4, 4 });
    painter.setPen(dashed);
    painter.drawPath(box);
    painter.setRenderHint(QPainter::Antialiasing, true);

    if (m_scene->screenArea) {
        QPainterPath screen;
        screen.moveTo(at(-0.45, 1, -0.25).point);
        screen.lineTo(at(0.45, 1, -0.25).point);
        screen.lineTo(at(0.45, 1, 0.3).point);
        screen.lineTo(at(-0.45, 1, 0.3).point);
        screen.closeSubpath();
        painter.fillPath(screen, white(0.08));
        painter.setPen(QPen(white(0.45), 1.5));
        painter.drawPath(screen);
    }
    drawSofa(painter, at(0, -0.1, -0.9).point);
    const QFont side = sizedFont(10, QFont::Bold);
    centredText(painter, m_texts, at(-1.12, 0, -1).point, u"L"_s, side, white(0.3));
    centredText(painter, m_texts, at(1.12, 0, -1).point, u"R"_s, side, white(0.3));
    centredText(painter, m_texts, at(0, 1.15, -1).point, u"FRONT"_s, sizedFont(9, QFont::DemiBold), white(0.3));
    // The stalks from the floor to each channel move only with the angles: they are part of the room.
    QPen stalk(white(0.15), 1, Qt::CustomDashLine);
    stalk.setDashPattern({ 2, 3 });
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(stalk);
    for (const EntertainmentChannelGeometry &channel : m_scene->channels) {
        const Position3D &position = channel.position;
        painter.drawLine(at(position.x, position.y, -1).point, at(position.x, position.y, position.z).point);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
}

void LayoutPainter::drawPerspectiveChannels(QPainter &painter)
{
    const QSizeF size(m_scene->size);
    const std::vector<EntertainmentChannelGeometry> &channels = m_scene->channels;
    std::vector<std::pair<std::size_t, layout::Projected>> projected;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        projected.emplace_back(i, layout::project(channels[i].position, size, m_scene->yaw, m_scene->pitch));
    }
    std::stable_sort(projected.begin(), projected.end(),
        [](const auto &a, const auto &b) { return a.second.depth > b.second.depth; });
    const double r0 = 0.04 * std::min(size.width(), size.height());
    GlowLayer glows(m_glowImage, size);
    for (const auto &[i, p] : projected) {
        const Position3D &position = channels[i].position;
        const layout::Projected floor
            = layout::project({ position.x, position.y, -1 }, size, m_scene->yaw, m_scene->pitch);
        if (const ChannelInks inks(colorOf(channels[i].id)); inks.floor) {
            glows.touched(
                stamp(glows.painter(), m_stamps, Shape::floorGlow, floor.point, 5 * r0 * floor.scale, *inks.floor));
        }
    }
    // The halos share the glow layer, so they lie under every dot rather than between nearer and farther ones.
    for (const auto &[i, p] : projected) {
        if (const ChannelInks inks(colorOf(channels[i].id)); inks.halo) {
            glows.touched(stamp(glows.painter(), m_stamps, Shape::glow, p.point, 4.2 * r0 * p.scale, *inks.halo));
        }
    }
    glows.drawOnto(painter, size);
    for (const auto &[i, p] : projected) {
        core(painter, channels[i], p.point, r0 * p.scale, true);
    }
}

ChannelLayoutView::ChannelLayoutView(QWidget *parent)
    : QWidget(parent)
    , m_timeline(new QTimer(this))
    , m_painter(std::make_unique<LayoutPainter>())
{
    setObjectName(u"channelLayout"_s);
    setMouseTracking(true);
    // Every pixel is drawn, the rounded corners in the window's colour: nothing behind needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // The sway is drawn once it has moved the room by a whole pixel, looked for on a grid of 30 a second: at most
    // about 15 frames a second at its fastest and none at its turns, a slow drift that still reads smooth. The
    // view wakes only at the look that will draw, or once a second.
    m_timeline->setSingleShot(true);
    connect(m_timeline, &QTimer::timeout, this, [this] { followSway(); });
    m_drawer.setMaxThreadCount(1);
    m_drawer.setExpiryTimeout(-1);
    connect(&m_drawing, &QFutureWatcher<LayoutFrame>::finished, this, [this] { frameDrawn(); });
    setAccessibleName(u"Entertainment area layout with 0 channels"_s);
}

ChannelLayoutView::~ChannelLayoutView()
{
    // The painter is the drawing thread's until its frame is done.
    if (m_inFlight) {
        m_drawing.waitForFinished();
    }
}

void ChannelLayoutView::setChannels(std::vector<EntertainmentChannelGeometry> channels)
{
    if (channels != m_channels) {
        m_channels = std::move(channels);
        setAccessibleName(u"Entertainment area layout with %1 channels"_s.arg(m_channels.size()));
        requestFrame(rect());
    }
}

void ChannelLayoutView::setColors(std::map<std::int64_t, RGB> colors)
{
    if (colors == m_colors) {
        return;
    }
    // Only the glows and dots of the channels whose drawn colours moved are drawn again: a slow effect moves many
    // colours by less than a shade from one round to the next.
    QRegion changed;
    for (const EntertainmentChannelGeometry &channel : m_channels) {
        const auto now = colors.find(channel.id);
        const ChannelInks was(colorOf(channel.id));
        if (!was.drawsLike(ChannelInks(now == colors.end() ? std::nullopt : std::optional(now->second)))) {
            changed += colorArea(channel);
        }
    }
    m_colors = std::move(colors);
    // A sway due soon is drawn with the colours, in one frame rather than two.
    if (!changed.isEmpty() && !(m_swaying && swayMoved())) {
        requestFrame(changed);
    }
}

QRect ChannelLayoutView::colorArea(const EntertainmentChannelGeometry &channel) const
{
    // Beyond the glow's edge: its mask's border and the smooth scaling of the quarter-resolution layer.
    constexpr double margin = 10;
    const QSizeF area(size());
    QRectF reach;
    if (m_projection == LayoutProjection::top) {
        const QRectF room = layout::topRoom(area);
        const double r = 3.4 * layout::dotRadius(room, channel.position.z) + margin;
        const QPointF at = layout::planPosition(room, channel.position);
        reach = QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r);
    } else {
        const double yaw = drawnYaw();
        const double r0 = 0.04 * std::min(area.width(), area.height());
        const layout::Projected p = layout::project(channel.position, area, yaw, m_pitch);
        const layout::Projected floor
            = layout::project({ channel.position.x, channel.position.y, -1 }, area, yaw, m_pitch);
        const double r = 4.2 * r0 * p.scale + margin;
        const double fx = 5 * r0 * floor.scale + margin;
        const double fy = 0.45 * 5 * r0 * floor.scale + margin;
        reach = QRectF(p.point.x() - r, p.point.y() - r, 2 * r, 2 * r)
                    .united(QRectF(floor.point.x() - fx, floor.point.y() - fy, 2 * fx, 2 * fy));
    }
    return reach.toAlignedRect() & rect();
}

void ChannelLayoutView::setScreenArea(bool screenArea)
{
    if (screenArea != m_screenArea) {
        m_screenArea = screenArea;
        requestFrame(rect());
    }
}

void ChannelLayoutView::setProjection(LayoutProjection projection)
{
    if (projection != m_projection) {
        m_projection = projection;
        m_dragStart.reset();
        followTimeline();
        requestFrame(rect());
    }
}

void ChannelLayoutView::setLabels(std::map<std::int64_t, QString> labels)
{
    if (labels != m_labels) {
        m_labels = std::move(labels);
        requestFrame(rect());
    }
}

void ChannelLayoutView::setAutoRotate(bool autoRotate)
{
    if (autoRotate != m_autoRotate) {
        m_autoRotate = autoRotate;
        followTimeline();
        requestFrame(rect());
    }
}

bool ChannelLayoutView::isSwaying() const
{
    return m_swaying;
}

void ChannelLayoutView::followTimeline()
{
    if (m_projection == LayoutProjection::perspective && m_autoRotate) {
        if (!m_swaying) {
            m_swaying = true;
            m_swayYaw = effectiveYaw();
            scheduleSway();
        }
    } else {
        m_swaying = false;
        m_timeline->stop();
    }
}

std::optional<RGB> ChannelLayoutView::colorOf(std::int64_t id) const
{
    const auto found = m_colors.find(id);
    return found == m_colors.end() ? std::nullopt : std::optional(found->second);
}

double ChannelLayoutView::sinceInteraction() const
{
    return m_lastInteraction ? double(steady().elapsed() - *m_lastInteraction) / 1000.0 : 1e6;
}

double ChannelLayoutView::drawnYaw() const
{
    return m_swaying ? m_swayYaw : effectiveYaw();
}

void ChannelLayoutView::followSway()
{
    if (!swayMoved()) {
        scheduleSway();
    }
}

bool ChannelLayoutView::swayMoved()
{
    const double target = effectiveYaw();
    if (layout::largestShift(QSizeF(size()), m_pitch, m_swayYaw, target) < swayStep) {
        return false;
    }
    m_swayYaw = target;
    requestFrame(rect());
    scheduleSway();
    return true;
}

void ChannelLayoutView::scheduleSway()
{
    constexpr int looks = 30; // a second
    const double since = sinceInteraction();
    int ahead = 1;
    for (; ahead < looks; ++ahead) {
        const double yaw
            = layout::swayedYaw(m_yaw, m_autoRotate, m_dragStart.has_value(), since + ahead / double(looks));
        if (layout::largestShift(QSizeF(size()), m_pitch, m_swayYaw, yaw) >= swayStep) {
            break;
        }
    }
    m_timeline->start(ahead * 1000 / looks);
}

double ChannelLayoutView::effectiveYaw() const
{
    return layout::swayedYaw(m_yaw, m_autoRotate, m_dragStart.has_value(), sinceInteraction());
}

LayoutScene ChannelLayoutView::scene()
{
    const qreal ratio = devicePixelRatioF();
    const QColor label = Theme::color(Theme::labelOnPicture, QPalette());
    const std::tuple<LayoutProjection, qreal, QRgb> sofaKey { m_projection, ratio, label.rgba() };
    if (sofaKey != m_sofaKey || m_sofa.isNull()) {
        m_sofaKey = sofaKey;
        const bool top = m_projection == LayoutProjection::top;
        const QSize size = top ? QSize(20, 20) : QSize(18, 18);
        m_sofa = symbolPixmap(u"sofa.fill", size, withAlpha(label, top ? 0.25 : 0.2), ratio).toImage();
    }
    return LayoutScene { .size = size(),
        .ratio = ratio,
        .projection = m_projection,
        .yaw = drawnYaw(),
        .pitch = m_pitch,
        .screenArea = m_screenArea,
        .channels = m_channels,
        .colors = m_colors,
        .labels = m_labels,
        .window = palette().color(QPalette::Window),
        .stage = Theme::color(Theme::stageBackdrop, palette()),
        .label = label,
        .shadow = Theme::color(Theme::shadow, palette()),
        .sofa = m_sofa };
}

QSize ChannelLayoutView::framePixels() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

bool ChannelLayoutView::showsFrameAtSize() const
{
    return m_shown.size() == framePixels() && m_shown.devicePixelRatio() == devicePixelRatioF();
}

void ChannelLayoutView::requestFrame(const QRegion &area)
{
    m_dirty += area & rect();
    if (m_inFlight || m_dirty.isEmpty()) {
        return;
    }
    if (!isVisible() || !showsFrameAtSize()) {
        update(); // the first frame at a size is drawn as it is painted
        return;
    }
    m_inFlight = true;
    m_drawing.setFuture(QtConcurrent::run(&m_drawer,
        [painter = m_painter.get(), scene = scene(), area = std::exchange(m_dirty, QRegion())] {
            return painter->draw(scene, area);
        }));
}

void ChannelLayoutView::frameDrawn()
{
    if (!m_inFlight || !m_drawing.isFinished()) {
        return; // a paint took it already
    }
    update(showDrawnFrame());
    requestFrame(QRegion());
}

QRegion ChannelLayoutView::showDrawnFrame()
{
    m_inFlight = false;
    const LayoutFrame frame = m_drawing.result();
    m_shown = frame.image;
    return frame.changed;
}

void ChannelLayoutView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        requestFrame(rect());
    }
}

void ChannelLayoutView::paintEvent(QPaintEvent *event)
{
    const qreal ratio = devicePixelRatioF();
    if (!showsFrameAtSize()) {
        m_dirty = rect();
    }
    // A paint shows what the view holds now: a frame still being drawn, or one not yet asked for, is finished
    // here first.
    QRegion drawnHere;
    if (m_inFlight) {
        m_drawing.waitForFinished();
        drawnHere += showDrawnFrame();
    }
    if (!m_dirty.isEmpty()) {
        const LayoutFrame frame = m_painter->draw(scene(), std::exchange(m_dirty, QRegion()));
        m_shown = frame.image;
        drawnHere += frame.changed;
    }
    if (const QRegion elsewhere = drawnHere - event->region(); !elsewhere.isEmpty()) {
        update(elsewhere);
    }
    QPainter painter(this);
    for (const QRect &part : event->region()) {
        painter.drawImage(
            QPointF(part.topLeft()), m_shown, QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
    }
}

void ChannelLayoutView::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position();
}

void ChannelLayoutView::mouseMoveEvent(QMouseEvent *event)
{
    const bool dragging = m_pressAt && (event->buttons() & Qt::LeftButton)
        && m_projection == LayoutProjection::perspective;
    const QPointF delta = m_pressAt ? event->position() - *m_pressAt : QPointF();
    if (dragging && (m_dragStart || std::hypot(delta.x(), delta.y()) >= 1)) {
        if (!m_dragStart) {
            m_dragStart = std::array<double, 2> { effectiveYaw(), m_pitch }; // from the angle on screen
        }
        m_yaw = (*m_dragStart)[0] + delta.x() / 160;
        m_pitch = layout::clampedPitch((*m_dragStart)[1] + delta.y() / 200);
        m_swayYaw = m_yaw;
        requestFrame(rect());
    }
    m_lastInteraction = steady().elapsed();
    if (m_swaying) {
        followSway(); // a pointer over the view stops the sway
    }
}

void ChannelLayoutView::mouseReleaseEvent(QMouseEvent *)
{
    m_pressAt.reset();
    m_dragStart.reset();
    m_lastInteraction = steady().elapsed();
}

}

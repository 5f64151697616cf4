/*
 * Turns a scene into a picture: its colours are collected and thinned out, spread over the nine
 * slots of a 3 × 3 mesh, and the mesh is rendered small and scaled up under a rounded clip.
 * SceneArtworkPainter::paint() does this for a live painter as well as for the images of still()
 * and frame(). Stills are cached under keys made from their inputs, while animated frames are
 * computed anew from a phase in seconds. SceneArtwork is the widget around it; its ticker repaints
 * it while it is visible and animated, and the status pill goes on top.
 */
#include "features/scenes/SceneArtwork.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "pellanor/color/HueColor.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/scenes/SceneTools.h"
#include "pellanor/core/Text.h"
#include "shared/DateFormat.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::RGB;

namespace vantrelisk
{

namespace
{

// An action that doesn't say whether the light is on counts as on.
bool actionIsOn(const pellanor::SceneAction &entry)
{
    return !entry.action.on || entry.action.on->on;
}

// Each channel is clamped to 0 to 1 after scaling, so the colour stays in the ordinary RGB range
// whatever the factor.
QColor artColor(const RGB &rgb, double factor)
{
    return QColor::fromRgbF(float(std::clamp(rgb.r * factor, 0.0, 1.0)), float(std::clamp(rgb.g * factor, 0.0, 1.0)),
        float(std::clamp(rgb.b * factor, 0.0, 1.0)));
}

// Eases t between 0 and 1 with zero slope at both ends: 0.25 becomes about 0.16 and 0.5 stays 0.5.
double smooth(double t)
{
    return t * t * (3 - 2 * t);
}

// The value at (x, y) of nine samples on the regular 3 × 3 grid, bilinear within each quarter.
template <class T, class Mix> T onGrid(const std::array<T, 9> &values, double x, double y, Mix mix)
{
    const double gx = std::clamp(x, 0.0, 1.0) * 2;
    const double gy = std::clamp(y, 0.0, 1.0) * 2;
    // Limiting the cell to 0 or 1 keeps the far edge inside the array: x = 1 gives gx = 2, cell 1
    // and sx = 1, which is exactly the right column. x = 0.75 gives gx = 1.5, halfway between the
    // middle and right columns.
    const int cx = std::min(int(gx), 1);
    const int cy = std::min(int(gy), 1);
    const double sx = gx - cx;
    const double sy = gy - cy;
    const T top = mix(values[cy * 3 + cx], values[cy * 3 + cx + 1], sx);
    const T bottom = mix(values[(cy + 1) * 3 + cx], values[(cy + 1) * 3 + cx + 1], sx);
    return mix(top, bottom, sy);
}

// Factors that vary the nine slots of a scene with a single colour, which would otherwise come out
// as a flat area.
constexpr std::array<double, 9> singleShades { 0.82, 1.0, 0.9, 1.0, 0.95, 0.85, 0.9, 0.8, 0.95 };

// One colour for each mesh slot; the mesh has no place for more.
constexpr std::size_t mostColors = 9;

}

// Keeps the first of several close colours, in the given order. The distance is the sum of the
// three channel differences, and only kept colours are compared: reds of 0.50, 0.55 and 0.60 with
// equal green and blue leave 0.50 and 0.60, because 0.55 was already dropped.
std::vector<RGB> sceneUniqued(const std::vector<RGB> &colors)
{
    std::vector<RGB> kept;
    for (const RGB &color : colors) {
        const bool near = std::any_of(kept.begin(), kept.end(), [&](const RGB &other) {
            return std::abs(color.r - other.r) + std::abs(color.g - other.g) + std::abs(color.b - other.b) < 0.06;
        });
        if (!near) {
            kept.push_back(color);
        }
    }
    // The limit comes after the thinning, so near duplicates don't use up places.
    if (kept.size() > mostColors) {
        kept.resize(mostColors);
    }
    return kept;
}

namespace SceneMetrics
{

std::vector<RGB> artColors(const pellanor::HueScene &scene)
{
    // A palette with content decides the colours alone; the lights' actions are then not looked
    // at.
    if (scene.palette && !scene.palette->isEmpty()) {
        return scene.previewColors();
    }
    std::vector<RGB> colors;
    for (const pellanor::SceneAction &entry : scene.actions) {
        if (!actionIsOn(entry)) {
            continue;
        }
        const pellanor::SceneLightAction &action = entry.action;
        // The first source that applies wins for each light: gradient points, then a running
        // effect's tint, then the plain colour. An empty gradient or "no_effect" falls through to
        // the next one, and a light with none of them adds nothing.
        if (action.gradient && action.gradient->points && !action.gradient->points->empty()) {
            for (const auto &point : *action.gradient->points) {
                colors.push_back(pellanor::HueColor::rgb(point.color.xy, 1, true));
            }
        } else if (action.effects && action.effects->effect && *action.effects->effect != "no_effect") {
            colors.push_back(pellanor::SceneTools::effectTint(*action.effects->effect));
        } else if (const std::optional<RGB> rgb = action.displayRGB()) {
            colors.push_back(*rgb);
        }
    }
    return sceneUniqued(colors);
}

std::optional<QDateTime> lastRecalled(const pellanor::HueScene &scene)
{
    if (!scene.status || !scene.status->lastRecall) {
        return std::nullopt;
    }
    return DateFormat::internetDate(pellanor::toQString(*scene.status->lastRecall));
}

int lightsOn(const pellanor::HueScene &scene)
{
    return int(std::count_if(scene.actions.begin(), scene.actions.end(), actionIsOn));
}

// Averages over the lights that are on, counting one without a brightness as 100. Lights at 50, at
// no stated value and off give (50 + 100) / 2 = 75. With no light on the result is 0, which also
// avoids dividing by zero.
double averageBrightness(const pellanor::HueScene &scene)
{
    double sum = 0;
    int count = 0;
    for (const pellanor::SceneAction &entry : scene.actions) {
        if (!actionIsOn(entry)) {
            continue;
        }
        const auto &dimming = entry.action.dimming;
        sum += dimming && dimming->brightness ? *dimming->brightness : 100.0;
        ++count;
    }
    return count ? sum / count : 0;
}

}

std::array<QColor, 9> sceneSlotColors(const std::vector<RGB> &colors, double brightness)
{
    std::array<QColor, 9> slotColors;
    const std::size_t n = colors.size();
    // Without colours the nine entries stay invalid QColors; paint() draws its placeholder before
    // it gets this far.
    if (n == 0) {
        return slotColors;
    }
    // Brightness only dims down to half, so dark scenes keep recognisable colours: 0 gives 0.5, 50
    // gives 0.75, and 100 or more gives 1. A negative value is treated like 0.
    const double factor = brightness >= 0 ? 0.5 + 0.5 * std::min(brightness / 100, 1.0) : 0.5;
    for (std::size_t i = 0; i < 9; ++i) {
        const std::size_t row = i / 3;
        const std::size_t column = i % 3;
        // With fewer than nine colours each row starts n - 1 places further on, so that the rows
        // don't simply repeat. Three colours give 0 1 2, then 2 0 1, then 1 2 0.
        const std::size_t index = n >= 9 ? i : (column + row * (std::max<std::size_t>(n, 2) - 1)) % n;
        slotColors[i] = artColor(colors[index], factor * (n == 1 ? singleShades[i] : 1.0));
    }
    return slotColors;
}

// Without a phase a is 0 and the result is the regular grid. With one, the corners stay fixed, the
// edge midpoints slide only along their own edge and the centre moves both ways, so the mesh
// always fills the unit square. A phase of 0 is not the same as none: the cosines are 1 there,
// which puts the left midpoint at 0.62.
std::array<QPointF, 9> sceneMeshPoints(std::optional<double> phase)
{
    const double a = phase ? 1 : 0;
    const double t = phase.value_or(0);
    return { QPointF(0, 0), QPointF(0.5 + 0.12 * a * std::sin(0.5 * t), 0), QPointF(1, 0),
        QPointF(0, 0.5 + 0.12 * a * std::cos(0.4 * t)),
        QPointF(0.5 + 0.18 * a * std::sin(0.33 * t), 0.5 + 0.16 * a * std::cos(0.45 * t)),
        QPointF(1, 0.5 + 0.12 * a * std::sin(0.6 * t)), QPointF(0, 1),
        QPointF(0.5 + 0.12 * a * std::cos(0.38 * t), 1), QPointF(1, 1) };
}

QImage sceneMeshImage(const std::vector<RGB> &colors, double brightness, std::optional<double> phase, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const std::array<QColor, 9> slotColors = sceneSlotColors(colors, brightness);
    std::array<std::array<float, 3>, 9> channels {};
    for (std::size_t i = 0; i < 9; ++i) {
        channels[i] = { slotColors[i].redF(), slotColors[i].greenF(), slotColors[i].blueF() };
    }
    const std::array<QPointF, 9> points = sceneMeshPoints(phase);
    // How far each point has moved from its resting place at 0, 0.5 or 1.
    std::array<QPointF, 9> shift {};
    for (std::size_t i = 0; i < 9; ++i) {
        shift[i] = points[i] - QPointF((i % 3) * 0.5, (i / 3) * 0.5);
    }
    const auto mixPoint = [](QPointF a, QPointF b, double t) { return a + (b - a) * t; };
    // Colours are eased so that no crease shows where the quarters meet; positions are mixed
    // linearly.
    const auto mixColor = [](const std::array<float, 3> &a, const std::array<float, 3> &b, double t) {
        const float s = float(smooth(t));
        return std::array<float, 3> { a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s, a[2] + (b[2] - a[2]) * s };
    };
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double py = (y + 0.5) / size.height();
        for (int x = 0; x < size.width(); ++x) {
            const double px = (x + 0.5) / size.width();
            // Where in the undistorted mesh this pixel lies: the moved points pull their colours with them.
            QPointF uv(px, py);
            if (phase) {
                // The displacement is known at mesh positions, not at pixels, so the position is
                // approached in two rounds. If only the centre has moved, by 0.1 to the right, the
                // pixel at (0.6, 0.5) goes to x = 0.52 and then to 0.504, close to the exact 0.5.
                for (int step = 0; step < 2; ++step) {
                    uv = QPointF(px, py) - onGrid<QPointF>(shift, uv.x(), uv.y(), mixPoint);
                }
            }
            const std::array<float, 3> c = onGrid(channels, uv.x(), uv.y(), mixColor);
            // Mixing never leaves the range of the slot colours, which is 0 to 1, so adding one
            // half rounds to 0 to 255 without overflow.
            line[x] = qRgb(int(c[0] * 255 + 0.5f), int(c[1] * 255 + 0.5f), int(c[2] * 255 + 0.5f));
        }
    }
    return image;
}

double sceneArtworkPhase()
{
    // Seconds since 2001-01-01, the timeline's reference date; sines of it are taken in double precision.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

void SceneArtworkPainter::paint(QPainter &painter, const QRectF &rect, const std::vector<RGB> &colors,
    double brightness, std::optional<double> phase, double cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, cornerRadius, cornerRadius);
    // Intersecting keeps a clip the caller has already set in force.
    painter.setClipPath(clip, Qt::IntersectClip);
    const QPalette &palette = QGuiApplication::palette(); // a picture's colours do not follow it
    // No colours means no lit light supplied one; a grey fill with a power symbol stands in. This
    // branch returns early and so has to restore the painter itself.
    if (colors.empty()) {
        const QColor grey = Theme::color(Theme::picturePlaceholder, palette);
        QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
        fill.setColorAt(0, grey);
        fill.setColorAt(1, mixed(grey, Theme::color(Theme::shadow, palette), 0.5));
        painter.fillRect(rect, fill);
        const QRectF symbol(rect.center() - QPointF(10, 10), QSizeF(20, 20));
        paintSymbol(painter, u"power", symbol, withAlpha(Theme::color(Theme::labelOnPicture, palette), 0.35));
        painter.restore();
        return;
    }
    const int width = 48;
    // The mesh is computed 48 pixels wide and scaled up smoothly, which costs little because it
    // holds only soft transitions. The height follows the shape of the rectangle: 160 × 90 gives
    // 27 rows, and very flat or tall shapes are held to 12 and 48.
    const QSize small(width, std::clamp(int(std::lround(width * rect.height() / std::max(1.0, rect.width()))), 12, 48));
    if (phase) {
        painter.drawImage(rect, sceneMeshImage(colors, brightness, phase, small));
    } else {
        // The key names everything the small image depends on. The target size isn't part of it,
        // so rectangles of the same proportions share one image.
        std::string key = std::to_string(small.width()) + 'x' + std::to_string(small.height()) + ':'
            + std::to_string(brightness);
        for (const RGB &c : colors) {
            key += ':' + std::to_string(c.r) + ',' + std::to_string(c.g) + ',' + std::to_string(c.b);
        }
        auto found = m_still.find(key);
        if (found == m_still.end()) {
            // Emptying the whole cache when it has grown past 512 entries bounds its memory
            // without tracking use.
            if (m_still.size() > 512) {
                m_still.clear();
            }
            found = m_still.emplace(key, sceneMeshImage(colors, brightness, std::nullopt, small)).first;
        }
        painter.drawImage(rect, found->second);
    }
    QRadialGradient sheen(rect.topLeft(), 160);
    const QColor white = Theme::color(Theme::labelOnPicture, palette);
    sheen.setColorAt(0, withAlpha(white, 0.18));
    sheen.setColorAt(1, withAlpha(white, 0));
    painter.fillRect(rect, sheen);
    painter.restore();
}

// The returned reference points into m_finished and holds until a later call empties that cache,
// so use or copy it before asking for another still. The ratio and radius belong in the key
// because different sizes and ratios can give the same pixel count: 160 × 90 at 2 and 320 × 180 at
// 1 are both 320 × 180.
const QImage &SceneArtworkPainter::still(const QSizeF &size, qreal pixelRatio, const std::vector<RGB> &colors,
    double brightness, double topRadius)
{
    const QSize pixels = (size * pixelRatio).toSize();
    std::string key = std::to_string(pixels.width()) + 'x' + std::to_string(pixels.height()) + '@'
        + std::to_string(pixelRatio) + 'r' + std::to_string(topRadius) + ':' + std::to_string(brightness);
    for (const RGB &c : colors) {
        key += ':' + std::to_string(c.r) + ',' + std::to_string(c.g) + ',' + std::to_string(c.b);
    }
    return kept(key, [&] {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are changed directly. The device
            // pixel ratio is set last, because a painter opened on an image that already has one
            // would scale these pixel coordinates again.
            QPainter painter(&image);
            paint(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), colors, brightness, std::nullopt, 0);
        }
        roundTopCorners(image, topRadius * pixelRatio);
        image.setDevicePixelRatio(pixelRatio);
        return image;
    });
}

// Follows the same steps as still() but keeps nothing, since each phase gives another picture.
QImage SceneArtworkPainter::frame(const QSizeF &size, qreal pixelRatio, const std::vector<RGB> &colors,
    double brightness, double phase, double topRadius)
{
    // Square corners clip as a rectangle, and the image's rows are too few for the raster engine to hand its fills
    // to other threads, so a frame is a few plain loops; the corners are rounded on the pixels afterwards.
    const QSize pixels = (size * pixelRatio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paint(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), colors, brightness, phase, 0);
    }
    roundTopCorners(image, topRadius * pixelRatio);
    image.setDevicePixelRatio(pixelRatio);
    return image;
}

// make runs only on a miss, and after any emptying, so the new image is always in the cache when
// the reference is returned.
const QImage &SceneArtworkPainter::kept(const std::string &key, const std::function<QImage()> &make)
{
    auto found = m_finished.find(key);
    if (found == m_finished.end()) {
        if (m_finished.size() > 512) {
            m_finished.clear();
        }
        found = m_finished.emplace(key, make()).first;
    }
    return found->second;
}

void roundTopCorners(QImage &image, double radiusPixels)
{
    const int reach = int(std::ceil(radiusPixels));
    // The scaling below is right only for premultiplied pixels, so images in another format are
    // left as they are.
    if (reach <= 0 || image.format() != QImage::Format_ARGB32_Premultiplied) {
        return;
    }
    // Coverage of each corner pixel by the quarter circle, from 4 x 4 samples.
    const auto coverage = [radiusPixels](int x, int y) {
        int inside = 0;
        for (int sy = 0; sy < 4; ++sy) {
            for (int sx = 0; sx < 4; ++sx) {
                const double dx = radiusPixels - (x + (sx + 0.5) / 4);
                const double dy = radiusPixels - (y + (sy + 0.5) / 4);
                // Samples beyond the circle's centre in either direction are inside, as the curve
                // only cuts the outer quarter. For a radius of 2, 6 of the 16 samples of pixel (0,
                // 0) are inside, giving 0.375.
                inside += dx <= 0 || dy <= 0 || dx * dx + dy * dy <= radiusPixels * radiusPixels ? 1 : 0;
            }
        }
        return inside / 16.0;
    };
    const int width = image.width();
    for (int y = 0; y < std::min(reach, image.height()); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < std::min(reach, width); ++x) {
            const double keep = coverage(x, y);
            const auto scale = [keep](QRgb pixel) {
                // Colour and alpha shrink by the same factor, which keeps the pixel validly
                // premultiplied. An opaque pixel at 0.375 ends with alpha 96.
                return qRgba(int(qRed(pixel) * keep + 0.5), int(qGreen(pixel) * keep + 0.5),
                    int(qBlue(pixel) * keep + 0.5), int(qAlpha(pixel) * keep + 0.5));
            };
            line[x] = scale(line[x]);
            // The right corner mirrors the left one, so one coverage value serves both.
            line[width - 1 - x] = scale(line[width - 1 - x]);
        }
    }
}

// A missing status equals neither string and, like any unknown one, gives an empty text, which
// paintSceneStatusPill() takes as nothing to draw.
QString sceneStatusText(const std::optional<std::string> &status)
{
    if (status == "dynamic_palette") {
        return u"Dynamic"_s;
    }
    if (status == "static") {
        return u"Active"_s;
    }
    return {};
}

QRectF paintSceneStatusPill(QPainter &painter, const QPointF &anchor, bool trailing,
    const std::optional<std::string> &status, const QPalette &palette)
{
    const QString text = sceneStatusText(status);
    if (text.isEmpty()) {
        return {};
    }
    const bool dynamic = status == "dynamic_palette";
    const QFont font = textFont(TextStyle::caption, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double icon = metrics.height() * 0.9;
    const QSizeF size(7 + icon + 3 + metrics.horizontalAdvance(text) + 7, metrics.height() + 6);
    // The anchor is the pill's top right corner when trailing, and its bottom left corner
    // otherwise. The width is the two paddings of 7, the icon, a gap of 3 and the text.
    const QRectF pill = trailing ? QRectF(anchor.x() - size.width(), anchor.y(), size.width(), size.height())
                                 : QRectF(anchor.x(), anchor.y() - size.height(), size.width(), size.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor backdrop = Theme::color(Theme::shadow, palette);
    painter.fillPath(capsulePath(pill.adjusted(-1, -1, 1, 1)), withAlpha(backdrop, 0.12));
    painter.fillPath(capsulePath(pill), withAlpha(backdrop, 0.55));
    const QColor tint = Theme::color(dynamic ? Theme::purple : Theme::green, palette);
    painter.setPen(QPen(tint, 1.5));
    // The inset is half the pen's width of 1.5, so the outline stays within the pill.
    painter.drawPath(capsulePath(pill.adjusted(0.75, 0.75, -0.75, -0.75)));
    const QRectF symbol(pill.left() + 7, pill.center().y() - icon / 2, icon, icon);
    const QColor white = Theme::color(Theme::labelOnPicture, palette);
    paintSymbol(painter, dynamic ? u"sparkles" : u"checkmark.circle.fill", symbol, white);
    painter.setFont(font);
    painter.setPen(white);
    painter.drawText(QRectF(symbol.right() + 3, pill.top(), pill.width(), pill.height()), Qt::AlignLeft | Qt::AlignVCenter,
        text);
    painter.restore();
    return pill;
}

SceneArtworkTicker::SceneArtworkTicker(QObject *parent)
    : QObject(parent)
{
    // Integer division gives 83 ms, about twelve frames a second.
    m_timer.setInterval(1000 / 12);
    connect(&m_timer, &QTimer::timeout, this, &SceneArtworkTicker::tick);
}

void SceneArtworkTicker::setRunning(bool running)
{
    // A timer that already runs is left alone, since start() would begin its interval again and
    // delay the next tick.
    if (running && !m_timer.isActive()) {
        m_timer.start();
    } else if (!running) {
        m_timer.stop();
    }
}

SceneArtwork::SceneArtwork(QWidget *parent)
    : QWidget(parent)
{
    connect(&m_ticker, &SceneArtworkTicker::tick, this, [this] { update(); });
}

void SceneArtwork::set(std::vector<RGB> colors, double brightness, bool animated, double cornerRadius)
{
    m_colors = std::move(colors);
    m_brightness = brightness;
    // Without colours only the placeholder is painted, so there is nothing to animate.
    m_animated = animated && !m_colors.empty();
    m_radius = cornerRadius;
    // A hidden widget doesn't tick; showEvent() starts the ticker later from the stored
    // m_animated.
    m_ticker.setRunning(m_animated && isVisible());
    update();
}

void SceneArtwork::setStatus(std::optional<std::string> status)
{
    m_status = std::move(status);
    update();
}

void SceneArtwork::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_painter.paint(painter, QRectF(rect()), m_colors, m_brightness,
        m_animated ? std::optional(sceneArtworkPhase()) : std::nullopt, m_radius);
    if (m_status && *m_status != "inactive") {
        paintSceneStatusPill(painter, QPointF(8, height() - 8), false, m_status, palette());
    }
}

void SceneArtwork::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_ticker.setRunning(m_animated);
}

void SceneArtwork::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only the ticker stops. m_animated keeps its value, so the animation resumes when the widget
    // is shown again.
    m_ticker.setRunning(false);
}

}

/*
 * Shows the colours of a gamut as an xy chart on which a point can be picked by mouse or arrow
 * keys. The free functions convert between chart positions and xy values, and drawing and input
 * share them, so a click lands on the colour seen there. Each user edit passes through edit(),
 * which clamps to the gamut, repaints and emits xyEdited(). The coloured area is costly to
 * compute, so it is rendered from the event loop, kept as a pixmap and renewed only when the gamut
 * differs from the one it was made for.
 */
#include "shared/GamutChart.h"

#include <cmath>

#include <QColorSpace>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "pellanor/color/HueColor.h"
#include "shared/FocusRing.h"
#include "shared/Theme.h"

namespace vantrelisk
{

namespace
{

constexpr int imageWidth = 300;
constexpr double largestImageHeight = 1 << 16; // anything taller is a range no chart shows
constexpr double chartKeyStep = 0.01;

}

// The largest size with the ranges' aspect that fits in `space`: with equal spans, 300 by 200 is
// wider than needed and gives 200 by 200.
QSizeF gamutChartSize(const QSizeF &space, const GamutChartRanges &ranges)
{
    const double aspect = (ranges.xMax - ranges.xMin) / (ranges.yMax - ranges.yMin);
    if (space.width() / space.height() > aspect) {
        return { space.height() * aspect, space.height() };
    }
    return { space.width(), space.width() / aspect };
}

// The vertical axis is flipped, since widget coordinates grow downwards: yMax lands at 0 and yMin
// at the chart's full height. gamutChartXY() is the exact inverse, so a change to one needs the
// same change in the other.
QPointF gamutChartPoint(const pellanor::XY &xy, const QSizeF &chart, const GamutChartRanges &ranges)
{
    return { chart.width() * (xy.x - ranges.xMin) / (ranges.xMax - ranges.xMin),
        chart.height() * (ranges.yMax - xy.y) / (ranges.yMax - ranges.yMin) };
}

pellanor::XY gamutChartXY(const QPointF &point, const QSizeF &chart, const GamutChartRanges &ranges)
{
    return { .x = ranges.xMin + (point.x() / chart.width()) * (ranges.xMax - ranges.xMin),
        .y = ranges.yMax - (point.y() / chart.height()) * (ranges.yMax - ranges.yMin) };
}

std::vector<pellanor::XY> planckianLocus()
{
    std::vector<pellanor::XY> points;
    // Gives 56 points, from 1700 to 9950, so callers may rely on the list not being empty.
    for (int kelvin = 1700; kelvin < 10000; kelvin += 150) {
        points.push_back(pellanor::HueColor::xyFromKelvin(kelvin));
    }
    return points;
}

// The result may lie outside the gamut; edit() clamps it. Keys other than the arrows give no
// value.
std::optional<pellanor::XY> gamutChartKeyXY(const pellanor::XY &from, int key)
{
    switch (key) {
    case Qt::Key_Right:
        return pellanor::XY { .x = from.x + chartKeyStep, .y = from.y };
    case Qt::Key_Left:
        return pellanor::XY { .x = from.x - chartKeyStep, .y = from.y };
    case Qt::Key_Up:
        return pellanor::XY { .x = from.x, .y = from.y + chartKeyStep };
    case Qt::Key_Down:
        return pellanor::XY { .x = from.x, .y = from.y - chartKeyStep };
    default:
        return std::nullopt;
    }
}

std::optional<QImage> GamutChart::render(const pellanor::Gamut &gamut, const GamutChartRanges &ranges)
{
    const double xSpan = ranges.xMax - ranges.xMin;
    const double ySpan = ranges.yMax - ranges.yMin;
    const double height = ySpan * imageWidth / xSpan;
    // A zero x span makes the height infinite or NaN, and NaN would slip through both comparisons,
    // hence isfinite(). The bounds also keep the conversion to int below in range.
    if (!std::isfinite(height) || height < 1 || height > largestImageHeight) {
        return std::nullopt;
    }
    const int rows = int(height);
    QImage image(imageWidth, rows, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(Qt::transparent);
    for (int j = 0; j < rows; ++j) {
        uchar *line = image.scanLine(j);
        // Row 0 is yMax, the same flip as in gamutChartPoint(), so the image lines up with the
        // outline drawn over it.
        const double y = ranges.yMax - ySpan * j / rows;
        for (int i = 0; i < imageWidth; ++i) {
            const pellanor::XY sample { .x = ranges.xMin + xSpan * i / imageWidth, .y = y };
            // Samples outside the gamut keep the transparent fill. Those inside get alpha 255,
            // where premultiplied and plain values are the same.
            if (!pellanor::HueColor::isInside(sample, gamut)) {
                continue;
            }
            const pellanor::RGB rgb = pellanor::HueColor::rgb(sample, 1, true);
            uchar *pixel = line + 4 * i;
            pixel[0] = uchar(int(rgb.r * 255));
            pixel[1] = uchar(int(rgb.g * 255));
            pixel[2] = uchar(int(rgb.b * 255));
            pixel[3] = 255;
        }
    }
    return image;
}

GamutChart::GamutChart(QWidget *parent)
    : QWidget(parent)
    , m_gamut(pellanor::HueColor::gamutC)
{
    // The ring calls this whenever it paints, so it surrounds the fitted chart and not the whole
    // widget.
    new FocusRing(this, [this] { return FocusShape { chartRect(), m_cornerRadius }; }); // a child of the chart
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int GamutChart::heightForWidth(int width) const
{
    return int(std::round(width * (m_ranges.yMax - m_ranges.yMin) / (m_ranges.xMax - m_ranges.xMin)));
}

// Emits nothing, so a caller can set the point in response to xyEdited() without starting a loop.
void GamutChart::setXY(std::optional<pellanor::XY> xy)
{
    m_xy = xy;
    update();
}

void GamutChart::setGamut(const pellanor::Gamut &gamut)
{
    m_gamut = gamut;
    update();
    // A hidden chart waits for showEvent() to have its image rendered.
    if (isVisible()) {
        scheduleImage();
    }
}

void GamutChart::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleImage();
}

void GamutChart::scheduleImage()
{
    // One pending call is enough: it reads m_gamut when it runs, so several changes before then
    // cost a single rendering.
    if (m_imageScheduled || m_imageGamut == m_gamut) {
        return;
    }
    // Rendered after the chart has been drawn once without it; the previous image stays until then.
    m_imageScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_imageScheduled = false;
        // The gamut may have been set back to the rendered one while the call was waiting.
        if (m_imageGamut == m_gamut) {
            return;
        }
        const std::optional<QImage> image = render(m_gamut, m_ranges);
        m_image = image ? QPixmap::fromImage(*image) : QPixmap();
        // Recorded even if rendering failed, so the same gamut is not tried again at each show;
        // the paint code then skips the null pixmap.
        m_imageGamut = m_gamut;
        update();
        emit imageRendered();
    });
}

void GamutChart::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

QRectF GamutChart::chartRect() const
{
    const QSizeF chart = gamutChartSize(QSizeF(size()), m_ranges);
    // Centres the chart in the space its aspect leaves over.
    return { (width() - chart.width()) / 2, (height() - chart.height()) / 2, chart.width(), chart.height() };
}

void GamutChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF chart = chartRect();
    const auto at
        = [&](const pellanor::XY &xy) { return chart.topLeft() + gamutChartPoint(xy, chart.size(), m_ranges); };

    QPainterPath frame;
    if (m_cornerRadius > 0) {
        frame.addRoundedRect(chart, m_cornerRadius, m_cornerRadius);
        // Clips the image, the outline and the dashed curve to the rounded corners.
        painter.setClipPath(frame);
    }
    if (!m_image.isNull()) {
        painter.drawPixmap(chart, m_image, QRectF(m_image.rect()));
    }

    QPainterPath outline;
    outline.moveTo(at(m_gamut.red));
    outline.lineTo(at(m_gamut.green));
    outline.lineTo(at(m_gamut.blue));
    outline.closeSubpath();
    painter.setPen(QPen(withAlpha(Qt::white, 0.8), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);

    QPainterPath locus;
    const std::vector<pellanor::XY> points = planckianLocus();
    locus.moveTo(at(points.front()));
    for (std::size_t i = 1; i < points.size(); ++i) {
        locus.lineTo(at(points[i]));
    }
    QPen dashed(withAlpha(Qt::black, 0.4), 1);
    dashed.setDashPattern({ 3, 3 });
    painter.setPen(dashed);
    painter.drawPath(locus);

    if (m_cornerRadius > 0) {
        // Lifted before the border is drawn, as half of its line lies outside the path and would
        // be cut off. The marker below also has to be free to reach past the chart's edge.
        painter.setClipping(false);
        painter.setPen(QPen(Theme::color(Theme::separator, palette()), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(frame);
    }

    if (m_xy) {
        const QPointF c = at(*m_xy);
        const QRectF marker(c.x() - 11, c.y() - 11, 22, 22);
        const pellanor::RGB rgb = pellanor::HueColor::rgb(*m_xy, 1, true);
        paintCircleShadow(painter, marker, 2, withAlpha(Qt::black, 0.33));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b)));
        painter.drawEllipse(marker);
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(Qt::NoBrush);
        // The 3 wide pen is centred 1.5 inside the circle, so the white ring stays within the
        // marker's 22 pixels.
        painter.drawEllipse(marker.adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

void GamutChart::report(const QPointF &point)
{
    const QRectF chart = chartRect();
    // Takes off the offset that centring added, the reverse of what the paint code does for each
    // point.
    edit(gamutChartXY(point - chart.topLeft(), chart.size(), m_ranges));
}

void GamutChart::edit(const pellanor::XY &unclamped)
{
    const pellanor::XY xy = pellanor::HueColor::clamp(unclamped, m_gamut);
    m_xy = xy;
    update();
    emit xyEdited(xy);
}

void GamutChart::mousePressEvent(QMouseEvent *event)
{
    // A press in the margin beside the chart is left for the parent and starts no drag.
    if (event->button() != Qt::LeftButton || !chartRect().contains(event->position())) {
        event->ignore();
        return;
    }
    m_dragging = true;
    report(event->position());
}

void GamutChart::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    // The pointer may leave the chart during a drag; clamping in edit() then keeps the point in
    // the gamut.
    report(event->position());
}

void GamutChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
}

void GamutChart::keyPressEvent(QKeyEvent *event)
{
    // Without a point yet, the first arrow key steps from the position of white.
    const pellanor::XY from = m_xy.value_or(pellanor::HueColor::xy(pellanor::RGB::white).xy);
    const std::optional<pellanor::XY> to = isPlainKey(*event) ? gamutChartKeyXY(from, event->key()) : std::nullopt;
    if (!to) {
        // Other keys, and arrows with modifiers, go on to the default handling so that they still
        // reach the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    edit(*to);
}

}

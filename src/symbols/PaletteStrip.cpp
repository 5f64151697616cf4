/*
 * Paints a list of colours as a horizontal gradient with round ends. The widget stores the colours
 * as given; paletteStripStops fills in for short lists at each paint, so colors() still returns an
 * empty list when none were set.
 */
#include "symbols/PaletteStrip.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vantrelisk
{

QGradientStops paletteStripStops(const QList<QColor> &colors)
{
    QList<QColor> stops = colors;
    if (stops.isEmpty()) {
        QColor grey(128, 128, 128);
        grey.setAlphaF(0.3f);
        stops.append(grey);
    }
    // Doubling a lone colour, including the grey just added, keeps `last` at 1 or more, so the
    // division below is never 0 / 0.
    if (stops.size() == 1) {
        stops.append(stops.first());
    }
    QGradientStops gradient;
    const qsizetype last = stops.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        // Three colours land at 0, 0.5 and 1.
        gradient.append({ qreal(i) / qreal(last), stops.at(i) });
    }
    return gradient;
}

PaletteStrip::PaletteStrip(const QList<QColor> &colors, qreal height, QWidget *parent)
    : QWidget(parent)
    , m_colors(colors)
    , m_height(height)
{
    setFixedHeight(int(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaletteStrip::setColors(const QList<QColor> &colors)
{
    if (colors == m_colors) {
        return;
    }
    m_colors = colors;
    update();
}

QSize PaletteStrip::sizeHint() const
{
    const int height = int(std::ceil(m_height));
    // The width is just a preference, as the Expanding policy lets the layout stretch it.
    return { height * 4, height };
}

void PaletteStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF strip(0, (height() - m_height) / 2.0, width(), m_height);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Swapping the end points mirrors the gradient in right-to-left layouts, so the first colour
    // stays at the leading edge.
    QLinearGradient gradient(
        rightToLeft ? strip.topRight() : strip.topLeft(), rightToLeft ? strip.topLeft() : strip.topRight());
    gradient.setStops(paletteStripStops(m_colors));
    // Half the shorter side, so the corners still fit when the strip is narrower than it is tall.
    const qreal radius = std::min(strip.width(), strip.height()) / 2.0;
    QPainterPath capsule;
    capsule.addRoundedRect(strip, radius, radius);
    painter.fillPath(capsule, gradient);
}

}

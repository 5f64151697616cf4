/*
 * Paints a filled circle with a faint dark rim, centred in a fixed-size square widget; a colour
 * change triggers a repaint only when the colour differs.
 */
#include "symbols/ColorDot.h"

#include <cmath>

#include <QPainter>

namespace vantrelisk
{

ColorDot::ColorDot(const QColor &color, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_size(size)
{
    // Rounded up so a fractional size isn't clipped: 9.5 gives a 10-pixel side and a quarter-pixel
    // margin around the circle.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
}

void ColorDot::setColor(const QColor &color)
{
    if (color == m_color) {
        return;
    }
    m_color = color;
    update();
}

QSize ColorDot::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return { side, side };
}

void ColorDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(circle);

    // A one-pixel rim inside the edge: stroke the circle inset by half the pen width.
    QColor rim(Qt::black);
    // Mostly transparent, so the fill shows through the rim.
    rim.setAlphaF(0.15f);
    painter.setPen(QPen(rim, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
}

}

/*
 * Colours, fonts, capsule shapes, a soft disc shadow and symbol drawing for controls that paint
 * themselves. The colour functions read the palette they are given on each call and keep nothing,
 * so a changed palette shows at the next paint. Label and separator tints go through withAlpha(),
 * which replaces a colour's alpha instead of multiplying it. The paint functions draw straight
 * onto the caller's painter.
 */
#include "shared/HueStyle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPalette>
#include <QRadialGradient>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor hierarchicalColor(const QPalette &palette, Hierarchy level)
{
    const QColor text = palette.color(QPalette::WindowText);
    // The theme is judged by its text: light text means a dark background, so white text gets 0.55
    // for secondary and black text 0.5.
    const bool dark = text.lightnessF() > 0.5;
    switch (level) {
    case Hierarchy::primary:
        return withAlpha(text, 0.85);
    case Hierarchy::secondary:
        return withAlpha(text, dark ? 0.55 : 0.5);
    case Hierarchy::tertiary:
        return withAlpha(text, dark ? 0.25 : 0.26);
    case Hierarchy::quaternary:
        return withAlpha(text, 0.1);
    }
    return text;
}

QColor accentColor(const QPalette &palette)
{
    return palette.color(QPalette::Highlight);
}

QColor separatorColor(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.1);
}

QFont textFont(TextStyle style, QFont::Weight weight)
{
    QFont font;
    switch (style) {
    case TextStyle::caption:
        font.setPixelSize(10);
        break;
    case TextStyle::callout:
        font.setPixelSize(12);
        break;
    case TextStyle::body:
        font.setPixelSize(13);
        break;
    case TextStyle::headline:
        font.setPixelSize(13);
        // Raises the weight but never lowers it: Normal becomes DemiBold, while Bold stays Bold.
        weight = std::max(weight, QFont::DemiBold);
        break;
    case TextStyle::title3:
        font.setPixelSize(15);
        break;
    }
    font.setWeight(weight);
    return font;
}

QPainterPath capsulePath(const QRectF &rect)
{
    // Half the shorter side makes the ends semicircles: a 40 by 20 rectangle gets a radius of 10.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

bool capsuleContains(const QRectF &rect, const QPointF &position)
{
    return capsulePath(rect).contains(position + QPointF(0.5, 0.5));
}

void paintCircleShadow(QPainter &painter, const QRectF &circle, double blurRadius, const QColor &color, double dy)
{
    // A blur of zero would make sigma zero, and the cover below divides by it.
    if (blurRadius <= 0 || color.alpha() == 0) {
        return;
    }
    // A blurred disc: at distance d from the centre the cover is the normal CDF of (radius - d) / sigma.
    const double radius = circle.width() / 2;
    const double sigma = blurRadius / 2;
    // Three sigmas out the cover is about 0.1%, so the cut edge doesn't show: a circle 20 wide
    // with blur 4 has radius 10, sigma 2 and outer 16.
    const double outer = radius + 3 * sigma;
    const QPointF centre = circle.center() + QPointF(0, dy);
    QRadialGradient gradient(centre, outer);
    constexpr int steps = 16;
    for (int i = 0; i <= steps; ++i) {
        const double d = outer * i / steps;
        const double cover = 0.5 * std::erfc((d - radius) / (sigma * std::numbers::sqrt2));
        // The cover scales the colour's own alpha, since withAlpha() would otherwise discard it.
        gradient.setColorAt(double(i) / steps, withAlpha(color, color.alphaF() * cover));
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
    painter.restore();
}

void paintSymbol(QPainter &painter, QStringView name, const QRectF &box, const QColor &color)
{
    if (box.isEmpty()) {
        return;
    }
    // The table renders and caches whole-pixel sizes; the next one up, centred on the box, is drawn unscaled.
    const QSize size(std::max(1, int(std::ceil(box.width()))), std::max(1, int(std::ceil(box.height()))));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A box 16.5 wide at x 0 takes a 17 wide pixmap starting at -0.25.
    const QPointF topLeft(box.center().x() - size.width() / 2.0, box.center().y() - size.height() / 2.0);
    painter.drawPixmap(topLeft, symbolPixmap(name, size, color, ratio));
}

}

/*
 * Draws a light as a filled circle in its swatch colour with its symbol centred on top, either
 * through the widget or straight into a caller's painter. Both ways end in paintLightBadge, which
 * gets the circle from lightSwatch, the symbol's name from the light's archetype and the symbol's
 * colour from a contrast search. That search blends candidate marks over the swatch as it appears
 * on the palette's backgrounds and prefers the earliest one that stands out enough. The widget
 * keeps its own copy of the light and repaints when a different one is set.
 */
#include "symbols/LightBadge.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QPainter>
#include <QPalette>

#include "symbols/HueSymbols.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

namespace vantrelisk
{

QString lightBadgeSymbol(const pellanor::Light &light)
{
    return HueSymbols::symbolForArchetype(light.metadata ? light.metadata->archetype : std::nullopt);
}

qreal lightBadgeSymbolSize(qreal badgeSize)
{
    // A badge 40 pixels wide gets a symbol of 18.
    return badgeSize * 0.45;
}

namespace
{

// Undoes the sRGB transfer curve, because luminance has to be summed in linear light. A channel of
// 0.5 becomes about 0.214; very dark values use the straight segment.
double channelLight(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white 1. Alpha is ignored, so a translucent colour
// must be blended with over() first.
double luminance(const QColor &c)
{
    return 0.2126 * channelLight(c.redF()) + 0.7152 * channelLight(c.greenF()) + 0.0722 * channelLight(c.blueF());
}

// `colour` at `alpha` over the opaque `face`.
QColor over(const QColor &face, const QColor &colour, double alpha)
{
    const auto mix = [alpha](double f, double c) { return float(f + (c - f) * alpha); };
    return QColor::fromRgbF(mix(face.redF(), colour.redF()), mix(face.greenF(), colour.greenF()),
        mix(face.blueF(), colour.blueF()));
}

// The WCAG contrast ratio, from 1 for equal luminance to 21 for black against white, whichever way
// round the arguments come. The 0.05 terms keep the division defined for black.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}

QColor lightBadgeSymbolColor(const pellanor::Light &light, const QPalette &palette)
{
    // The swatch as it shows on the faces a badge stands on (an off light's is see-through).
    const QColor swatch = lightSwatch(light, palette);
    std::vector<QColor> faces;
    // A lit swatch is opaque and comes out the same on all three backgrounds; an off one lets 90 %
    // of each show through, so the mark has to be tested on each of them.
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Base, QPalette::AlternateBase }) {
        faces.push_back(over(palette.color(role), swatch, swatch.alphaF()));
    }
    // Black at 0.65 on a lit swatch, the secondary text on an off one; where that would not show (a dim or deep
    // light's swatch), the least stronger mark that does. The small symbol's thin strokes reach about 70 % of its
    // colour, which the figure allows for.
    std::vector<QColor> marks;
    const QColor text = palette.color(QPalette::WindowText);
    if (light.isOn()) {
        // Order is preference: white is reached only if no black mark passes on every face.
        for (const double alpha : { 0.65, 0.8, 0.95 }) {
            marks.push_back(QColor::fromRgbF(0, 0, 0, float(alpha)));
        }
        for (const double alpha : { 0.85, 1.0 }) {
            marks.push_back(QColor::fromRgbF(1, 1, 1, float(alpha)));
        }
    } else {
        for (const double alpha : { 0.5, 0.65, 0.8, 1.0 }) {
            marks.push_back(QColor::fromRgbF(text.redF(), text.greenF(), text.blueF(), float(alpha)));
        }
    }
    // Gives the function something to return even if no mark reaches the threshold.
    QColor best = marks.front();
    double bestWeakest = 0;
    for (const QColor &mark : marks) {
        // Starts at the highest ratio possible, so the first face sets the real value.
        double weakest = 21;
        for (const QColor &face : faces) {
            // The mark counts at 70 % of its alpha: 0.65 is tested as 0.455.
            weakest = std::min(weakest, contrast(over(face, mark, mark.alphaF() * 0.7), face));
        }
        // The worst face decides, and the first passing mark is returned at its full alpha, not
        // the reduced one used for the test.
        if (weakest >= 3.0) {
            return mark;
        }
        if (weakest > bestWeakest) {
            bestWeakest = weakest;
            best = mark;
        }
    }
    return best;
}

LightBadge::LightBadge(const pellanor::Light &light, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_light(light)
    , m_size(size)
{
    // Rounded up so a fractional circle is not cut off: 17.5 gives a widget of 18, and paintEvent
    // centres the circle with 0.25 to spare on each side.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
}

void LightBadge::setLight(const pellanor::Light &light)
{
    if (light == m_light) {
        return;
    }
    m_light = light;
    update();
}

QSize LightBadge::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return { side, side };
}

void paintLightBadge(QPainter &painter, const QRectF &square, const pellanor::Light &light, const QPalette &palette,
    qreal devicePixelRatio)
{
    // Callers that paint whole rows keep their own pen, brush and hints, since restore() undoes
    // the changes made here.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lightSwatch(light, palette));
    painter.drawEllipse(square);
    const qreal symbolSize = lightBadgeSymbolSize(square.width());
    // At least 1, because symbolPixmap returns a null pixmap for an empty size.
    const int side = std::max(1, qRound(symbolSize));
    const QPixmap symbol = symbolPixmap(
        lightBadgeSymbol(light), QSize(side, side), lightBadgeSymbolColor(light, palette), devicePixelRatio);
    // Centred by the rounded side: in a 40-pixel square at the origin the 18-pixel symbol starts
    // at 11.
    painter.drawPixmap(QPointF(square.center().x() - side / 2.0, square.center().y() - side / 2.0), symbol);
    painter.restore();
}

void LightBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF square((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
    paintLightBadge(painter, square, m_light, palette(), devicePixelRatio());
}

}

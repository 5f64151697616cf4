#include "symbols/LightBadge.h"

#include <algorithm>
#include <cmath>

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
    return badgeSize * 0.45;
}

QColor lightBadgeSymbolColor(const pellanor::Light &light, const QPalette &palette)
{
    if (light.isOn()) {
        QColor color(Qt::black);
        color.setAlphaF(0.65f);
        return color;
    }
    return secondaryLabelColor(palette);
}

LightBadge::LightBadge(const pellanor::Light &light, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_light(light)
    , m_size(size)
{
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
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lightSwatch(light, palette));
    painter.drawEllipse(square);
    const qreal symbolSize = lightBadgeSymbolSize(square.width());
    const int side = std::max(1, qRound(symbolSize));
    const QPixmap symbol = symbolPixmap(
        lightBadgeSymbol(light), QSize(side, side), lightBadgeSymbolColor(light, palette), devicePixelRatio);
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

#include "shared/HueStyle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QRadialGradient>
#include <QString>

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
    if (blurRadius <= 0 || color.alpha() == 0) {
        return;
    }
    // A blurred disc: at distance d from the centre the cover is the normal CDF of (radius - d) / sigma.
    const double radius = circle.width() / 2;
    const double sigma = blurRadius / 2;
    const double outer = radius + 3 * sigma;
    const QPointF centre = circle.center() + QPointF(0, dy);
    QRadialGradient gradient(centre, outer);
    constexpr int steps = 16;
    for (int i = 0; i <= steps; ++i) {
        const double d = outer * i / steps;
        const double cover = 0.5 * std::erfc((d - radius) / (sigma * std::numbers::sqrt2));
        gradient.setColorAt(double(i) / steps, withAlpha(color, color.alphaF() * cover));
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
    painter.restore();
}

namespace
{

void paintSun(QPainter &painter, const QRectF &box, const QColor &color, double core, double rayFrom, double rayTo)
{
    const QPointF c = box.center();
    const double s = std::min(box.width(), box.height()) / 2;
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(c, s * core, s * core);
    painter.setPen(QPen(color, std::max(1.0, s * 0.16), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        const QPointF dir(std::cos(a), std::sin(a));
        painter.drawLine(c + dir * s * rayFrom, c + dir * s * rayTo);
    }
}

}

void paintSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const double s = std::min(box.width(), box.height()) / 2;
    if (name == u"sun.max.fill"_s) {
        paintSun(painter, box, color, 0.42, 0.64, 0.95);
    } else if (name == u"sun.min.fill"_s) {
        paintSun(painter, box, color, 0.36, 0.6, 0.78);
    } else if (name == u"ellipsis"_s) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (int i = -1; i <= 1; ++i) {
            painter.drawEllipse(c + QPointF(i * s * 0.62, 0), s * 0.16, s * 0.16);
        }
    } else {
        painter.setPen(QPen(color, std::max(1.0, s * 0.14)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, s * 0.7, s * 0.7);
    }
    painter.restore();
}

namespace
{

class SymbolIconEngine final : public QIconEngine
{
public:
    explicit SymbolIconEngine(QString name)
        : m_name(std::move(name))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette palette = QApplication::palette();
        const QColor color = mode == QIcon::Disabled ? hierarchicalColor(palette, Hierarchy::tertiary)
                                                     : hierarchicalColor(palette, Hierarchy::primary);
        paintSymbol(*painter, m_name, QRectF(rect), color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_name); }
    QString key() const override { return u"vantrelisk.symbol"_s; }

private:
    QString m_name;
};

}

QIcon symbolIcon(const QString &name)
{
    return QIcon(new SymbolIconEngine(name));
}

}

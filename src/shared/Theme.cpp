#include "shared/Theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QRadialGradient>
#include <QWidget>

#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor mixed(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

namespace
{

QColor hierarchical(const QPalette &palette, Theme::Role role)
{
    const QColor text = palette.color(QPalette::WindowText);
    const bool dark = text.lightnessF() > 0.5;
    switch (role) {
    case Theme::secondaryLabel:
        return withAlpha(text, dark ? 0.55 : 0.5);
    case Theme::tertiaryLabel:
        return withAlpha(text, dark ? 0.25 : 0.26);
    case Theme::quaternaryLabel:
    case Theme::separator:
        return withAlpha(text, 0.1);
    default:
        return withAlpha(text, 0.85);
    }
}

// Keeps a widget's text in its role through changes of the desktop's palette.
class TextRoleKeeper final : public QObject
{
public:
    TextRoleKeeper(QWidget *widget, Theme::Role role)
        : QObject(widget)
        , m_role(role)
    {
        widget->installEventFilter(this);
        apply(widget);
    }

    void setRole(Theme::Role role) { m_role = role; }

    void apply(QWidget *widget) const
    {
        const QPalette source
            = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
        const QColor color = Theme::color(m_role, source);
        QPalette palette = widget->palette();
        if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color
            && palette.color(QPalette::ButtonText) == color) {
            return; // setting it again would only echo another palette change
        }
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        palette.setColor(QPalette::ButtonText, color);
        widget->setPalette(palette);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A new desktop palette reaches the top window as an application change and its children as a palette
        // change handed down from their parent.
        if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange
            || event->type() == QEvent::ParentChange) {
            apply(static_cast<QWidget *>(watched));
        }
        return false;
    }

private:
    Theme::Role m_role;
};

}

bool Theme::isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor Theme::color(Role role, const QPalette &palette)
{
    const bool dark = isDark(palette);
    switch (role) {
    case label:
    case secondaryLabel:
    case tertiaryLabel:
    case quaternaryLabel:
    case separator:
        return hierarchical(palette, role);
    case accent:
        return palette.color(QPalette::Highlight);
    case link:
        return palette.color(QPalette::Link);
    case green:
        return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
    case orange:
        return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case red:
        return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case yellow:
        return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
    case blue:
        return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case gray:
        return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
    case purple:
        return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case shadow:
        return QColor(0, 0, 0);
    case labelOnTint:
        return QColor(0, 0, 0, 179);
    }
    return palette.color(QPalette::WindowText);
}

void setTextRole(QWidget *widget, Theme::Role role)
{
    // The keeper has no meta-object of its own, so a typed child search would take any child (a label's text
    // control, say) for it.
    for (QObject *child : widget->children()) {
        if (auto *keeper = dynamic_cast<TextRoleKeeper *>(child)) {
            keeper->setRole(role);
            keeper->apply(widget);
            return;
        }
    }
    new TextRoleKeeper(widget, role);
}

QFont textFont(TextStyle style, QFont::Weight weight)
{
    QFont font;
    switch (style) {
    case TextStyle::caption:
        font.setPixelSize(10);
        break;
    case TextStyle::subheadline:
        font.setPixelSize(11);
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
    case TextStyle::title2:
        font.setPixelSize(17);
        break;
    case TextStyle::largeTitle:
        font.setPixelSize(26);
        break;
    }
    font.setWeight(weight);
    return font;
}

QFont sizedFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont monospacedFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleHint(QFont::Monospace);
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

void paintSymbol(QPainter &painter, QStringView name, const QRectF &box, const QColor &color)
{
    if (box.isEmpty()) {
        return;
    }
    // The table renders and caches whole-pixel sizes; the next one up, centred on the box, is drawn unscaled.
    const QSize size(std::max(1, int(std::ceil(box.width()))), std::max(1, int(std::ceil(box.height()))));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF topLeft(box.center().x() - size.width() / 2.0, box.center().y() - size.height() / 2.0);
    painter.drawPixmap(topLeft, symbolPixmap(name, size, color, ratio));
}

}

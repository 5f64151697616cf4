#include "shared/BrightnessSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLinearGradient>
#include <QPainter>

#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// The caller's value may be anything a double holds; a text needs a whole number that exists.
qint64 wholeNumber(double rounded)
{
    if (std::isnan(rounded)) {
        return 0;
    }
    constexpr double limit = 9.0e18;
    return qint64(std::clamp(rounded, -limit, limit));
}

}

double brightnessAt(double x, double barWidth)
{
    const double v = x / barWidth * 100;
    if (std::isnan(v)) {
        return 100;
    }
    return std::max(std::min(v, 100.0), 1.0);
}

double brightnessFillWidth(double percent, double barWidth, double barHeight)
{
    return std::max(barHeight, barWidth * percent / 100);
}

double brightnessFillOpacity(double percent, bool showsEnabled)
{
    if (percent <= 0) {
        return 0;
    }
    return showsEnabled ? 1.0 : 0.35;
}

QString brightnessSymbol(double percent)
{
    return percent < 30 ? u"sun.min.fill"_s : u"sun.max.fill"_s;
}

QString brightnessText(double percent)
{
    return QString::number(wholeNumber(std::round(percent))) + u'%';
}

QString brightnessAccessibleValue(double percent)
{
    return BrightnessSlider::tr("%1 percent").arg(wholeNumber(std::trunc(percent)));
}

double brightnessIncremented(double percent)
{
    return std::min(percent + 10, 100.0);
}

double brightnessDecremented(double percent)
{
    return std::max(percent - 10, 1.0);
}

std::optional<double> brightnessAfterKey(double percent, int key)
{
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        return brightnessIncremented(percent);
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        return brightnessDecremented(percent);
    case Qt::Key_Home:
        return 1;
    case Qt::Key_End:
        return 100;
    default:
        return std::nullopt;
    }
}

BrightnessSlider::BrightnessSlider(QWidget *parent)
    : CapsuleSlider(parent)
{
}

void BrightnessSlider::setValue(double percent)
{
    setShownValue(percent);
}

void BrightnessSlider::setShownValue(double percent)
{
    const bool changed = percent != m_value;
    m_value = percent;
    update();
    if (changed) {
        notifyAccessibleValue(this, percent);
    }
}

void BrightnessSlider::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

void BrightnessSlider::setShowsEnabled(bool showsEnabled)
{
    m_showsEnabled = showsEnabled;
    update();
}

QString BrightnessSlider::accessibleDefaultName() const
{
    return tr("Brightness");
}

QString BrightnessSlider::accessibleValueText() const
{
    return brightnessAccessibleValue(m_value);
}

std::optional<AccessibleControl::Range> BrightnessSlider::accessibleRange() const
{
    return Range { .current = m_value, .minimum = 1, .maximum = 100, .step = 10 };
}

QStringList BrightnessSlider::accessibleActionNames() const
{
    return { QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction() };
}

void BrightnessSlider::doAccessibleAction(const QString &name)
{
    if (name == QAccessibleActionInterface::increaseAction()) {
        edit(brightnessIncremented(m_value));
    } else if (name == QAccessibleActionInterface::decreaseAction()) {
        edit(brightnessDecremented(m_value));
    }
}

void BrightnessSlider::edit(double percent)
{
    setShownValue(percent);
    emit valueEdited(percent);
}

void BrightnessSlider::paintBar(QPainter &painter, const QRectF &bar)
{
    const double w = bar.width();
    const double h = bar.height();

    painter.setPen(Qt::NoPen);
    painter.fillPath(capsulePath(bar), Theme::color(Theme::quaternaryLabel, palette()));

    if (const double opacity = brightnessFillOpacity(m_value, m_showsEnabled); opacity > 0) {
        const QRectF fill(bar.left(), bar.top(), brightnessFillWidth(m_value, w, h), h);
        QLinearGradient gradient(fill.left(), 0, fill.right(), 0);
        gradient.setColorAt(0, withAlpha(m_tint, 0.55));
        gradient.setColorAt(1, m_tint);
        painter.setOpacity(opacity);
        painter.fillPath(capsulePath(fill), gradient);
        painter.setOpacity(1);
    }

    const double symbolSize = h * 0.45;
    const QRectF symbolBox(bar.left() + h * 0.3, bar.center().y() - symbolSize / 2, symbolSize, symbolSize);
    paintSymbol(painter, brightnessSymbol(m_value), symbolBox, withAlpha(Qt::black, 0.55));

    paintTrailingText(painter, bar, Theme::color(Theme::secondaryLabel, palette()), brightnessText(m_value));
}

void BrightnessSlider::editAt(double x)
{
    edit(brightnessAt(x, width()));
}

bool BrightnessSlider::editByKey(int key)
{
    const std::optional<double> percent = brightnessAfterKey(m_value, key);
    if (percent) {
        edit(*percent);
    }
    return percent.has_value();
}

}

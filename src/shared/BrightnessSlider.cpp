#include "shared/BrightnessSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "shared/FocusRing.h"
#include "shared/HueStyle.h"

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
    : QWidget(parent)
{
    new FocusRing(this, [this] { return FocusShape::capsule(barRect()); }); // a child of the bar
    installControlAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(m_barHeight)));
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

void BrightnessSlider::setBarHeight(double points)
{
    m_barHeight = points;
    setFixedHeight(int(std::ceil(points)));
    updateGeometry();
    update();
}

void BrightnessSlider::setShowsEnabled(bool showsEnabled)
{
    m_showsEnabled = showsEnabled;
    update();
}

QSize BrightnessSlider::sizeHint() const
{
    return { 200, int(std::ceil(m_barHeight)) };
}

QSize BrightnessSlider::minimumSizeHint() const
{
    return { int(std::ceil(m_barHeight)), int(std::ceil(m_barHeight)) };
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

QRectF BrightnessSlider::barRect() const
{
    return { 0, (height() - m_barHeight) / 2, double(width()), m_barHeight };
}

void BrightnessSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    const double w = bar.width();
    const double h = bar.height();

    painter.setPen(Qt::NoPen);
    painter.fillPath(capsulePath(bar), hierarchicalColor(palette(), Hierarchy::quaternary));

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

    painter.setFont(textFont(TextStyle::caption, QFont::Medium));
    painter.setPen(hierarchicalColor(palette(), Hierarchy::secondary));
    painter.drawText(bar.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, brightnessText(m_value));
}

void BrightnessSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !capsuleContains(barRect(), event->position())) {
        event->ignore();
        return;
    }
    m_dragging = true;
    edit(brightnessAt(event->position().x(), width()));
}

void BrightnessSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    edit(brightnessAt(event->position().x(), width()));
}

void BrightnessSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
}

void BrightnessSlider::keyPressEvent(QKeyEvent *event)
{
    const std::optional<double> percent = isPlainKey(*event) ? brightnessAfterKey(m_value, event->key()) : std::nullopt;
    if (!percent) {
        QWidget::keyPressEvent(event);
        return;
    }
    edit(*percent);
}

}

#include "shared/ColorTemperatureSlider.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "pellanor/color/HueColor.h"
#include "shared/FocusRing.h"
#include "shared/HueStyle.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int stopSpacing = 40;
constexpr int keyStep = 10;

qint64 roundedKelvin(int mirek)
{
    return std::llround(temperatureKelvin(mirek)); // at most 1,000,000
}

}

double temperatureKelvin(int mirek)
{
    return 1'000'000.0 / std::max(mirek, 1);
}

QColor temperatureColor(double kelvin)
{
    const pellanor::RGB rgb = pellanor::HueColor::rgbFromKelvin(kelvin);
    return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b));
}

double temperaturePosition(int mirek, int lower, int upper)
{
    return 1 - (double(mirek) - lower) / std::max(double(upper) - lower, 1.0);
}

int mirekAt(double x, double barWidth, int lower, int upper)
{
    double t = x / barWidth;
    if (t < 0) {
        t = 0;
    } else if (!(t < 1)) {
        t = 1; // an undefined quotient included
    }
    return upper - int(std::round(t * (double(upper) - lower)));
}

QList<int> temperatureStops(int lower, int upper)
{
    QList<int> stops;
    for (qint64 m = upper; m >= lower; m -= stopSpacing) {
        stops.append(int(m));
    }
    return stops;
}

double temperatureKnobX(double position, double barWidth, double barHeight)
{
    return std::max(0.0, std::min(barWidth * position - barHeight / 2, barWidth - barHeight));
}

QString kelvinText(int mirek)
{
    return QString::number(roundedKelvin(mirek)) + u" K"_s;
}

QString kelvinAccessibleValue(int mirek)
{
    return ColorTemperatureSlider::tr("%1 kelvin").arg(roundedKelvin(mirek));
}

std::optional<int> mirekAfterKey(int mirek, int key, int lower, int upper)
{
    qint64 next = mirek; // a caller's value near the ends of int must not overflow
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        next -= keyStep;
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        next += keyStep;
        break;
    case Qt::Key_PageUp:
        next -= stopSpacing;
        break;
    case Qt::Key_PageDown:
        next += stopSpacing;
        break;
    case Qt::Key_Home:
        return upper;
    case Qt::Key_End:
        return lower;
    default:
        return std::nullopt;
    }
    return int(std::clamp<qint64>(next, lower, upper));
}

ColorTemperatureSlider::ColorTemperatureSlider(QWidget *parent)
    : QWidget(parent)
{
    new FocusRing(this, [this] { return FocusShape::capsule(barRect()); }); // a child of the bar
    installControlAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(m_barHeight)));
}

void ColorTemperatureSlider::setMirek(int mirek)
{
    setShownMirek(mirek);
}

void ColorTemperatureSlider::setShownMirek(int mirek)
{
    const bool changed = mirek != m_mirek;
    m_mirek = mirek;
    update();
    if (changed) {
        notifyAccessibleValue(this, double(roundedKelvin(mirek))); // the value interface speaks kelvin
    }
}

void ColorTemperatureSlider::setRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    update();
}

void ColorTemperatureSlider::setBarHeight(double points)
{
    m_barHeight = points;
    setFixedHeight(int(std::ceil(points)));
    updateGeometry();
    update();
}

QSize ColorTemperatureSlider::sizeHint() const
{
    return { 200, int(std::ceil(m_barHeight)) };
}

QSize ColorTemperatureSlider::minimumSizeHint() const
{
    return { int(std::ceil(m_barHeight)), int(std::ceil(m_barHeight)) };
}

QString ColorTemperatureSlider::accessibleDefaultName() const
{
    return tr("Colour temperature");
}

QString ColorTemperatureSlider::accessibleValueText() const
{
    return kelvinAccessibleValue(m_mirek);
}

std::optional<AccessibleControl::Range> ColorTemperatureSlider::accessibleRange() const
{
    return Range { .current = double(roundedKelvin(m_mirek)),
        .minimum = double(roundedKelvin(m_upper)),
        .maximum = double(roundedKelvin(m_lower)),
        .step = 0 };
}

QRectF ColorTemperatureSlider::barRect() const
{
    return { 0, (height() - m_barHeight) / 2, double(width()), m_barHeight };
}

void ColorTemperatureSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    const double h = m_barHeight;

    const QList<int> stops = temperatureStops(m_lower, m_upper);
    QLinearGradient gradient(bar.left(), 0, bar.right(), 0);
    for (qsizetype i = 0; i < stops.size(); ++i) {
        const double at = stops.size() == 1 ? 0 : double(i) / double(stops.size() - 1);
        gradient.setColorAt(at, temperatureColor(temperatureKelvin(stops[i])));
    }
    if (stops.size() == 1) {
        gradient.setColorAt(1, temperatureColor(temperatureKelvin(stops[0])));
    }
    painter.fillPath(capsulePath(bar), gradient);

    const double x = temperatureKnobX(temperaturePosition(m_mirek, m_lower, m_upper), bar.width(), h);
    const QRectF knob(bar.left() + x, bar.top(), h, h);
    paintCircleShadow(painter, knob, 2, withAlpha(Qt::black, 0.33));
    painter.setPen(Qt::NoPen);
    painter.setBrush(temperatureColor(temperatureKelvin(m_mirek)));
    painter.drawEllipse(knob);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(knob.adjusted(1.5, 1.5, -1.5, -1.5));

    painter.setFont(textFont(TextStyle::caption, QFont::Medium));
    painter.setPen(withAlpha(Qt::black, 0.6));
    painter.drawText(bar.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, kelvinText(m_mirek));
}

void ColorTemperatureSlider::edit(int mirek)
{
    setShownMirek(mirek);
    emit mirekEdited(mirek);
}

void ColorTemperatureSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !capsuleContains(barRect(), event->position())) {
        event->ignore();
        return;
    }
    m_dragging = true;
    edit(mirekAt(event->position().x(), width(), m_lower, m_upper));
}

void ColorTemperatureSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    edit(mirekAt(event->position().x(), width(), m_lower, m_upper));
}

void ColorTemperatureSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
}

void ColorTemperatureSlider::keyPressEvent(QKeyEvent *event)
{
    const std::optional<int> mirek
        = isPlainKey(*event) ? mirekAfterKey(m_mirek, event->key(), m_lower, m_upper) : std::nullopt;
    if (!mirek) {
        QWidget::keyPressEvent(event);
        return;
    }
    edit(*mirek);
}

}

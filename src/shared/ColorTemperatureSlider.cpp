#include "shared/ColorTemperatureSlider.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "pellanor/color/HueColor.h"
#include "shared/HueStyle.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int stopSpacing = 40;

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

ColorTemperatureSlider::ColorTemperatureSlider(QWidget *parent)
    : QWidget(parent)
{
    installControlAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(m_barHeight)));
}

void ColorTemperatureSlider::setMirek(int mirek)
{
    m_mirek = mirek;
    update();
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

void ColorTemperatureSlider::edit(double x)
{
    m_mirek = mirekAt(x, width(), m_lower, m_upper);
    update();
    emit mirekEdited(m_mirek);
}

void ColorTemperatureSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !capsuleContains(barRect(), event->position())) {
        event->ignore();
        return;
    }
    m_dragging = true;
    edit(event->position().x());
}

void ColorTemperatureSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    edit(event->position().x());
}

void ColorTemperatureSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
}

}

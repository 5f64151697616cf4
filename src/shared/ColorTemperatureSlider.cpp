/*
 * Converts mirek values to kelvin, colours, bar positions and key steps, and draws from them a bar
 * with a knob at the current mirek. Pointer and key input pass through mirekAt or mirekAfterKey
 * into edit, which stores the value and then emits mirekEdited; setMirek stores it without the
 * signal. Mirek and kelvin run in opposite directions, so the lower bound is the cool end on the
 * right, and moving right subtracts mirek.
 */
#include "shared/ColorTemperatureSlider.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>

#include "pellanor/color/HueColor.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int stopSpacing = 40;
constexpr int mirekKeyStep = 10;

qint64 roundedKelvin(int mirek)
{
    return std::llround(temperatureKelvin(mirek)); // at most 1,000,000
}

}

double temperatureKelvin(int mirek)
{
    // Zero and negative mirek count as 1, which avoids a division by zero and caps the result.
    return 1'000'000.0 / std::max(mirek, 1);
}

QColor temperatureColor(double kelvin)
{
    const pellanor::RGB rgb = pellanor::HueColor::rgbFromKelvin(kelvin);
    return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b));
}

double temperaturePosition(int mirek, int lower, int upper)
{
    // With the range 153 to 500, mirek 366 gives 1 - 213 / 347, about 0.39. The divisor is at
    // least 1, so a range of a single value does not divide by zero.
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
    // In the range 153 to 500, the middle of the bar is 173.5 mirek from the warm end; that rounds
    // to 174 and gives 326.
    return upper - int(std::round(t * (double(upper) - lower)));
}

QList<int> temperatureStops(int lower, int upper)
{
    QList<int> stops;
    // The range 153 to 500 gives 500, 460 and so on down to 180, nine stops; the next would be
    // 140, which is below the range. The 64-bit counter can step below the least int without
    // overflowing.
    for (qint64 m = upper; m >= lower; m -= stopSpacing) {
        stops.append(int(m));
    }
    return stops;
}

double temperatureKnobX(double position, double barWidth, double barHeight)
{
    // The result is the left edge of a knob as wide as the bar is high. In a 200 by 30 bar,
    // position 1 gives 185, held back to 170 so the circle ends with the bar. The outer max comes
    // last, so a bar narrower than it is high gives 0 and not a negative offset.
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
        next -= mirekKeyStep;
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        next += mirekKeyStep;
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
    // The clamp needs lower <= upper. It also brings in a value that was set outside the range:
    // from 600 in 153 to 500, Key_Right makes 590 and then 500.
    return int(std::clamp<qint64>(next, lower, upper));
}

ColorTemperatureSlider::ColorTemperatureSlider(QWidget *parent)
    : CapsuleSlider(parent)
{
}

void ColorTemperatureSlider::setMirek(int mirek)
{
    setShownMirek(mirek);
}

void ColorTemperatureSlider::setShownMirek(int mirek)
{
    // Compared before the member is overwritten, so setting the same value again repaints but is
    // not announced again.
    const bool changed = mirek != m_mirek;
    m_mirek = mirek;
    update();
    if (changed) {
        notifyAccessibleValue(this, double(roundedKelvin(mirek))); // the value interface speaks kelvin
    }
}

void ColorTemperatureSlider::setRange(int lower, int upper)
{
    // The shown value stays as it is even when it lies outside the new range; it comes back inside
    // with the next pointer or key edit.
    m_lower = lower;
    m_upper = upper;
    update();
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
    // The bounds swap because kelvin falls as mirek rises: 500 mirek is the minimum, 2000 K, and
    // 153 the maximum, 6536 K.
    return Range { .current = double(roundedKelvin(m_mirek)),
        .minimum = double(roundedKelvin(m_upper)),
        .maximum = double(roundedKelvin(m_lower)),
        .step = 0 };
}

void ColorTemperatureSlider::paintBar(QPainter &painter, const QRectF &bar)
{
    const double h = barHeight();

    const QList<int> stops = temperatureStops(m_lower, m_upper);
    QLinearGradient gradient(bar.left(), 0, bar.right(), 0);
    for (qsizetype i = 0; i < stops.size(); ++i) {
        // Spreads the stops evenly from 0 to 1, so nine stops lie 1/8 apart. A single stop would
        // divide zero by zero, hence its own case.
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
    // The pen is 3 wide and centred on the outline, so an inset of 1.5 puts the ring's outer edge
    // exactly on the knob's edge.
    painter.drawEllipse(knob.adjusted(1.5, 1.5, -1.5, -1.5));

    paintTrailingText(painter, bar, withAlpha(Qt::black, 0.6), kelvinText(m_mirek));
}

void ColorTemperatureSlider::edit(int mirek)
{
    setShownMirek(mirek);
    emit mirekEdited(mirek);
}

void ColorTemperatureSlider::editAt(double x)
{
    edit(mirekAt(x, width(), m_lower, m_upper));
}

bool ColorTemperatureSlider::editByKey(int key)
{
    const std::optional<int> mirek = mirekAfterKey(m_mirek, key, m_lower, m_upper);
    if (mirek) {
        // A known key at the end of the range still gives a value, so mirekEdited is emitted even
        // when the number did not change.
        edit(*mirek);
    }
    return mirek.has_value();
}

}

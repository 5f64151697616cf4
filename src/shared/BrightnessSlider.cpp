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
    const QColor trackColor = Theme::color(Theme::quaternaryLabel, palette());
    const QRectF fill(bar.left(), bar.top(), brightnessFillWidth(m_value, w, h), h);
    // Held to show on the face behind, as the switch beside it is.
    const QColor tint = tintOn(m_tint, palette());
    const QString text = brightnessText(m_value);
    if (m_marks.tint != quint64(m_tint.rgba64()) || m_marks.palette != palette().cacheKey() || m_marks.value != m_value
        || m_marks.showsEnabled != m_showsEnabled || m_marks.bar != bar) {
        updateMarks(bar, fill, tint, trackColor, text);
    }

    painter.setPen(Qt::NoPen);
    painter.fillPath(capsulePath(bar), trackColor);
    if (m_marks.opacity > 0) {
        QLinearGradient gradient(fill.left(), 0, fill.right(), 0);
        gradient.setColorAt(0, withAlpha(tint, 0.55));
        gradient.setColorAt(1, tint);
        painter.setOpacity(m_marks.opacity);
        painter.fillPath(capsulePath(fill), gradient);
        painter.setOpacity(1);
    }
    const double symbolSize = h * 0.45;
    const QRectF symbolBox(bar.left() + h * 0.3, bar.center().y() - symbolSize / 2, symbolSize, symbolSize);
    paintSymbol(painter, brightnessSymbol(m_value), symbolBox, m_marks.symbol);
    paintTrailingText(painter, bar, m_marks.text, text);
}

void BrightnessSlider::updateMarks(
    const QRectF &bar, const QRectF &fill, const QColor &tint, const QColor &trackColor, const QString &text)
{
    m_marks = { .tint = quint64(m_tint.rgba64()),
        .palette = palette().cacheKey(),
        .value = m_value,
        .showsEnabled = m_showsEnabled,
        .bar = bar,
        .opacity = brightnessFillOpacity(m_value, m_showsEnabled),
        .symbol = {},
        .text = {} };
    // The bar may stand on any of the faces; its symbol and value are judged on each, under what the bar draws where
    // they are.
    std::vector<QColor> tracks = controlFaces(palette());
    for (QColor &face : tracks) {
        face = mixed(face, withAlpha(trackColor, 1.0), trackColor.alphaF());
    }
    const auto filledAt = [&](double x, double opacity) {
        std::vector<QColor> faces = tracks;
        if (opacity > 0) {
            const double along = std::clamp((x - fill.left()) / fill.width(), 0.0, 1.0);
            for (QColor &face : faces) {
                face = mixed(face, withAlpha(tint, 1.0), opacity * (0.55 + 0.45 * along));
            }
        }
        return faces;
    };
    // A dark light's fill is the tint faded over the track; faded to a middle tone neither black nor white would
    // read on it, so it fades further there.
    if (m_marks.opacity > 0 && m_marks.opacity < 1) {
        const QColor extreme = Theme::isDark(palette()) ? QColor(255, 255, 255) : QColor(0, 0, 0);
        const auto reads = [&](double opacity) {
            return std::ranges::all_of(filledAt(fill.right(), opacity),
                [&](const QColor &face) { return contrastRatio(extreme, face) >= 5.5; });
        };
        for (int step = 0; step < 8 && !reads(m_marks.opacity); ++step) {
            m_marks.opacity *= 0.8;
        }
    }
    // The symbol lies on the fill's leading end; the value on the track, the fill, or across the fill's end.
    std::vector<QColor> underText = tracks;
    const double textRight = bar.right() - 10;
    const double textLeft
        = textRight - QFontMetricsF(textFont(TextStyle::caption, QFont::Medium)).horizontalAdvance(text);
    if (m_marks.opacity > 0 && fill.right() > textLeft) {
        const std::vector<QColor> onFill = filledAt(std::min(fill.right(), textRight), m_marks.opacity);
        if (fill.right() >= textRight) {
            underText.clear();
        }
        underText.insert(underText.end(), onFill.begin(), onFill.end());
    }
    // Margins above the least: the small symbol's strokes and the small text's stems are thinner than a pixel, so
    // few of their pixels reach the full colour.
    m_marks.symbol
        = readableOn(withAlpha(Qt::black, 0.55), filledAt(bar.left() + bar.height() * 0.5, m_marks.opacity), 4.5);
    m_marks.text = readableOn(Theme::color(Theme::secondaryLabel, palette()), underText, 6.0);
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

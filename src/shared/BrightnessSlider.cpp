#include "shared/BrightnessSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>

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

namespace
{

constexpr double valueInset = 10; // the value's right edge from the bar's end

BrightnessLook workOutBrightnessLook(
    const QColor &lightTint, double percent, bool showsEnabled, const QRectF &bar, const QPalette &palette)
{
    const QColor trackColor = Theme::color(Theme::quaternaryLabel, palette);
    const QRectF fill(bar.left(), bar.top(), brightnessFillWidth(percent, bar.width(), bar.height()), bar.height());
    BrightnessLook look { .tint = tintOn(fillOnTrack(lightTint, trackColor, palette), palette),
        .opacity = brightnessFillOpacity(percent, showsEnabled),
        .symbol = {},
        .text = {},
        .textOnFill = {},
        .fullFrom = 1 };
    // The bar may stand on any of the faces; its symbol and value are judged on each, under what the bar draws where
    // they are.
    std::vector<QColor> tracks = controlFaces(palette);
    for (QColor &face : tracks) {
        face = mixed(face, opaque(trackColor), trackColor.alphaF());
    }
    // The value's text stands on the fill where it reaches that far: the fill is whole from there on, so the text
    // does not sit on a half-faded tint that neither dark nor light text reads on.
    const double textRight = bar.right() - valueInset;
    const double textLeft = textRight
        - QFontMetricsF(figureFont(TextStyle::caption, QFont::Medium)).horizontalAdvance(brightnessText(percent));
    look.fullFrom = fill.width() > 0 ? std::clamp((textLeft - 2 - fill.left()) / fill.width(), 0.0, 1.0) : 1.0;
    const auto filledAt = [&](double x, double opacity) {
        std::vector<QColor> faces = tracks;
        if (opacity > 0) {
            const double along
                = look.fullFrom > 0 ? std::clamp((x - fill.left()) / (fill.width() * look.fullFrom), 0.0, 1.0) : 1.0;
            for (QColor &face : faces) {
                face = mixed(face, opaque(look.tint), opacity * (0.55 + 0.45 * along));
            }
        }
        return faces;
    };
    // A dark light's fill is the tint faded over the track; faded to a middle tone neither black nor white would
    // read on it, so it fades further there, with the room the value's small glyphs lose as drawn.
    if (look.opacity > 0 && look.opacity < 1) {
        const QColor extreme = Theme::isDark(palette) ? QColor(255, 255, 255) : QColor(0, 0, 0);
        const auto reads = [&](double opacity) {
            return std::ranges::all_of(filledAt(fill.right(), opacity),
                [&](const QColor &face) { return contrastRatio(extreme, face) >= 6.5; });
        };
        for (int step = 0; step < 8 && !reads(look.opacity); ++step) {
            look.opacity *= 0.8;
        }
    }
    // The symbol lies on the fill's leading end; the value on the track, the fill, or across the fill's end, where
    // each part takes the colour that reads on what lies under it.
    // The part over the fill is worked out whatever the fill's reach: it is drawn only where the fill lies, and a
    // value drawn a pixel wider than measured must not fall back on the track's colour there.
    std::vector<QColor> underFillText;
    if (look.opacity > 0) {
        for (const double x : { std::clamp(textLeft, fill.left(), fill.right()), std::clamp(textRight, fill.left(), fill.right()) }) {
            const std::vector<QColor> onFill = filledAt(x, look.opacity);
            underFillText.insert(underFillText.end(), onFill.begin(), onFill.end());
        }
    }
    // Margins above the least: the small symbol's strokes and the small text's stems are thinner than a pixel, so
    // few of their pixels reach the full colour.
    look.symbol = readableOn(withAlpha(Qt::black, 0.55), filledAt(bar.left() + bar.height() * 0.5, look.opacity), 4.5);
    look.text = readableOn(Theme::color(Theme::secondaryLabel, palette), tracks, 6.0);
    look.textOnFill = underFillText.empty() ? look.text
                                            : readableOn(Theme::color(Theme::secondaryLabel, palette), underFillText, 6.0);
    return look;
}

}

QLinearGradient brightnessFillGradient(const QRectF &fill, const BrightnessLook &look)
{
    QLinearGradient gradient(fill.left(), 0, fill.right(), 0);
    gradient.setColorAt(0, withAlpha(look.tint, 0.55));
    if (look.fullFrom > 0 && look.fullFrom < 1) {
        gradient.setColorAt(look.fullFrom, look.tint);
    }
    gradient.setColorAt(1, look.tint);
    return gradient;
}

void paintBrightnessValue(
    QPainter &painter, const QRectF &bar, double percent, const BrightnessLook &look, const QString &text)
{
    const QRectF fill(bar.left(), bar.top(), brightnessFillWidth(percent, bar.width(), bar.height()), bar.height());
    const QPainterPath fillPath = look.opacity > 0 ? capsulePath(fill) : QPainterPath();
    painter.save();
    painter.setFont(figureFont(TextStyle::caption, QFont::Medium));
    const QRectF box = bar.adjusted(0, 0, -valueInset, 0);
    painter.setClipPath(capsulePath(bar).subtracted(fillPath), Qt::IntersectClip);
    painter.setPen(look.text);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    painter.restore();
    if (!fillPath.isEmpty()) {
        painter.save();
        painter.setFont(figureFont(TextStyle::caption, QFont::Medium));
        painter.setClipPath(fillPath, Qt::IntersectClip);
        painter.setPen(look.textOnFill);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
        painter.restore();
    }
}

BrightnessLook brightnessLook(
    const QColor &tint, double percent, bool showsEnabled, const QRectF &bar, const QPalette &palette)
{
    // Asked on every paint of every bar and light table row; the search weighs many contrasts. The look does not
    // change with where the bar is, and hardly within a percent.
    struct Key
    {
        quint64 tint, window, base, alternate, text;
        double percent;
        bool showsEnabled;
        QSizeF bar;
        bool operator==(const Key &) const = default;
    };
    const auto channels
        = [&palette](QPalette::ColorRole role) { return quint64(palette.color(QPalette::Active, role).rgba64()); };
    const double whole = std::isfinite(percent) ? std::round(percent) : percent;
    const Key key { quint64(tint.rgba64()), channels(QPalette::Window), channels(QPalette::Base),
        channels(QPalette::AlternateBase), channels(QPalette::WindowText), whole, showsEnabled, bar.size() };
    thread_local std::vector<std::pair<Key, BrightnessLook>> known;
    for (const auto &[asked, answer] : known) {
        if (asked == key) {
            return answer;
        }
    }
    if (known.size() == 512) {
        known.clear();
    }
    return known
        .emplace_back(key, workOutBrightnessLook(tint, whole, showsEnabled, QRectF(QPointF(), bar.size()), palette))
        .second;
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
    if (percent == m_value) {
        return; // a page that sets what it reads on every change would repaint every bar it shows
    }
    m_value = percent;
    update();
    notifyAccessibleValue(this, percent);
}

void BrightnessSlider::setTint(const QColor &tint)
{
    if (tint != m_tint) {
        m_tint = tint;
        update();
    }
}

void BrightnessSlider::setShowsEnabled(bool showsEnabled)
{
    if (showsEnabled != m_showsEnabled) {
        m_showsEnabled = showsEnabled;
        update();
    }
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
    const BrightnessLook look = brightnessLook(m_tint, m_value, m_showsEnabled, bar, palette());
    painter.setPen(Qt::NoPen);
    painter.fillPath(capsulePath(bar), Theme::color(Theme::quaternaryLabel, palette()));
    if (look.opacity > 0) {
        const QRectF fill(bar.left(), bar.top(), brightnessFillWidth(m_value, bar.width(), bar.height()), bar.height());
        painter.setOpacity(look.opacity);
        painter.fillPath(capsulePath(fill), brightnessFillGradient(fill, look));
        painter.setOpacity(1);
    }
    const double symbolSize = bar.height() * 0.45;
    const QRectF symbolBox(bar.left() + bar.height() * 0.3, bar.center().y() - symbolSize / 2, symbolSize, symbolSize);
    paintSymbol(painter, brightnessSymbol(m_value), symbolBox, look.symbol);
    paintBrightnessValue(painter, bar, m_value, look, brightnessText(m_value));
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

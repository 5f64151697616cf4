#include "shared/PowerToggle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include "shared/FocusRing.h"
#include "shared/Spring.h"

namespace vantrelisk
{

namespace
{

constexpr double labelSpacing = 6;
constexpr int springMilliseconds = 300; // the spring below has settled to within 0.02 % by then

double springEasing(qreal progress)
{
    return progress >= 1 ? 1.0 : hueSwitchSpring(progress * springMilliseconds / 1000.0);
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
        lerp(a.alphaF(), b.alphaF()));
}

}

void paintHueSwitch(
    QPainter &painter, const QRectF &track, double progress, const std::optional<QColor> &tint, const QPalette &palette)
{
    const double on = std::clamp(progress, 0.0, 1.0);
    const QColor offFill = withAlpha(Theme::color(Theme::label, palette), 0.12);
    // A light's colour (a cool white, or the near-white of opposite colours) or a desktop's accent may hardly show
    // on the face behind: the track keeps the tint's hue at a strength that does.
    const QColor onFill = tintOn(tint.value_or(Theme::color(Theme::accent, palette)), palette);
    const QPainterPath capsule = capsulePath(track);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsule, mix(offFill, onFill, on));

    const double borderAlpha = 0.08 * (1 - on);
    if (borderAlpha > 0) {
        painter.setPen(QPen(withAlpha(Qt::black, borderAlpha), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(capsulePath(track.adjusted(0.25, 0.25, -0.25, -0.25)));
    }

    // The knob is white on the faint track of an off switch; on a track lifted to show on a dark face it would
    // vanish, so there it steps towards black as far as it must.
    const QRectF knob = hueSwitchKnobRect(track, on);
    paintCircleShadow(painter, knob, 0.8, withAlpha(Qt::black, 0.25), 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(QColor(255, 255, 255), knobOn(onFill), on));
    painter.drawEllipse(knob);
    painter.restore();
}

QSizeF hueSwitchSize(ControlSize size)
{
    switch (size) {
    case ControlSize::mini:
        return { 24, 14 };
    case ControlSize::small:
        return { 28, 16 };
    case ControlSize::large:
    case ControlSize::extraLarge:
        return { 42, 24 };
    case ControlSize::regular:
        break;
    }
    return { 34, 20 };
}

double hueSwitchKnobDiameter(ControlSize size)
{
    return hueSwitchSize(size).height() - 3;
}

QRectF hueSwitchKnobRect(const QRectF &track, double progress)
{
    const double d = track.height() - 3;
    const double travel = track.width() - track.height();
    return { track.left() + 1.5 + travel * progress, track.top() + 1.5, d, d };
}

double hueSwitchSpring(double seconds)
{
    return springStep(seconds, 0.18, 0.85);
}

HueSwitch::HueSwitch(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_animation(new QVariantAnimation(this))
    , m_focusRing(new FocusRing(this, [this] { return FocusShape::capsule(trackRect()); }))
{
    installControlAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(springMilliseconds);
    QEasingCurve spring;
    spring.setCustomType(springEasing);
    m_animation->setEasingCurve(spring);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
}

HueSwitch::~HueSwitch() = default;

void HueSwitch::setOn(bool on)
{
    showState(on, false);
}

void HueSwitch::showState(bool on, bool animated)
{
    const bool changed = on != m_on;
    const double progress = m_progress;
    m_on = on;
    if (changed) {
        notifyAccessibleChecked(this);
    }
    if (animated && changed && isVisible()) {
        m_animation->stop();
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(on ? 1.0 : 0.0);
        m_animation->start();
    } else if (m_animation->state() != QAbstractAnimation::Running || changed) {
        m_animation->stop();
        m_progress = on ? 1.0 : 0.0;
    }
    if (changed || m_progress != progress) {
        update(); // the same state again draws nothing new; a running animation paints its own frames
    }
}

void HueSwitch::setTint(std::optional<QColor> tint)
{
    if (tint != m_tint) {
        m_tint = tint;
        update();
    }
}

void HueSwitch::setControlSize(ControlSize size)
{
    m_controlSize = size;
    updateGeometry();
    update();
    m_focusRing->shapeChanged();
}

void HueSwitch::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    update();
    m_focusRing->shapeChanged();
}

QSize HueSwitch::sizeHint() const
{
    const QSizeF track = hueSwitchSize(m_controlSize);
    double w = track.width();
    double h = track.height();
    if (!m_label.isEmpty()) {
        const QFontMetricsF metrics(font());
        w += metrics.horizontalAdvance(m_label) + labelSpacing;
        h = std::max(h, metrics.height());
    }
    return { int(std::ceil(w)), int(std::ceil(h)) };
}

QRectF HueSwitch::trackRect() const
{
    const QSizeF track = hueSwitchSize(m_controlSize);
    const double x = m_label.isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(m_label) + labelSpacing;
    return { x, (height() - track.height()) / 2, track.width(), track.height() };
}

QString HueSwitch::accessibleValueText() const
{
    return m_on ? tr("On") : tr("Off");
}

QStringList HueSwitch::accessibleActionNames() const
{
    return { QAccessibleActionInterface::pressAction() };
}

void HueSwitch::doAccessibleAction(const QString &name)
{
    if (name == QAccessibleActionInterface::pressAction()) {
        requestToggle(false);
    }
}

void HueSwitch::updateAccessibleState(QAccessible::State &state) const
{
    state.checkable = true;
    state.checked = m_on;
}

void HueSwitch::requestToggle(bool animated)
{
    showState(!m_on, animated);
    emit toggled(m_on);
}

void HueSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    if (!m_label.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(
            QRectF(0, 0, track.left() - labelSpacing, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }

    // Disabled is drawn as a whole at 45 %; the colours themselves stay those of the state.
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    QPalette colors = palette();
    colors.setCurrentColorGroup(QPalette::Active);
    paintHueSwitch(painter, track, m_progress, m_tint, colors);
}

void HueSwitch::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton && capsuleContains(trackRect(), event->position());
    if (!m_pressed) {
        event->ignore();
    }
}

void HueSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click
        = m_pressed && event->button() == Qt::LeftButton && capsuleContains(trackRect(), event->position());
    m_pressed = false;
    if (click) {
        const QPointer self(this); // whoever hears of the toggle may replace the switch
        requestToggle(true);
        if (self) {
            showUserToggle();
        }
    }
}

void HueSwitch::showUserToggle()
{
    // Painted now rather than on the next paint pass, which a busy event loop (a storm of events from the bridge)
    // may hold back: the user's own switch shows the user's change at once.
    if (isVisible()) {
        repaint();
    }
}

void HueSwitch::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (!isPlainKey(*event) || (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) { // holding the key down switches once
        const QPointer self(this);
        requestToggle(true);
        if (self) {
            showUserToggle();
        }
    }
}

PowerToggle::PowerToggle(QWidget *parent)
    : HueSwitch({}, parent)
{
}

void PowerToggle::setOn(bool on)
{
    showState(on, m_animateAnswer);
}

void PowerToggle::requestToggle(bool animated)
{
    // The caller answers by setting the state it now holds; that answer takes part in the click's animation.
    m_animateAnswer = animated;
    const QPointer self(this);
    emit toggleRequested(!isOn());
    if (self) {
        m_animateAnswer = false;
    }
}

}

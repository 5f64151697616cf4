#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

#include "shared/ControlAccessibility.h"
#include "shared/Theme.h"

class QPainter;
class QVariantAnimation;

namespace vantrelisk
{

class FocusRing;

QSizeF hueSwitchSize(ControlSize size); // the track, in points
double hueSwitchKnobDiameter(ControlSize size);
// The knob inside the track at progress 0 (off, leading end) to 1 (on, trailing end).
QRectF hueSwitchKnobRect(const QRectF &track, double progress);
// Draws a switch's track and knob at `progress` (0 off, 1 on) in `tint` (none: the accent), held on the faces of
// `palette`: what the switch draws, and what a row or a header that paints its own switch draws (a chosen row hands
// `chosenRowPalette`).
void paintHueSwitch(
    QPainter &painter, const QRectF &track, double progress, const std::optional<QColor> &tint, const QPalette &palette);
// Spring with a response of 0.18 s and a damping fraction of 0.85, from 0 at t = 0 towards 1.
double hueSwitchSpring(double seconds);

// The application's on/off switch: a tinted capsule with a white knob and an optional label before it.
// Clicking the capsule, or Space or Return while it has focus, toggles it (animated) and reports the new state.
class HueSwitch : public QWidget, public AccessibleControl
{
    Q_OBJECT

public:
    explicit HueSwitch(const QString &label = {}, QWidget *parent = nullptr);
    ~HueSwitch() override;

    bool isOn() const { return m_on; }
    virtual void setOn(bool on); // no signal, no animation

    std::optional<QColor> tint() const { return m_tint; }
    // None: the accent colour. Drawn at a strength that shows on the face behind (`tintOn`).
    void setTint(std::optional<QColor> tint);

    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size);

    QString label() const { return m_label; }
    void setLabel(const QString &label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleDefaultName() const override { return m_label; }
    QString accessibleValueText() const override;
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString &name) override;
    void updateAccessibleState(QAccessible::State &state) const override;

signals:
    void toggled(bool on); // the user switched; isOn() already holds the new state

protected:
    // A click or key (animated) or the accessibility action (not animated) asks for the other state.
    virtual void requestToggle(bool animated);
    void showState(bool on, bool animated);
    void showUserToggle();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF trackRect() const;

    QString m_label;
    std::optional<QColor> m_tint;
    ControlSize m_controlSize = ControlSize::regular;
    bool m_on = false;
    double m_progress = 0;
    bool m_pressed = false;
    QVariantAnimation *m_animation;
    FocusRing *m_focusRing;
};

// The switch of a light, room, zone or smart scene: it shows the caller's state and reports the wish to change
// it, never changing what it shows by itself. A setOn() made in answer to toggleRequested is animated.
class PowerToggle final : public HueSwitch
{
    Q_OBJECT

public:
    explicit PowerToggle(QWidget *parent = nullptr);

    void setOn(bool on) override;

signals:
    void toggleRequested(bool on);

protected:
    void requestToggle(bool animated) override;

private:
    bool m_animateAnswer = false;
};

}

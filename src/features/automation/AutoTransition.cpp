/*
 * Eases one number towards a target and hands each step to a callback. A move lands at once when
 * the widget is hidden or already there; otherwise the animation starts again from the value now
 * shown. Both ways end in one setter, which stores the value before it calls out.
 */
#include "features/automation/AutoTransition.h"

#include <QSignalBlocker>
#include <QVariantAnimation>
#include <QWidget>

namespace vantrelisk
{

AutoTransition::AutoTransition(QWidget *owner, int milliseconds, std::function<void(double)> changed)
    : QObject(owner)
    , m_owner(owner)
    , m_animation(new QVariantAnimation(this))
    , m_changed(std::move(changed))
{
    m_animation->setDuration(milliseconds);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(
        m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { set(value.toDouble()); });
}

void AutoTransition::go(double target)
{
    // Asking again for the target already being approached leaves the running ease alone, so
    // repeated calls don't start it over.
    if (target == m_target && (isRunning() || m_value == target)) {
        return;
    }
    m_target = target;
    m_animation->stop();
    if (!m_owner->isVisible() || m_value == target) {
        set(target);
        return;
    }
    {
        // A stopped animation works its value out again from new ends and would report it at once.
        const QSignalBlocker quiet(m_animation);
        m_animation->setStartValue(m_value);
        m_animation->setEndValue(target);
    }
    m_animation->start();
}

void AutoTransition::jump(double value)
{
    m_animation->stop();
    m_target = value;
    set(value);
}

bool AutoTransition::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void AutoTransition::set(double value)
{
    m_value = value;
    m_changed(value);
}

}

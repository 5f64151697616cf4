/*
 * Drives an endless opacity animation and hands each value to a callback, which does the actual
 * drawing. setRunning starts and stops it, and the animation's own state is the only record of
 * whether it runs.
 */
#include "features/home/HomePulse.h"

#include <QEasingCurve>
#include <QVariantAnimation>

namespace vantrelisk
{

namespace
{

constexpr int pulseMs = 1200;
constexpr double faintest = 0.35;

}

HomePulse::HomePulse(std::function<void(double opacity)> show, QObject *parent)
    : QObject(parent)
    , m_animation(new QVariantAnimation(this))
    , m_show(std::move(show))
{
    m_animation->setDuration(pulseMs);
    m_animation->setKeyValueAt(0, 1.0);
    m_animation->setKeyValueAt(0.5, faintest);
    // Ends where it starts, so the loop has no jump.
    m_animation->setKeyValueAt(1, 1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutSine);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_show) {
            m_show(value.toDouble());
        }
    });
}

void HomePulse::setRunning(bool running)
{
    // A repeated call neither restarts the pulse nor reports again.
    if (running == isRunning()) {
        return;
    }
    if (running) {
        m_animation->start();
        return;
    }
    m_animation->stop();
    if (m_show) {
        // Stopping can leave the symbol half faded, so full opacity is reported here.
        m_show(1.0);
    }
}

bool HomePulse::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

double HomePulse::opacity() const
{
    return isRunning() ? m_animation->currentValue().toDouble() : 1.0;
}

}

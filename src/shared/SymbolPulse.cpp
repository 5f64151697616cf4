#include "shared/SymbolPulse.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include <QEvent>
#include <QWidget>

namespace vantrelisk
{

namespace
{

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int frameNow()
{
    return int((steadyMs() / SymbolPulse::frameMs) % SymbolPulse::framesPerCycle);
}

// Whether some of `area` lies within every ancestor's rectangle. visibleRegion() would tell too, but it looks at
// every sibling above each ancestor on the way, which on a large page costs more than the step's paint.
bool withinAncestors(const QWidget &widget, QRect area)
{
    for (const QWidget *w = &widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        area = area.translated(w->pos()) & w->parentWidget()->rect();
        if (area.isEmpty()) {
            return false;
        }
    }
    return true;
}

}

SymbolPulse::SymbolPulse(QWidget *target, QRect area)
    : QObject(target)
    , m_target(target)
    , m_area(area)
{
    // Precise, so that every pulse wakes at the same step boundary and one repaint serves them all.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SymbolPulse::step);
    target->installEventFilter(this);
}

QRect SymbolPulse::area() const
{
    return m_area.isEmpty() ? m_target->rect() : m_area;
}

void SymbolPulse::setRunning(bool running)
{
    if (running == m_running) {
        return;
    }
    m_running = running;
    m_frame = running ? frameNow() : 0;
    follow();
    m_target->update(area());
}

double SymbolPulse::opacity() const
{
    return m_running ? opacityAt(m_frame) : 1.0;
}

double SymbolPulse::opacityAt(int frame)
{
    const double phase = 2 * std::numbers::pi * double(frame % framesPerCycle) / framesPerCycle;
    return faintest + (1 - faintest) * (1 + std::cos(phase)) / 2;
}

bool SymbolPulse::eventFilter(QObject *watched, QEvent *event)
{
    // A minimised window hides its widgets with a spontaneous hide event, and shows them again on the way back.
    if (watched == m_target && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        QMetaObject::invokeMethod(this, &SymbolPulse::follow, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

bool SymbolPulse::onScreen() const
{
    const QWidget *window = m_target->window();
    return m_target->isVisible() && !window->isMinimized();
}

void SymbolPulse::follow()
{
    if (m_running && onScreen()) {
        if (!m_timer.isActive()) {
            const int frame = frameNow();
            if (frame != m_frame) {
                m_frame = frame;
                m_target->update(area());
            }
            scheduleNext();
        }
    } else {
        m_timer.stop();
    }
}

void SymbolPulse::step()
{
    if (!m_running || !onScreen()) {
        return;
    }
    const int frame = frameNow();
    if (frame != m_frame) {
        m_frame = frame;
        if (withinAncestors(*m_target, area())) { // scrolled out of its view, it needs no paint
            m_target->update(area());
        }
    }
    scheduleNext();
}

void SymbolPulse::scheduleNext()
{
    // To the next step boundary of the shared clock, a millisecond past it.
    m_timer.start(int(frameMs - steadyMs() % frameMs) + 1);
}

}

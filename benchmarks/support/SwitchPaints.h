/*
 * Two event filters that watch Qt paint events without consuming them, so the widgets behave as
 * usual. One sends a switch a synthetic click and records the time until a paint event reaches it
 * in the new state; the other adds up paint events and areas across the application. Neither runs
 * an event loop, so the caller must process events after a click until waiting() turns false.
 */
#pragma once

#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPaintEvent>

#include "shared/PowerToggle.h"

namespace vantrelisk::bench
{

// Times the paints of one switch: from a click until it is first painted in the state clicked for.
class SwitchPaints final : public QObject
{
public:
    explicit SwitchPaints(PowerToggle &power)
        : m_power(power)
    {
        power.installEventFilter(this);
    }

    void clicked()
    {
        // The wanted state and the start time are set before the events are sent, so handling the
        // click is part of the latency. Clicking again while waiting replaces both, and the
        // earlier click leaves no entry.
        m_wanted = !m_power.isOn();
        m_since.start();
        const QPointF centre = QRectF(m_power.rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, centre, m_power.mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, m_power.mapToGlobal(centre), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_power, &press);
        QCoreApplication::sendEvent(&m_power, &release);
    }
    bool waiting() const { return m_wanted.has_value(); }
    std::vector<double> latencies; // seconds

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Paints that still show the old state are passed over. The filter runs before the widget
        // handles the event, so the time ends where that paint begins.
        if (event->type() == QEvent::Paint && m_wanted && m_power.isOn() == *m_wanted) {
            latencies.push_back(double(m_since.nsecsElapsed()) / 1e9);
            m_wanted.reset();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    PowerToggle &m_power;
    std::optional<bool> m_wanted;
    QElapsedTimer m_since;
};

// Counts what the widgets of the application paint: how many paint events and how many pixels of their regions.
class PaintCount final : public QObject
{
public:
    PaintCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCount() override { QCoreApplication::instance()->removeEventFilter(this); }

    long paints = 0;
    double pixels = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            // The rectangles of a region do not overlap, so their areas can be summed: 10 by 20
            // and 5 by 4 add 220.
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region()) {
                pixels += double(rect.width()) * double(rect.height());
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}

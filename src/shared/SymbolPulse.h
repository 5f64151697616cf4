#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>

class QWidget;

namespace vantrelisk
{

// The repeating pulse of a symbol that shows something under way (motion, a running effect): its opacity swings
// from full down to 0.35 and back every 2 s. A symbol of a few pixels reads as pulsing with four steps a cycle, and
// every step wakes the program and puts a frame on the display, so there are no more; the pulse repaints only the
// symbol's own rectangle at each step, and nothing at all while its widget is not on screen (hidden, on a page not
// shown, or in a minimised window). Every pulse takes its step from the same clock, so all symbols pulse together and
// share their repaints. Main thread only.
class SymbolPulse final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolPulse)

public:
    static constexpr int cycleMs = 2000;
    static constexpr int framesPerCycle = 4;
    static constexpr int frameMs = cycleMs / framesPerCycle;
    static constexpr double faintest = 0.35;

    // `target` draws the symbol with opacity() within `area`, in its own coordinates; all of it when `area` is empty.
    explicit SymbolPulse(QWidget *target, QRect area = {});

    void setArea(const QRect &area) { m_area = area; }
    QRect area() const;
    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    // Running and on screen: steps are being drawn.
    bool isAnimating() const { return m_timer.isActive(); }
    // Of the step shown; 1 while the pulse does not run.
    double opacity() const;
    // The opacity of a step of the cycle, 1 at step 0 and the faintest half way.
    static double opacityAt(int frame);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool onScreen() const;
    void follow();
    void step();
    void scheduleNext();

    QWidget *m_target;
    QRect m_area;
    QTimer m_timer;
    bool m_running = false;
    int m_frame = 0;
};

}

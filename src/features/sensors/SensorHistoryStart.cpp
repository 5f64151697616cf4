#include "features/sensors/SensorHistoryStart.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "features/sensors/history/SensorHistoryRecorders.h"

namespace vantrelisk
{

namespace
{

// Lets the history be read once the window's first expose has been painted (the widgets paint it while handling
// it, so a zero timer set on seeing it runs after the frame).
class FirstFrameGate final : public QObject
{
public:
    FirstFrameGate(SensorHistoryRecorders &history, QWidget &window, std::chrono::milliseconds bound)
        : QObject(&window)
        , m_history(history)
    {
        if (QWindow *handle = window.windowHandle()) {
            handle->installEventFilter(this);
        }
        QTimer::singleShot(bound, this, &FirstFrameGate::release);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, &FirstFrameGate::release);
        }
        return false;
    }

private:
    void release()
    {
        if (m_released) {
            return;
        }
        m_released = true;
        m_history.releaseLoads();
        deleteLater();
    }

    SensorHistoryRecorders &m_history;
    bool m_released = false;
};

}

void readSensorHistoryAfterFirstFrame(SensorHistoryRecorders &history, QWidget &window, std::chrono::milliseconds bound)
{
    history.holdLoads();
    new FirstFrameGate(history, window, bound); // owned by the window
}

}

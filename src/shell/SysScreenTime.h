#pragma once

#include <chrono>

#include <QDateTime>
#include <QObject>

#include "pellanor/core/Clock.h"

namespace vantrelisk
{

// The wall time of a screen, read from the screen's clock at every call. Every relative or running time a screen
// shows ("synced 5 min. ago", the bridge's time of day) reads from it and is drawn again at each tick and whenever
// the wall time jumps (the computer woke), so it follows the time of day while the screen stays open. Main thread.
class SysScreenTime final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysScreenTime)

public:
    static constexpr std::chrono::seconds tickInterval { 10 };

    // A time shown to the second ticks every second; a relative one needs no more than the default.
    explicit SysScreenTime(
        pellanor::Clock &clock, QObject *parent = nullptr, std::chrono::milliseconds interval = tickInterval);
    ~SysScreenTime() override;

    QDateTime now() const;

signals:
    void ticked(); // a relative time may read differently now

private:
    void schedule();

    pellanor::Clock &m_clock;
    std::chrono::milliseconds m_interval;
};

}

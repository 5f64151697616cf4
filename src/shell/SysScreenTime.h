#pragma once

#include <QDateTime>
#include <QObject>

#include "pellanor/core/Clock.h"

namespace vantrelisk
{

// The wall time of a screen: the system's time when the screen opened, moved on by the screen's clock since. The
// relative times a screen shows ("synced 5 min. ago") read from it and are drawn again at each tick, so they age
// while the screen stays open, and with a test's clock. Main thread.
class SysScreenTime final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysScreenTime)

public:
    static constexpr std::chrono::seconds tickInterval { 10 };

    explicit SysScreenTime(pellanor::Clock &clock, QObject *parent = nullptr);
    ~SysScreenTime() override;

    QDateTime now() const;

signals:
    void ticked(); // a relative time may read differently now

private:
    void schedule();

    pellanor::Clock &m_clock;
    pellanor::Clock::Instant m_start;
    QDateTime m_wallStart;
};

}

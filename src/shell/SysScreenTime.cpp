#include "shell/SysScreenTime.h"

namespace vantrelisk
{

SysScreenTime::SysScreenTime(pellanor::Clock &clock, QObject *parent, std::chrono::milliseconds interval)
    : QObject(parent)
    , m_clock(clock)
    , m_interval(interval)
    , m_start(clock.now())
    , m_wallStart(QDateTime::currentDateTimeUtc())
{
    schedule();
}

SysScreenTime::~SysScreenTime() = default;

QDateTime SysScreenTime::now() const
{
    const auto moved = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - m_start);
    return m_wallStart.addMSecs(moved.count());
}

void SysScreenTime::schedule()
{
    m_clock.callAt(m_clock.now() + m_interval, this, [this] {
        emit ticked();
        schedule();
    });
}

}

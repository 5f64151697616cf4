/*
 * Emits a tick at a steady interval and at each wall clock jump, by arming one clock callback at a
 * time.
 */
#include "shell/SysScreenTime.h"

namespace vantrelisk
{

SysScreenTime::SysScreenTime(pellanor::Clock &clock, QObject *parent, std::chrono::milliseconds interval)
    : QObject(parent)
    , m_clock(clock)
    , m_interval(interval)
{
    m_clock.whenWallJumps(this, [this] { emit ticked(); });
    schedule();
}

SysScreenTime::~SysScreenTime() = default;

QDateTime SysScreenTime::now() const
{
    return m_clock.wallNow();
}

// Each callback arms its successor; a jump tick leaves this chain untouched.
void SysScreenTime::schedule()
{
    m_clock.callAt(m_clock.now() + m_interval, this, [this] {
        emit ticked();
        schedule();
    });
}

}

#pragma once

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantrelisk
{

// While it lives, threads started from this one get no real-time scheduling from the scheduler, as an ordinary
// user's do: CAP_SYS_NICE leaves this thread's effective set (it stays permitted, to be taken back) and
// RLIMIT_RTPRIO is 0. For the tests and benchmarks that show what RealtimeKit's grant changes on a machine where
// the process could take real-time scheduling itself.
class WithoutRealtimeRights final
{
public:
    WithoutRealtimeRights()
    {
        getrlimit(RLIMIT_RTPRIO, &m_limit);
        const rlimit none { 0, m_limit.rlim_max };
        setrlimit(RLIMIT_RTPRIO, &none);
        if (syscall(SYS_capget, &m_header, m_caps) == 0) {
            __user_cap_data_struct lowered[2] = { m_caps[0], m_caps[1] };
            lowered[0].effective &= ~(1u << CAP_SYS_NICE);
            m_dropped = syscall(SYS_capset, &m_header, lowered) == 0;
        }
    }
    ~WithoutRealtimeRights()
    {
        if (m_dropped) {
            syscall(SYS_capset, &m_header, m_caps);
        }
        setrlimit(RLIMIT_RTPRIO, &m_limit);
    }
    WithoutRealtimeRights(const WithoutRealtimeRights &) = delete;
    WithoutRealtimeRights &operator=(const WithoutRealtimeRights &) = delete;

private:
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_caps[2] {};
    rlimit m_limit {};
    bool m_dropped = false;
};

}

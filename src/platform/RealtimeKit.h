#pragma once

#include <cstdint>

#include <QDBusConnection>

#include "pellanor/entertainment/EntertainmentStreamer.h"

namespace vantrelisk
{

// Real-time scheduling from the desktop's RealtimeKit (org.freedesktop.RealtimeKit1, normally on the system bus),
// which grants it to a thread of a user's program that may not take it itself. Any thread; each call waits for the
// bus's answers.
class RealtimeKit final : public pellanor::RealtimeGrant
{
public:
    explicit RealtimeKit(QDBusConnection bus);

    // Lowers the process's RLIMIT_RTTIME to the service's RTTimeUSecMax first (the service grants nothing to a
    // process whose real-time CPU time is not bounded by it), and asks for no more than its MaxRealtimePriority.
    bool makeThreadRealtime(std::int64_t threadID, int priority) override;

private:
    QDBusConnection m_bus;
};

}

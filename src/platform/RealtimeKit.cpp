/*
 * Asks RealtimeKit over D-Bus to give a thread real-time scheduling, with blocking calls. The
 * service's two limits are read first, then the process's own CPU-time limit is brought under the
 * service's bound, and only then is the grant requested. A failure at any step returns false.
 */
#include "platform/RealtimeKit.h"

#include <algorithm>
#include <optional>

#include <sys/resource.h>

#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(vrkRealtimeLog, "io.zerkavo.vantrelisk.entertainment")

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

const QString service = u"org.freedesktop.RealtimeKit1"_s;
const QString objectPath = u"/org/freedesktop/RealtimeKit1"_s;
const QString interfaceName = u"org.freedesktop.RealtimeKit1"_s;
// Applies to each call; makeThreadRealtime() makes up to three, so it can block for about 15
// seconds.
constexpr int realtimeCallTimeoutMs = 5000;

std::optional<qlonglong> property(const QDBusConnection &bus, const QString &name)
{
    QDBusMessage get
        = QDBusMessage::createMethodCall(service, objectPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get.setArguments({ interfaceName, name });
    const QDBusMessage reply = bus.call(get, QDBus::Block, realtimeCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCInfo(vrkRealtimeLog).noquote() << "RealtimeKit does not answer:" << reply.errorMessage();
        return std::nullopt;
    }
    bool ok = false;
    // A value that is no number clears ok and is treated like no answer.
    const qlonglong value = reply.arguments().constFirst().value<QDBusVariant>().variant().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

}

RealtimeKit::RealtimeKit(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

bool RealtimeKit::makeThreadRealtime(std::int64_t threadID, int priority)
{
    if (!m_bus.isConnected()) {
        return false;
    }
    const std::optional<qlonglong> highest = property(m_bus, u"MaxRealtimePriority"_s);
    const std::optional<qlonglong> longestRun = property(m_bus, u"RTTimeUSecMax"_s);
    // The clamp below needs an upper bound of at least 1.
    if (!highest || !longestRun || *highest < 1 || *longestRun <= 0) {
        return false;
    }
    rlimit limit {};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        return false;
    }
    const auto bound = rlim_t(*longestRun);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > bound) {
        limit.rlim_max = bound;
        // The soft limit may not exceed the hard one, or setrlimit fails. With a bound of 200000,
        // two unlimited values both become 200000, while a hard limit of 100000 is left alone. The
        // lowered limit stays even if the grant is then refused.
        limit.rlim_cur = std::min(limit.rlim_cur, bound);
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
            qCWarning(vrkRealtimeLog) << "RealtimeKit needs RLIMIT_RTTIME lowered, which was refused.";
            return false;
        }
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interfaceName, u"MakeThreadRealtime"_s);
    // With a highest priority of 20, a request for 50 becomes 20 and one for 0 becomes 1.
    call.setArguments({ quint64(threadID), uint(std::clamp<qlonglong>(priority, 1, *highest)) });
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, realtimeCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(vrkRealtimeLog).noquote()
            << "RealtimeKit refused real-time scheduling for the stream thread:" << reply.errorMessage();
        return false;
    }
    return true;
}

}

#include "pellanor/store/ReadRetry.h"

#include <algorithm>

#include "pellanor/store/BridgeConnection.h"

namespace pellanor
{

std::chrono::seconds retryWait(int failures)
{
    return std::chrono::seconds(std::min(1 << std::clamp(failures, 1, 5), 30));
}

ReadRetry::ReadRetry(BridgeConnection &bridge, Reader reader, QObject *parent)
    : QObject(parent)
    , m_bridge(&bridge)
    , m_reader(std::move(reader))
{
    connect(&bridge, &BridgeConnection::statusChanged, this, &ReadRetry::check);
    connect(&bridge, &BridgeConnection::answeredAgain, this, &ReadRetry::answered);
}

void ReadRetry::answered()
{
    // Once for each run of failures: a list the bridge still refuses after it answered again goes on waiting
    // longer, however often the bridge's other parts answer.
    if (!m_bridge || m_trying || !m_due || m_failures <= 1 || m_cut) {
        return;
    }
    m_cut = true;
    const Clock::Instant failed = *m_due - retryWait(m_failures);
    m_due = failed + retryWait(1);
    check();
}

void ReadRetry::check()
{
    if (!m_bridge || m_trying) {
        return;
    }
    if (!m_reader.failed()) {
        m_failures = 0;
        m_cut = false;
        m_due.reset();
        return;
    }
    Clock &clock = m_bridge->clock();
    if (!m_due) {
        // A failure just seen, whoever's read it was: the bridge gets the first wait before it is asked again.
        m_failures = std::max(m_failures, 1);
        m_due = clock.now() + retryWait(m_failures);
    }
    if (clock.now() < *m_due) {
        arm();
        return;
    }
    if (!m_bridge->status().isConnected() || m_bridge->isOffline() || m_reader.busy()) {
        return; // the connection's return, or the end of that read, checks again
    }
    tryNow();
}

void ReadRetry::arm()
{
    armAsk();
    if (m_armed && *m_armed <= *m_due) {
        return;
    }
    m_armed = m_due;
    m_bridge->clock().callAt(*m_due, this, [this, at = *m_due] {
        if (m_armed == at) {
            m_armed.reset();
        }
        check();
    });
}

void ReadRetry::armAsk()
{
    if (m_asking || m_cut || m_failures <= 1 || !m_due) {
        return;
    }
    Clock &clock = m_bridge->clock();
    if (*m_due - clock.now() <= askInterval) {
        return;
    }
    m_asking = true;
    clock.callAt(clock.now() + askInterval, this, [this] {
        m_asking = false;
        if (!m_bridge || m_cut || m_trying || !m_due || !m_reader.failed() || !m_bridge->status().isConnected()
            || m_bridge->isOffline()) {
            return;
        }
        ask(m_bridge);
        armAsk();
    });
}

QCoro::Task<> ReadRetry::ask(QPointer<BridgeConnection> bridge)
{
    // Its answer, if any, is told by the connection (answeredAgain), which cuts the wait.
    try {
        co_await bridge->client().raw("GET", QStringLiteral("/api/config"), std::nullopt, false);
    } catch (...) {
    }
}

QCoro::Task<> ReadRetry::tryNow()
{
    QPointer self(this);
    m_trying = true;
    co_await m_reader.read();
    if (!self || !m_bridge) {
        co_return;
    }
    m_trying = false;
    if (m_reader.failed()) {
        ++m_failures;
        m_due = m_bridge->clock().now() + retryWait(m_failures);
    }
    check();
}

}

#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QTest>

#include "bridge-sim/EntertainmentEndpoint.h"
#include "pellanor/core/Clock.h"
#include "pellanor/entertainment/EntertainmentSession.h"
#include "pellanor/model/EntertainmentRecords.h"
#include "support/Awaiting.h"
#include "support/Simulator.h"

namespace enttest
{

// A manual clock that also remembers how far ahead each wake-up was asked for, so a test can wait until a
// sleep of a given length has begun.
class RecordingClock final : public pellanor::Clock
{
public:
    Instant now() const override { return m_clock.now(); }
    void callAt(Instant when, QObject *context, std::function<void()> function) override
    {
        m_requested.push_back(when - m_clock.now());
        m_clock.callAt(when, context, std::move(function));
    }
    QDateTime wallNow() const override { return m_clock.wallNow(); }
    void advance(Duration by) { m_clock.advance(by); }
    bool hasWakeUps() const { return m_clock.hasWakeUps(); }
    int requests(Duration ahead) const { return int(std::count(m_requested.begin(), m_requested.end(), ahead)); }

private:
    pellanor::ManualClock m_clock;
    std::vector<Duration> m_requested;
};

inline const std::string tvArea = "2206aab1-ba47-4efe-827d-ba75f0351021";

// A paired, connected bridge on the simulator with a session streaming to its DTLS endpoint. The session waits on
// `clock`; the connection keeps real time.
struct StreamingBridge
{
    vrktest::SimulatedBridge bridge;
    RecordingClock clock;
    std::unique_ptr<pellanor::BridgeConnection> connection;
    std::unique_ptr<pellanor::EntertainmentSession> session;

    bool start(std::optional<std::string> clientKey = {}, bool withKey = true)
    {
        if (!bridge.start()) {
            return false;
        }
        pellanor::BridgeCredentials credentials = bridge.bridgeCredentials();
        if (clientKey) {
            credentials.clientKey = *clientKey;
        }
        if (!withKey) {
            credentials.clientKey.reset();
        }
        connection = std::make_unique<pellanor::BridgeConnection>(
            bridge.info(), credentials, nullptr, pellanor::Clock::system());
        connection->connectToBridge();
        // Connected, and following the event stream, so the bridge's changes reach the cache.
        if (!QTest::qWaitFor(
                [&] { return connection->status().isConnected() && bridge.sim->eventStreamCount() > 0; }, 10'000)) {
            return false;
        }
        session = std::make_unique<pellanor::EntertainmentSession>(*connection, &clock);
        session->setStreamPort(endpoint().port());
        return true;
    }

    vantrelisk::sim::EntertainmentEndpoint &endpoint() { return bridge.sim->entertainment(); }

    pellanor::EntertainmentConfiguration area(const std::string &id = tvArea)
    {
        auto decoded = connection->bucket(pellanor::ResourceType::entertainmentConfiguration)
                           .decoded<pellanor::EntertainmentConfiguration>(id);
        return decoded ? *decoded : pellanor::EntertainmentConfiguration {};
    }

    // The cached area as the bridge reports it, once the event has arrived.
    std::optional<std::string> cachedStatus(const std::string &id = tvArea) { return area(id).status; }

    int areaActions(const char *action)
    {
        int n = 0;
        for (const auto &request : bridge.sim->requests()) {
            n += request.method == QStringLiteral("PUT")
                    && request.path.endsWith(QString::fromStdString(tvArea))
                    && request.body.contains(QByteArray(QByteArray("\"") + action + '"'))
                ? 1
                : 0;
        }
        return n;
    }
};

}

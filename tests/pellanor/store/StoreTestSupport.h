/*
 * Lets store tests run coroutines from plain test functions and talk to a simulated bridge. finish
 * drives a task on the event loop until it ends, while SimulatedBridge owns the simulator and
 * turns its address, certificate and pairing into what a BridgeConnection needs. start has to
 * succeed before connect, because pairing fills the credentials that connect passes on. The
 * counters read the simulator's request log, so they cover what has been recorded since that log
 * was last cleared.
 */
#pragma once

#include <exception>
#include <optional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <QCoro/QCoroTask>

namespace storetest
{

// Runs the task to its end on the test's event loop and returns its value or throws its error. Fails the test
// (by throwing) when it takes longer than the timeout.
template <class T> T finish(QCoro::Task<T> task, int timeoutMs = 10'000)
{
    struct Outcome
    {
        bool done = false;
        std::exception_ptr error;
        // An optional cannot hold void, so a task without a result stores a bool instead.
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    };
    // Shared between this function and the coroutine: after a timeout the coroutine may still be
    // running and must find a live object to write to.
    auto outcome = std::make_shared<Outcome>();
    // The lambda captures nothing. Task and outcome are parameters, which are kept in the
    // coroutine's frame, whereas captures would vanish with the temporary lambda at the first
    // suspension.
    [](QCoro::Task<T> running, std::shared_ptr<Outcome> out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                out->value = true;
            } else {
                out->value.emplace(co_await std::move(running));
            }
        } catch (...) {
            // An exception cannot cross from the coroutine to the waiting loop by itself, so it is
            // kept here and rethrown to the caller below.
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), outcome);
    QDeadlineTimer deadline(timeoutMs);
    while (!outcome->done && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QTest::qWait(1);
    }
    if (!outcome->done) {
        throw std::runtime_error("task did not finish in time");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

}

#include <memory>

#include "bridge-sim/SimulatorFixture.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"

namespace storetest
{

// A simulated bridge on loopback, paired, with the info a connection to it needs.
struct SimulatedBridge
{
    vantrelisk::sim::SimulatorFixture sim;
    vantrelisk::sim::Credentials credentials;

    explicit SimulatedBridge(vantrelisk::sim::BridgeSimulator::Options options = {})
        : sim(std::move(options))
    {
    }

    // Returns false without pairing when the simulator does not start; the credentials then stay
    // empty.
    bool start()
    {
        if (!sim.start()) {
            return false;
        }
        credentials = sim.pair();
        return true;
    }

    // With pinned false the certificate hash is left as make set it, for tests of a connection
    // that knows no certificate yet.
    pellanor::BridgeInfo info(bool pinned = true)
    {
        pellanor::BridgeInfo info = pellanor::BridgeInfo::make(
            pellanor::toStdString(sim.simulator().bridgeId()), "Bridge", pellanor::toStdString(sim.hostAndPort()));
        if (pinned) {
            info.certificateSHA256 = pellanor::toStdString(sim.certificateSha256());
        }
        return info;
    }

    pellanor::BridgeCredentials bridgeCredentials() const
    {
        return pellanor::BridgeCredentials { .appKey = pellanor::toStdString(credentials.username),
            .clientKey = pellanor::toStdString(credentials.clientKey) };
    }

    std::unique_ptr<pellanor::BridgeConnection> connect(
        pellanor::Clock &clock, pellanor::BridgeRegistry *registry = nullptr, bool pinned = true)
    {
        return std::make_unique<pellanor::BridgeConnection>(info(pinned), bridgeCredentials(), registry, clock);
    }

    // Requests recorded with this method whose path starts with the prefix.
    int count(const QString &method, const QString &pathPrefix)
    {
        int n = 0;
        for (const auto &request : sim->requests()) {
            n += request.method == method && request.path.startsWith(pathPrefix) ? 1 : 0;
        }
        return n;
    }

    // Full syncs begun: reads of the whole resource list.
    int syncs()
    {
        int n = 0;
        for (const auto &request : sim->requests()) {
            // The path must be equal, not just begin alike, so reads of one type or one resource
            // below it are not counted.
            n += request.method == QStringLiteral("GET") && request.path == QStringLiteral("/clip/v2/resource") ? 1 : 0;
        }
        return n;
    }
};

}

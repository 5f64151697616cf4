#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "features/integration/MacAction.h"

class QObject;

namespace pellanor
{
class BridgeConnection;
class Clock;
class JSONValue;
struct ResourceRef;
}

namespace vantrelisk
{

class ConnectionSource;

// Carries out an action on a bridge: waits for the bridge's first sync, checks what the action names, builds the
// body and sends it by the delivery. Holds nothing between runs; main thread only.
class MacActionRunner final
{
public:
    static constexpr int persistentSends = 8;
    static constexpr std::chrono::milliseconds persistentPause { 2500 };

    // `defaultTransitionMs` is read at each run; `context` ends waits that outlive it.
    MacActionRunner(const ConnectionSource &bridges, pellanor::Clock &clock,
        std::function<std::int64_t()> defaultTransitionMs, QObject *context);

    // Every bridge for an all-off without a bridge: each is tried, and the first failure is reported after all.
    QCoro::Task<> run(MacAction action, MacActionDelivery delivery) const;
    QCoro::Task<> run(MacAction action, pellanor::BridgeConnection &bridge, MacActionDelivery delivery) const;
    QCoro::Task<> apply(MacAction::Kind kind, std::optional<double> value, std::optional<std::string> color,
        MacActionTarget target, pellanor::BridgeConnection &bridge, std::int64_t transitionMs,
        MacActionDelivery delivery) const;

    // The body of a target kind from the target's present state; throws a bad colour.
    static pellanor::JSONValue body(MacAction::Kind kind, std::optional<double> value,
        const std::optional<std::string> &color, const MacActionTarget &target, pellanor::BridgeConnection &bridge);

private:
    // By reference: g++ 12 frees a by-value class parameter that is moved into a nested coroutine twice. Callers
    // await at once, so what they pass outlives the call.
    QCoro::Task<> send(pellanor::BridgeConnection &bridge, const pellanor::ResourceRef &resource,
        const pellanor::JSONValue &body, std::int64_t transitionMs, MacActionDelivery delivery) const;
    QCoro::Task<> put(pellanor::BridgeConnection &bridge, const pellanor::ResourceRef &resource,
        const pellanor::JSONValue &body, MacActionDelivery delivery) const;

    const ConnectionSource &m_bridges;
    pellanor::Clock &m_clock;
    std::function<std::int64_t()> m_defaultTransitionMs;
    QObject *m_context;
};

}

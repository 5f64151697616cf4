/*
 * Carries an action from its description to requests on one or more bridges. The public run picks
 * the bridges, waits for each one's sync and hands over to the per-bridge run, which settles the
 * transition time and sends scene recalls itself, an all-off through send and the target kinds
 * through apply. There the body is computed from the target's present state before send adds the
 * transition. Interactive delivery ends in the bridge's update and isn't awaited; the other
 * deliveries end in put, which awaits the request and may repeat it. Bridges can vanish during a
 * wait, so they are held weakly and checked again afterwards.
 */
#include "features/integration/MacActionRunner.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include <QPointer>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSupport.h"
#include "pellanor/integration/ColorSpec.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/store/BridgeConnection.h"

namespace vantrelisk
{

using pellanor::BridgeConnection;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace
{

JSONValue onBody(bool on)
{
    return JSONValue::object({ { "on", JSONValue::object({ { "on", on } }) } });
}

// Carries "on" as well, so setting a level also lights a lamp that is off.
JSONValue brightnessBody(double brightness)
{
    JSONValue body = onBody(true);
    body.set("dimming", JSONValue::object({ { "brightness", brightness } }));
    return body;
}

pellanor::Clock::Duration syncTimeoutFor(MacActionDelivery delivery)
{
    return delivery == MacActionDelivery::persistent
        ? pellanor::Clock::Duration(IntegrationSupport::persistentSyncTimeout)
        : pellanor::Clock::Duration(IntegrationSupport::syncTimeout);
}

}

MacActionRunner::MacActionRunner(const ConnectionSource &bridges, pellanor::Clock &clock,
    std::function<std::int64_t()> defaultTransitionMs, QObject *context)
    : m_bridges(bridges)
    , m_clock(clock)
    , m_defaultTransitionMs(std::move(defaultTransitionMs))
    , m_context(context)
{
}

QCoro::Task<> MacActionRunner::run(MacAction action, MacActionDelivery delivery) const
{
    // The runner ends with its context: once that is gone, nothing of the runner is touched again.
    const QPointer<QObject> context(m_context);
    // Tells a runner built without a context from one whose context has died; the null QPointer
    // looks the same in both cases.
    const bool tied = m_context != nullptr;
    std::vector<QPointer<BridgeConnection>> chosen;
    const bool everyBridge = action.kind == MacAction::Kind::allOff && !action.bridgeID;
    if (everyBridge) {
        for (BridgeConnection *connection : m_bridges.connections()) {
            chosen.emplace_back(connection);
        }
    } else {
        // An id that matches no bridge falls back to the current one, just as a missing id does.
        // An all-off that names a bridge also comes this way and reaches a single bridge.
        BridgeConnection *connection = action.bridgeID ? m_bridges.connection(*action.bridgeID) : nullptr;
        if (!connection) {
            connection = m_bridges.current();
        }
        if (connection) {
            chosen.emplace_back(connection);
        }
    }
    if (chosen.empty()) {
        throw MacActionError::noBridge();
    }
    std::exception_ptr firstFailure;
    bool reachedAny = false;
    for (const QPointer<BridgeConnection> &connection : chosen) {
        // The previous round's request may have outlasted the context, so this comes before
        // m_clock is used again. A failure already recorded says more than noBridge and is
        // preferred.
        if (tied && !context) {
            std::rethrow_exception(firstFailure ? firstFailure : std::make_exception_ptr(MacActionError::noBridge()));
        }
        if (!connection) {
            continue;
        }
        co_await IntegrationSupport::waitForSync(*connection, m_clock, syncTimeoutFor(delivery));
        if (tied && !context) {
            throw MacActionError::noBridge();
        }
        if (!connection) {
            continue;
        }
        // From here the bridge ends in success or in an error of its own; noBridge at the end is
        // left for a run that skipped every bridge.
        reachedAny = true;
        try {
            co_await run(action, *connection, delivery);
        } catch (...) {
            // One bridge that cannot be reached must not keep the others lit.
            if (!everyBridge) {
                throw;
            }
            // With bridges A, B and C where B and C fail, C is still tried and the caller gets B's
            // error.
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
    if (!reachedAny) { // every chosen bridge went away while the run waited: nothing was done
        throw MacActionError::noBridge();
    }
}

QCoro::Task<> MacActionRunner::run(MacAction action, BridgeConnection &bridge, MacActionDelivery delivery) const
{
    // An explicit 0 counts as given, so the default isn't asked for, and the checks for at least 1
    // below then leave the duration out.
    const std::int64_t transition = action.transitionMs ? *action.transitionMs : m_defaultTransitionMs();
    if (action.kind == MacAction::Kind::recallScene) {
        if (!action.sceneID || !bridge.scene(*action.sceneID)) {
            throw MacActionError::notFound("that scene");
        }
        JSONValue recall = JSONValue::object({ { "action", "active" } });
        // A recall carries its time inside the recall object, while send would add a "dynamics"
        // entry, so this branch bypasses send.
        if (transition >= 1) {
            recall.set("duration", JSONValue(transition));
        }
        JSONValue body = JSONValue::object({ { "recall", recall } });
        const ResourceRef scene { .rid = *action.sceneID, .rtype = ResourceType::scene };
        if (delivery == MacActionDelivery::interactive) {
            bridge.update(scene.rtype, scene.rid, body, JSONValue(nullptr));
            co_return;
        }
        co_await put(bridge, scene, body, delivery);
        co_return;
    }
    if (action.kind == MacAction::Kind::allOff) {
        std::shared_ptr<const pellanor::HueGroup> home = bridge.home();
        std::optional<std::string> grouped = home ? home->groupedLightID() : std::nullopt;
        if (!grouped) {
            throw MacActionError::notFound("the home group");
        }
        // Named, not temporaries: g++ 12 destroys brace-initialised temporaries of a co_await expression twice.
        const ResourceRef homeLight { .rid = *grouped, .rtype = ResourceType::groupedLight };
        const JSONValue off = onBody(false);
        co_await send(bridge, homeLight, off, transition, delivery);
        co_return;
    }
    // Scene recall and all-off have returned by now; the kinds left all work on a target.
    if (!action.target) {
        throw MacActionError::notFound("a target");
    }
    co_await apply(action.kind, action.value, action.color, *action.target, bridge, transition, delivery);
}

JSONValue MacActionRunner::body(MacAction::Kind kind, std::optional<double> value,
    const std::optional<std::string> &color, const MacActionTarget &target, BridgeConnection &bridge)
{
    const IntegrationSupport::TargetState present = IntegrationSupport::state(target, bridge);
    // A light that is off counts as level 0 whatever brightness it reports. With the default step,
    // brighter then gives 10 and dimmer gives 1, and both turn it on.
    const double level = present.isOn ? present.brightness : 0;
    switch (kind) {
    case MacAction::Kind::toggle:
        return onBody(!present.isOn);
    case MacAction::Kind::turnOn:
        return onBody(true);
    case MacAction::Kind::turnOff:
        return onBody(false);
    case MacAction::Kind::brighter: {
        // Level 95 plus the default 10 is 105, capped to 100. A NaN value passes through std::min,
        // since comparing with it is false, and so needs its own test.
        double next = std::min(level + value.value_or(10), 100.0);
        if (std::isnan(next)) {
            next = 100;
        }
        return brightnessBody(std::round(next));
    }
    case MacAction::Kind::dimmer: {
        // The floor is 1, so dimming doesn't switch a light off: level 5 minus 10 becomes 1.
        double next = std::max(level - value.value_or(10), 1.0);
        if (std::isnan(next)) {
            next = 1;
        }
        return brightnessBody(std::round(next));
    }
    case MacAction::Kind::setBrightness: {
        double wanted = value.value_or(100);
        wanted = std::isnan(wanted) ? 100 : std::min(wanted, 100.0);
        // Zero or less means off instead of a level. Other values go out unrounded, unlike the
        // steps above: 42.5 stays 42.5.
        if (wanted <= 0) {
            return onBody(false);
        }
        return brightnessBody(wanted);
    }
    case MacAction::Kind::setColor: {
        // A missing colour fails like an unreadable one, with nothing between the quotes.
        std::optional<pellanor::ColorSpec> spec = color ? pellanor::ColorSpec::parse(*color) : std::nullopt;
        if (!spec) {
            throw MacActionError::badValue("Unknown colour \u201C" + color.value_or("") + "\u201D.");
        }
        return IntegrationSupport::colorBody(*spec, target, bridge);
    }
    // run handles these two before apply; they have no body for a target, so reaching here with
    // one throws.
    case MacAction::Kind::recallScene:
    case MacAction::Kind::allOff:
        break;
    }
    throw MacActionError::notFound("a target");
}

QCoro::Task<> MacActionRunner::apply(MacAction::Kind kind, std::optional<double> value,
    std::optional<std::string> color, MacActionTarget target, BridgeConnection &bridge, std::int64_t transitionMs,
    MacActionDelivery delivery) const
{
    std::optional<ResourceRef> written = IntegrationSupport::writeTarget(target, bridge);
    if (!written) {
        throw MacActionError::notFound("that light or room");
    }
    // Built once, before any sending, so a repeated toggle or step sends the same final state
    // again instead of flipping or stepping twice.
    JSONValue built = body(kind, value, color, target, bridge);
    co_await send(bridge, *written, built, transitionMs, delivery);
}

QCoro::Task<> MacActionRunner::send(BridgeConnection &bridge, const ResourceRef &resource, const JSONValue &body,
    std::int64_t transitionMs, MacActionDelivery delivery) const
{
    // A local copy lives in this coroutine's frame, so the reference put receives stays valid
    // while it is awaited. The update call below needs both forms, with and without the
    // transition.
    JSONValue sent = body;
    if (transitionMs >= 1) {
        sent.set("dynamics", JSONValue::object({ { "duration", JSONValue(transitionMs) } }));
    }
    if (delivery == MacActionDelivery::interactive) {
        bridge.update(resource.rtype, resource.rid, sent, body);
        co_return;
    }
    co_await put(bridge, resource, sent, delivery);
}

QCoro::Task<> MacActionRunner::put(
    BridgeConnection &bridge, const ResourceRef &resource, const JSONValue &body, MacActionDelivery delivery) const
{
    QPointer<BridgeConnection> alive(&bridge);
    const int sends = delivery == MacActionDelivery::persistent ? persistentSends : 1;
    // Persistent delivery makes at most 8 sends with 2.5 seconds between them: seven pauses, 17.5
    // seconds plus the requests' own time, before the last failure is thrown.
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            co_await alive->put(resource.rtype, resource.rid, body);
            co_return;
        } catch (...) {
            if (attempt >= sends || !alive) {
                throw;
            }
            // A handler can't contain co_await, so the failure is carried out of it to the pause
            // below.
            failure = std::current_exception();
        }
        const bool waited = co_await IntegrationSupport::pause(m_clock, persistentPause, m_context);
        if (!waited) {
            std::rethrow_exception(failure); // the runner is gone: no further sends
        }
        // The bridge may have gone during the pause, and the next round would dereference it.
        if (!alive) {
            throw MacActionError::noBridge();
        }
    }
}

}

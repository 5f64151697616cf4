/*
 * Carries out a URL from its plan to a window callback or to an action handed to the runner.
 * handle() starts routeAndReport, which awaits route() and turns an exception into the failure
 * text for the log, the signal and the callback. route() deals with window steps at once; for the
 * others it finds a bridge, waits for its sync, looks names up and either runs a scene recall or
 * passes a target to perform(). The router or the bridge may be destroyed during a wait, so
 * guarded pointers are tested after it.
 */
#include "features/integration/links/URLRouter.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSupport.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/links/URLPlan.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/store/BridgeConnection.h"

Q_LOGGING_CATEGORY(vrkURLLog, "io.zerkavo.vantrelisk.url")

namespace vantrelisk
{

namespace
{

// Names from a URL reach the log; control characters in them must not forge lines.
QString escapedForLog(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Two hex digits, padded with a zero: a line feed becomes "\x0a".
            escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The prefix brings its own closing space, as in "scene ".
std::string quoted(std::string_view prefix, std::string_view name)
{
    return std::string(prefix) + "\u201C" + std::string(name) + "\u201D";
}

}

// The bridges, the runner and the clock are kept by reference and must outlive the router and the
// routes it has started.
URLRouter::URLRouter(const ConnectionSource &bridges, const MacActionRunner &runner, pellanor::Clock &clock,
    Windows windows, QObject *parent)
    : QObject(parent)
    , m_bridges(bridges)
    , m_runner(runner)
    , m_clock(clock)
    , m_windows(std::move(windows))
{
}

void URLRouter::handle(const QUrl &url, std::function<void(const QString &failure)> done)
{
    // The returned task is dropped: a QCoro task starts at once and goes on without its handle. A
    // URL that never has to wait, such as one for a window, is finished before handle() returns.
    routeAndReport(url, std::move(done));
}

// The URL and the callback are taken by value because the coroutine can outlive the caller's
// arguments.
QCoro::Task<> URLRouter::routeAndReport(QUrl url, std::function<void(const QString &failure)> done)
{
    QPointer<URLRouter> self(this);
    const QString text = escapedForLog(url.toString(QUrl::FullyEncoded));
    QString failure;
    try {
        co_await route(url);
    } catch (...) {
        failure = describe(std::current_exception());
    }
    // The router was destroyed while route() waited: no signal is sent and `done` is not called,
    // since both belong to an owner that may be gone too.
    if (!self) {
        co_return;
    }
    if (failure.isEmpty()) {
        qCInfo(vrkURLLog).noquote() << "handled" << text;
    } else {
        qCWarning(vrkURLLog).noquote() << text + u": " + escapedForLog(failure);
        QApplication::beep();
    }
    // Listeners get the raw URL and failure; the escaping is for the log alone. A URL of another
    // scheme arrives here as well, with an empty failure.
    emit handled(url.toString(QUrl::FullyEncoded), failure);
    if (done) {
        done(failure);
    }
}

QCoro::Task<> URLRouter::route(QUrl url)
{
    // Kept in this coroutine's frame, so the reference that perform() takes stays valid while it
    // is awaited.
    const URLPlan plan = planURL(url);
    switch (plan.step) {
    case URLPlan::Step::ignore:
        co_return;
    case URLPlan::Step::openMain:
        // An unset window callback makes the URL do nothing, without a failure.
        if (m_windows.openMain) {
            const std::optional<AppSection> section
                = plan.section ? sectionFromRaw(QString::fromStdString(*plan.section)) : std::optional<AppSection>();
            m_windows.openMain(section);
        }
        co_return;
    case URLPlan::Step::openSettings:
        if (m_windows.openSettings) {
            m_windows.openSettings();
        }
        co_return;
    default:
        break;
    }
    // Guarded, because the bridge can be removed during the wait below; the second test catches
    // that before it is used again.
    QPointer<pellanor::BridgeConnection> bridge(IntegrationSupport::bridge(m_bridges, plan.bridge));
    if (!bridge) {
        throw MacActionError::noBridge();
    }
    co_await IntegrationSupport::waitForSync(*bridge, m_clock, IntegrationSupport::syncTimeout);
    if (!bridge) {
        throw MacActionError::noBridge();
    }
    // Raised after the bridge tests, so a malformed URL with no bridge reports the missing bridge
    // first.
    if (plan.error) {
        throw *plan.error;
    }
    if (plan.step == URLPlan::Step::scene) {
        auto scene = IntegrationSupport::resolveScene(
            plan.name, plan.room ? std::optional<std::string_view>(*plan.room) : std::nullopt, *bridge);
        if (!scene) {
            throw MacActionError::notFound(quoted("scene ", plan.name));
        }
        // Named, not a temporary: g++ 12 destroys brace-initialised temporaries of a co_await expression twice.
        const MacAction recall { .kind = MacAction::Kind::recallScene,
            .bridgeID = bridge->id(),
            .sceneID = scene->id,
            .transitionMs = plan.transitionMs };
        co_await m_runner.run(recall, MacActionDelivery::direct);
        co_return;
    }
    if (plan.step == URLPlan::Step::home) {
        std::shared_ptr<const pellanor::HueGroup> home = bridge->home();
        if (!home) {
            throw MacActionError::notFound("the home group");
        }
        // This type also tells perform() to search scenes without a room filter.
        const MacActionTarget whole { .type = "bridge_home", .id = home->id };
        co_await perform(plan, whole, *bridge);
        co_return;
    }
    std::optional<MacActionTarget> target = IntegrationSupport::resolveTarget(
        plan.name, plan.kind ? std::optional<std::string_view>(*plan.kind) : std::nullopt, *bridge);
    if (!target) {
        throw MacActionError::notFound(quoted(plan.head + " ", plan.name));
    }
    co_await perform(plan, *target, *bridge);
}

QCoro::Task<> URLRouter::perform(const URLPlan &plan, MacActionTarget target, pellanor::BridgeConnection &bridge)
{
    // Throws for an unknown word or a missing brightness before anything is sent.
    const URLActionStep step = urlActionStep(plan.actionWord, plan.args);
    MacAction action { .kind = step.kind,
        .bridgeID = bridge.id(),
        .target = target,
        .value = step.value,
        .color = step.color,
        .transitionMs = plan.transitionMs };
    if (step.sceneName) {
        // The target serves as the filter: "room/Kitchen/scene/Evening" looks for "Evening" in
        // Kitchen, and "home/scene/Evening" looks for it without a filter.
        const std::optional<std::string> room
            = target.type == "bridge_home" ? std::nullopt : std::optional(IntegrationSupport::name(target, bridge));
        auto scene = IntegrationSupport::resolveScene(
            *step.sceneName, room ? std::optional<std::string_view>(*room) : std::nullopt, bridge);
        if (!scene) {
            throw MacActionError::notFound(quoted("scene ", *step.sceneName));
        }
        // The recall is addressed by the scene's ID, so the target that served the search is
        // dropped, which matches the action route() builds for a scene URL.
        action.target.reset();
        action.sceneID = scene->id;
    }
    co_await m_runner.run(action, MacActionDelivery::direct);
}

}

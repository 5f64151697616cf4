#include "pellanor/entertainment/LightEffectsEngine.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <QCoreApplication>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include "pellanor/color/HueColor.h"
#include "pellanor/entertainment/BlockingRelease.h"
#include "pellanor/entertainment/LightEffectFrames.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/LightCommands.h"
#include "pellanor/store/Relations.h"

namespace pellanor
{

namespace
{

double baseInterval(LightEffectKind kind)
{
    switch (kind) {
    case LightEffectKind::colorLoop:
        return 2.0;
    case LightEffectKind::colorWave:
        return 1.5;
    case LightEffectKind::candle:
        return 0.45;
    case LightEffectKind::fireplace:
        return 0.5;
    case LightEffectKind::breathe:
        return 3.0;
    case LightEffectKind::disco:
        return 0.6;
    case LightEffectKind::sunrise:
    case LightEffectKind::sunset:
        return 5.0;
    case LightEffectKind::circadian:
        return 60.0;
    }
    return 1.0;
}

bool isTimed(LightEffectKind kind)
{
    return kind == LightEffectKind::sunrise || kind == LightEffectKind::sunset;
}

Clock::Duration durationOf(double value)
{
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(std::max(value, 0.0)));
}

// How long a light's own effect is given to end before its saved state follows: a state sent at once would be
// overridden by the effect's last step.
constexpr std::chrono::milliseconds nativeEndsWithin { 600 };

const WriteScheduler::Placement putBack { .kind = WriteScheduler::Kind::putBack, .after = std::nullopt };

// A light state that replaces whatever frame of an effect still waits to be sent, rather than being merged into it
// (a merged restore would keep the frame's colour beside the restored colour temperature). It is put back at the
// bridge's pace, behind whatever the user asks for meanwhile, which takes from it what it sets.
void sendReplacing(BridgeConnection &bridge, const std::string &id, const JSONValue &body)
{
    bridge.dropFrames(ResourceType::light, id);
    bridge.update(ResourceType::light, id, body, std::nullopt, putBack);
}

bool drives(const RunningLightEffect &effect, const std::set<std::string> &wanted)
{
    return std::any_of(effect.lightIDs().begin(), effect.lightIDs().end(),
        [&](const std::string &id) { return wanted.contains(id); });
}

}

LightEffectsEngine::LightEffectsEngine(BridgeConnection &bridge, Clock &clock, WallClock wall, QObject *parent)
    : QObject(parent)
    , m_bridge(&bridge)
    , m_bridgeAlive(&bridge)
    , m_clock(clock)
    , m_wall(std::move(wall))
{
    if (QCoreApplication *application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { restoreAllSynchronously(); });
    }
    connect(&bridge, &BridgeConnection::lightsTakenBack, this, &LightEffectsEngine::takeBack);
    connect(&bridge.scheduler(), &WriteScheduler::progressed, this, &LightEffectsEngine::pruneStopping);
    connect(&bridge, &BridgeConnection::finishing, this, [this] {
        const std::vector<Effect> before = m_running;
        for (const Effect &effect : before) {
            stop(effect); // put back through the connection, which sends it before the program ends
        }
    });
}

LightEffectsEngine::~LightEffectsEngine()
{
    for (const Effect &effect : m_running) {
        cancel(*effect);
    }
}

QDateTime LightEffectsEngine::wallNow() const
{
    return m_wall ? m_wall() : m_clock.wallNow().toLocalTime();
}

double LightEffectsEngine::secondsSince(Clock::Instant start) const
{
    return std::chrono::duration<double>(m_clock.now() - start).count();
}

std::vector<std::string> LightEffectsEngine::lightIDs(const std::vector<ResourceRef> &targets) const
{
    std::vector<std::string> ids;
    if (!bridge()) {
        return ids;
    }
    std::set<std::string> seen;
    for (const ResourceRef &target : targets) {
        for (std::string &id : pellanor::lightIDs(*bridge(), target)) {
            if (seen.insert(id).second) {
                ids.push_back(std::move(id));
            }
        }
    }
    return ids;
}

std::string LightEffectsEngine::describe(const std::vector<ResourceRef> &targets) const
{
    if (targets.empty() || !bridge()) {
        return "No lights";
    }
    const std::string first = resourceName(*bridge(), targets[0]);
    if (targets.size() == 1) {
        return first;
    }
    if (targets.size() == 2) {
        return first + " & " + resourceName(*bridge(), targets[1]);
    }
    return first + " + " + std::to_string(targets.size() - 1) + " more";
}

LightEffectsEngine::Effect LightEffectsEngine::start(
    const LightEffectConfig &config, const std::optional<std::vector<std::string>> &given)
{
    if (!bridge()) {
        return nullptr;
    }
    std::vector<std::string> ids = given ? *given : lightIDs(config.targets);
    if (ids.empty()) {
        return nullptr;
    }
    std::map<std::string, JSONValue> inherited = release(ids);
    auto effect = std::make_shared<RunningLightEffect>(
        config, ids, describe(config.targets), wallNow(), m_clock.now());
    ResourceBucket &lights = bridge()->bucket(ResourceType::light);
    for (const std::string &id : ids) {
        if (auto found = inherited.find(id); found != inherited.end()) {
            effect->m_snapshot.insert_or_assign(id, found->second);
        } else if (const JSONValue *state = lights.find(id)) {
            effect->m_snapshot.insert_or_assign(id, *state);
        }
    }
    m_running.push_back(effect);
    rebudget();
    effect->m_task = ++m_nextTask;
    schedule(effect, m_clock.now(), [this](const Effect &running) { cycle(running, 0); });
    emit runningChanged();
    return effect;
}

void LightEffectsEngine::schedule(const Effect &effect, Clock::Instant when, std::function<void(const Effect &)> step)
{
    // The effect is held weakly: once it is stopped or gone, its chain of wake-ups ends at the next one.
    m_clock.callAt(when, this,
        [weak = std::weak_ptr<RunningLightEffect>(effect), task = effect->m_task, step = std::move(step)] {
            const Effect effect = weak.lock();
            if (effect && effect->m_task == task && task != 0) {
                step(effect);
            }
        });
}

void LightEffectsEngine::cycle(const Effect &effect, std::int64_t tick)
{
    if (!bridge()) {
        return;
    }
    const LightEffectConfig &config = effect->config();
    // Counted on the monotonic clock, so a change of the wall clock neither freezes nor skips a sunrise.
    const double elapsed = secondsSince(effect->startedOn());
    const double step = effect->interval();
    if (isTimed(config.kind)) {
        const double total = config.durationMinutes * 60;
        const double progress = std::min(total >= 1 ? elapsed / total : elapsed, 1.0);
        effect->setProgress(progress);
        effect->setDetail(QString::number(std::int64_t(progress * 100)) + QStringLiteral("% · ")
            + remaining(std::max(total, 1.0) - elapsed) + QStringLiteral(" left"));
    }
    const QDateTime now = wallNow();
    const std::vector<std::string> ids = effect->lightIDs();
    for (std::size_t index = 0; index < ids.size(); ++index) {
        const std::shared_ptr<const Light> light = bridge()->light(ids[index]);
        if (!light) {
            continue;
        }
        const Frame frame = effectFrame(FrameInput { .config = effect->config(),
                                            .lightCount = ids.size(),
                                            .progress = effect->progress(),
                                            .index = index,
                                            .tick = tick,
                                            .elapsed = elapsed,
                                            .step = step,
                                            .now = now },
            *light);
        if (frame.detail) {
            effect->setDetail(*frame.detail);
        }
        if (frame.body) {
            bridge()->update(ResourceType::light, ids[index], *frame.body, std::nullopt,
                WriteScheduler::Placement { .kind = WriteScheduler::Kind::frame, .after = std::nullopt });
            effect->countUpdate();
        }
    }
    if (isTimed(config.kind) && effect->progress().value_or(0) >= 1) {
        finish(effect);
        return;
    }
    effect->m_nextTick = tick + 1;
    schedule(effect, m_clock.now() + durationOf(step), [this, tick](const Effect &running) { cycle(running, tick + 1); });
}

void LightEffectsEngine::finish(const Effect &effect)
{
    const auto finished = [this](const Effect &running) {
        running->setFinished();
        running->setDetail(QStringLiteral("Finished"));
        schedule(running, m_clock.now() + std::chrono::seconds(3),
            [this](const Effect &ended) { stop(ended, false); });
    };
    if (effect->config().kind != LightEffectKind::sunset) {
        finished(effect);
        return;
    }
    schedule(effect, m_clock.now() + durationOf(effect->interval()), [this, finished](const Effect &running) {
        if (bridge()) {
            const QScopedValueRollback own(m_ownCommand, true);
            for (const std::string &id : running->lightIDs()) {
                bridge()->dropFrames(ResourceType::light, id);
                setOn(*bridge(), id, false, 2000);
            }
        }
        finished(running);
    });
}

void LightEffectsEngine::cancel(RunningLightEffect &effect)
{
    effect.m_task = 0;
}

void LightEffectsEngine::removeFromRunning(const RunningLightEffect &effect)
{
    std::erase_if(m_running, [&](const Effect &running) { return running->id() == effect.id(); });
}

void LightEffectsEngine::stop(const Effect &effect, std::optional<bool> restoreLights)
{
    if (!effect) {
        return;
    }
    cancel(*effect);
    removeFromRunning(*effect);
    if (restoreLights.value_or(effect->config().restoreOnStop)) {
        restore(*effect);
        track(effect->lightIDs());
    }
    rebudget();
    emit runningChanged();
}

void LightEffectsEngine::retune(const Effect &effect, LightEffectConfig config)
{
    if (!effect) {
        return;
    }
    config.kind = effect->config().kind;
    effect->setConfig(std::move(config));
    rebudget();
}

void LightEffectsEngine::rebudget()
{
    std::size_t count = 0;
    for (const Effect &effect : m_running) {
        if (effect->config().kind != LightEffectKind::circadian) {
            count += effect->lightIDs().size();
        }
    }
    const double floor = secondsPerLight * double(std::max<std::size_t>(count, 1));
    for (const Effect &effect : m_running) {
        const LightEffectConfig &config = effect->config();
        double base = baseInterval(config.kind);
        if (config.kind == LightEffectKind::circadian) {
            effect->setInterval(base);
            continue;
        }
        if (LightEffectKinds::usesSpeed(config.kind)) {
            // A NaN speed counts as the slowest.
            base /= config.speed >= 0.2 ? config.speed : 0.2;
        }
        double interval = base <= floor ? floor : base;
        if (interval <= shortestInterval) {
            interval = shortestInterval;
        }
        effect->setInterval(interval);
    }
}

QString LightEffectsEngine::remaining(double seconds)
{
    // An endless duration reads as a very long one rather than stopping anything.
    const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 1e15);
    const auto n = std::int64_t(clamped);
    if (n < 60) {
        return QString::number(n) + QStringLiteral(" s");
    }
    return QString::number(n / 60) + QStringLiteral(" min");
}

std::map<std::string, JSONValue> LightEffectsEngine::release(const std::vector<std::string> &ids)
{
    const QScopedValueRollback own(m_ownCommand, true); // its own writes take nothing back from it
    std::map<std::string, JSONValue> inherited;
    if (!bridge()) {
        return inherited;
    }
    const std::set<std::string> wanted(ids.begin(), ids.end());
    // A Stop still putting these lights back is taken over: its saved states, shown already, are the states saved
    // now, and no put-back of them lands under the new effect. Its effects' ends still go.
    for (const std::string &id : ids) {
        bridge()->scheduler().supersede(WriteScheduler::Key { .type = ResourceType::light, .id = id },
            { "on", "dimming", "color", "color_temperature", "gradient", "dynamics" });
    }
    const std::vector<Effect> before = m_running;
    bool removed = false;
    for (const Effect &effect : before) {
        if (!drives(*effect, wanted)) {
            continue;
        }
        for (const std::string &id : effect->lightIDs()) {
            if (!wanted.contains(id)) {
                continue;
            }
            if (auto saved = effect->snapshot().find(id); saved != effect->snapshot().end()) {
                inherited.insert_or_assign(id, saved->second);
            } else {
                inherited.erase(id);
            }
        }
        cancel(*effect);
        removeFromRunning(*effect);
        removed = true;
        if (effect->config().restoreOnStop) {
            for (const std::string &id : effect->lightIDs()) {
                if (wanted.contains(id)) {
                    continue;
                }
                auto saved = effect->snapshot().find(id);
                if (saved == effect->snapshot().end()) {
                    continue;
                }
                if (std::optional<JSONValue> body = restoreBody(saved->second)) {
                    sendReplacing(*bridge(), id, *body);
                }
            }
        }
    }
    for (const std::string &id : ids) {
        auto saved = m_nativeSnapshots.find(id);
        if (saved != m_nativeSnapshots.end()) {
            inherited.try_emplace(id, saved->second);
            m_nativeSnapshots.erase(saved);
        }
    }
    std::vector<std::string> ownEffects;
    std::vector<std::string> timedEffects;
    for (const std::string &id : ids) {
        const std::shared_ptr<const Light> light = bridge()->light(id);
        if (light && light->activeEffect()) {
            ownEffects.push_back(id);
        }
    }
    for (const std::string &id : ids) {
        const std::shared_ptr<const Light> light = bridge()->light(id);
        if (light && light->timedEffects && light->timedEffects->status
            && *light->timedEffects->status != "no_effect") {
            timedEffects.push_back(id);
        }
    }
    for (const std::string &id : ownEffects) {
        setEffect(*bridge(), id, "no_effect");
    }
    for (const std::string &id : timedEffects) {
        setTimedEffect(*bridge(), id, "no_effect");
    }
    rebudget();
    if (removed) {
        emit runningChanged();
    }
    return inherited;
}

void LightEffectsEngine::takeBack(const std::vector<std::string> &ids, bool switchedOff)
{
    if (m_ownCommand || !bridge()) {
        return;
    }
    const std::set<std::string> wanted(ids.begin(), ids.end());
    const std::vector<Effect> before = m_running;
    bool changed = false;
    for (const Effect &effect : before) {
        if (!drives(*effect, wanted)) {
            continue;
        }
        const LightEffectConfig &config = effect->config();
        if (switchedOff && config.kind == LightEffectKind::circadian && config.onlyLightsThatAreOn) {
            for (const std::string &id : effect->lightIDs()) {
                if (wanted.contains(id)) {
                    bridge()->dropFrames(ResourceType::light, id); // its next frames leave it alone while off
                }
            }
            continue;
        }
        changed = true;
        std::vector<std::string> kept;
        std::size_t taken = 0;
        for (const std::string &id : effect->lightIDs()) {
            if (!wanted.contains(id)) {
                kept.push_back(id);
                continue;
            }
            ++taken;
            bridge()->dropFrames(ResourceType::light, id);
            effect->m_snapshot.erase(id); // the user's word stands: no later Stop puts it back
        }
        if (kept.empty()) {
            cancel(*effect);
            removeFromRunning(*effect);
            continue;
        }
        effect->m_lightIDs = std::move(kept);
        effect->setDetail(QStringLiteral("Ended on ") + QString::number(taken)
            + (taken == 1 ? QStringLiteral(" light") : QStringLiteral(" lights")) + QStringLiteral(" by your command"));
    }
    for (const std::string &id : ids) {
        m_nativeSnapshots.erase(id);
    }
    if (changed) {
        rebudget();
        emit runningChanged();
    }
}

void LightEffectsEngine::track(std::vector<std::string> ids)
{
    if (ids.empty() || !bridge()) {
        return;
    }
    m_stopping.push_back(std::move(ids));
    pruneStopping();
    emit stoppingChanged();
}

void LightEffectsEngine::pruneStopping()
{
    if (m_stopping.empty()) {
        return;
    }
    if (!bridge()) {
        m_stopping.clear();
    } else {
        WriteScheduler &scheduler = bridge()->scheduler();
        std::erase_if(m_stopping, [&](const std::vector<std::string> &ids) {
            return std::none_of(ids.begin(), ids.end(), [&](const std::string &id) {
                return scheduler.busy(WriteScheduler::Key { .type = ResourceType::light, .id = id });
            });
        });
    }
    emit stoppingChanged(); // the count of lights done moved on, or the last Stop ended
}

LightEffectsEngine::Stopping LightEffectsEngine::stopping() const
{
    Stopping counted;
    if (!bridge()) {
        return counted;
    }
    WriteScheduler &scheduler = bridge()->scheduler();
    for (const std::vector<std::string> &ids : m_stopping) {
        counted.total += ids.size();
        for (const std::string &id : ids) {
            counted.done += scheduler.busy(WriteScheduler::Key { .type = ResourceType::light, .id = id }) ? 0 : 1;
        }
    }
    return counted;
}

QString LightEffectsEngine::stoppingText(const Stopping &stopping)
{
    if (stopping.total == 0) {
        return {};
    }
    return QStringLiteral("Stopping\u2026 ") + QString::number(stopping.done) + QStringLiteral(" of ")
        + QString::number(stopping.total)
        + (stopping.total == 1 ? QStringLiteral(" light") : QStringLiteral(" lights"));
}

void LightEffectsEngine::restore(const RunningLightEffect &effect)
{
    const QScopedValueRollback own(m_ownCommand, true); // its own writes take nothing back from it
    if (!bridge()) {
        return;
    }
    for (const auto &[id, saved] : effect.snapshot()) {
        if (std::optional<JSONValue> body = restoreBody(saved)) {
            sendReplacing(*bridge(), id, *body);
        }
    }
}

int LightEffectsEngine::playNative(const std::string &effect, const std::vector<std::string> &ids,
    std::optional<double> speed, std::optional<RGB> color, std::optional<double> brightness)
{
    const QScopedValueRollback own(m_ownCommand, true); // its own writes take nothing back from it
    if (!bridge()) {
        return 0;
    }
    std::vector<std::string> offering;
    for (const std::string &id : ids) {
        const std::shared_ptr<const Light> light = bridge()->light(id);
        if (!light) {
            continue;
        }
        const std::vector<std::string> available = light->availableEffects();
        if (std::find(available.begin(), available.end(), effect) != available.end()) {
            offering.push_back(id);
        }
    }
    if (offering.empty()) {
        return 0;
    }
    std::vector<std::string> taken;
    for (const std::string &id : offering) {
        const std::shared_ptr<const Light> light = bridge()->light(id);
        // The state from before the first of several own effects stays.
        if (!(light->activeEffect() && m_nativeSnapshots.contains(id))) {
            taken.push_back(id);
        }
    }
    if (!taken.empty()) {
        std::map<std::string, JSONValue> inherited = release(taken);
        ResourceBucket &lights = bridge()->bucket(ResourceType::light);
        for (const std::string &id : taken) {
            if (auto found = inherited.find(id); found != inherited.end()) {
                m_nativeSnapshots.insert_or_assign(id, found->second);
            } else if (const JSONValue *state = lights.find(id)) {
                m_nativeSnapshots.insert_or_assign(id, *state);
            } else {
                m_nativeSnapshots.erase(id);
            }
        }
    }
    for (const std::string &id : offering) {
        const std::shared_ptr<const Light> light = bridge()->light(id);
        if (!light) {
            continue;
        }
        JSONValue body = JSONValue::object({});
        JSONValue optimistic = JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } });
        if (light->effectsV2) {
            JSONValue action = JSONValue::object({ { "effect", effect } });
            JSONValue parameters = JSONValue::object({});
            if (speed) {
                parameters.set("speed", std::round(*speed * 100) / 100);
            }
            if (color && light->supportsColor()) {
                const XY xy = HueColor::clamp(HueColor::xy(*color).xy, light->gamut());
                parameters.set("color", JSONValue::object({ { "xy", xy.json() } }));
            }
            if (!parameters.asObject()->empty()) {
                action.set("parameters", std::move(parameters));
            }
            body.set("effects_v2", JSONValue::object({ { "action", std::move(action) } }));
            optimistic.set(
                "effects_v2", JSONValue::object({ { "status", JSONValue::object({ { "effect", effect } }) } }));
        } else {
            body.set("effects", JSONValue::object({ { "effect", effect } }));
            optimistic.set("effects", JSONValue::object({ { "status", effect } }));
        }
        if (!light->isOn()) {
            body.set("on", JSONValue::object({ { "on", true } }));
        }
        if (brightness && light->isDimmable()) {
            body.set("dimming", JSONValue::object({ { "brightness", std::clamp(*brightness, 1.0, 100.0) } }));
        }
        bridge()->update(ResourceType::light, id, body, optimistic);
    }
    return int(offering.size());
}

void LightEffectsEngine::stopNative(const std::vector<std::string> &ids, bool restoreLights)
{
    const QScopedValueRollback own(m_ownCommand, true); // its own writes take nothing back from it
    if (!bridge()) {
        return;
    }
    for (const std::string &id : ids) {
        // Every light told, saved state or not: one playing the effect on its own has none.
        setEffect(*bridge(), id, "no_effect", WriteScheduler::Kind::putBack);
        auto saved = m_nativeSnapshots.find(id);
        if (saved == m_nativeSnapshots.end()) {
            continue;
        }
        if (restoreLights) {
            // Sent on its own once the end of the effect has gone, however long the lights before it take.
            if (std::optional<JSONValue> body = restoreBody(saved->second)) {
                bridge()->update(ResourceType::light, id, *body, std::nullopt,
                    WriteScheduler::Placement { .kind = WriteScheduler::Kind::putBack, .after = nativeEndsWithin });
            }
        }
        m_nativeSnapshots.erase(id);
    }
    track(ids);
}

int LightEffectsEngine::playTimed(const std::string &effect, const std::vector<std::string> &ids, double minutes)
{
    const QScopedValueRollback own(m_ownCommand, true); // its own writes take nothing back from it
    if (!bridge()) {
        return 0;
    }
    std::vector<std::string> offering;
    for (const std::string &id : ids) {
        const std::shared_ptr<const Light> light = bridge()->light(id);
        if (!light || !light->timedEffects || !light->timedEffects->effectValues) {
            continue;
        }
        const std::vector<std::string> &values = *light->timedEffects->effectValues;
        if (std::find(values.begin(), values.end(), effect) != values.end()) {
            offering.push_back(id);
        }
    }
    if (offering.empty()) {
        return 0;
    }
    release(offering);
    const double ms = minutes * 60'000;
    const std::int64_t duration = std::isfinite(ms) ? std::int64_t(std::clamp(ms, -9e18, 9e18)) : 0;
    for (const std::string &id : offering) {
        setTimedEffect(*bridge(), id, effect, duration);
    }
    return int(offering.size());
}

std::vector<std::string> LightEffectsEngine::playingNativeLights() const
{
    std::vector<std::string> ids;
    if (!bridge()) {
        return ids;
    }
    for (const Light &light : *bridge()->lights()) {
        if (light.activeEffect()) {
            ids.push_back(light.id);
        }
    }
    return ids;
}

std::vector<std::string> LightEffectsEngine::playingTimedLights() const
{
    std::vector<std::string> ids;
    if (!bridge()) {
        return ids;
    }
    for (const Light &light : *bridge()->lights()) {
        if (light.timedEffects && light.timedEffects->status && *light.timedEffects->status != "no_effect") {
            ids.push_back(light.id);
        }
    }
    return ids;
}

void LightEffectsEngine::stopAll()
{
    const std::vector<Effect> before = m_running;
    for (const Effect &effect : before) {
        stop(effect);
    }
    stopNative(playingNativeLights(), true);
    if (bridge()) {
        for (const std::string &id : playingTimedLights()) {
            setTimedEffect(*bridge(), id, "no_effect", std::nullopt, WriteScheduler::Kind::putBack);
        }
    }
}

std::size_t LightEffectsEngine::restoreAllSynchronously()
{
    if (bridge()) {
        bridge()->scheduler().setPaused(true); // nothing more goes on this thread's client, which stops with it
    }
    const std::vector<Effect> before = m_running;
    for (const Effect &effect : before) {
        cancel(*effect);
        if (effect->config().restoreOnStop) {
            restore(*effect);
        }
    }
    m_running.clear();
    if (!before.empty()) {
        emit runningChanged();
    }
    return bridge() ? sendWaitingBlocking(*bridge()) : 0;
}

std::size_t sendWaitingBlocking(BridgeConnection &connection)
{
    std::vector<BlockingPut> puts;
    const auto resume = qScopeGuard([&connection] { connection.scheduler().setPaused(false); });
    for (auto &[key, patch] : connection.scheduler().takeWaiting()) {
        puts.push_back(BlockingPut { .type = key.type, .id = key.id, .body = std::move(patch) });
    }
    if (puts.empty()) {
        return 0;
    }
    // The bound only ends a wait for a bridge that has gone: each request is given far more than it takes.
    const std::chrono::milliseconds gap = connection.scheduler().limits().globalInterval;
    const auto bound
        = LightEffectsEngine::quitRestoreWait + (gap + std::chrono::milliseconds(250)) * std::int64_t(puts.size());
    const std::size_t count = puts.size();
    putEachBlocking(connection.info(), connection.credentials(), std::move(puts), 1, bound, gap);
    return count; // resumed: a logout the session then cancels goes on as before
}

void LightEffectsEngine::adopt(LightEffectsEngine &previous)
{
    if (&previous == this) {
        return;
    }
    std::vector<Effect> taken = std::exchange(previous.m_running, {});
    for (auto &[id, state] : previous.m_nativeSnapshots) {
        m_nativeSnapshots.try_emplace(id, std::move(state));
    }
    previous.m_nativeSnapshots.clear();
    if (taken.empty()) {
        return;
    }
    for (const Effect &effect : taken) {
        // A new generation: the old engine's pending wake-ups for it end unrun.
        effect->m_task = ++m_nextTask;
        m_running.push_back(effect);
    }
    rebudget();
    for (const Effect &effect : taken) {
        if (effect->finished()) {
            schedule(effect, m_clock.now() + std::chrono::seconds(3), [this](const Effect &ended) { stop(ended, false); });
        } else {
            schedule(effect, m_clock.now(),
                [this, tick = effect->m_nextTick](const Effect &running) { cycle(running, tick); });
        }
    }
    emit previous.runningChanged();
    emit runningChanged();
}

LightEffectsEngines::LightEffectsEngines(Clock &clock, LightEffectsEngine::WallClock wall)
    : m_clock(clock)
    , m_wall(std::move(wall))
{
}

LightEffectsEngines::~LightEffectsEngines() = default;

LightEffectsEngine &LightEffectsEngines::shared(BridgeConnection &bridge)
{
    auto found = m_engines.find(bridge.id());
    if (found != m_engines.end() && found->second->bridge() == &bridge) {
        return *found->second;
    }
    auto engine = std::make_unique<LightEffectsEngine>(bridge, m_clock, m_wall);
    LightEffectsEngine &made = *engine;
    if (found != m_engines.end()) {
        made.adopt(*found->second);
    }
    m_engines.insert_or_assign(bridge.id(), std::move(engine));
    return made;
}

void LightEffectsEngines::follow(BridgeConnection &bridge)
{
    if (auto found = m_engines.find(bridge.id()); found != m_engines.end() && found->second->bridge() != &bridge) {
        shared(bridge);
    }
}

}

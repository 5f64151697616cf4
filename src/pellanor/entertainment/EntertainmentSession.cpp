/*
 * Runs one light stream to a bridge: it asks the bridge to activate an area, opens a DTLS
 * connection, hands that to a streamer on a separate thread, and then watches for the stream being
 * lost or taken over. The work is done by coroutines that hold the session through a QPointer and
 * test it after every wait, since the session may be destroyed meanwhile. Each start, stop or
 * takeover raises m_generation, and work that carries an older number gives up without touching
 * the state. Published fields change through assign, which emits changed.
 */
#include "pellanor/entertainment/EntertainmentSession.h"

#include <algorithm>
#include <cmath>
#include <coroutine>

#include <QCoreApplication>
#include <QThread>

#include "pellanor/core/Clock.h"
#include "pellanor/core/Overloaded.h"
#include "pellanor/core/Text.h"
#include "pellanor/entertainment/BlockingRelease.h"
#include "pellanor/entertainment/HueDTLSConnection.h"
#include "pellanor/model/EntertainmentRecords.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/store/BridgeConnection.h"

using namespace Qt::StringLiterals;

namespace pellanor
{

namespace
{

JSONValue actionBody(const char *action)
{
    return JSONValue::object({ { "action", JSONValue(action) } });
}

}

// A running watchdog or reconnection: cancelling it wakes its sleep at once.
struct EntertainmentSession::TaskHandle
{
    // Receiver of the queued resume. A sleeping coroutine holds its own shared_ptr to the handle,
    // so the receiver outlives the session's reference to it.
    QObject context;
    bool cancelled = false;
    // Filled only while a ClockSleep is suspended. Whichever of the timer and cancel comes first
    // empties it and resumes the coroutine; the other then finds nothing, which matters because
    // resuming twice is undefined.
    std::coroutine_handle<> sleeper;

    void cancel()
    {
        cancelled = true;
        if (auto handle = std::exchange(sleeper, {})) {
            // Resumed from the event loop, not from inside the caller's own step.
            QMetaObject::invokeMethod(
                &context, [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
};

namespace
{

// Awaiter that sleeps on the session's clock until the time is up or the handle is cancelled. It
// does not tell the two apart, so the coroutine has to test its handle or the generation after
// waking.
struct ClockSleep
{
    std::shared_ptr<EntertainmentSession::TaskHandle> handle;
    Clock &clock;
    Clock::Duration duration;

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> coroutine);
    void await_resume() const { }
};

}

}

namespace pellanor
{

namespace
{

bool ClockSleep::await_ready() const
{
    // A cancel that came before the sleep found no sleeper to wake, so the wait is skipped here
    // instead of running its full length.
    return handle->cancelled;
}

void ClockSleep::await_suspend(std::coroutine_handle<> coroutine)
{
    handle->sleeper = coroutine;
    // The timer callback holds the handle weakly, so a pending timer does not keep a finished
    // task's handle alive.
    std::weak_ptr<EntertainmentSession::TaskHandle> weak = handle;
    clock.callAt(clock.now() + duration, &handle->context, [weak, coroutine] {
        if (auto alive = weak.lock()) {
            if (alive->sleeper == coroutine) {
                alive->sleeper = {};
                coroutine.resume();
            }
        }
    });
}

}

QString EntertainmentSession::Phase::label() const
{
    switch (m_kind) {
    case Kind::idle:
        return u"Idle"_s;
    case Kind::activating:
        return u"Activating area…"_s;
    case Kind::handshaking:
        return u"Securing connection…"_s;
    case Kind::streaming:
        return u"Streaming"_s;
    case Kind::reconnecting:
        return u"Reconnecting (attempt "_s + QString::number(m_attempt) + u")…"_s;
    case Kind::stopping:
        return u"Stopping…"_s;
    case Kind::failed:
        return u"Stopped with an error"_s;
    }
    return {};
}

// Stopping does not count as active: runStart then goes ahead without waiting for that stop, and
// stopSynchronously tests for it separately.
bool EntertainmentSession::Phase::isActive() const
{
    return m_kind == Kind::activating || m_kind == Kind::handshaking || m_kind == Kind::streaming
        || m_kind == Kind::reconnecting;
}

std::optional<QString> EntertainmentSession::Phase::failureMessage() const
{
    if (m_kind == Kind::failed) {
        return m_text;
    }
    return std::nullopt;
}

QString EntertainmentSession::Failure::description() const
{
    return std::visit(Overloaded {
                          [](const AlreadyStreaming &e) -> QString {
                              return u"Another app ("_s + e.streamer + u") is already streaming to this area."_s;
                          },
                          [](const MissingClientKey &) -> QString {
                              return u"This bridge was paired without an Entertainment client key, which is "
                                     u"required for streaming. Remove the bridge and pair it again (press the link "
                                     u"button) — Vantrelisk requests a client key when pairing."_s;
                          },
                          [](const NoChannels &) -> QString {
                              return u"This entertainment area has no channels. Add lights to it in the Hue app "
                                     u"first."_s;
                          },
                      },
        m_case);
}

EntertainmentSession::EntertainmentSession(
    BridgeConnection &bridge, Clock *clock, QObject *parent, RealtimeGrant *realtime)
    : QObject(parent)
    , m_bridge(&bridge)
    , m_clock(clock ? clock : &Clock::system())
    , m_streamThread(new EntertainmentStreamThread(realtime))
{
    m_streamThread->setObjectName(u"io.zerkavo.Pellanor.entertainment.stream"_s);
    // The thread runs from here to the destructor, and every run's streamer and connection are
    // given this same one.
    m_streamThread->start(QThread::TimeCriticalPriority);
}

// Ends the local work without asking the bridge to release the area; stop and stopSynchronously do
// that. Cancelled tasks wake later from the event loop, find their QPointer empty and return.
EntertainmentSession::~EntertainmentSession()
{
    if (m_reconnectTask) {
        m_reconnectTask->cancel();
    }
    if (m_watchdogTask) {
        m_watchdogTask->cancel();
    }
    stopStreamer();
    if (m_connection) {
        m_connection->cancel();
        m_connection.reset();
    }
    // Runs what is still queued for the stream thread (a closing socket) before it ends.
    auto *anchor = new QObject;
    anchor->moveToThread(m_streamThread);
    // Queued calls are delivered in order, so waiting for this one means that those posted earlier
    // have run. It would deadlock on the stream thread itself, so the session must be destroyed on
    // another thread.
    QMetaObject::invokeMethod(
        anchor, [anchor] { delete anchor; }, Qt::BlockingQueuedConnection);
    m_streamThread->quit();
    // Destroying a QThread that is still running aborts the program, hence the wait before the
    // delete.
    m_streamThread->wait();
    delete m_streamThread;
}

template <class T> void EntertainmentSession::assign(T &field, T value)
{
    if (field == value) {
        return; // every emit makes views redraw
    }
    field = std::move(value);
    emit changed();
}

void EntertainmentSession::setPhase(Phase phase)
{
    assign(m_phase, std::move(phase));
}

void EntertainmentSession::setLastError(std::optional<QString> text)
{
    assign(m_lastError, std::move(text));
}

void EntertainmentSession::setLiveColors(std::map<std::int64_t, RGB> colors)
{
    assign(m_liveColors, std::move(colors));
}

void EntertainmentSession::setStats(const EntertainmentStreamStats &stats)
{
    assign(m_stats, stats);
}

void EntertainmentSession::setStartedAt(std::optional<QDateTime> date)
{
    assign(m_startedAt, std::move(date));
}

void EntertainmentSession::setBrightnessCap(double cap)
{
    assign(m_brightnessCap, cap);
    // A running streamer takes the new cap at once; runStart hands the stored value to later ones.
    if (m_streamer) {
        m_streamer->setBrightnessCap(cap);
    }
}

// Only stored here: runStart passes the rate to the streamer it builds, so a change takes effect
// with the next run. The colour space below works the same way.
void EntertainmentSession::setStreamRate(double rate)
{
    assign(m_streamRate, rate);
}

void EntertainmentSession::setColorSpace(HueStreamColorSpace colorSpace)
{
    assign(m_colorSpace, colorSpace);
}

// The renderer is not kept by the session: without a streamer the call has no effect, and a new
// run uses the renderer given to start. The latency probe below is likewise lost when there is no
// streamer.
void EntertainmentSession::setRenderer(std::shared_ptr<EntertainmentRenderer> renderer)
{
    if (m_streamer) {
        m_streamer->setRenderer(std::move(renderer));
    }
}

void EntertainmentSession::setLatencyProbe(EntertainmentStreamer::LatencyProbe probe)
{
    if (m_streamer) {
        m_streamer->setLatencyProbe(std::move(probe));
    }
}

void EntertainmentSession::stopStreamer()
{
    if (m_streamer) {
        m_streamer->stop();
        m_streamer.reset();
    }
}

// Rethrows to recover the type of the error, because the two types with their own description are
// matched before the general text. The pointer must not be null.
QString EntertainmentSession::describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return failure.description();
    } catch (const HueDTLSConnection::ConnectError &connectError) {
        return connectError.description();
    } catch (...) {
        return describeError(error);
    }
}

QCoro::Task<> EntertainmentSession::start(
    EntertainmentConfiguration configuration, std::shared_ptr<EntertainmentRenderer> renderer)
{
    // The coroutine gets a QPointer instead of this, so it can notice that the session was
    // destroyed while it was suspended.
    return runStart(QPointer(this), std::move(configuration), std::move(renderer));
}

QCoro::Task<> EntertainmentSession::stop()
{
    return runStop(QPointer(this));
}

// Checks the key and the channels before anything is sent to the bridge, builds the streamer,
// opens the connection and only then lets the streamer run. A failure ends in the failed phase
// with the same text as last error; it is not thrown to the caller.
QCoro::Task<> EntertainmentSession::runStart(QPointer<EntertainmentSession> self,
    EntertainmentConfiguration configuration, std::shared_ptr<EntertainmentRenderer> renderer)
{
    if (!self) {
        co_return;
    }
    if (self->m_phase.isActive()) {
        // Starting the area that is already running only swaps the renderer and keeps the
        // connection. For another area the current run is stopped and released first.
        if (self->m_configurationID == configuration.id) {
            self->setRenderer(std::move(renderer));
            co_return;
        }
        co_await runStop(self);
        if (!self) {
            co_return;
        }
    }

    // From here on, frames, state reports and coroutines of earlier runs carry an outdated number
    // and are ignored.
    const std::uint64_t gen = ++self->m_generation;
    self->setLastError(std::nullopt);
    self->assign(self->m_reconnects, 0);
    self->setStats({});
    self->setLiveColors({});

    const std::optional<std::string> &storedKey = self->m_bridge->credentials().clientKey;
    const QString clientKey = storedKey ? toQString(*storedKey) : QString();
    if (!storedKey || !bytesFromHueHex(clientKey)) {
        const QString text = Failure(Failure::MissingClientKey {}).description();
        self->setPhase(Phase::failed(text));
        self->setLastError(text);
        co_return;
    }
    std::vector<EntertainmentChannelGeometry> geometry = entertainmentGeometry(configuration);
    if (geometry.empty()) {
        const QString text = Failure(Failure::NoChannels {}).description();
        self->setPhase(Phase::failed(text));
        self->setLastError(text);
        co_return;
    }
    // open and teardown read the area's id from this field, so it must be set before either is
    // called.
    self->assign(self->m_configurationID, std::optional<std::string>(configuration.id));
    self->assign(self->m_channels, geometry);

    // A streamer left by an earlier run must not keep ticking once it is replaced.
    self->stopStreamer();
    auto streamer = std::make_unique<EntertainmentStreamer>(
        configuration.id, geometry, std::move(renderer), self->m_streamRate, self->m_colorSpace, self->m_streamThread);
    streamer->setBrightnessCap(self->m_brightnessCap);
    std::vector<std::int64_t> ids;
    for (const EntertainmentChannelGeometry &channel : geometry) {
        ids.push_back(channel.id);
    }
    streamer->setOnFrame([self, gen, ids](const std::vector<RGB> &colors, const EntertainmentStreamStats &stats) {
        // The session's fields are changed on the application's thread, so colours and figures are
        // copied and queued there. Colours are matched to channel ids by index, as far as the
        // shorter list reaches.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, gen, ids, colors, stats] {
                // A frame queued just before a stop may arrive after it; without this test it
                // would fill the cleared live colours again.
                if (!self || self->m_generation != gen) {
                    return;
                }
                std::map<std::int64_t, RGB> live;
                for (std::size_t i = 0; i < std::min(ids.size(), colors.size()); ++i) {
                    live[ids[i]] = colors[i];
                }
                self->setLiveColors(std::move(live));
                self->setStats(stats);
            },
            Qt::QueuedConnection);
    });
    self->m_streamer = std::move(streamer);

    // co_await is not allowed inside a catch block, so the error is kept and dealt with after it.
    std::exception_ptr error;
    try {
        co_await open(self, gen, clientKey);
    } catch (...) {
        error = std::current_exception();
    }
    // Whoever raised the generation owns the state now, so neither success nor failure of this run
    // may be recorded.
    if (!self || self->m_generation != gen) {
        co_return;
    }
    if (!error) {
        if (self->m_streamer) {
            self->m_streamer->start();
        }
        self->setStartedAt(QDateTime::currentDateTimeUtc());
        self->setPhase(Phase::streaming());
        self->startWatchdog(gen);
        co_return;
    }
    // The area may already be active when the handshake fails, so the bridge is asked to release
    // it.
    co_await teardown(self, true, gen);
    if (!self || self->m_generation != gen) {
        co_return; // a newer run began while the area was being released
    }
    // Written after the teardown, so the cause of the failure replaces a message about an
    // unsuccessful release.
    const QString text = describe(error);
    self->setPhase(Phase::failed(text));
    self->setLastError(text);
}

// Activates the area, performs the handshake and attaches the connection to the streamer; both
// runStart and reconnect use it. Errors are thrown, but a run that has been overtaken simply
// returns, so a normal return is not yet success: the caller has to test self and the generation
// again.
QCoro::Task<> EntertainmentSession::open(QPointer<EntertainmentSession> self, std::uint64_t gen, QString clientKey)
{
    if (!self || !self->m_configurationID) {
        co_return;
    }
    const std::string areaID = *self->m_configurationID;
    // During a reconnection the phase stays as it is, so that the label keeps showing the attempt
    // number.
    const bool reconnecting = self->m_phase.kind() == Phase::Kind::reconnecting;
    if (!reconnecting) {
        self->setPhase(Phase::activating());
    }
    // Fetched once and kept for later runs. If the request throws, the field stays empty and the
    // next attempt asks again.
    if (!self->m_applicationID) {
        const QString applicationID = co_await self->m_bridge->client().applicationID();
        if (!self) {
            co_return;
        }
        self->m_applicationID = applicationID;
    }
    const QString applicationID = *self->m_applicationID;

    std::exception_ptr startError;
    try {
        co_await self->m_bridge->client().put(ResourceType::entertainmentConfiguration, areaID, actionBody("start"));
    } catch (...) {
        startError = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // The bridge's refusal is interpreted with the stored record of the area: if that shows it
    // active under another application's id, the error names that streamer by the first eight
    // characters of its id. Otherwise the original error goes on unchanged.
    if (startError) {
        const std::shared_ptr<const EntertainmentConfiguration> area
            = self->m_bridge->bucket(ResourceType::entertainmentConfiguration)
                  .decoded<EntertainmentConfiguration>(areaID);
        if (area && area->status == "active" && area->activeStreamer
            && toQString(area->activeStreamer->rid) != applicationID) {
            throw Failure(
                Failure::AlreadyStreaming { u"application "_s + toQString(area->activeStreamer->rid).left(8) });
        }
        std::rethrow_exception(startError);
    }
    // A stop or a newer start came in while the request was under way, so no handshake is begun
    // for this run.
    if (self->m_generation != gen) {
        co_return;
    }
    if (!reconnecting) {
        self->setPhase(Phase::handshaking());
    }

    auto connection = std::make_shared<HueDTLSConnection>(
        toQString(self->m_bridge->info().host), self->m_streamPort, self->m_streamThread, self->m_clock);
    // Only failures are passed on, and they are queued to the application's thread because
    // stateChanged alters the session's fields.
    connection->setOnStateChange([self, gen](const HueDTLSConnection::State &state) {
        if (state.kind() != HueDTLSConnection::State::Kind::failed) {
            return;
        }
        const QString text = state.text();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, gen, text] {
                if (self) {
                    self->stateChanged(gen, text);
                }
            },
            Qt::QueuedConnection);
    });
    const auto began = std::chrono::steady_clock::now();
    co_await connection->connect(applicationID, clientKey, handshakeTimeout);
    if (!self) {
        // The session does not own the connection yet, so each early exit from here on has to
        // cancel it itself.
        connection->cancel();
        co_return;
    }
    self->assign(self->m_handshakeMs,
        std::optional<double>(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count()));
    if (self->m_generation != gen) {
        connection->cancel();
        co_return;
    }
    // The previous connection is given up only now that its successor has completed the handshake;
    // the streamer then gets the new one.
    if (self->m_connection) {
        self->m_connection->cancel();
    }
    self->m_connection = connection;
    if (self->m_streamer) {
        self->m_streamer->attach(connection);
    }
}

// Undoes a run in order: tasks first, so that none reconnects, then the streamer, then the
// connection it sends through. Members are emptied before they are cancelled. A failed release is
// reported through the last error and not thrown, so callers need no try block. After the request,
// gen decides whether the state still belongs to this teardown.
QCoro::Task<> EntertainmentSession::teardown(QPointer<EntertainmentSession> self, bool sendStop, std::uint64_t gen)
{
    if (!self) {
        co_return;
    }
    if (auto task = std::exchange(self->m_reconnectTask, nullptr)) {
        task->cancel();
    }
    if (auto task = std::exchange(self->m_watchdogTask, nullptr)) {
        task->cancel();
    }
    self->stopStreamer();
    if (auto connection = std::exchange(self->m_connection, nullptr)) {
        connection->cancel();
    }
    self->setStartedAt(std::nullopt);
    if (sendStop && self->m_configurationID) {
        std::optional<QString> failure;
        try {
            co_await self->m_bridge->client().put(
                ResourceType::entertainmentConfiguration, *self->m_configurationID, actionBody("stop"));
        } catch (...) {
            failure = describe(std::current_exception());
        }
        if (!self) {
            co_return;
        }
        if (failure && self->m_generation == gen) {
            self->setLastError(u"Couldn't release the area: "_s + *failure);
        }
    }
    if (self->m_generation == gen) {
        self->setLiveColors({});
    }
}

// Also runs from the failed phase, where it asks for the release again and returns to idle. If a
// second stop arrives during the first, the first finds its generation outdated and leaves the
// change to idle to the second.
QCoro::Task<> EntertainmentSession::runStop(QPointer<EntertainmentSession> self)
{
    if (!self || self->m_phase.kind() == Phase::Kind::idle) {
        co_return;
    }
    const std::uint64_t gen = ++self->m_generation;
    self->setPhase(Phase::stopping());
    co_await teardown(self, true, gen);
    if (self && self->m_generation == gen) {
        self->setPhase(Phase::idle());
    }
}

// Variant that blocks the calling thread for the release request, with the given timeout, instead
// of awaiting it. A stop already in progress is accepted too, since its request may not have
// completed; raising the generation keeps that coroutine from changing the phase afterwards.
void EntertainmentSession::stopSynchronously(std::chrono::milliseconds timeout)
{
    if (!m_phase.isActive() && m_phase.kind() != Phase::Kind::stopping) {
        return;
    }
    if (!m_configurationID) {
        return;
    }
    ++m_generation;
    if (m_reconnectTask) {
        m_reconnectTask->cancel();
    }
    if (m_watchdogTask) {
        m_watchdogTask->cancel();
    }
    stopStreamer();
    if (auto connection = std::exchange(m_connection, nullptr)) {
        connection->cancel();
    }
    putBlocking(m_bridge->info(), m_bridge->credentials(), ResourceType::entertainmentConfiguration, *m_configurationID,
        actionBody("stop"), timeout);
    setPhase(Phase::idle());
}

void EntertainmentSession::startWatchdog(std::uint64_t gen)
{
    if (m_watchdogTask) {
        m_watchdogTask->cancel();
    }
    m_watchdogTask = std::make_shared<TaskHandle>();
    // A QCoro task runs at once up to its first suspension and carries on when the returned object
    // is dropped, so only the handle is kept, for cancelling.
    watchdog(QPointer(this), gen, m_watchdogTask);
}

void EntertainmentSession::scheduleReconnect(std::uint64_t gen, const QString &reason)
{
    // A handle cancelled by the quit path without being forgotten does not block later reconnections.
    if (m_reconnectTask && !m_reconnectTask->cancelled) {
        return;
    }
    const std::optional<std::string> &clientKey = m_bridge->credentials().clientKey;
    if (!clientKey) {
        return;
    }
    // Stored before the call, because reconnect starts running immediately and later compares its
    // handle with this member.
    m_reconnectTask = std::make_shared<TaskHandle>();
    reconnect(QPointer(this), gen, reason, toQString(*clientKey), m_reconnectTask);
}

void EntertainmentSession::stateChanged(std::uint64_t gen, const QString &failure)
{
    // Ignores reports from an earlier run, and those outside streaming: during a reconnection the
    // retry loop is already at work.
    if (m_generation != gen || m_phase.kind() != Phase::Kind::streaming) {
        return;
    }
    setLastError(failure);
    scheduleReconnect(gen, failure);
}

// Looks at the bridge's stored record of the area once a second, to catch a stream that the bridge
// ended or gave to another application without the connection reporting a failure.
QCoro::Task<> EntertainmentSession::watchdog(
    QPointer<EntertainmentSession> self, std::uint64_t gen, std::shared_ptr<TaskHandle> handle)
{
    int misses = 0;
    while (self && !handle->cancelled) {
        // A named awaiter: g++ 12 mishandles temporaries with destructors inside co_await.
        ClockSleep poll { handle, *self->m_clock, std::chrono::seconds(1) };
        co_await poll;
        if (!self || self->m_generation != gen) {
            co_return;
        }
        EntertainmentSession &session = *self;
        const std::shared_ptr<const EntertainmentConfiguration> area = session.m_configurationID
            ? session.m_bridge->bucket(ResourceType::entertainmentConfiguration)
                  .decoded<EntertainmentConfiguration>(*session.m_configurationID)
            : nullptr;
        // Without a live link to the bridge or a record of the area, its status proves nothing, so
        // the count starts again.
        if (session.m_phase.kind() != Phase::Kind::streaming || !session.m_bridge->status().isConnected() || !area) {
            misses = 0;
            continue;
        }
        if (area->status == "active") {
            if (area->activeStreamer && session.m_applicationID
                && toQString(area->activeStreamer->rid) != *session.m_applicationID) {
                // The area belongs to the other application now: it is not released.
                const std::uint64_t takeover = ++session.m_generation;
                // Raising the generation made this watchdog's own gen outdated, so the teardown
                // and the test after it use takeover. The teardown also cancels this task's
                // handle, which does no harm, as it does not sleep again.
                co_await teardown(self, false, takeover);
                if (self && self->m_generation == takeover) {
                    self->setPhase(Phase::failed(takeoverMessage));
                    self->setLastError(takeoverMessage);
                }
                co_return;
            }
            misses = 0;
            continue;
        }
        // Tolerates short gaps: three inactive polls in a row raise misses to 3 and the fourth
        // starts the reconnection, so about four seconds pass. Any active poll in between resets
        // the count.
        if (misses > 2) {
            session.scheduleReconnect(gen, bridgeEndedMessage);
            misses = 0;
        } else {
            ++misses;
        }
    }
}

// Repeats open until it succeeds, the run is overtaken or the attempts are used up. The streamer
// is kept throughout: it is detached before each attempt, and open attaches the new connection to
// it.
QCoro::Task<> EntertainmentSession::reconnect(QPointer<EntertainmentSession> self, std::uint64_t gen, QString reason,
    QString clientKey, std::shared_ptr<TaskHandle> handle)
{
    for (int attempt = 0;; ++attempt) {
        if (handle->cancelled || !self || self->m_generation != gen) {
            co_return;
        }
        self->assign(self->m_reconnects, self->m_reconnects + 1);
        self->setPhase(Phase::reconnecting(attempt + 1, reason));
        if (self->m_streamer) {
            self->m_streamer->detach();
        }
        std::exception_ptr error;
        try {
            co_await open(self, gen, clientKey);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || self->m_generation != gen) {
            co_return;
        }
        if (!error) {
            self->setPhase(Phase::streaming());
            // Clearing the handle lets a later loss schedule a new reconnection. The comparison
            // protects a newer task that may have taken this one's place.
            if (self->m_reconnectTask == handle) {
                self->m_reconnectTask.reset();
            }
            co_return;
        }
        const QString text = describe(error);
        self->setLastError(text);
        bool isFailure = false;
        try {
            std::rethrow_exception(error);
        } catch (const Failure &) {
            isFailure = true;
        } catch (...) {
        }
        // At most six attempts, with pauses of 1, 2, 4, 8 and 8 seconds between them. A Failure,
        // such as another application holding the area, ends the loop at once instead of being
        // retried.
        if (attempt < 5 && !isFailure) {
            const auto pause = std::chrono::seconds(std::min(1 << attempt, 8));
            ClockSleep wait { handle, *self->m_clock, pause };
            // If cancelled, the sleep ends early and the test at the head of the loop leaves the
            // coroutine.
            co_await wait;
            continue;
        }
        if (self->m_reconnectTask == handle) {
            self->m_reconnectTask.reset(); // before the teardown, which would cancel this task
        }
        co_await teardown(self, true, gen);
        if (self && self->m_generation == gen) {
            self->setPhase(Phase::failed(u"Lost the stream: "_s + text));
        }
        co_return;
    }
}

}

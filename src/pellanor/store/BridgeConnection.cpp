#include "pellanor/store/BridgeConnection.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <type_traits>
#include <unordered_set>

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include "pellanor/core/Text.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/EventStream.h"
#include "pellanor/network/HueError.h"
#include "pellanor/network/LoopWaiter.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/ReadRetry.h"
#include "pellanor/store/Relations.h"
#include "pellanor/store/ResourceScan.h"

namespace pellanor
{

using namespace Qt::StringLiterals;

namespace
{

// Past this, an answer is read on a worker, and what reading it left behind is given back as soon as it is done
// with.
constexpr qsizetype largeAnswerBytes = 1024 * 1024;

// The most items of one event applied in a turn: some milliseconds' worth. A bridge's events hold a few.
constexpr std::size_t applyStepItems = 8192;

// What scanning an answer found.
struct Scanning
{
    std::optional<ResourceScan> scan;
    JSONError error;
    std::exception_ptr refusal; // what an answer without resources reads as, when it is a refusal
};

// The thread large answers are read on. One thread, so that a sync reads the answer whose structure its scan found
// there without finding it again, and what reading left is given back where it was taken.
QThreadPool &readerThread()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool; // outlives every connection
        made->setMaxThreadCount(1);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

// Runs `work` on the reader's thread when `apart`, here otherwise; its result, or what it threw, comes back here.
template <class Work> QCoro::Task<std::invoke_result_t<Work &>> inStep(bool apart, Work work)
{
    using Result = std::invoke_result_t<Work &>;
    if (!apart) {
        co_return work();
    }
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    auto promise = std::make_shared<QPromise<std::shared_ptr<Outcome>>>();
    QFuture<std::shared_ptr<Outcome>> future = promise->future();
    promise->start();
    readerThread().start([promise, work = std::move(work)]() mutable {
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        promise->addResult(outcome);
        promise->finish();
    });
    const std::shared_ptr<Outcome> outcome = co_await future;
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    co_return std::move(*outcome->value);
}

const JSONValue *stringMember(const JSONValue &object, std::string_view key)
{
    const JSONValue *member = object.find(key);
    return member && member->asString() ? member : nullptr;
}

}

// One started run loop. Cancelling it ends the event stream and any wait at once; a request in flight runs to its
// end and is then ignored.
struct BridgeConnection::RunState
{
    bool cancelled = false;
    std::unique_ptr<EventStream> stream;
    std::coroutine_handle<> sleeper;
    QObject wakeContext; // a wake-up still queued on the clock is dropped with the loop

    void cancel()
    {
        cancelled = true;
        stream.reset();
        // A sleeping loop only checks the flag and ends, so it is resumed at once rather than left to a queued
        // call that may never run (at quit).
        if (auto handle = std::exchange(sleeper, {})) {
            handle.resume();
        }
    }
};

// Waits on the connection's clock; a cancelled loop wakes at once. Awaiters here have constructors: g++ 12
// destroys the members of a brace-initialised awaiter twice.
struct BridgeConnection::Sleep
{
    Sleep(std::shared_ptr<RunState> state, Clock &clock, Clock::Instant when)
        : state(std::move(state))
        , clock(clock)
        , when(when)
    {
    }

    std::shared_ptr<RunState> state;
    Clock &clock;
    Clock::Instant when;

    bool await_ready() const { return state->cancelled; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        state->sleeper = handle;
        std::weak_ptr<RunState> weak = state;
        clock.callAt(when, &state->wakeContext, [weak] {
            if (auto alive = weak.lock()) {
                if (auto resumed = std::exchange(alive->sleeper, {})) {
                    resumed.resume();
                }
            }
        });
    }
    void await_resume() const { }
};

struct EventSubscription::State
{
    EventBacklog events;
    bool finished = false;
    std::shared_ptr<LoopWaiter> waiter = LoopWaiter::make();
};

EventSubscription::EventSubscription(BridgeConnection *connection, QUuid id, EventBacklog::Limit backlog)
    : m_connection(connection)
    , m_id(id)
    , m_state(std::make_shared<State>())
{
    m_state->events = EventBacklog(backlog);
}

EventSubscription::~EventSubscription()
{
    if (m_connection) {
        m_connection->unsubscribe(m_id);
    }
}

QCoro::Task<SharedEvent> EventSubscription::next()
{
    const std::shared_ptr<State> state = m_state; // the subscription may be gone when the wait ends
    while (state->events.empty() && !state->finished) {
        co_await state->waiter->wait(false);
    }
    co_return state->events.take();
}

std::vector<SharedEvent> EventSubscription::takeAvailable()
{
    return m_state->events.takeAll();
}

std::size_t EventSubscription::pendingCount() const
{
    return m_state->events.size();
}

bool EventSubscription::push(const SharedEvent &event, std::size_t bytes)
{
    if (!m_state->events.push(event, bytes)) {
        m_state->events.clear();
        return false;
    }
    m_state->waiter->wake();
    emit eventsAvailable();
    return true;
}

void EventSubscription::end()
{
    m_state->finished = true;
    m_connection = nullptr;
    m_state->waiter->wake();
}

QString BridgeConnection::Status::label() const
{
    switch (m_kind) {
    case Kind::reconnecting:
        return u"Reconnecting\u2026 ("_s + m_text + u")"_s;
    case Kind::failed:
        return m_text;
    case Kind::disconnected:
        return u"Disconnected"_s;
    case Kind::connecting:
        return u"Connecting\u2026"_s;
    case Kind::connected:
        return u"Connected"_s;
    }
    return {};
}

BridgeConnection::BridgeConnection(
    BridgeInfo info, BridgeCredentials credentials, BridgeRegistry *registry, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_id(info.id)
    , m_info(std::move(info))
    , m_credentials(std::move(credentials))
    , m_registry(registry)
    , m_persistsToRegistry(registry != nullptr)
    , m_clock(clock)
    , m_v1ConfigRetry(new ReadRetry(*this,
          { .failed = [this] { return m_v1ConfigError.has_value() && !m_offline; },
              .busy = [this] { return m_v1ConfigReading; },
              .read = [this] { return refreshV1Config(); } },
          this))
{
    m_client = makeClient();
    wireClient();
    m_scheduler = makeScheduler();
    connect(this, &BridgeConnection::v1ConfigChanged, m_v1ConfigRetry, &ReadRetry::check);
}

BridgeConnection::~BridgeConnection()
{
    cancelRun();
    for (const auto &[id, subscriber] : m_subscribers) {
        subscriber->end();
    }
    m_subscribers.clear();
    m_scheduler.reset(); // patches not yet sent are dropped, not flushed
    m_client.reset();
}

ResourceBucket &BridgeConnection::bucket(const ResourceType &type)
{
    auto found = m_buckets.find(type);
    if (found == m_buckets.end()) {
        found = m_buckets.emplace(type, std::make_unique<ResourceBucket>(type)).first;
    }
    return *found->second;
}

void BridgeConnection::report(const std::exception_ptr &error, const QString &context)
{
    report(describeError(error), context);
}

void BridgeConnection::report(const QString &message, const QString &context)
{
    m_recentErrors.push_back(
        ErrorEntry { .id = QUuid::createUuid(), .date = m_clock.wallNow(), .context = context, .message = message });
    while (m_recentErrors.size() > maxRecentErrors) {
        m_recentErrors.pop_front();
    }
    emit recentErrorsChanged();
}

void BridgeConnection::dismissError(const QUuid &id)
{
    if (std::erase_if(m_recentErrors, [&](const ErrorEntry &entry) { return entry.id == id; }) > 0) {
        emit recentErrorsChanged();
    }
}

void BridgeConnection::wireClient()
{
    connect(m_client.get(), &HueClient::answered, this, [this](int status) {
        // A refusal for want of capacity is the bridge failing to serve, though it answers.
        noteAnswer(status >= 200 && status < 300);
        if (status == 429 || status >= 500) {
            noteFailure();
        }
    });
    connect(m_client.get(), &HueClient::unanswered, this, &BridgeConnection::noteUnanswered);
}

void BridgeConnection::noteAnswer(bool success)
{
    m_unanswered = 0;
    if (m_status == Status::reconnecting(notRespondingMessage)) {
        setProblem(std::nullopt);
        setStatus(Status::connected());
    }
    if (success && m_answerFailed) {
        m_answerFailed = false;
        emit answeredAgain();
    }
}

void BridgeConnection::noteFailure()
{
    m_answerFailed = true;
}

void BridgeConnection::noteUnanswered(bool write)
{
    noteFailure();
    m_unanswered += write ? 2 : 1;
    // Only a connection the run loop holds as connected is told so: its own failures say more.
    if (m_unanswered >= 2 && m_status.isConnected() && !m_offline) {
        setProblem(Problem::unreachable);
        setStatus(Status::reconnecting(notRespondingMessage));
    }
}

void BridgeConnection::setStatus(Status status)
{
    if (status == m_status) {
        return;
    }
    m_status = std::move(status);
    emit statusChanged();
}

void BridgeConnection::setProblem(std::optional<Problem> problem)
{
    if (problem == m_problem) {
        return;
    }
    m_problem = problem;
    emit problemChanged();
}

void BridgeConnection::setLastFullSyncNow()
{
    m_lastFullSync = m_clock.wallNow();
    emit lastFullSyncChanged();
}

std::unique_ptr<HueClient> BridgeConnection::makeClient()
{
    const std::uint64_t generation = ++m_clientGeneration;
    const QPointer<BridgeConnection> guard(this);
    // Called on whatever thread judged the certificate; only the main thread touches the connection.
    auto onPinLearned = [guard, generation](const QString &pin) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, pin] {
                if (guard) {
                    guard->pinLearned(generation, pin);
                }
            },
            Qt::QueuedConnection);
    };
    std::optional<QString> pin;
    if (m_info.certificateSHA256) {
        pin = toQString(*m_info.certificateSHA256);
    }
    return std::make_unique<HueClient>(
        toQString(m_info.host), toQString(m_info.id), toQString(m_credentials.appKey), pin, onPinLearned);
}

namespace
{

// What a failed write was for: the resource's name where it has one (a grouped light's is its room's), else its type
// and the start of its id.
QString writeContext(BridgeConnection &connection, const ResourceType &type, const std::string &id)
{
    const QString kind = toQString(type.displayName());
    if (id.empty()) {
        return kind;
    }
    if (connection.bucket(type).find(id)) {
        const std::string name = resourceName(connection, ResourceRef { .rid = id, .rtype = type });
        if (!name.empty() && name != type.displayName()) {
            return toQString(name);
        }
    }
    return kind + u" "_s + toQString(id).left(8);
}

std::optional<HueError> partialRefusal(const HueResponse &answer)
{
    if (answer.errors.empty()) {
        return std::nullopt;
    }
    QStringList messages;
    for (const std::string &error : answer.errors) {
        messages.append(toQString(error));
    }
    return HueError(HueError::Bridge { .messages = messages });
}

}

std::unique_ptr<WriteScheduler> BridgeConnection::makeScheduler()
{
    const QPointer<BridgeConnection> guard(this);
    auto send = [guard](Key key, JSONValue patch) { return sendPatch(guard, std::move(key), std::move(patch)); };
    auto onError = [guard](const Key &key, std::exception_ptr error) {
        if (!guard) {
            return;
        }
        guard->m_reportedInFlight.erase(key);
        guard->report(error, writeContext(*guard, key.type, key.id));
    };
    auto scheduler = std::make_unique<WriteScheduler>(WriteScheduler::Limits {}, send, onError, m_clock);
    scheduler->setReadBack([guard](Key key) { return readBack(guard, std::move(key)); });
    scheduler->setAnswered([guard](const Key &key, const JSONValue &local) {
        if (guard) {
            guard->writeAnswered(key, local);
        }
    });
    return scheduler;
}

QCoro::Task<> BridgeConnection::sendPatch(QPointer<BridgeConnection> self, Key key, JSONValue patch)
{
    if (!self) {
        co_return; // the connection went before its turn came
    }
    HueClient *client = self->m_client.get(); // read at the moment of sending, so a rebuilt client is used
    self->m_reportedInFlight.insert_or_assign(key, JSONValue::object({}));
    const HueResponse answer = co_await client->put(key.type, key.id, std::move(patch));
    // A member the bridge did not carry out is a failed write: reported, and the resource read back.
    if (std::optional<HueError> refused = partialRefusal(answer)) {
        throw *refused;
    }
}

void BridgeConnection::writeAnswered(const Key &key, const JSONValue &local)
{
    const auto before = m_beforeWrites.find(key);
    if (before == m_beforeWrites.end()) {
        m_reportedInFlight.erase(key);
        return;
    }
    if (!local.isNull()) {
        before->second.merge(local);
    }
    // A report that came while the write was on its way tells what the bridge made of it.
    if (const auto reported = m_reportedInFlight.find(key); reported != m_reportedInFlight.end()) {
        before->second.merge(reported->second);
        m_reportedInFlight.erase(reported);
    }
    settle(key);
}

bool BridgeConnection::settle(const Key &key)
{
    const auto before = m_beforeWrites.find(key);
    if (before == m_beforeWrites.end() || m_scheduler->busy(key)) {
        return false;
    }
    if (const auto overlay = m_overlays.find(key); overlay != m_overlays.end()) {
        if (overlay->second.until > m_clock.now()) {
            return false; // the end of the hold settles it
        }
        m_overlays.erase(overlay);
    }
    ResourceBucket &target = bucket(key.type);
    const JSONValue *shown = target.find(key.id);
    JSONValue held = std::move(before->second);
    m_beforeWrites.erase(before);
    if (shown && *shown != held) {
        target.upsert(key.id, std::move(held));
        emit ownChangeApplied();
    }
    return true;
}

void BridgeConnection::dropFrames(const ResourceType &type, const std::string &id)
{
    const Key key { .type = type, .id = id };
    if (m_scheduler->cancelFrames(key) > 0) {
        settle(key);
    }
}

QCoro::Task<> BridgeConnection::readBack(QPointer<BridgeConnection> self, Key key)
{
    if (!self) {
        co_return;
    }
    HueClient *client = self->m_client.get();
    std::optional<JSONValue> held;
    try {
        JSONArray items = co_await client->get(key.type, key.id);
        for (JSONValue &item : items) {
            const JSONValue *id = stringMember(item, "id");
            if (id && *id->asString() == key.id) {
                held = std::move(item);
                break;
            }
        }
    } catch (const HueError &error) {
        const auto *http = std::get_if<HueError::Http>(&error.value());
        if (!http || http->status != 404) {
            // Nothing learnt (the failed write is in the recent errors): what the bridge last reported stands.
            if (self) {
                self->restoreBeforeWrites(key);
            }
            co_return;
        }
    } catch (const TransportError &) {
        // The bridge could not be reached at all (gone, or the network down): the same.
        if (self) {
            self->restoreBeforeWrites(key);
        }
        co_return;
    }
    if (self) {
        self->applyReadBack(key, std::move(held));
    }
}

void BridgeConnection::restoreBeforeWrites(const Key &key)
{
    const auto before = m_beforeWrites.find(key);
    if (before == m_beforeWrites.end() || m_scheduler->waits(key)) {
        return; // a newer change is still to be sent, and answered for
    }
    m_overlays.erase(key);
    bucket(key.type).upsert(key.id, std::move(before->second));
    m_beforeWrites.erase(before);
    emit ownChangeApplied(); // the user's refused change is taken back
}

void BridgeConnection::applyReadBack(const Key &key, std::optional<JSONValue> held)
{
    if (!m_scheduler->waits(key)) {
        m_beforeWrites.erase(key);
    }
    ResourceBucket &target = bucket(key.type);
    if (!held) {
        target.remove(key.id); // the bridge holds no such resource
        emit ownChangeApplied();
        return;
    }
    // A newer change that still waits to be sent stays on top; otherwise the bridge's answer stands alone, since
    // no event will come for what it refused.
    const auto overlay = m_overlays.find(key);
    if (overlay != m_overlays.end()) {
        if (m_scheduler->waits(key) && overlay->second.until > m_clock.now()) {
            overlay->second.reported.reset(); // the answer is newer than any report
            held->merge(overlay->second.patch);
        } else {
            m_overlays.erase(overlay);
        }
    }
    target.upsert(key.id, std::move(*held));
    emit ownChangeApplied(); // what the bridge holds after the user's refused change
}

void BridgeConnection::checkAnswer(
    const HueResponse &answer, const ResourceType &type, const std::string &id, Partial partial)
{
    std::optional<HueError> refused = partialRefusal(answer);
    if (!refused) {
        return;
    }
    report(refused->description(), writeContext(*this, type, id));
    if (partial == Partial::fails) {
        throw *refused;
    }
}

void BridgeConnection::pinLearned(std::uint64_t clientGeneration, const QString &pin)
{
    if (clientGeneration != m_clientGeneration) {
        return; // a client that has since been replaced
    }
    m_info.certificateSHA256 = toStdString(pin);
    emit infoChanged();
    persistInfo();
}

void BridgeConnection::persistInfo()
{
    // Only an entry that is still there is updated, so a late answer never brings back a forgotten bridge.
    if (m_persistsToRegistry && m_registry) {
        m_registry->update(m_info);
    }
}

void BridgeConnection::connectToBridge()
{
    if (m_offline || m_run) {
        return;
    }
    m_run = std::make_shared<RunState>();
    run(QPointer<BridgeConnection>(this), m_run);
}

void BridgeConnection::disconnectFromBridge()
{
    cancelRun();
    setStatus(Status::disconnected());
}

void BridgeConnection::cancelRun()
{
    if (m_run) {
        m_run->cancel();
        m_run.reset();
    }
}

void BridgeConnection::updateHost(const std::string &host)
{
    if (host == m_info.host) {
        return;
    }
    m_info.host = host;
    emit infoChanged();
    persistInfo();
    rebuildClient();
}

void BridgeConnection::retrustCertificate()
{
    m_info.certificateSHA256.reset();
    emit infoChanged();
    persistInfo();
    rebuildClient();
}

void BridgeConnection::rebuildClient()
{
    const bool wasRunning = m_run != nullptr;
    cancelRun();
    setStatus(Status::disconnected());
    m_client = makeClient(); // the old client's requests end as cancelled
    wireClient();
    emit clientChanged();
    if (wasRunning) {
        connectToBridge();
    }
}

QCoro::Task<> BridgeConnection::run(QPointer<BridgeConnection> self, std::shared_ptr<RunState> state)
{
    if (!self || state->cancelled) {
        co_return;
    }
    self->setStatus(Status::connecting());
    int failures = 0;
    while (!state->cancelled) {
        std::exception_ptr failure;
        try {
            co_await self->fullSync();
            if (!self || state->cancelled) {
                co_return;
            }
            failures = 0;
            self->setProblem(std::nullopt);
            self->setStatus(Status::connected());
            // Not tied to the loop: it completes even after a disconnect.
            [](QPointer<BridgeConnection> connection) -> QCoro::Task<> {
                if (connection) {
                    co_await connection->refreshV1Config();
                }
            }(self);
            state->stream = self->m_client->events(self->m_streamBacklog);
            while (true) {
                EventStream *stream = state->stream.get();
                SharedEvent event = co_await stream->next();
                if (!self || state->cancelled) {
                    co_return;
                }
                if (!event) {
                    throw HueError(HueError::InvalidResponse {}); // the bridge closed the stream
                }
                self->noteAnswer(true);
                if (event->data.size() <= applyStepItems) {
                    self->apply(std::move(event));
                } else {
                    // A long event is applied a part a turn, so the loop is never held for all of it; its readers
                    // get it once it is whole.
                    self->beginApplying(*event);
                    bool own = false;
                    const std::chrono::milliseconds nextTurn(0); // named: a temporary would not outlive the wait
                    for (std::size_t from = 0; from < event->data.size(); from += applyStepItems) {
                        if (from > 0) {
                            co_await QCoro::sleepFor(nextTurn);
                            if (!self || state->cancelled) {
                                co_return;
                            }
                        }
                        self->applyItems(*event, from, std::min(event->data.size(), from + applyStepItems), own);
                        if (state->cancelled) {
                            co_return;
                        }
                    }
                    self->endApplying(std::move(event), own);
                }
                if (state->cancelled) {
                    co_return; // a receiver of the event's signals disconnected the connection
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        state->stream.reset();
        // Only this loop's own cancellation ends it: a request that timed out also reads as cancelled.
        if (!self || state->cancelled) {
            co_return;
        }
        bool stop = false;
        try {
            std::rethrow_exception(failure);
        } catch (const HueError &error) {
            if (error.is<HueError::EventBacklog>()) {
                // The bridge is there: the events dropped with the stream are made up for by reading everything
                // again at once.
                self->report(error.description(), u"Event stream"_s);
                continue;
            }
            if (error.is<HueError::CertificateChanged>()) {
                self->setProblem(Problem::certificateChanged);
                self->setStatus(Status::failed(certificateChangedMessage));
                stop = true;
            } else if (const auto *http = error.as<HueError::Http>(); http && http->status == 403) {
                self->setProblem(Problem::keyRejected);
                self->setStatus(Status::failed(keyRejectedMessage));
                stop = true;
            }
        } catch (...) {
        }
        ++failures;
        self->noteFailure();
        if (stop) {
            co_return; // the run task stays, so connectToBridge() waits for a disconnect or a rebuild
        }
        self->setProblem(Problem::unreachable);
        self->setStatus(Status::reconnecting(describeError(failure)));
        co_await Sleep(state, self->m_clock, self->m_clock.now() + retryWait(failures));
        if (!self) {
            co_return;
        }
    }
}

BridgeConnection::Grouping BridgeConnection::groupByType(JSONArray items)
{
    Grouping grouping;
    for (JSONValue &item : items) {
        const JSONValue *id = stringMember(item, "id");
        const JSONValue *type = stringMember(item, "type");
        if (!id || !type) {
            continue;
        }
        std::string key = *id->asString();
        ResourceBucket::RawMap &group = grouping[ResourceType::fromRawValue(*type->asString())];
        group.insert_or_assign(std::move(key), std::move(item)); // the later of two wins
    }
    return grouping;
}

void BridgeConnection::replaceBuckets(Grouping grouping, bool emptyTheRest)
{
    for (auto &[type, content] : grouping) {
        bucket(type).replaceAll(std::move(content));
    }
    if (!emptyTheRest) {
        return;
    }
    for (auto &[type, bucket] : m_buckets) {
        if (!grouping.contains(type)) {
            bucket->replaceAll({});
        }
    }
}

BridgeConnection::SyncPlan BridgeConnection::planSync(
    const ResourceScan &scan, std::string_view answer, std::size_t capacity) const
{
    PlannedSync planned = planIncoming(scan);
    readUnread(planned, scan, answer, capacity);
    return std::move(planned.plan);
}

BridgeConnection::PlannedSync BridgeConnection::planIncoming(const ResourceScan &scan) const
{
    PlannedSync planned;
    SyncPlan &plan = planned.plan;
    using Unread = PlannedSync::Unread;
    // Each type's group and bucket are looked up once a run of that type, by the name as the answer spells it,
    // and each group is sized once before it fills.
    struct Group
    {
        std::vector<ResourceBucket::Incoming> *items; // the map's values stay put
        const ResourceBucket *held;
        std::size_t size = 0;
    };
    struct Run
    {
        std::size_t begin;
        std::size_t end;
        Group *group; // the map's values stay put
    };
    const std::vector<ResourceScan::Item> &items = scan.items();
    std::unordered_map<std::string_view, Group> groups;
    std::vector<Run> runs;
    for (std::size_t begin = 0; begin < items.size();) {
        const std::string_view name = items[begin].type;
        std::size_t end = begin + 1;
        while (end < items.size() && items[end].type == name) {
            ++end;
        }
        auto found = groups.find(name);
        if (found == groups.end()) {
            const ResourceType type = ResourceType::fromRawValue(std::string(name));
            const auto bucket = m_buckets.find(type);
            found = groups
                        .emplace(name,
                            Group { .items = &plan[type],
                                .held = bucket == m_buckets.end() ? nullptr : bucket->second.get() })
                        .first;
        }
        found->second.size += end - begin;
        runs.push_back(Run { .begin = begin, .end = end, .group = &found->second });
        begin = end;
    }
    for (auto &[name, group] : groups) {
        group.items->reserve(group.items->size() + group.size);
    }
    std::vector<Unread> &unread = planned.unread;
    for (const Run &run : runs) {
        std::vector<ResourceBucket::Incoming> &group = *run.group->items;
        for (std::size_t i = run.begin; i < run.end; ++i) {
            const ResourceScan::Item &scanned = items[i];
            if (!run.group->held || !run.group->held->holds(scanned.id, scanned.digest)) {
                unread.push_back(Unread { .group = &group, .position = group.size(), .item = i });
            }
            group.push_back(ResourceBucket::Incoming { .id = scanned.id, .digest = scanned.digest, .tree = {} });
        }
    }
    return planned;
}

void BridgeConnection::readUnread(
    PlannedSync &planned, const ResourceScan &scan, std::string_view answer, std::size_t capacity)
{
    using Unread = PlannedSync::Unread;
    const std::vector<Unread> &unread = planned.unread;
    if (unread.empty()) {
        return;
    }
    // When most of the answer is new (a first sync), it is read once as a whole, so its texts are shared;
    // otherwise only the new or changed resources are read.
    if (unread.size() * 2 > scan.items().size()) {
        JSONError readError;
        std::optional<JSONValue> tree = scan.readWhole(&readError);
        JSONValue *data = tree && tree->asObject() ? tree->asObject()->find("data") : nullptr;
        JSONArray *elements = data ? data->asArray() : nullptr;
        if (!elements || elements->size() != scan.elementCount()) {
            throw HueError::unreadable(readError);
        }
        for (const Unread &entry : unread) {
            (*entry.group)[entry.position].tree = std::move((*elements)[scan.items()[entry.item].index]);
        }
        return;
    }
    JSONReadBudget budget; // one answer's, whichever of its resources are read
    for (const Unread &entry : unread) {
        // What follows a resource's bytes in the answer is there to be read, so none is copied.
        const std::string_view bytes = scan.items()[entry.item].bytes;
        const bool inAnswer
            = bytes.data() >= answer.data() && bytes.data() + bytes.size() <= answer.data() + answer.size();
        JSONError readError;
        std::optional<JSONValue> tree = JSONValue::parse(bytes,
            inAnswer ? std::size_t(answer.data() + std::max(capacity, answer.size()) - bytes.data()) : bytes.size(),
            budget, &readError);
        if (!tree) {
            throw HueError::unreadable(readError);
        }
        (*entry.group)[entry.position].tree = std::move(tree);
    }
}

void BridgeConnection::applySync(SyncPlan plan, bool emptyTheRest, const std::vector<ResourceType> &leave)
{
    for (auto &[type, items] : plan) {
        bucket(type).sync(std::move(items));
    }
    if (!emptyTheRest) {
        return;
    }
    for (auto &[type, bucket] : m_buckets) {
        if (!plan.contains(type) && std::find(leave.begin(), leave.end(), type) == leave.end()) {
            bucket->sync({});
        }
    }
}

QCoro::Task<> BridgeConnection::fullSync()
{
    QPointer self(this);
    try {
        co_await syncResources();
    } catch (const HueError &error) {
        // An answer that cannot be read, or a refusal (a busy bridge's 503), leaves the mirror as it was; the recent
        // errors say why nothing changed.
        if (self && (error.is<HueError::InvalidResponse>() || error.is<HueError::Http>())) {
            self->report(error.description(), u"Sync"_s);
        }
        throw;
    }
}

QCoro::Task<> BridgeConnection::syncResources()
{
    QPointer self(this);
    QByteArray answer = co_await m_client->getAllBytes();
    if (!self) {
        throw TransportError(QNetworkReply::OperationCanceledError);
    }
    // The answer comes with room after it for the reader's padding, so it is read in place; appending the padding
    // would copy an answer whose bytes are still shared.
    const qsizetype size = answer.size();
    if (answer.capacity() - size < qsizetype(ResourceScan::padding)) {
        answer.reserve(size + qsizetype(ResourceScan::padding));
    }
    const std::size_t room = std::size_t(answer.capacity());
    const std::string_view bytes(answer.constData(), std::size_t(size));
    // A large answer's reading leaves buffers of several times its size; they go back once it has been taken or
    // refused, and so do the allocator's free pages, once, on the thread that read it.
    const auto relief = qScopeGuard([&answer, large = size > largeAnswerBytes] {
        if (large) {
            readerThread().start([answer = std::exchange(answer, QByteArray())]() mutable {
                answer = QByteArray();
                releaseReaderMemory();
            });
        }
    });
    // A large answer is scanned and read on a worker, so the loop turns meanwhile; only the comparison with the
    // buckets and their filling stay here.
    const bool apart = size > largeAnswerBytes;
    // The work and its task are named: g++ 12 keeps the temporaries of a co_await's expression on the stack.
    auto scanWork = [answer, bytes, room] {
        auto scanning = std::make_shared<Scanning>();
        scanning->scan = ResourceScan::read(bytes, room, &scanning->error);
        if (scanning->scan && scanning->scan->items().empty()) {
            // An answer of sentences alone is the bridge's refusal; its tree is read here from the scan's index.
            try {
                JSONError readError;
                std::optional<JSONValue> tree = scanning->scan->readWhole(&readError);
                HueClient::readV2Tree(200, std::move(tree), readError);
            } catch (...) {
                scanning->refusal = std::current_exception();
            }
        }
        return scanning;
    };
    QCoro::Task<std::shared_ptr<Scanning>> scanTask = inStep(apart, std::move(scanWork));
    const std::shared_ptr<Scanning> scanned = co_await std::move(scanTask);
    if (!self) {
        throw TransportError(QNetworkReply::OperationCanceledError);
    }
    if (!scanned->scan) {
        throw HueError::unreadable(scanned->error);
    }
    const ResourceScan &scan = *scanned->scan;
    if (scanned->refusal) {
        std::rethrow_exception(scanned->refusal);
    }
    auto planned = std::make_shared<PlannedSync>(planIncoming(scan));
    auto readWork = [answer, bytes, room, scanned, planned] {
        readUnread(*planned, *scanned->scan, bytes, room);
        return true;
    };
    QCoro::Task<bool> readTask = inStep(apart, std::move(readWork));
    co_await std::move(readTask);
    if (!self) {
        throw TransportError(QNetworkReply::OperationCanceledError);
    }
    SyncPlan plan = std::move(planned->plan);
    // Some bridges leave these out of "/resource"; they are read on their own. A type whose separate read
    // fails keeps what its bucket holds rather than showing nothing.
    std::vector<ResourceType> unread;
    std::vector<std::vector<std::string>> idStore;
    // A named list: g++ 12 keeps a range's temporaries on the stack, where they don't survive a co_await.
    const std::vector<ResourceType> readAlone { ResourceType::behaviorInstance, ResourceType::smartScene };
    for (const ResourceType &type : readAlone) {
        if (plan.contains(type)) {
            continue;
        }
        std::optional<JSONArray> separate;
        try {
            separate = co_await self->m_client->get(type);
        } catch (...) {
        }
        if (!self) {
            throw TransportError(QNetworkReply::OperationCanceledError);
        }
        if (!separate) {
            unread.push_back(type);
            continue;
        }
        std::vector<std::string> &ids = idStore.emplace_back();
        ids.reserve(separate->size()); // never moved once viewed
        std::vector<ResourceBucket::Incoming> items;
        for (JSONValue &item : *separate) {
            const JSONValue *id = stringMember(item, "id");
            if (!id || std::find(ids.begin(), ids.end(), *id->asString()) != ids.end()) {
                continue; // the first of two wins
            }
            ids.push_back(*id->asString());
            items.push_back(
                ResourceBucket::Incoming { .id = ids.back(), .digest = std::nullopt, .tree = std::move(item) });
        }
        plan.emplace(type, std::move(items));
    }
    applySync(std::move(plan), true, unread);
    forgetHeldReports();
    setLastFullSyncNow();
}

QCoro::Task<> BridgeConnection::refreshV1Config()
{
    QPointer self(this);
    m_v1ConfigReading = true;
    JSONValue config;
    std::exception_ptr failure;
    try {
        config = co_await m_client->v1("GET", u"/config"_s);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    m_v1ConfigReading = false;
    if (failure) {
        if (const QString reason = describeError(failure); reason != m_v1ConfigError) {
            m_v1ConfigError = reason;
            emit v1ConfigChanged();
        }
        co_return;
    }
    const bool recovered = m_v1ConfigError.has_value();
    m_v1ConfigError.reset();
    if (!m_v1Config || *m_v1Config != config) {
        m_v1Config = config;
        emit v1ConfigChanged();
    } else if (recovered) {
        emit v1ConfigChanged();
    }
    if (const JSONValue *name = stringMember(config, "name"); name && *name->asString() != m_info.name) {
        m_info.name = *name->asString();
    }
    if (const JSONValue *version = stringMember(config, "swversion")) {
        m_info.swVersion = *version->asString();
    }
    if (const JSONValue *version = stringMember(config, "apiversion")) {
        m_info.apiVersion = *version->asString();
    }
    emit infoChanged();
    persistInfo();
}

void BridgeConnection::loadOffline(JSONArray resources)
{
    fillOffline([&] { replaceBuckets(groupByType(std::move(resources)), false); });
}

void BridgeConnection::fillOffline(const std::function<void()> &fill)
{
    if (!m_offline) {
        m_offline = true;
        emit offlineChanged();
    }
    cancelRun();
    fill();
    forgetHeldReports();
    setLastFullSyncNow();
    setProblem(std::nullopt);
    setStatus(Status::connected());
}

bool BridgeConnection::loadOfflineAnswer(std::string_view answer, std::size_t capacity)
{
    std::optional<ResourceScan> scan = ResourceScan::read(answer, capacity);
    if (!scan) {
        return false;
    }
    SyncPlan plan;
    try {
        plan = planSync(*scan, answer, capacity);
    } catch (const HueError &) {
        return false;
    }
    fillOffline([&] { applySync(std::move(plan), false, {}); });
    return true;
}

void BridgeConnection::apply(const HueEvent &event)
{
    apply(std::make_shared<const HueEvent>(event));
}

void BridgeConnection::apply(SharedEvent shared)
{
    beginApplying(*shared);
    bool own = false;
    applyItems(*shared, 0, shared->data.size(), own);
    endApplying(std::move(shared), own);
}

void BridgeConnection::beginApplying(const HueEvent &event)
{
    m_eventLog.record(event);
}

void BridgeConnection::applyItems(const HueEvent &event, std::size_t from, std::size_t to, bool &own)
{
    const QScopedValueRollback applying(m_applying, &event);
    const Clock::Instant now = m_clock.now();
    // An event of many items is mostly of one type: its name is looked up once a run. Holds and writes are looked
    // up only while there are any, as each lookup makes a key of the item's id.
    const std::string *lastTypeName = nullptr;
    std::optional<ResourceType> lastType;
    ResourceBucket *lastBucket = nullptr;
    for (std::size_t item = from; item < to; ++item) {
        const JSONValue &element = event.data[item];
        const JSONValue *id = stringMember(element, "id");
        const JSONValue *type = stringMember(element, "type");
        if (!id || !type) {
            continue;
        }
        const std::string &rid = *id->asString();
        if (!lastTypeName || *lastTypeName != *type->asString()) {
            lastTypeName = type->asString();
            lastType = ResourceType::fromRawValue(*lastTypeName);
            lastBucket = &bucket(*lastType);
        }
        const ResourceType &resourceType = *lastType;
        ResourceBucket &target = *lastBucket;
        if (!m_directWrites.empty()) {
            if (const auto direct = m_directWrites.find(Key { .type = resourceType, .id = rid });
                direct != m_directWrites.end()) {
                own = own || direct->second > now; // the bridge's first report after the user's write
                m_directWrites.erase(direct);
            }
        }
        switch (event.kind) {
        case HueEvent::Kind::update: {
            target.merge(rid, element);
            if (m_beforeWrites.empty() && m_overlays.empty()) {
                break;
            }
            if (const auto before = m_beforeWrites.find(Key { .type = resourceType, .id = rid });
                before != m_beforeWrites.end()) {
                before->second.merge(element);
            }
            if (!m_reportedInFlight.empty()) {
                if (const auto reported = m_reportedInFlight.find(Key { .type = resourceType, .id = rid });
                    reported != m_reportedInFlight.end()) {
                    reported->second.merge(element);
                }
            }
            const auto overlay = m_overlays.find(Key { .type = resourceType, .id = rid });
            if (overlay == m_overlays.end()) {
                break;
            }
            std::optional<JSONValue> &reported = overlay->second.reported;
            if (reported) {
                reported->merge(element);
            } else {
                reported = element;
            }
            if (overlay->second.until > now) {
                target.merge(rid, overlay->second.patch); // the user's value stays on top for a moment
            } else {
                endHold(overlay);
            }
            break;
        }
        case HueEvent::Kind::add:
            target.upsert(rid, element);
            if (const auto before = m_beforeWrites.find(Key { .type = resourceType, .id = rid });
                before != m_beforeWrites.end()) {
                before->second = element;
            }
            if (const auto overlay = m_overlays.find(Key { .type = resourceType, .id = rid });
                overlay != m_overlays.end()) {
                overlay->second.reported = element; // the whole record, newer than any report before it
            }
            break;
        case HueEvent::Kind::delete_:
            target.remove(rid);
            m_beforeWrites.erase(Key { .type = resourceType, .id = rid });
            if (const auto overlay = m_overlays.find(Key { .type = resourceType, .id = rid });
                overlay != m_overlays.end()) {
                overlay->second.reported.reset(); // nothing of the gone resource is put back
            }
            break;
        case HueEvent::Kind::error:
            break;
        }
    }
}

void BridgeConnection::endApplying(SharedEvent shared, bool own)
{
    const HueEvent &event = *shared;
    if (own) {
        emit ownChangeApplied();
    }
    std::size_t dropped = 0;
    std::size_t droppedBytes = 0;
    // A reader's slot runs inside push() and may end subscriptions or start new ones: the event goes to those that
    // listen now and are still there when their turn comes.
    std::vector<QUuid> listening;
    listening.reserve(m_subscribers.size());
    for (const auto &[id, subscriber] : m_subscribers) {
        listening.push_back(id);
    }
    // Counted once: every subscriber holds the same copy.
    const std::size_t bytes = listening.empty() ? 0 : heldBytes(event);
    for (const QUuid &id : listening) {
        const auto found = m_subscribers.find(id);
        if (found == m_subscribers.end()) {
            continue;
        }
        EventSubscription *subscriber = found->second;
        const EventBacklog &backlog = subscriber->m_state->events;
        const std::size_t waiting = backlog.size() + 1;
        const std::size_t waitingBytes = backlog.bytes();
        if (!subscriber->push(shared, bytes)) {
            dropped += waiting;
            droppedBytes += waitingBytes + bytes;
        }
    }
    if (dropped > 0) {
        report(u"A reader of the bridge's events fell behind: "_s + QString::number(dropped) + u" events ("_s
                + QString::number(double(droppedBytes) / 1e6, 'f', 1)
                + u" MB) waiting for it were dropped, and it goes on from the next event."_s,
            u"Events"_s);
    }
}

std::unique_ptr<EventSubscription> BridgeConnection::events(EventBacklog::Limit backlog)
{
    const QUuid id = QUuid::createUuid();
    std::unique_ptr<EventSubscription> subscription(new EventSubscription(this, id, backlog));
    m_subscribers.emplace(id, subscription.get());
    return subscription;
}

void BridgeConnection::unsubscribe(const QUuid &id)
{
    m_subscribers.erase(id);
}

QCoro::Task<HueResponse> BridgeConnection::put(ResourceType type, std::string id, JSONValue body, Partial partial)
{
    QPointer self(this);
    supersedeCovered(type, id, body); // sent at once: nothing waiting may land after it
    HueResponse answer = co_await m_client->put(type, id, std::move(body));
    if (self) {
        self->awaitReportOf(answer.refs());
        self->checkAnswer(answer, type, id, partial);
    }
    co_return answer;
}

QCoro::Task<HueResponse> BridgeConnection::create(ResourceType type, JSONValue body, Partial partial)
{
    QPointer self(this);
    HueResponse answer = co_await m_client->post(type, std::move(body));
    if (self) {
        self->awaitReportOf(answer.refs());
        self->checkAnswer(answer, type, {}, partial);
    }
    co_return answer;
}

QCoro::Task<HueResponse> BridgeConnection::remove(ResourceType type, std::string id, Partial partial)
{
    QPointer self(this);
    HueResponse answer = co_await m_client->deleteResource(type, id);
    if (!self) {
        co_return answer;
    }
    const std::vector<ResourceRef> refs = answer.refs();
    const bool deleted = answer.errors.empty()
        || std::any_of(refs.begin(), refs.end(), [&](const ResourceRef &ref) { return ref.rid == id; });
    if (deleted) {
        self->bucket(type).remove(id); // before the bridge's own delete event
        emit self->ownChangeApplied();
    }
    self->checkAnswer(answer, type, id, partial);
    co_return answer;
}

void BridgeConnection::awaitReportOf(const std::vector<ResourceRef> &written)
{
    const Clock::Instant until = m_clock.now() + overlayLifetime;
    if (m_directWrites.size() > 64) {
        std::erase_if(m_directWrites, [&](const auto &entry) { return entry.second <= m_clock.now(); });
    }
    for (const ResourceRef &ref : written) {
        m_directWrites.insert_or_assign(Key { .type = ref.rtype, .id = ref.rid }, until);
    }
}

void BridgeConnection::update(const ResourceType &type, const std::string &id, const JSONValue &patch,
    const std::optional<JSONValue> &optimistic, WriteScheduler::Placement placement)
{
    const JSONValue &local = optimistic ? *optimistic : patch;
    if (!local.isNull()) {
        const Clock::Instant now = m_clock.now();
        Key key { .type = type, .id = id };
        auto live = m_overlays.find(key);
        if (live != m_overlays.end() && live->second.until <= now) {
            endHold(live); // a hold that lapsed unnoticed first shows what the bridge reported in it
            live = m_overlays.end();
        }
        if (const JSONValue *held = bucket(type).find(id)) {
            m_beforeWrites.try_emplace(key, *held);
        }
        bucket(type).merge(id, local);
        Overlay overlay { .patch = JSONObject(), .until = now + overlayLifetime, .reported = std::nullopt };
        if (live != m_overlays.end()) {
            overlay.patch = std::move(live->second.patch);
            overlay.reported = std::move(live->second.reported);
        }
        overlay.patch.merge(local);
        if (live == m_overlays.end()) {
            watchHold(key, overlay.until);
        }
        m_overlays.insert_or_assign(std::move(key), std::move(overlay));
        awaitReportOf({ ResourceRef { .rid = id, .rtype = type } });
        emit ownChangeApplied();
    }
    if (placement.kind == WriteScheduler::Kind::command) {
        supersedeCovered(type, id, patch);
    }
    // The scheduler lives on this thread, so handing over in call order keeps newer values winning.
    m_scheduler->enqueue(type, id, patch, placement, local);
}

std::vector<std::string> BridgeConnection::coveredLights(const ResourceType &type, const std::string &id)
{
    if (type == ResourceType::groupedLight) {
        const JSONValue *grouped = bucket(type).find(id);
        const JSONValue *owner = grouped ? grouped->find("owner") : nullptr;
        const std::string *ownerID = owner ? rawStringAt(*owner, "rid") : nullptr;
        const std::string *ownerType = owner ? rawStringAt(*owner, "rtype") : nullptr;
        if (!ownerID || !ownerType) {
            return {};
        }
        return lightIDs(*this, ResourceRef { .rid = *ownerID, .rtype = ResourceType::fromRawValue(*ownerType) });
    }
    if (type == ResourceType::scene) {
        std::vector<std::string> ids;
        if (const std::shared_ptr<const HueScene> found = scene(id)) {
            for (const SceneAction &action : found->actions) {
                if (action.target.rtype == ResourceType::light) {
                    ids.push_back(action.target.rid);
                }
            }
        }
        return ids;
    }
    return lightIDs(*this, ResourceRef { .rid = id, .rtype = type });
}

void BridgeConnection::supersedeCovered(const ResourceType &type, const std::string &id, const JSONValue &patch)
{
    const JSONObject *members = patch.asObject();
    if (!members) {
        return;
    }
    std::vector<std::string> fields;
    bool takesBack = false;
    bool switchedOff = false;
    if (type == ResourceType::scene) {
        if (!members->contains("recall")) {
            return;
        }
        // A recall sets every light of the scene anew.
        fields = { "on", "dimming", "color", "color_temperature", "gradient" };
        takesBack = true;
    } else {
        fields = WriteScheduler::fieldsSetBy(patch);
        const JSONValue *on = members->find("on");
        const JSONValue *onValue = on ? on->find("on") : nullptr;
        switchedOff = onValue && onValue->boolValue() == false;
        takesBack = switchedOff;
    }
    if (fields.empty()) {
        return;
    }
    const Key own { .type = type, .id = id };
    m_scheduler->supersede(own, fields);
    if (type == ResourceType::light) {
        // Its own writes were all: a light command is cheap however many lights a bulk action sends one to.
        if (takesBack) {
            emit lightsTakenBack({ id }, switchedOff);
        }
        return;
    }
    std::vector<std::string> lights = coveredLights(type, id);
    if (lights.empty()) {
        return;
    }
    const std::unordered_set<std::string> covered(lights.begin(), lights.end());
    const auto strip = [&](const Key &key) { m_scheduler->supersede(key, fields); };
    for (const Key &key : m_scheduler->waitingKeys()) {
        if (key == own) {
            continue;
        }
        if (key.type == ResourceType::light) {
            if (covered.contains(key.id)) {
                strip(key);
            }
        } else if (key.type == ResourceType::groupedLight) {
            const std::vector<std::string> inside = coveredLights(key.type, key.id);
            if (!inside.empty() && std::all_of(inside.begin(), inside.end(), [&](const std::string &light) {
                    return covered.contains(light);
                })) {
                strip(key);
            }
        }
    }
    // What the bridge reports of the lights from now on is what shows, not a value held for an earlier write.
    for (const std::string &light : lights) {
        if (const auto overlay = m_overlays.find(Key { .type = ResourceType::light, .id = light });
            overlay != m_overlays.end()) {
            if (JSONObject *held = overlay->second.patch.asObject()) {
                for (const std::string &field : fields) {
                    held->erase(field);
                }
            }
        }
    }
    if (takesBack) {
        emit lightsTakenBack(lights, switchedOff);
    }
}

void BridgeConnection::beginFinishing()
{
    emit finishing();
}

std::size_t BridgeConnection::resourcesWaiting() const
{
    return m_scheduler->busyCount();
}

void BridgeConnection::watchHold(const Key &key, Clock::Instant until)
{
    m_clock.callAt(until, this, [this, key] {
        const auto overlay = m_overlays.find(key);
        if (overlay == m_overlays.end()) {
            return; // taken back or ended already
        }
        if (overlay->second.until > m_clock.now()) {
            watchHold(key, overlay->second.until); // refreshed by a later change
        } else {
            endHold(overlay);
        }
    });
}

void BridgeConnection::endHold(OverlayMap::iterator overlay)
{
    const Key key = overlay->first;
    const std::optional<JSONValue> reported = std::move(overlay->second.reported);
    m_overlays.erase(overlay);
    if (settle(key)) {
        return; // every write is answered: what the bridge took and reported, and nothing else
    }
    // Only what the bridge said during the hold: a value of the user's it has not reported yet may be a write still
    // waiting for its turn.
    ResourceBucket &target = bucket(key.type);
    const JSONValue *shown = target.find(key.id);
    if (!reported || !shown) {
        return;
    }
    JSONValue record = *shown;
    record.merge(*reported);
    if (record != *shown) {
        target.upsert(key.id, std::move(record));
    }
}

void BridgeConnection::forgetHeldReports()
{
    for (auto &[key, overlay] : m_overlays) {
        overlay.reported.reset();
    }
    // What the bridge holds is what it has just been read as.
    for (auto entry = m_beforeWrites.begin(); entry != m_beforeWrites.end();) {
        if (const JSONValue *read = bucket(entry->first.type).find(entry->first.id)) {
            entry->second = *read;
            ++entry;
        } else {
            entry = m_beforeWrites.erase(entry);
        }
    }
}

void BridgeConnection::setWriteLimits(const WriteScheduler::Limits &limits)
{
    m_scheduler->setLimits(limits);
}

void BridgeConnection::cancelPendingWrites()
{
    m_scheduler->cancelAll();
    m_beforeWrites.clear();
}

}

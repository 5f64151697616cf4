#include "pellanor/network/WriteScheduler.h"

#include <algorithm>

namespace pellanor
{

std::size_t WriteScheduler::KeyHash::operator()(const Key &key) const
{
    const std::size_t typeHash = key.type.hash();
    return typeHash ^ (std::hash<std::string>()(key.id) + 0x9e3779b97f4a7c15ULL + (typeHash << 6) + (typeHash >> 2));
}

WriteScheduler::WriteScheduler(Limits limits, Send send, OnError onError, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_send(std::move(send))
    , m_onError(std::move(onError))
    , m_clock(clock)
{
}

WriteScheduler::~WriteScheduler() = default;

void WriteScheduler::enqueue(const ResourceType &type, const std::string &id, const JSONValue &patch,
    Placement placement, const JSONValue &local)
{
    Key key { .type = type, .id = id };
    if (auto found = m_pending.find(key); found != m_pending.end()) {
        std::deque<Write> &writes = found->second.writes;
        if (!placement.after && !writes.empty() && writes.back().placement.kind == placement.kind) {
            Write &last = writes.back();
            last.patch.merge(patch); // keeps its place in the order
            if (!local.isNull()) {
                if (last.local.isNull()) {
                    last.local = local;
                } else {
                    last.local.merge(local);
                }
            }
        } else {
            // Sent after what waits: a frame merged into a command could be cancelled with it, a command merged into
            // a frame would be overridden by the rest of it, and a follower goes on its own.
            writes.push_back(Write { .patch = patch, .local = local, .placement = placement });
        }
    } else {
        m_order.push_back(key);
        auto position = std::prev(m_order.end());
        Pending pending { .writes = {}, .position = position };
        pending.writes.push_back(Write { .patch = patch, .local = local, .placement = placement });
        m_pending.emplace(std::move(key), std::move(pending));
    }
    if (!m_running) {
        m_running = true;
        run();
    }
}

void WriteScheduler::cancelAll()
{
    m_pending.clear();
    m_order.clear();
}

std::size_t WriteScheduler::cancelFrames(const Key &key)
{
    auto found = m_pending.find(key);
    if (found == m_pending.end()) {
        return 0;
    }
    const std::size_t dropped
        = std::erase_if(found->second.writes, [](const Write &write) { return write.placement.kind == Kind::frame; });
    if (found->second.writes.empty() && !found->second.readBack) {
        m_order.erase(found->second.position);
        m_pending.erase(found);
    }
    return dropped;
}

std::vector<JSONValue> WriteScheduler::pendingPatches(const Key &key) const
{
    std::vector<JSONValue> patches;
    if (auto found = m_pending.find(key); found != m_pending.end()) {
        for (const Write &write : found->second.writes) {
            patches.push_back(write.patch);
        }
    }
    return patches;
}

bool WriteScheduler::waits(const Key &key) const
{
    const auto found = m_pending.find(key);
    return found != m_pending.end() && !found->second.writes.empty();
}

void WriteScheduler::queueReadBack(const Key &key)
{
    if (auto found = m_pending.find(key); found != m_pending.end()) {
        found->second.readBack = true; // after the writes that wait
        return;
    }
    m_order.push_back(key);
    m_pending.emplace(key, Pending { .writes = {}, .position = std::prev(m_order.end()), .readBack = true });
    if (!m_running) {
        m_running = true;
        run();
    }
}

void WriteScheduler::run()
{
    if (m_inRun || m_sleeping || m_sending) {
        return; // the loop below, a wake-up or the end of the send goes on from here
    }
    m_inRun = true;
    while (true) {
        if (m_order.empty()) {
            m_running = false;
            break;
        }
        const Clock::Instant now = m_clock.now();
        std::optional<KeyList::iterator> picked;
        std::optional<Clock::Instant> earliest;
        for (auto it = m_order.begin(); it != m_order.end(); ++it) {
            auto interval = it->type.rawValue() == "grouped_light" ? m_limits.groupInterval : m_limits.lightInterval;
            if (const auto pending = m_pending.find(*it);
                pending != m_pending.end() && !pending->second.writes.empty()) {
                interval = std::max(interval, pending->second.writes.front().placement.after.value_or(interval));
            }
            const auto sent = m_lastSent.find(*it);
            const Clock::Instant ready = sent == m_lastSent.end() ? now : sent->second + interval;
            if (ready <= now) {
                picked = it;
                break;
            }
            earliest = earliest ? std::min(*earliest, ready) : ready;
        }
        std::optional<Clock::Instant> wakeAt;
        if (m_lastAny && *m_lastAny + m_limits.globalInterval > now) {
            wakeAt = *m_lastAny + m_limits.globalInterval;
        } else if (!picked) {
            wakeAt = earliest;
        }
        if (wakeAt) {
            m_sleeping = true;
            m_clock.callAt(*wakeAt, this, [this] {
                m_sleeping = false;
                run();
            });
            break;
        }
        const Key key = **picked;
        m_order.erase(*picked);
        auto found = m_pending.find(key);
        if (found == m_pending.end()) {
            continue;
        }
        m_lastSent[key] = m_clock.now();
        m_lastAny = m_clock.now();
        m_sending = true;
        m_inFlight = key;
        Pending &pending = found->second;
        if (pending.writes.empty()) {
            m_pending.erase(found);
            readOne(QPointer(this), m_readBack, key);
        } else {
            Write write = std::move(pending.writes.front());
            pending.writes.pop_front();
            if (pending.writes.empty() && !pending.readBack) {
                m_pending.erase(found);
            } else {
                // What follows, or the read-back, goes in a turn of its own.
                m_order.push_back(key);
                pending.position = std::prev(m_order.end());
            }
            sendOne(QPointer(this), m_send, key, std::move(write.patch), std::move(write.local));
        }
        if (m_sending) {
            break; // the answer is awaited; sendFinished() goes on
        }
    }
    m_inRun = false;
}

QCoro::Task<> WriteScheduler::sendOne(
    QPointer<WriteScheduler> self, Send send, Key key, JSONValue patch, JSONValue local)
{
    std::exception_ptr error;
    try {
        co_await send(key, std::move(patch));
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        self->sendFinished(key, local, error);
    }
}

QCoro::Task<> WriteScheduler::readOne(QPointer<WriteScheduler> self, ReadBack readBack, Key key)
{
    try {
        if (readBack) {
            co_await readBack(key);
        }
    } catch (...) {
        // The failed write that asked for it has been reported already.
    }
    if (self) {
        self->m_sending = false;
        self->m_inFlight.reset();
        self->run();
    }
}

void WriteScheduler::sendFinished(const Key &key, const JSONValue &local, std::exception_ptr error)
{
    m_sending = false;
    m_inFlight.reset();
    if (!error && m_answered) {
        m_answered(key, local);
    }
    if (error && m_onError) {
        m_onError(key, error);
    }
    if (error && m_readBack) {
        // The refused value is still shown and no event will correct it: ask the bridge what it holds.
        queueReadBack(key);
    }
    run();
}

}

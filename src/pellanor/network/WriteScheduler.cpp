#include "pellanor/network/WriteScheduler.h"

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

void WriteScheduler::enqueue(const ResourceType &type, const std::string &id, const JSONValue &patch)
{
    Key key { .type = type, .id = id };
    if (auto found = m_pending.find(key); found != m_pending.end()) {
        if (found->second.patch) {
            found->second.patch->merge(patch); // keeps its place in the order
        } else {
            found->second.patch = patch; // sent before the read-back it joins
        }
    } else {
        m_order.push_back(key);
        auto position = std::prev(m_order.end());
        m_pending.emplace(std::move(key), Pending { .patch = patch, .position = position });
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

void WriteScheduler::cancel(const Key &key)
{
    auto found = m_pending.find(key);
    if (found == m_pending.end() || !found->second.patch) {
        return;
    }
    if (found->second.readBack) {
        found->second.patch.reset(); // the read-back still waits in its place
        return;
    }
    m_order.erase(found->second.position);
    m_pending.erase(found);
}

std::optional<JSONValue> WriteScheduler::pendingPatch(const Key &key) const
{
    if (auto found = m_pending.find(key); found != m_pending.end()) {
        return found->second.patch;
    }
    return std::nullopt;
}

void WriteScheduler::queueReadBack(const Key &key)
{
    if (auto found = m_pending.find(key); found != m_pending.end()) {
        found->second.readBack = true;
        return;
    }
    m_order.push_back(key);
    m_pending.emplace(key, Pending { .patch = std::nullopt, .position = std::prev(m_order.end()), .readBack = true });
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
            const auto interval
                = it->type.rawValue() == "grouped_light" ? m_limits.groupInterval : m_limits.lightInterval;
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
        auto node = m_pending.extract(key);
        if (node.empty()) {
            continue;
        }
        m_lastSent[key] = m_clock.now();
        m_lastAny = m_clock.now();
        m_sending = true;
        Pending &pending = node.mapped();
        if (!pending.patch) {
            readOne(QPointer(this), m_readBack, key);
        } else {
            if (pending.readBack) {
                queueReadBack(key); // read after this patch, in a turn of its own
            }
            sendOne(QPointer(this), m_send, key, std::move(*pending.patch));
        }
        if (m_sending) {
            break; // the answer is awaited; sendFinished() goes on
        }
    }
    m_inRun = false;
}

QCoro::Task<> WriteScheduler::sendOne(QPointer<WriteScheduler> self, Send send, Key key, JSONValue patch)
{
    std::exception_ptr error;
    try {
        co_await send(key, std::move(patch));
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        self->sendFinished(key, error);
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
        self->run();
    }
}

void WriteScheduler::sendFinished(const Key &key, std::exception_ptr error)
{
    m_sending = false;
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

/*
 * Queues patches per resource and hands them one at a time to a send callback, spaced by a global
 * and a per-resource interval. enqueue() merges or places each change and starts run(), which
 * picks the next resource, sleeps on the clock until one may go, or starts a coroutine whose end
 * calls run() again. m_order holds the turns and m_pending the changes; between calls a key stands
 * in both or in neither, and each entry keeps the iterator of its turn. The flags m_running,
 * m_sleeping, m_sending and m_inRun keep a second loop from starting beside the first.
 */
#include "pellanor/network/WriteScheduler.h"

#include <algorithm>

namespace pellanor
{

// Shifted copies of the type's hash go into the mix, so that a type and an id with equal hashes do
// not cancel out as they would in a plain XOR.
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
    if (placement.kind == Kind::command) {
        // Must come before the lookup below: it may erase the resource's whole entry, which would
        // leave an iterator found earlier dangling. A send already in flight is not touched.
        supersede(key, fieldsSetBy(patch));
    }
    Write write { .patch = patch, .local = local, .placement = placement, .given = ++m_given };
    if (auto found = m_pending.find(key); found != m_pending.end()) {
        std::deque<Write> &writes = found->second.writes;
        if (placement.kind == Kind::command) {
            // Ahead of the put-backs and frames, which have lost what it sets; after the commands given before it.
            const std::size_t end = commandEnd(writes);
            // Two commands merge only when neither asks for a delay. The merged write keeps the
            // older number: commands given as 3 and 5 go out together as number 3.
            if (!placement.after && end > 0 && !writes[end - 1].placement.after) {
                Write &last = writes[end - 1];
                last.patch.merge(patch);
                if (!local.isNull()) {
                    last.local.isNull() ? void(last.local = local) : last.local.merge(local);
                }
            } else {
                writes.insert(writes.begin() + std::ptrdiff_t(end), std::move(write));
            }
        } else if (!placement.after && !writes.empty() && writes.back().placement.kind == placement.kind) {
            Write &last = writes.back();
            last.patch.merge(patch); // keeps its place in the order
            if (!local.isNull()) {
                last.local.isNull() ? void(last.local = local) : last.local.merge(local);
            }
        } else {
            // Sent after what waits: a frame merged into a put-back could be cancelled with it, a put-back merged
            // into a frame would be overridden by the rest of it, and a follower goes on its own.
            writes.push_back(std::move(write));
        }
    } else {
        // The entry stores its place in m_order, which works because iterators of a std::list stay
        // valid while other elements come and go.
        m_order.push_back(key);
        auto position = std::prev(m_order.end());
        Pending pending { .writes = {}, .position = position };
        pending.writes.push_back(std::move(write));
        m_pending.emplace(std::move(key), std::move(pending));
    }
    // While m_running is set, a wake-up, the end of a send or the loop itself will reach the new
    // change. When paused, run() clears the flag again, and setPaused(false) starts the loop
    // later.
    if (!m_running) {
        m_running = true;
        run();
    }
}

// Relies on commands standing at the front of the queue, as enqueue() places them: command,
// command, frame gives 2, and an empty queue gives 0.
std::size_t WriteScheduler::commandEnd(const std::deque<Write> &writes)
{
    std::size_t end = 0;
    while (end < writes.size() && writes[end].placement.kind == Kind::command) {
        ++end;
    }
    return end;
}

// A patch with "on", "color" and "dynamics" gives "on", "color" and "color_temperature". A patch
// that is not an object gives no fields, so supersede() then leaves the queue alone.
std::vector<std::string> WriteScheduler::fieldsSetBy(const JSONValue &patch)
{
    std::vector<std::string> fields;
    const JSONObject *members = patch.asObject();
    if (!members) {
        return fields;
    }
    for (const auto &[name, value] : *members) {
        const std::string &field = name.str();
        if (field == "dynamics") {
            continue; // how a change goes, not what it sets
        }
        fields.push_back(field);
        // A colour replaces a colour temperature and the other way round, rather than travelling beside it.
        if (field == "color") {
            fields.emplace_back("color_temperature");
        } else if (field == "color_temperature") {
            fields.emplace_back("color");
        }
    }
    return fields;
}

// Strips waiting commands as well as put-backs and frames. With a frame setting "dimming" and
// "color", the field "color" leaves the frame with "dimming" alone; taking both fields drops the
// frame.
bool WriteScheduler::supersede(const Key &key, const std::vector<std::string> &fields)
{
    auto found = m_pending.find(key);
    if (found == m_pending.end() || fields.empty()) {
        return false;
    }
    bool changed = false;
    const auto strip = [&](JSONValue &value) {
        if (JSONObject *members = value.asObject()) {
            for (const std::string &field : fields) {
                // The erase stands first so that it runs for every field; after `changed ||` it
                // would be skipped once one field had been removed.
                changed = members->erase(field) || changed;
            }
        }
    };
    // A patch holding only "dynamics" counts as empty, since it would send a transition with
    // nothing to change. A patch that is not an object is kept.
    const auto empty = [](const Write &write) {
        const JSONObject *members = write.patch.asObject();
        return members && std::all_of(members->begin(), members->end(), [](const auto &member) {
            return member.first == "dynamics";
        });
    };
    for (Write &write : found->second.writes) {
        strip(write.patch);
        strip(write.local);
    }
    std::erase_if(found->second.writes, empty);
    // An entry without writes may stay only for its read-back, because run() takes an empty queue
    // to mean a read. The turn is erased first, as its iterator lives in the entry.
    if (found->second.writes.empty() && !found->second.readBack) {
        m_order.erase(found->second.position);
        m_pending.erase(found);
    }
    if (changed) {
        emit progressed();
    }
    return changed;
}

std::size_t WriteScheduler::busyCount() const
{
    std::size_t count = 0;
    for (const auto &[key, pending] : m_pending) {
        count += pending.writes.empty() ? 0 : 1;
    }
    // A resource that is being sent and also has changes waiting was counted in the loop already.
    // With A in flight and waiting, and B waiting, the result is 2.
    if (m_sending && m_inFlight && !waits(*m_inFlight)) {
        ++count;
    }
    return count;
}

std::vector<WriteScheduler::Key> WriteScheduler::waitingKeys() const
{
    std::vector<Key> keys;
    for (const Key &key : m_order) {
        if (waits(key)) {
            keys.push_back(key);
        }
    }
    return keys;
}

std::vector<std::pair<WriteScheduler::Key, JSONValue>> WriteScheduler::takeWaiting()
{
    std::vector<std::pair<Key, JSONValue>> taken;
    m_paused = true;
    // During a read-back m_inFlight is set but the patch is null, as sendFinished() cleared it, so
    // a read is not handed out as a change.
    if (m_sending && m_inFlight && !m_inFlightPatch.isNull()) {
        taken.emplace_back(*m_inFlight, m_inFlightPatch);
    }
    // Commands first; then the rest in rounds, each resource's next change a round, so that a resource's changes
    // keep their order with the others' between them, as the pace would have had it.
    std::vector<std::pair<const Key *, std::deque<Write> *>> rest;
    for (const Key &key : m_order) {
        const auto found = m_pending.find(key);
        if (found == m_pending.end()) {
            continue;
        }
        std::deque<Write> &writes = found->second.writes;
        std::erase_if(writes, [](const Write &write) { return write.placement.kind == Kind::frame; });
        while (!writes.empty() && writes.front().placement.kind == Kind::command) {
            taken.emplace_back(key, std::move(writes.front().patch));
            writes.pop_front();
        }
        if (!writes.empty()) {
            rest.emplace_back(&found->first, &writes);
        }
    }
    // With p1 and p2 waiting for A and q1 for B, the rounds give p1, q1, p2. The pointers in
    // `rest` hold because m_pending is not altered until cancelAll(), and emptied queues leave
    // after each round, so front() always has an element.
    while (!rest.empty()) {
        for (auto &[key, writes] : rest) {
            taken.emplace_back(*key, std::move(writes->front().patch));
            writes->pop_front();
        }
        std::erase_if(rest, [](const auto &entry) { return entry.second->empty(); });
    }
    cancelAll();
    emit progressed();
    return taken;
}

// Both containers go together, since the entries hold iterators into m_order. Waiting read-backs
// are dropped too, and no signal is emitted here.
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
    if (dropped > 0) {
        emit progressed();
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

// Pausing only sets the flag; a sleeping or sending loop notices it when it next enters run().
// Resuming before then finds m_running still set and starts nothing.
void WriteScheduler::setPaused(bool paused)
{
    m_paused = paused;
    if (!paused && !m_order.empty() && !m_running) {
        m_running = true;
        run();
    }
}

void WriteScheduler::run()
{
    if (m_inRun || m_sleeping || m_sending) {
        return; // the loop below, a wake-up or the end of the send goes on from here
    }
    if (m_paused) {
        m_running = false;
        return;
    }
    m_inRun = true;
    while (true) {
        if (m_order.empty()) {
            m_running = false;
            break;
        }
        const Clock::Instant now = m_clock.now();
        // The command given first of those ready goes; else the first change ready, in the order of the resources'
        // turns.
        std::optional<KeyList::iterator> picked;
        std::optional<KeyList::iterator> pickedCommand;
        std::uint64_t pickedGiven = 0;
        std::optional<Clock::Instant> earliest;
        for (auto it = m_order.begin(); it != m_order.end(); ++it) {
            auto interval = it->type.rawValue() == "grouped_light" ? m_limits.groupInterval : m_limits.lightInterval;
            std::optional<std::uint64_t> command;
            if (const auto pending = m_pending.find(*it);
                pending != m_pending.end() && !pending->second.writes.empty()) {
                // Only the front write sets the delay, and the longer one wins: a light last sent
                // at 1000 ms, with an interval of 100 and an `after` of 400, is ready at 1400 ms.
                const Write &front = pending->second.writes.front();
                interval = std::max(interval, front.placement.after.value_or(interval));
                if (front.placement.kind == Kind::command) {
                    command = front.given;
                }
            }
            // Once a put-back, frame or read-back is picked, only commands can displace it, so
            // other keys need no check. Their ready times are not missed: `earliest` counts only
            // when nothing was picked.
            if (picked && !command) {
                continue;
            }
            const auto sent = m_lastSent.find(*it);
            const Clock::Instant ready = sent == m_lastSent.end() ? now : sent->second + interval;
            if (ready <= now) {
                if (command && (!pickedCommand || *command < pickedGiven)) {
                    pickedCommand = it;
                    pickedGiven = *command;
                } else if (!command && !picked) {
                    picked = it;
                }
                continue;
            }
            earliest = earliest ? std::min(*earliest, ready) : ready;
        }
        if (pickedCommand) {
            picked = pickedCommand;
        }
        // The global gap holds back even a ready pick: with the last send at 1000 ms and a gap of
        // 80, a scan at 1030 sleeps until 1080. The pick is then made afresh, so a command given
        // meanwhile can still go first. With nothing picked, every key has fed `earliest`, so
        // there is a time to wake at.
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
        // Stamped before the send starts, so intervals run from start to start, whatever the
        // answer takes. Read-backs are stamped too and use up the same pace.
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
                // The old turn was erased above, so the stored iterator must be renewed before
                // anything else can use it.
                pending.position = std::prev(m_order.end());
            }
            // Set before sendOne(), which may finish at once and clear it through sendFinished();
            // set afterwards, it would name a patch that is no longer in flight.
            m_inFlightPatch = write.patch;
            sendOne(QPointer(this), m_send, key, std::move(write.patch), std::move(write.local));
        }
        if (m_sending) {
            break; // the answer is awaited; sendFinished() goes on
        }
    }
    m_inRun = false;
}

// Static, with its arguments taken by value, so that the coroutine owns all it needs if the
// scheduler is destroyed during the wait; `self` is then null and the result is dropped.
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

// A failed read does not queue another, so a bridge that keeps failing cannot cause an endless row
// of reads. Without a callback the turn simply ends.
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
        emit self->progressed();
        self->run();
    }
}

void WriteScheduler::sendFinished(const Key &key, const JSONValue &local, std::exception_ptr error)
{
    // The in-flight state is cleared before the callbacks, so they no longer see this send as
    // busy. m_running is still set, so a change they enqueue only joins the queue, and the run()
    // at the end picks it up.
    m_sending = false;
    m_inFlight.reset();
    m_inFlightPatch = JSONValue();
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
    emit progressed();
    run();
}

}

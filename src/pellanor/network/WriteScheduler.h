#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QObject>

#include <QCoro/QCoroTask>

#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceType.h"

namespace pellanor
{

// Turns a burst of changes into few, paced writes: changes to one resource that wait together are merged (newer
// values win), one send is in flight at a time, sends start at least `globalInterval` apart and at least
// `lightInterval` (`groupInterval` for grouped lights) apart per resource. Commands go first, in the order they
// were given; put-backs and frames keep the pace behind them, resources served in the order of their first change
// since their last send. A command takes the fields it sets from every change of its resource still waiting, so
// nothing queued before it lands after it; otherwise a change merges into the waiting change of its kind or
// follows it as a send of its own, and only an effect's frames can be cancelled. Lives on the thread of its owner.
class WriteScheduler final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WriteScheduler)

public:
    // A resource; equal when the types' wire names and the ids are equal.
    struct Key
    {
        ResourceType type;
        std::string id;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        std::size_t operator()(const Key &key) const;
    };
    struct Limits
    {
        std::chrono::milliseconds globalInterval { 80 };
        std::chrono::milliseconds lightInterval { 100 };
        std::chrono::milliseconds groupInterval { 350 }; // resources of type "grouped_light"
        bool operator==(const Limits &) const = default;
    };
    // A command is what someone asked for now; a put-back is a state the program sends back on its own (an effect's
    // end, a saved state); a frame is a step of an animation, which a later state may cancel.
    enum class Kind
    {
        command,
        putBack,
        frame,
    };
    struct Placement
    {
        Kind kind = Kind::command;
        // Set: sent on its own after every change of the resource waiting before it, and at least this long after
        // the send before it, rather than merged into a waiting change.
        std::optional<std::chrono::milliseconds> after;
    };
    // Waits for the bridge's answer and throws on failure.
    using Send = std::function<QCoro::Task<>(Key key, JSONValue patch)>;
    // Told about a failed send; the patch is dropped, not retried.
    using OnError = std::function<void(const Key &key, std::exception_ptr error)>;
    // Reads a resource back and applies what the bridge holds; its own failures are its own business.
    using ReadBack = std::function<QCoro::Task<>(Key key)>;
    // Told that the bridge took a send, with the `local` values of the changes merged into it.
    using Answered = std::function<void(const Key &key, const JSONValue &local)>;

    WriteScheduler(
        Limits limits, Send send, OnError onError, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~WriteScheduler() override;

    // `local` is the owner's own account of the change (what it shows for it), handed back when the bridge takes it.
    void enqueue(const ResourceType &type, const std::string &id, const JSONValue &patch, Placement placement,
        const JSONValue &local = JSONValue());
    void enqueue(const ResourceType &type, const std::string &id, const JSONValue &patch)
    {
        enqueue(type, id, patch, Placement { .kind = Kind::command, .after = std::nullopt });
    }
    // After a failed send the resource is read back once, paced like a send and after any patch of it that waits.
    void setReadBack(ReadBack readBack) { m_readBack = std::move(readBack); }
    void setAnswered(Answered answered) { m_answered = std::move(answered); }
    // Drops every waiting patch; a send in flight completes. Pacing still counts from earlier sends. For the
    // owner's reset only: nobody's change is sent after it.
    void cancelAll();
    // Drops the frames waiting for one resource, so that a state sent next is sent whole rather than merged into
    // a frame; the commands waiting for it stay. How many were dropped.
    std::size_t cancelFrames(const Key &key);
    // Takes the fields a command sets from every change of the resource still waiting, patch and local value alike;
    // a change left with nothing to set is dropped. True when something changed.
    bool supersede(const Key &key, const std::vector<std::string> &fields);
    // The top-level fields a change sets, with the colour modes it replaces: xy and mirek never go in one body.
    static std::vector<std::string> fieldsSetBy(const JSONValue &patch);
    // Every resource with a change waiting.
    std::vector<Key> waitingKeys() const;
    // Every change still waiting but frames, in the order it would go, with the one in flight ahead of them (it
    // may never be answered), and nothing left waiting. For a program that ends: it pauses the scheduler.
    std::vector<std::pair<Key, JSONValue>> takeWaiting();
    // While paused nothing more is sent; a send in flight completes.
    void setPaused(bool paused);
    // Applies from the next scan; a wait already begun runs to its end.
    void setLimits(Limits limits) { m_limits = limits; }
    Limits limits() const { return m_limits; }

    bool isIdle() const { return !m_running; }
    std::size_t pendingCount() const { return m_pending.size(); }
    // The sends waiting for a resource, in the order they will go.
    std::vector<JSONValue> pendingPatches(const Key &key) const;
    // Resources with a change waiting or being sent.
    std::size_t busyCount() const;
    // A change of the resource waits to be sent.
    bool waits(const Key &key) const;
    // A change of the resource waits or is being sent.
    bool busy(const Key &key) const { return waits(key) || (m_sending && m_inFlight == key); }

signals:
    // A send was answered, failed or dropped: how much waits has gone down.
    void progressed();

private:
    using KeyList = std::list<Key>;
    struct Write
    {
        JSONValue patch;
        JSONValue local;
        Placement placement;
        std::uint64_t given = 0; // when it was given: commands go in this order
    };
    struct Pending
    {
        std::deque<Write> writes; // empty: only a read-back waits
        KeyList::iterator position;
        bool readBack = false;
    };

    void run();
    // Where a command goes among a resource's waiting changes: after the commands, before the rest.
    static std::size_t commandEnd(const std::deque<Write> &writes);
    void queueReadBack(const Key &key);
    void sendFinished(const Key &key, const JSONValue &local, std::exception_ptr error);
    static QCoro::Task<> sendOne(QPointer<WriteScheduler> self, Send send, Key key, JSONValue patch, JSONValue local);
    static QCoro::Task<> readOne(QPointer<WriteScheduler> self, ReadBack readBack, Key key);

    Limits m_limits;
    Send m_send;
    OnError m_onError;
    ReadBack m_readBack;
    Answered m_answered;
    Clock &m_clock;
    std::unordered_map<Key, Pending, KeyHash> m_pending;
    KeyList m_order;
    std::unordered_map<Key, Clock::Instant, KeyHash> m_lastSent;
    std::optional<Clock::Instant> m_lastAny;
    std::optional<Key> m_inFlight;
    bool m_running = false; // the worker exists: scanning, sleeping or waiting for a send
    bool m_sleeping = false;
    bool m_sending = false;
    bool m_inRun = false;
    bool m_paused = false;
    std::uint64_t m_given = 0;
    JSONValue m_inFlightPatch;
};

}

#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include <QObject>

#include <QCoro/QCoroTask>

#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceType.h"

namespace pellanor
{

// Turns a burst of changes into few, paced writes: changes to one resource that wait together are merged (newer
// values win), one send is in flight at a time, sends start at least `globalInterval` apart and at least
// `lightInterval` (`groupInterval` for grouped lights) apart per resource, and resources are served in the order
// of their first change since their last send. Lives on the thread of its owner.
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
    // Waits for the bridge's answer and throws on failure.
    using Send = std::function<QCoro::Task<>(Key key, JSONValue patch)>;
    // Told about a failed send; the patch is dropped, not retried.
    using OnError = std::function<void(const Key &key, std::exception_ptr error)>;
    // Reads a resource back and applies what the bridge holds; its own failures are its own business.
    using ReadBack = std::function<QCoro::Task<>(Key key)>;

    WriteScheduler(
        Limits limits, Send send, OnError onError, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~WriteScheduler() override;

    void enqueue(const ResourceType &type, const std::string &id, const JSONValue &patch);
    // After a failed send the resource is read back once, paced like a send and after any patch of it that waits.
    void setReadBack(ReadBack readBack) { m_readBack = std::move(readBack); }
    // Drops every waiting patch; a send in flight completes. Pacing still counts from earlier sends.
    void cancelAll();
    // Drops the patch waiting for one resource, so that the next one is sent whole rather than merged into it.
    void cancel(const Key &key);
    // Applies from the next scan; a wait already begun runs to its end.
    void setLimits(Limits limits) { m_limits = limits; }
    Limits limits() const { return m_limits; }

    bool isIdle() const { return !m_running; }
    std::size_t pendingCount() const { return m_pending.size(); }
    std::optional<JSONValue> pendingPatch(const Key &key) const;

private:
    using KeyList = std::list<Key>;
    struct Pending
    {
        std::optional<JSONValue> patch; // none: only a read-back waits
        KeyList::iterator position;
        bool readBack = false;
    };

    void run();
    void queueReadBack(const Key &key);
    void sendFinished(const Key &key, std::exception_ptr error);
    static QCoro::Task<> sendOne(QPointer<WriteScheduler> self, Send send, Key key, JSONValue patch);
    static QCoro::Task<> readOne(QPointer<WriteScheduler> self, ReadBack readBack, Key key);

    Limits m_limits;
    Send m_send;
    OnError m_onError;
    ReadBack m_readBack;
    Clock &m_clock;
    std::unordered_map<Key, Pending, KeyHash> m_pending;
    KeyList m_order;
    std::unordered_map<Key, Clock::Instant, KeyHash> m_lastSent;
    std::optional<Clock::Instant> m_lastAny;
    bool m_running = false; // the worker exists: scanning, sleeping or waiting for a send
    bool m_sleeping = false;
    bool m_sending = false;
    bool m_inRun = false;
};

}

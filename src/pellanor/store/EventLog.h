#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include <QObject>
#include <QUuid>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceType.h"
#include "pellanor/network/HueEvent.h"

namespace pellanor
{

// The most recent items of a bridge's event stream, one row per data object, oldest first. Main thread only.
class EventLog final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventLog)

public:
    struct Entry
    {
        QUuid id; // new per row
        decltype(HueEvent::creationTime) date; // when the bridge created the event
        HueEvent::Kind kind = HueEvent::Kind::update;
        ResourceType type; // the object's "type", or the type named "unknown"
        std::string rid; // the object's "id", or ""
        JSONValue data;

        bool operator==(const Entry &) const = default;
    };

    static constexpr std::int64_t defaultCapacity = 1000;

    explicit EventLog(QObject *parent = nullptr);

    const std::deque<Entry> &entries() const { return m_entries; }
    std::int64_t capacity() const { return m_capacity; }
    // Takes effect at the next recorded event. A negative capacity counts as 0.
    void setCapacity(std::int64_t capacity);
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);

    void record(const HueEvent &event);
    void clear();

signals:
    void entriesChanged();
    void capacityChanged();
    void pausedChanged();

private:
    std::deque<Entry> m_entries;
    std::int64_t m_capacity = defaultCapacity;
    bool m_paused = false;
};

}

template <> struct std::hash<pellanor::EventLog::Entry>
{
    std::size_t operator()(const pellanor::EventLog::Entry &entry) const;
};

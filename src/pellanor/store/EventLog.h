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
    using Date = decltype(HueEvent::creationTime);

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
    // How far back recordedWithin() can see.
    static constexpr std::chrono::minutes arrivalsKept { 2 };

    explicit EventLog(QObject *parent = nullptr);

    const std::deque<Entry> &entries() const { return m_entries; }
    std::int64_t capacity() const { return m_capacity; }
    // Takes effect at the next recorded event. A negative capacity counts as 0.
    void setCapacity(std::int64_t capacity);
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);

    void record(const HueEvent &event);
    void clear();

    // How many rows were recorded since the last clear whose date is less than `window` before `now`, kept or
    // not: a rate is told of what arrived, not of the capacity's worth the log keeps.
    std::int64_t recordedWithin(Date now, std::chrono::milliseconds window) const;

signals:
    void entriesChanged();
    void capacityChanged();
    void pausedChanged();

private:
    struct Arrivals
    {
        Date date;
        std::int64_t rows = 0;
    };

    std::deque<Entry> m_entries;
    std::deque<Arrivals> m_arrivals; // by date, one per date, the newest last

    std::int64_t m_capacity = defaultCapacity;
    bool m_paused = false;
};

}

template <> struct std::hash<pellanor::EventLog::Entry>
{
    std::size_t operator()(const pellanor::EventLog::Entry &entry) const;
};

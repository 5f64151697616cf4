#include "pellanor/store/EventLog.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>

#include <QRandomGenerator64>

namespace pellanor
{

namespace
{

// A random (version 4) id per row. Rows arrive by the thousand, and the system's random source costs more per row
// than all the rest of recording it, so it only seeds a generator.
QUuid nextRowID()
{
    thread_local QRandomGenerator64 generator = [] {
        std::array<quint32, 8> seed {};
        QRandomGenerator::system()->fillRange(seed.data(), qsizetype(seed.size()));
        return QRandomGenerator64(seed.data(), qsizetype(seed.size()));
    }();
    const quint64 high = generator.generate64();
    const quint64 low = generator.generate64();
    const auto byte = [](quint64 word, int index) { return uchar(word >> (8 * index)); };
    return QUuid(uint(high >> 32), ushort(high >> 16), ushort((high & 0x0fff) | 0x4000),
        uchar((byte(low, 7) & 0x3f) | 0x80), byte(low, 6), byte(low, 5), byte(low, 4), byte(low, 3), byte(low, 2),
        byte(low, 1), byte(low, 0));
}

}

EventLog::EventLog(QObject *parent)
    : QObject(parent)
{
}

void EventLog::setCapacity(std::int64_t capacity)
{
    if (capacity == m_capacity) {
        return;
    }
    m_capacity = capacity;
    emit capacityChanged();
}

void EventLog::setPaused(bool paused)
{
    if (paused == m_paused) {
        return;
    }
    m_paused = paused;
    emit pausedChanged();
}

void EventLog::record(const HueEvent &event)
{
    if (m_paused) {
        return;
    }
    const std::size_t before = m_entries.size();
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(m_capacity, 0));
    // Rows past the capacity would be trimmed at once: an event of thousands of items records only its last ones.
    const std::size_t skipped = event.data.size() > limit ? event.data.size() - limit : 0;
    for (const JSONValue &element : std::span(event.data).subspan(skipped)) {
        const JSONValue *type = element.find("type");
        const JSONValue *id = element.find("id");
        const std::string *typeName = type ? type->asString() : nullptr;
        const std::string *rid = id ? id->asString() : nullptr;
        m_entries.push_back(Entry {
            .id = nextRowID(),
            .date = event.creationTime,
            .kind = event.kind,
            .type = ResourceType::fromRawValue(typeName ? std::string_view(*typeName) : std::string_view("unknown")),
            .rid = rid ? *rid : std::string(),
            .data = element,
        });
    }
    // Every item counts as arrived, those past the capacity that were never recorded too.
    if (const auto rows = std::int64_t(event.data.size()); rows > 0) {
        // Dates mostly arrive in order; one that does not goes back to its place.
        auto at = m_arrivals.end();
        while (at != m_arrivals.begin() && std::prev(at)->date > event.creationTime) {
            --at;
        }
        if (at != m_arrivals.begin() && std::prev(at)->date == event.creationTime) {
            std::prev(at)->rows += rows;
        } else {
            m_arrivals.insert(at, Arrivals { .date = event.creationTime, .rows = rows });
        }
        const Date oldest = m_arrivals.back().date - arrivalsKept;
        while (m_arrivals.front().date < oldest) {
            m_arrivals.pop_front();
        }
    }
    const bool trimmed = m_entries.size() > limit || skipped > 0;
    if (trimmed) {
        m_entries.erase(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(m_entries.size() - limit));
    }
    if (m_entries.size() != before || trimmed) {
        emit entriesChanged();
    }
}

void EventLog::clear()
{
    // Observers are told of every assignment, as with any list property.
    m_entries.clear();
    m_arrivals.clear();
    emit entriesChanged();
}

std::int64_t EventLog::recordedWithin(Date now, std::chrono::milliseconds window) const
{
    std::int64_t count = 0;
    for (auto at = m_arrivals.rbegin(); at != m_arrivals.rend() && now - at->date < window; ++at) {
        count += at->rows;
    }
    return count;
}

}

std::size_t std::hash<pellanor::EventLog::Entry>::operator()(const pellanor::EventLog::Entry &entry) const
{
    std::size_t seed = qHash(entry.id);
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::int64_t>()(entry.date.time_since_epoch().count()));
    mix(std::hash<std::string_view>()(pellanor::HueEvent::rawValue(entry.kind)));
    mix(std::hash<pellanor::ResourceType>()(entry.type));
    mix(std::hash<std::string>()(entry.rid));
    mix(entry.data.hash());
    return seed;
}

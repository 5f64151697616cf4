#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "pellanor/network/HueEvent.h"

namespace pellanor
{

// The most events that may wait for a reader, and the most bytes they may hold.
struct EventBacklogLimit
{
    std::size_t events = 10'000;
    std::size_t bytes = 32 * 1024 * 1024; // as heldBytes() counts them
    bool operator==(const EventBacklogLimit &) const = default;
};

// Events waiting for a reader, oldest first, within a limit of count and bytes, so a reader that stops taking
// them cannot make its feed grow without bound.
class EventBacklog final
{
public:
    using Limit = EventBacklogLimit;

    explicit EventBacklog(Limit limit = {})
        : m_limit(limit)
    {
    }

    // Keeps the event; false, keeping it too, once what waits is past the limit: the caller drops the backlog.
    bool push(HueEvent event);
    std::optional<HueEvent> take();
    std::vector<HueEvent> takeAll();
    void clear();

    bool empty() const { return m_events.empty(); }
    std::size_t size() const { return m_events.size(); }
    std::size_t bytes() const { return m_bytes; }
    const Limit &limit() const { return m_limit; }

private:
    struct Waiting
    {
        HueEvent event;
        std::size_t bytes;
    };

    Limit m_limit;
    std::deque<Waiting> m_events;
    std::size_t m_bytes = 0;
};

// About the heap an event holds: its values, members and texts, each counted as if it were not shared.
std::size_t heldBytes(const HueEvent &event);

}

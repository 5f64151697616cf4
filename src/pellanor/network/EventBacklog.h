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
// them cannot make its feed grow without bound. Each waiting event is counted whole, even where another reader
// shares it: what one reader has not taken is what it would hold alone.
class EventBacklog final
{
public:
    using Limit = EventBacklogLimit;

    explicit EventBacklog(Limit limit = {})
        : m_limit(limit)
    {
    }

    // Past this, a tree is freed on a worker rather than where its last holder lets it go.
    static constexpr std::size_t freeAsideBytes = 256 * 1024;

    // Keeps the event; false, keeping it too, once what waits is past the limit: the caller drops the backlog.
    // `bytes` is the event's heldBytes(), for a caller that hands one event to many backlogs.
    bool push(SharedEvent event, std::size_t bytes);
    bool push(SharedEvent event);
    // The oldest event; null when none waits.
    SharedEvent take();
    std::vector<SharedEvent> takeAll();
    // Drops what waits; a backlog of many events is freed on a worker.
    void clear();

    bool empty() const { return m_events.empty(); }
    std::size_t size() const { return m_events.size(); }
    std::size_t bytes() const { return m_bytes; }
    const Limit &limit() const { return m_limit; }
    // Whether `count` more events of `bytes` would still be within the limit.
    bool hasRoomFor(std::size_t count, std::size_t bytes) const
    {
        return m_events.size() + count <= m_limit.events && m_bytes + bytes <= m_limit.bytes;
    }

private:
    struct Waiting
    {
        SharedEvent event;
        std::size_t bytes;
    };

    Limit m_limit;
    std::deque<Waiting> m_events;
    std::size_t m_bytes = 0;
};

// The heap an event occupies as the allocator hands it out: its record, values, members and texts, each block
// with the allocator's own header and rounding. A text is counted in full wherever it appears, though a parsed
// line holds each distinct one once, so the figure errs high. An event shared by shareEvent() with its data's
// weight is not weighed again.
std::size_t heldBytes(const HueEvent &event);
// The part of that for the event's data: what a reader may weigh on the thread that read the tree.
std::size_t heldBytes(const JSONArray &data);

// An event as the stream hands it on. `dataBytes`, when given, is heldBytes() of its data, weighed where it was
// read, so a large event is not walked again here; whichever holder lets a large event go last, its tree is freed on
// a worker.
SharedEvent shareEvent(HueEvent event, std::optional<std::size_t> dataBytes = std::nullopt);

}

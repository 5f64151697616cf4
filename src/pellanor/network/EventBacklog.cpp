#include "pellanor/network/EventBacklog.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include <QThreadPool>

namespace pellanor
{

namespace
{

// A block of `size` bytes as glibc's allocator hands it out: a header word, 16-byte rounding, 32 bytes at least.
std::size_t block(std::size_t size)
{
    return size == 0 ? 0 : std::max<std::size_t>(32, (size + sizeof(std::size_t) + 15) / 16 * 16);
}

// The heap of a text beyond its own object: none while it fits the object's inline buffer.
std::size_t textHeap(const std::string &text)
{
    return text.capacity() > 15 ? block(text.capacity() + 1) : 0;
}

// The shared block of a string value: its count and text, and the text's own heap.
constexpr std::size_t sharedTextBytes = sizeof(std::uint32_t) + sizeof(std::string);

std::size_t heldBelow(const JSONValue &value);

std::size_t heldBelow(const JSONArray &elements)
{
    std::size_t bytes = block(elements.capacity() * sizeof(JSONValue));
    for (const JSONValue &element : elements) {
        bytes += heldBelow(element);
    }
    return bytes;
}

// What a value holds beyond the slot its container gives it.
std::size_t heldBelow(const JSONValue &value)
{
    if (const std::string *text = value.asString()) {
        return block(sharedTextBytes) + textHeap(*text);
    }
    if (const JSONArray *elements = value.asArray()) {
        return elements->empty() ? 0 : block(sizeof(JSONArray)) + heldBelow(*elements);
    }
    if (const JSONObject *members = value.asObject()) {
        if (members->empty()) {
            return 0;
        }
        // One block: its two counts and the members; the keys' texts are shared by every object of a line.
        std::size_t bytes = block(2 * sizeof(std::uint32_t) + members->size() * sizeof(JSONObject::value_type));
        for (const auto &[key, member] : *members) {
            bytes += heldBelow(member);
        }
        return bytes;
    }
    return 0;
}

// The weights of the large events shared with one, by their address, kept while they live.
struct KnownWeights
{
    std::mutex mutex;
    std::unordered_map<const HueEvent *, std::size_t> bytes;
    std::atomic<std::size_t> count { 0 }; // read without the lock, so small events never wait for it
};

KnownWeights &knownWeights()
{
    static auto *weights = new KnownWeights; // never destroyed: an event may be freed as the program ends
    return *weights;
}

// One thread that frees large trees, so the thread that let them go goes on at once.
QThreadPool &freeing()
{
    static QThreadPool pool;
    static const bool started = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    (void)started;
    return pool;
}

// The record of a shared event: its own block and the pointer's control block.
std::size_t recordBytes()
{
    return block(sizeof(HueEvent) + 2 * sizeof(long));
}

}

std::size_t heldBytes(const JSONArray &data)
{
    return heldBelow(data);
}

std::size_t heldBytes(const HueEvent &event)
{
    if (KnownWeights &weights = knownWeights(); weights.count.load(std::memory_order_relaxed) > 0) {
        const std::lock_guard lock(weights.mutex);
        if (const auto found = weights.bytes.find(&event); found != weights.bytes.end()) {
            return found->second;
        }
    }
    return recordBytes() + textHeap(event.id) + heldBelow(event.data);
}

SharedEvent shareEvent(HueEvent event, std::optional<std::size_t> dataBytes)
{
    if (!dataBytes) {
        return std::make_shared<const HueEvent>(std::move(event));
    }
    const std::size_t bytes = recordBytes() + textHeap(event.id) + *dataBytes;
    if (bytes < EventBacklog::freeAsideBytes) {
        return std::make_shared<const HueEvent>(std::move(event));
    }
    auto *record = new HueEvent(std::move(event));
    {
        KnownWeights &weights = knownWeights();
        const std::lock_guard lock(weights.mutex);
        weights.bytes.insert_or_assign(record, bytes);
        weights.count.store(weights.bytes.size());
    }
    return SharedEvent(record, [](const HueEvent *gone) {
        {
            KnownWeights &weights = knownWeights();
            const std::lock_guard lock(weights.mutex);
            weights.bytes.erase(gone);
            weights.count.store(weights.bytes.size());
        }
        freeing().start([gone] { delete gone; });
    });
}

bool EventBacklog::push(SharedEvent event)
{
    const std::size_t bytes = heldBytes(*event);
    return push(std::move(event), bytes);
}

bool EventBacklog::push(SharedEvent event, std::size_t bytes)
{
    m_events.push_back(Waiting { .event = std::move(event), .bytes = bytes });
    m_bytes += bytes;
    return m_events.size() <= m_limit.events && m_bytes <= m_limit.bytes;
}

SharedEvent EventBacklog::take()
{
    if (m_events.empty()) {
        return nullptr;
    }
    Waiting first = std::move(m_events.front());
    m_events.pop_front();
    m_bytes -= first.bytes;
    return std::move(first.event);
}

std::vector<SharedEvent> EventBacklog::takeAll()
{
    std::vector<SharedEvent> events;
    events.reserve(m_events.size());
    for (Waiting &waiting : m_events) {
        events.push_back(std::move(waiting.event));
    }
    clear();
    return events;
}

void EventBacklog::clear()
{
    if (m_bytes >= freeAsideBytes) {
        // A shared pointer's count may go to nought on any thread.
        freeing().start(
            [dropped = std::make_shared<std::deque<Waiting>>(std::move(m_events))]() mutable { dropped.reset(); });
    }
    m_events = {};
    m_bytes = 0;
}

}

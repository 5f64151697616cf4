#include "pellanor/network/EventBacklog.h"

#include <iterator>

namespace pellanor
{

namespace
{

std::size_t heldBytes(const JSONValue &value)
{
    std::size_t bytes = sizeof(JSONValue);
    if (const std::string *text = value.asString()) {
        bytes += text->size();
    } else if (const JSONArray *elements = value.asArray()) {
        for (const JSONValue &element : *elements) {
            bytes += heldBytes(element);
        }
    } else if (const JSONObject *members = value.asObject()) {
        for (const auto &[key, member] : *members) {
            bytes += sizeof(JSONKey) + key.size() + heldBytes(member);
        }
    }
    return bytes;
}

}

std::size_t heldBytes(const HueEvent &event)
{
    std::size_t bytes = sizeof(HueEvent) + event.id.size();
    for (const JSONValue &element : event.data) {
        bytes += heldBytes(element);
    }
    return bytes;
}

bool EventBacklog::push(HueEvent event)
{
    const std::size_t bytes = heldBytes(event);
    m_events.push_back(Waiting { .event = std::move(event), .bytes = bytes });
    m_bytes += bytes;
    return m_events.size() <= m_limit.events && m_bytes <= m_limit.bytes;
}

std::optional<HueEvent> EventBacklog::take()
{
    if (m_events.empty()) {
        return std::nullopt;
    }
    Waiting first = std::move(m_events.front());
    m_events.pop_front();
    m_bytes -= first.bytes;
    return std::move(first.event);
}

std::vector<HueEvent> EventBacklog::takeAll()
{
    std::vector<HueEvent> events;
    events.reserve(m_events.size());
    for (Waiting &waiting : m_events) {
        events.push_back(std::move(waiting.event));
    }
    clear();
    return events;
}

void EventBacklog::clear()
{
    m_events.clear();
    m_events.shrink_to_fit();
    m_bytes = 0;
}

}

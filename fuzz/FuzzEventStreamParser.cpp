// Feeds arbitrary bytes to the event-stream parser in chunks of varying size, and checks the parser against a
// plain reading of the same lines that joins and re-parses the pending data on every "data:" line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/network/SSEParser.h"

using pellanor::HueEvent;
using pellanor::JSONValue;
using pellanor::SSEParser;

namespace
{

struct Expected
{
    HueEvent::Kind kind;
    std::string id; // empty where the parser makes up a UUID
    pellanor::JSONArray data;
};

// The rules as they read, without the bracket tracking that keeps the real parser linear.
class Reference
{
public:
    std::vector<Expected> feed(std::string_view line)
    {
        std::vector<Expected> out;
        if (line.empty()) {
            dispatch(out);
        } else if (line.front() == ':') {
        } else if (line.starts_with("id:")) {
            dispatch(out);
            m_lastID = std::string(trim(line.substr(3)));
        } else if (line.starts_with("data:")) {
            m_pending.push_back(std::string(trim(line.substr(5))));
            if (parse(join(), out)) {
                m_pending.clear();
            }
        }
        return out;
    }

private:
    static std::string_view trim(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove_prefix(1);
        }
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
            text.remove_suffix(1);
        }
        return text;
    }
    std::string join() const
    {
        std::string text;
        for (const auto &fragment : m_pending) {
            text += fragment;
        }
        return text;
    }
    void dispatch(std::vector<Expected> &out)
    {
        if (!m_pending.empty()) {
            parse(join(), out);
            m_pending.clear();
        }
    }
    bool parse(const std::string &text, std::vector<Expected> &out) const
    {
        const auto json = JSONValue::parse(text);
        if (!json || !json->asArray()) {
            return false;
        }
        for (const JSONValue &element : *json->asArray()) {
            const JSONValue *type = element.asObject() ? element.find("type") : nullptr;
            const auto kind = type && type->asString() ? HueEvent::kindFromRaw(*type->asString()) : std::nullopt;
            if (!kind) {
                continue;
            }
            Expected expected { .kind = *kind, .id = {}, .data = {} };
            const JSONValue *id = element.find("id");
            if (id && id->asString()) {
                expected.id = *id->asString();
            } else if (m_lastID) {
                expected.id = *m_lastID;
            }
            if (const JSONValue *data = element.find("data"); data && data->asArray()) {
                expected.data = *data->asArray();
            }
            out.push_back(std::move(expected));
        }
        return true;
    }

    std::vector<std::string> m_pending;
    std::optional<std::string> m_lastID;
};

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t chunk = bytes[0] % 23 + 1;
    const std::string_view stream(reinterpret_cast<const char *>(bytes + 1), size - 1);

    // Bytes as the network delivers them.
    SSEParser parser(1 << 20, 1 << 20);
    std::vector<HueEvent> events;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        parser.feedBytes(stream.substr(at, chunk), events);
    }
    check(events.size() <= stream.size()); // every event needs at least a few bytes of its own

    // The same bytes read as the event stream reads them, long texts parsed a step at a time: the same events.
    SSEParser stepped(1 << 20, 1 << 20);
    stepped.setParseStep(chunk * 3);
    std::vector<HueEvent> steppedEvents;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t end = std::min(stream.size(), at + chunk);
        at += stepped.feedBytes(stream.substr(at, end - at), steppedEvents);
        while (stepped.hasUnparsed()) {
            // An element longer than a step is parsed apart, as the stream does on a worker.
            if (const std::string element = stepped.largeElement(chunk * 2); !element.empty()) {
                pellanor::JSONError error;
                pellanor::JSONReadBudget budget = stepped.elementBudget();
                std::optional<JSONValue> tree = JSONValue::parse(element, element.size(), budget, &error);
                stepped.takeElement(std::move(tree), error, budget, steppedEvents);
            } else {
                stepped.parseSome(chunk, steppedEvents);
            }
        }
    }
    check(steppedEvents.size() == events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        check(steppedEvents[i].kind == events[i].kind);
        check(steppedEvents[i].data == events[i].data);
    }

    // Line by line against the plain reading (lines cut at LF only, with no CR inside).
    if (stream.find('\r') != std::string_view::npos) {
        return 0;
    }
    SSEParser lines(1 << 20, 1 << 20);
    Reference reference;
    std::size_t start = 0;
    while (start <= stream.size()) {
        const std::size_t end = std::min(stream.find('\n', start), stream.size());
        const std::string_view line = stream.substr(start, end - start);
        const auto got = lines.feed(line);
        const auto want = reference.feed(line);
        if (lines.overflowed()) {
            return 0;
        }
        check(got.size() == want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            check(got[i].kind == want[i].kind);
            check(got[i].data == want[i].data);
            check(want[i].id.empty() || got[i].id == want[i].id);
        }
        start = end + 1;
    }
    return 0;
}

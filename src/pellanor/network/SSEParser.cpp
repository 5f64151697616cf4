#include "pellanor/network/SSEParser.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <QUuid>

#include "pellanor/core/Text.h"

namespace pellanor
{

namespace
{

bool isJSONBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string newUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

}

SSEParser::SSEParser(std::size_t maxLineLength, std::size_t maxPendingLength)
    : m_maxLineLength(maxLineLength)
    , m_maxPendingLength(maxPendingLength)
{
}

std::vector<HueEvent> SSEParser::feed(std::string_view line)
{
    std::vector<HueEvent> events;
    feedLine(line, events);
    parseSome(SIZE_MAX, events); // a line at a time is parsed whole
    return events;
}

std::vector<HueEvent> SSEParser::flush()
{
    std::vector<HueEvent> events;
    dispatch(events);
    return events;
}

void SSEParser::feedLine(std::string_view line, std::vector<HueEvent> &events)
{
    if (line.empty()) {
        dispatch(events);
    } else if (line.front() == ':') {
        return;
    } else if (line.starts_with("id:")) {
        dispatch(events); // pending events still see the previous id
        m_lastEventID = std::string(trimmed(line.substr(3)));
    } else if (line.starts_with("data:")) {
        appendData(trimmed(line.substr(5)));
        endData(events);
    }
}

void SSEParser::takeLinePart(std::string_view part, std::vector<HueEvent> &events)
{
    if (m_lineTooLong) {
        return;
    }
    if (m_lineLength + part.size() > m_maxLineLength) {
        m_lineTooLong = true;
        m_overflowed = true;
        m_partialLine.clear();
        m_partialLine.shrink_to_fit();
        if (m_inData) {
            m_dead = true; // what the line held so far is of no use
            dropPending();
        }
        return;
    }
    m_lineLength += part.size();
    if (!m_inData) {
        m_partialLine.append(part);
        if (m_partialLine.size() < 5 || !m_partialLine.starts_with("data:")) {
            return;
        }
        // A "data:" value is followed as it comes, so a long line is neither scanned nor copied whole at its end.
        m_inData = true;
        m_dataStarted = false;
        m_heldBlanks.clear();
        std::string line;
        line.swap(m_partialLine); // the value is copied once, into the pending text
        const std::string_view first = std::string_view(line).substr(5);
        m_lineLength -= first.size(); // counted again below
        takeLinePart(first, events);
        return;
    }
    // Spaces and tabs around the value are not part of it, as when the line is read whole.
    if (!m_dataStarted) {
        const std::size_t start = part.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            appendData({}); // the line is a data line, however blank
            return;
        }
        part.remove_prefix(start);
        m_dataStarted = true;
    }
    const std::size_t last = part.find_last_not_of(" \t");
    if (last == std::string_view::npos) {
        m_heldBlanks.append(part);
        return;
    }
    if (!m_heldBlanks.empty()) {
        appendData(m_heldBlanks);
        m_heldBlanks.clear();
    }
    appendData(part.substr(0, last + 1));
    m_heldBlanks.assign(part.substr(last + 1));
}

void SSEParser::endLine(std::vector<HueEvent> &events)
{
    if (m_lineTooLong) {
        m_lineTooLong = false; // the rest of the long line is dropped with it
    } else if (m_inData) {
        appendData({});
        endData(events);
    } else {
        feedLine(m_partialLine, events);
    }
    m_inData = false;
    m_heldBlanks.clear();
    m_lineLength = 0;
    m_partialLine.clear();
    if (m_partialLine.capacity() > 64 * 1024) {
        m_partialLine.shrink_to_fit();
    }
}

void SSEParser::appendData(std::string_view fragment)
{
    m_hasPending = true;
    if (m_dead) {
        return;
    }
    const char *const begin = fragment.data();
    const char *at = begin;
    const char *const end = at + fragment.size();
    // Positions in m_pending once the fragment is appended.
    const auto position = [this, begin](const char *p) { return m_pending.size() + std::size_t(p - begin); };
    while (at < end) {
        if (m_inString) {
            if (m_escape) {
                m_escape = false;
                ++at;
                continue;
            }
            // Most of an event's bytes are inside strings: skip to the string's next quote or backslash at once.
            const auto *quote = static_cast<const char *>(std::memchr(at, '"', std::size_t(end - at)));
            const char *stop = quote ? quote : end;
            if (const auto *backslash = static_cast<const char *>(std::memchr(at, '\\', std::size_t(stop - at)))) {
                m_escape = true;
                at = backslash + 1;
            } else {
                m_inString = !quote;
                at = stop + (quote ? 1 : 0);
            }
            continue;
        }
        const char c = *at++;
        if (isJSONBlank(c)) {
            continue;
        }
        if (m_closed || (!m_started && c != '[')) {
            m_dead = true; // text after the outer array, or not an array at all
            break;
        }
        m_started = true;
        switch (c) {
        case '"':
            m_inString = true;
            break;
        case '[':
        case '{':
            if (++m_depth == 1) {
                m_bounds.push_back(position(at));
            }
            m_deepest = std::max(m_deepest, m_depth);
            break;
        case ']':
        case '}':
            if (--m_depth == 0) {
                if (c != ']') {
                    m_dead = true; // "[" closed by "}": never an array
                    break;
                }
                m_closed = true;
                m_bounds.push_back(position(at - 1));
            }
            break;
        case ',':
            if (m_depth == 1) {
                m_bounds.push_back(position(at - 1));
            }
            break;
        default:
            break;
        }
        // The reader refuses deeper nesting, so such a text can never parse.
        if (m_dead || m_depth > std::int64_t(jsonMaxDepth) + 1) {
            m_dead = true;
            break;
        }
    }
    if (m_dead) {
        dropPending();
        return;
    }
    if (m_pending.size() + fragment.size() > m_maxPendingLength) {
        m_overflowed = true;
        m_dead = true;
        dropPending();
        return;
    }
    m_pending.append(fragment);
}

void SSEParser::endData(std::vector<HueEvent> &events)
{
    if (m_dead || !m_closed) {
        return;
    }
    if (m_parseStep > 0 && m_pending.size() > m_parseStep) {
        // The reader refuses the whole text past its depth; its elements alone would pass.
        if (m_deepest > std::int64_t(jsonMaxDepth)) {
            m_dead = true;
            dropPending();
            return;
        }
        m_unparsed = true;
        m_nextElement = 0;
        m_parseTime = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
        m_pending.append(jsonReadPadding, ' ');
        return;
    }
    if (parsePending(events)) {
        clearPending();
    } else {
        // Its brackets are closed, so no later text can make it an array.
        m_dead = true;
        dropPending();
    }
}

void SSEParser::dropPending()
{
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_bounds.clear();
    m_bounds.shrink_to_fit();
    m_parsed.clear();
    m_parsed.shrink_to_fit();
    m_unparsed = false;
}

void SSEParser::parseSome(std::size_t budget, std::vector<HueEvent> &events)
{
    if (!m_unparsed) {
        return;
    }
    // m_bounds holds where the array's first element begins, the comma between each two and its "]".
    const std::size_t elements = m_bounds.size() - 1;
    const auto blank = [this](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (!isJSONBlank(m_pending[i])) {
                return false;
            }
        }
        return true;
    };
    bool failed = false;
    if (elements == 1 && blank(m_bounds[0], m_bounds[1])) {
        m_nextElement = elements; // "[ ]": no elements at all
    }
    std::size_t parsed = 0;
    while (m_nextElement < elements && (parsed == 0 || parsed < budget)) {
        // Past the comma before it; the first begins right after the "[".
        const std::size_t from = m_bounds[m_nextElement] + (m_nextElement > 0 ? 1 : 0);
        const std::size_t to = m_bounds[m_nextElement + 1];
        ++m_nextElement;
        parsed += to - from;
        // The padding after the array lets the reader read an element where it lies.
        JSONError error;
        std::optional<JSONValue> element = JSONValue::parse(
            std::string_view(m_pending).substr(from, to - from), m_pending.size() - from, m_budget, &error);
        if (!takeParsed(std::move(element), error)) {
            failed = true;
            break;
        }
    }
    if (failed) {
        return;
    }
    if (m_nextElement < elements) {
        return;
    }
    handOverParsed(events);
}

bool SSEParser::takeParsed(std::optional<JSONValue> element, const JSONError &error)
{
    if (!element) {
        if (error.refused) {
            refuse(error);
        } else {
            m_dead = true; // not an array, so none of its events count; later data waits for a dispatch
            dropPending();
        }
        return false;
    }
    if (std::optional<HueEvent> event = eventFrom(*element)) {
        m_parsed.push_back(std::move(*event));
    }
    return true;
}

void SSEParser::refuse(const JSONError &error)
{
    m_refusal = error.message;
    m_overflowed = true;
    m_dead = true;
    dropPending();
}

std::string SSEParser::largeElement(std::size_t budget) const
{
    const std::size_t elements = m_unparsed ? m_bounds.size() - 1 : 0;
    if (m_nextElement >= elements) {
        return {};
    }
    const std::size_t from = m_bounds[m_nextElement] + (m_nextElement > 0 ? 1 : 0);
    const std::size_t to = m_bounds[m_nextElement + 1];
    const bool blank = std::all_of(m_pending.begin() + std::ptrdiff_t(from), m_pending.begin() + std::ptrdiff_t(to),
        [](char c) { return isJSONBlank(c); });
    if (to - from <= budget || (elements == 1 && blank)) {
        return {}; // parseSome() takes "[ ]" for no elements at all
    }
    return m_pending.substr(from, to - from);
}

void SSEParser::takeElement(std::optional<JSONValue> element, const JSONError &error, const JSONReadBudget &spent,
    std::vector<HueEvent> &events)
{
    if (!m_unparsed) {
        return;
    }
    ++m_nextElement;
    m_budget.spent = spent.spent;
    if (!takeParsed(std::move(element), error)) {
        return;
    }
    if (m_nextElement + 1 < m_bounds.size()) {
        return;
    }
    handOverParsed(events);
}

void SSEParser::dispatch(std::vector<HueEvent> &events)
{
    if (m_unparsed) {
        parseSome(SIZE_MAX, events);
        return;
    }
    if (!m_hasPending) {
        return;
    }
    // A text that could still parse would have been dispatched when its brackets closed; parse anyway, the
    // check is cheap next to what it guards.
    if (!m_dead && m_closed) {
        parsePending(events);
    }
    clearPending();
}

void SSEParser::handOverParsed(std::vector<HueEvent> &events)
{
    events.insert(events.end(), std::make_move_iterator(m_parsed.begin()), std::make_move_iterator(m_parsed.end()));
    m_parsed.clear();
    m_parsed.shrink_to_fit();
    m_unparsed = false;
    clearPending();
}

void SSEParser::clearPending()
{
    m_pending.clear();
    if (m_pending.capacity() > 64 * 1024) {
        m_pending.shrink_to_fit();
    }
    m_bounds.clear();
    if (m_bounds.capacity() > 1024) {
        m_bounds.shrink_to_fit();
    }
    m_deepest = 0;
    m_budget.spent = 0;
    m_hasPending = false;
    m_dead = false;
    m_started = false;
    m_closed = false;
    m_inString = false;
    m_escape = false;
    m_depth = 0;
}

bool SSEParser::parsePending(std::vector<HueEvent> &events)
{
    // Blank padding behind the text lets the reader read it where it is instead of copying it first.
    const std::size_t size = m_pending.size();
    m_pending.append(jsonReadPadding, ' ');
    JSONError error;
    std::optional<JSONValue> parsed
        = JSONValue::parse(std::string_view(m_pending).substr(0, size), m_pending.size(), maxEventBytes, &error);
    if (!parsed) {
        if (error.refused) {
            refuse(error);
        }
        return false;
    }
    JSONArray *elements = parsed->asArray();
    if (!elements) {
        return false;
    }
    m_parseTime = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    for (JSONValue &element : *elements) {
        if (std::optional<HueEvent> event = eventFrom(element)) {
            events.push_back(std::move(*event));
        }
    }
    return true;
}

std::optional<HueEvent> SSEParser::eventFrom(JSONValue &element) const
{
    JSONObject *object = element.asObject();
    if (!object) {
        return std::nullopt;
    }
    const JSONValue *type = object->find("type");
    const std::string *typeText = type ? type->asString() : nullptr;
    const std::optional<HueEvent::Kind> kind = typeText ? HueEvent::kindFromRaw(*typeText) : std::nullopt;
    if (!kind) {
        return std::nullopt;
    }
    HueEvent event;
    event.kind = *kind;
    const JSONValue *created = object->find("creationtime");
    const std::string *createdText = created ? created->asString() : nullptr;
    const auto creationTime = createdText ? parseInternetDateTime(*createdText) : std::nullopt;
    event.creationTime = creationTime ? *creationTime : m_parseTime;
    const JSONValue *id = object->find("id");
    if (const std::string *idText = id ? id->asString() : nullptr) {
        event.id = *idText;
    } else if (m_lastEventID) {
        event.id = *m_lastEventID;
    } else {
        event.id = newUUID();
    }
    if (JSONValue *data = object->find("data"); data && data->asArray()) {
        event.data = std::move(*data->asArray());
    }
    return event;
}

std::size_t SSEParser::feedBytes(std::string_view bytes, std::vector<HueEvent> &events)
{
    const std::size_t given = bytes.size();
    if (m_unparsed) {
        return 0;
    }
    if (m_skipLineFeed && !bytes.empty()) {
        m_skipLineFeed = false;
        if (bytes.front() == '\n') {
            bytes.remove_prefix(1);
        }
    }
    while (!bytes.empty()) {
        // Lines end at LF and only rarely at CR: memchr finds both far faster than a byte loop.
        const auto *lineFeed = static_cast<const char *>(std::memchr(bytes.data(), '\n', bytes.size()));
        const std::size_t scanned = lineFeed ? std::size_t(lineFeed - bytes.data()) : bytes.size();
        const auto *carriageReturn = static_cast<const char *>(std::memchr(bytes.data(), '\r', scanned));
        const std::size_t length = carriageReturn ? std::size_t(carriageReturn - bytes.data()) : scanned;
        takeLinePart(bytes.substr(0, length), events);
        if (length == bytes.size()) {
            return given;
        }
        endLine(events);
        bytes.remove_prefix(length);
        if (bytes.front() == '\r') {
            bytes.remove_prefix(1);
            if (bytes.empty()) {
                m_skipLineFeed = true;
            } else if (bytes.front() == '\n') {
                bytes.remove_prefix(1);
            }
        } else {
            bytes.remove_prefix(1);
        }
        if (m_unparsed) {
            break; // the lines after it may change what its events are named after
        }
    }
    return given - bytes.size();
}

}

#include "pellanor/network/SSEParser.h"

#include <chrono>
#include <cstring>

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
        appendData(trimmed(line.substr(5)), events);
    }
}

void SSEParser::appendData(std::string_view fragment, std::vector<HueEvent> &events)
{
    m_hasPending = true;
    if (m_dead) {
        return;
    }
    const char *at = fragment.data();
    const char *const end = at + fragment.size();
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
            ++m_depth;
            break;
        case ']':
        case '}':
            if (--m_depth == 0) {
                m_closed = true;
            }
            break;
        default:
            break;
        }
        // The reader refuses deeper nesting, so such a text can never parse.
        if (m_depth > std::int64_t(jsonMaxDepth) + 1) {
            m_dead = true;
            break;
        }
    }
    if (m_dead) {
        m_pending.clear();
        m_pending.shrink_to_fit();
        return;
    }
    if (m_pending.size() + fragment.size() > m_maxPendingLength) {
        m_overflowed = true;
        m_dead = true;
        m_pending.clear();
        m_pending.shrink_to_fit();
        return;
    }
    m_pending.append(fragment);
    if (m_closed) {
        if (parsePending(events)) {
            clearPending();
        } else {
            // Its brackets are closed, so no later text can make it an array.
            m_dead = true;
            m_pending.clear();
            m_pending.shrink_to_fit();
        }
    }
}

void SSEParser::dispatch(std::vector<HueEvent> &events)
{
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

void SSEParser::clearPending()
{
    m_pending.clear();
    if (m_pending.capacity() > 64 * 1024) {
        m_pending.shrink_to_fit();
    }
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
    std::optional<JSONValue> parsed = JSONValue::parse(std::string_view(m_pending).substr(0, size), m_pending.size());
    if (!parsed) {
        return false;
    }
    JSONArray *elements = parsed->asArray();
    if (!elements) {
        return false;
    }
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    for (JSONValue &element : *elements) {
        JSONObject *object = element.asObject();
        if (!object) {
            continue;
        }
        const JSONValue *type = object->find("type");
        const std::string *typeText = type ? type->asString() : nullptr;
        const std::optional<HueEvent::Kind> kind = typeText ? HueEvent::kindFromRaw(*typeText) : std::nullopt;
        if (!kind) {
            continue;
        }
        HueEvent event;
        event.kind = *kind;
        const JSONValue *created = object->find("creationtime");
        const std::string *createdText = created ? created->asString() : nullptr;
        const auto creationTime = createdText ? parseInternetDateTime(*createdText) : std::nullopt;
        event.creationTime = creationTime ? *creationTime : now;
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
        events.push_back(std::move(event));
    }
    return true;
}

void SSEParser::feedBytes(std::string_view bytes, std::vector<HueEvent> &events)
{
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
        if (length == bytes.size()) {
            if (!m_lineTooLong) {
                if (m_partialLine.size() + length > m_maxLineLength) {
                    m_lineTooLong = true;
                    m_overflowed = true;
                    m_partialLine.clear();
                    m_partialLine.shrink_to_fit();
                } else {
                    m_partialLine.append(bytes);
                }
            }
            return;
        }
        const std::string_view fragment = bytes.substr(0, length);
        if (m_lineTooLong) {
            m_lineTooLong = false; // the rest of the long line is dropped with it
        } else if (m_partialLine.empty()) {
            if (length > m_maxLineLength) {
                m_overflowed = true;
            } else {
                feedLine(fragment, events);
            }
        } else if (m_partialLine.size() + length > m_maxLineLength) {
            m_overflowed = true;
            m_partialLine.clear();
        } else {
            m_partialLine.append(fragment);
            feedLine(m_partialLine, events);
            m_partialLine.clear();
        }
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
    }
}

}

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/network/HueEvent.h"

namespace pellanor
{

// Turns the bridge's server-sent event stream into events: bytes or lines in, events out. Each "data:" value is
// a JSON array of events, possibly split over several "data:" lines that are joined without a separator.
//
// Joining and re-parsing on every "data:" line would cost quadratic time for a long split array, so the parser
// follows the brackets of the pending text as it arrives and parses only when they close. Memory is bounded: a
// line or a pending text longer than its cap sets overflowed(), and text that can no longer become an array is
// not kept.
//
// Work is bounded too, for a reader that sets a parse step: a completed text longer than the step is parsed an
// element at a time by parseSome(), about a step's bytes a call, while feedBytes() waits behind it. Its events
// come out together once every element has parsed, so a text that is not an array still gives none.
class SSEParser final
{
public:
    static constexpr std::size_t defaultMaxLineLength = 4 * 1024 * 1024;
    static constexpr std::size_t defaultMaxPendingLength = 4 * 1024 * 1024;

    explicit SSEParser(
        std::size_t maxLineLength = defaultMaxLineLength, std::size_t maxPendingLength = defaultMaxPendingLength);

    // 0, the default, parses every text as soon as it completes.
    void setParseStep(std::size_t bytes) { m_parseStep = bytes; }

    // One line without its line break; returns the events it completes, in order.
    std::vector<HueEvent> feed(std::string_view line);
    // Dispatches whatever data is pending.
    std::vector<HueEvent> flush();
    // Raw bytes of the stream, cut into lines at LF, CR LF or CR (a line may span calls); events are appended.
    // Returns how many bytes were taken: all of them, unless a line completed a text that waits for parseSome(),
    // when the rest is to be fed again after it.
    std::size_t feedBytes(std::string_view bytes, std::vector<HueEvent> &events);
    // A completed text waits to be parsed.
    bool hasUnparsed() const { return m_unparsed; }
    // Parses the waiting text's next elements, about `budget` bytes of them (one element at least); appends its
    // events once the last has parsed.
    void parseSome(std::size_t budget, std::vector<HueEvent> &events);
    // The waiting text's next element when it alone is longer than `budget`, for a reader that parses it elsewhere
    // (a copy: the parser is not to be used until takeElement()); empty otherwise.
    std::string largeElement(std::size_t budget) const;
    // What reading that element may cost: the text's budget, less what its elements read so far hold.
    JSONReadBudget elementBudget() const { return m_budget; }
    // The tree of the element largeElement() gave, read within elementBudget() (as it stood after the read), or
    // the reader's error; appends the text's events once it was the last.
    void takeElement(std::optional<JSONValue> element, const JSONError &error, const JSONReadBudget &spent,
        std::vector<HueEvent> &events);

    // What reading the text of one line's events may cost, its elements together: a line is at most 4 MB, a fifth
    // of the largest answer, and real events cost a few kilobytes. More ends the stream.
    static constexpr std::size_t maxEventBytes = jsonMaxReadBytes / 4;

    const std::optional<std::string> &lastEventID() const { return m_lastEventID; }
    bool hasPendingData() const { return m_hasPending; }
    // A line or a pending data text went past its cap, or a text past the reader's budget; the stream cannot be
    // read reliably any further.
    bool overflowed() const { return m_overflowed; }
    // Why, when the reader refused a text for what it would cost; empty for a line or text past its cap.
    const std::string &refusal() const { return m_refusal; }

private:
    void feedLine(std::string_view line, std::vector<HueEvent> &events);
    // A part of the line being read, and the line's end.
    void takeLinePart(std::string_view part, std::vector<HueEvent> &events);
    void endLine(std::vector<HueEvent> &events);
    // Follows the brackets of a part of a "data:" value and keeps it; endData() acts on its line's end.
    void appendData(std::string_view fragment);
    void endData(std::vector<HueEvent> &events);
    // The events of one parsed element; false when the reader refused it.
    bool takeParsed(std::optional<JSONValue> element, const JSONError &error);
    void refuse(const JSONError &error);
    void dispatch(std::vector<HueEvent> &events);
    bool parsePending(std::vector<HueEvent> &events);
    // The event an element of an array gives, if any.
    std::optional<HueEvent> eventFrom(JSONValue &element) const;
    // The events of every element of a line once all are parsed; the line is done with.
    void handOverParsed(std::vector<HueEvent> &events);
    void clearPending();
    void dropPending();

    std::size_t m_maxLineLength;
    std::size_t m_maxPendingLength;
    std::optional<std::string> m_lastEventID;

    // The joined "data:" values and what the bracket scan knows about them.
    std::string m_pending;
    bool m_hasPending = false;
    bool m_dead = false; // can never parse as an array, whatever follows
    bool m_started = false; // the first non-blank character has been seen (and was "[")
    bool m_closed = false; // the outer array has closed; only blanks may follow
    bool m_inString = false;
    bool m_escape = false;
    std::int64_t m_depth = 0;
    std::int64_t m_deepest = 0;
    // Where the outer array's elements lie in m_pending: after its "[", at its top-level commas, at its "]".
    std::vector<std::size_t> m_bounds;

    std::size_t m_parseStep = 0;
    bool m_unparsed = false; // a completed text waits for parseSome()
    std::size_t m_nextElement = 0;
    std::chrono::sys_time<std::chrono::milliseconds> m_parseTime; // the creation time of events without one
    std::vector<HueEvent> m_parsed; // the waiting text's events so far

    std::string m_partialLine; // of a line other than "data:", or its first bytes
    std::size_t m_lineLength = 0; // of the line being read, so far
    bool m_inData = false; // the line being read is a "data:" line, its value kept as it comes
    bool m_dataStarted = false; // that value has had a character other than a space or tab
    std::string m_heldBlanks; // spaces and tabs at the end of its last part, kept unless the line ends
    std::string m_refusal;
    JSONReadBudget m_budget { .limit = maxEventBytes, .spent = 0 }; // of the text waiting, spent by its elements
    bool m_skipLineFeed = false; // the last chunk ended with CR; a leading LF belongs to it
    bool m_lineTooLong = false; // the current line is being skipped
    bool m_overflowed = false;
};

}

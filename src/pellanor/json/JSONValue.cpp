#include "pellanor/json/JSONValue.h"
#include "pellanor/json/JSONWriteInto.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <simdjson.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pellanor
{

namespace
{

#if defined(__GLIBC__)
// glibc raises its mapping threshold each time a mapped block is freed, after which a large answer's buffers come
// from the arena of whichever thread read it; a worker's arena keeps its top free pages past malloc_trim(). Held at
// the allocator's first value, every large buffer is mapped and goes back whole when freed, on any thread.
[[maybe_unused]] const bool largeBlocksMapped = [] {
    constexpr int threshold = 128 * 1024;
    return mallopt(M_MMAP_THRESHOLD, threshold) == 1 && mallopt(M_TRIM_THRESHOLD, threshold) == 1;
}();
#endif

std::size_t hashCombine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4));
}

// simdjson's parser keeps its buffers between documents; one per thread, as it is not thread-safe. Its depth
// limit holds only once allocate() succeeded, so it is checked before every use.
simdjson::dom::parser &threadParserInstance()
{
    thread_local simdjson::dom::parser instance;
    return instance;
}

simdjson::error_code threadParser(simdjson::dom::parser *&parser, std::size_t size)
{
    simdjson::dom::parser &instance = threadParserInstance();
    parser = &instance;
    const std::size_t capacity = std::max<std::size_t>(size, simdjson::SIMDJSON_PADDING);
    if (instance.max_depth() != jsonMaxDepth || instance.capacity() < capacity) {
        if (const simdjson::error_code code = instance.allocate(capacity, jsonMaxDepth); code != simdjson::SUCCESS) {
            return code;
        }
    }
    if (instance.doc.capacity() < capacity) {
        return instance.doc.allocate(capacity);
    }
    return simdjson::SUCCESS;
}

std::string readerMessage(simdjson::error_code code)
{
    switch (code) {
    case simdjson::UTF8_ERROR:
        return "The data is not valid UTF-8.";
    case simdjson::DEPTH_ERROR:
        return "The JSON text nests deeper than " + std::to_string(jsonMaxDepth)
            + " levels, far deeper than any bridge answer.";
    case simdjson::EMPTY:
        return "The data is empty: no JSON value found.";
    case simdjson::NUMBER_ERROR:
        return "Unsupported JSON value";
    case simdjson::MEMALLOC:
    case simdjson::CAPACITY:
        return "The JSON text is too large to read.";
    case simdjson::UNCLOSED_STRING:
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
        return "The JSON text ends early (truncated).";
    default:
        std::string detail = simdjson::error_message(code);
        while (!detail.empty() && detail.back() == '.') {
            detail.pop_back();
        }
        return "The data is not valid JSON: " + detail + ".";
    }
}

// A refusal names its reason: the text is well-formed, and the reader would not read it whole.
bool refuse(std::string message, JSONError *error)
{
    if (error) {
        *error = JSONError { .message = std::move(message), .path = {}, .refused = true };
    }
    return false;
}

bool refuseForCost(std::size_t limit, JSONError *error)
{
    return refuse(
        "The JSON text would take more than " + std::to_string(limit / (1024 * 1024)) + " MB of memory once read.",
        error);
}

// At least as many as the structural characters of `utf8`: twice the bytes of "[]{},:" and once each blank and
// quote, and one. Sixteen bytes a step, counted in lanes of bytes emptied into the total before they can overflow.
std::size_t structuralBound(std::string_view utf8) noexcept
{
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const auto *at = reinterpret_cast<const unsigned char *>(utf8.data());
    const std::size_t size = utf8.size();
    std::size_t total = 1;
    std::size_t i = 0;
    while (i + 16 <= size) {
        Bytes lanes {};
        // At most two a byte a step: 80 steps stay under 256.
        for (int step = 0; step < 80 && i + 16 <= size; ++step, i += 16) {
            Bytes c;
            std::memcpy(&c, at + i, 16);
            const Bytes folded = c | 0x20; // "[" and "{", "]" and "}" alike
            const Bytes mark = (folded == '{') | (folded == '}') | (c == ',') | (c == ':');
            const Bytes start = (c == ' ') | (c == '\n') | (c == '\r') | (c == '\t') | (c == '"');
            lanes += (Bytes)((mark & 2) | (start & 1)); // never both
        }
        for (int lane = 0; lane < 16; ++lane) {
            total += lanes[lane];
        }
    }
    for (; i < size; ++i) {
        const unsigned char c = at[i];
        const unsigned char folded = c | 0x20;
        total += 2 * ((folded == '{') | (folded == '}') | (c == ',') | (c == ':'));
        total += (c == ' ') | (c == '\n') | (c == '\r') | (c == '\t') | (c == '"');
    }
    return total;
}

// The reader's index costs four bytes a structural character, known only once the whole text is indexed, and may
// take at most half the budget before the text is known to fit. A text up to an eighth of the budget is indexed
// within that; a longer one's count is bounded first: each is one of "[]{},:", or starts a value after one of
// those, a blank or a quote.
bool indexFits(std::string_view utf8, std::size_t room, std::size_t limit, JSONError *error)
{
    constexpr std::size_t indexBytes = 4;
    if (utf8.size() <= room / (2 * indexBytes)) {
        return true;
    }
    if (2 * indexBytes * structuralBound(utf8) <= room) {
        return true;
    }
    return refuseForCost(limit, error);
}

// Once the text is indexed, what reading it costs at the least: four bytes a structural character for the index
// and, however the text is shaped, nine for the tape and the tree (the least of them "{"a":[],…}").
bool indexedFits(std::size_t structurals, std::size_t room, std::size_t limit, JSONError *error)
{
    return (4 + 9) * structurals <= room || refuseForCost(limit, error);
}

std::size_t tapeBytes(const simdjson::dom::document &doc)
{
    return 8 * ((doc.tape[0] & simdjson::internal::JSON_VALUE_MASK) + 1);
}

// Texts up to this size leave the reader's buffers with their thread for the next; a larger one's are given back.
constexpr std::size_t keptReaderBytes = 1024 * 1024;
// A structure found ahead is of a large answer, found again soon (the next sync): its finder's buffers stay with
// the thread until releaseReaderMemory(), but past this size its index goes before the tree is built.
constexpr std::size_t keptStructureBytes = 8 * 1024 * 1024;

// Escape table: 0 writes the byte as it is, 'u' writes \u00XX, any other value writes a backslash and that byte.
struct EscapeTable
{
    std::array<char, 256> compact {};
    std::array<char, 256> pretty {};
    constexpr EscapeTable()
    {
        for (int c = 0; c < 0x20; ++c) {
            compact[c] = 'u';
        }
        compact['\b'] = 'b';
        compact['\f'] = 'f';
        compact['\n'] = 'n';
        compact['\r'] = 'r';
        compact['\t'] = 't';
        compact['"'] = '"';
        compact['\\'] = '\\';
        pretty = compact;
        compact['/'] = '/';
    }
};
constexpr EscapeTable escapeTable;

// Writes into a per-thread buffer that keeps its capacity between calls, then copies once into the result. Text
// past the end of that buffer goes to further blocks instead of growing it in place: regrowing a large buffer
// from scratch on every call (the kept one is capped) touched several times the output in fresh memory.
class Writer
{
public:
    explicit Writer(bool pretty)
        : m_pretty(pretty)
        , m_escapes(pretty ? escapeTable.pretty.data() : escapeTable.compact.data())
    {
        if (!kept().data) {
            kept().data = std::make_unique_for_overwrite<char[]>(firstBlock);
            kept().size = firstBlock;
        }
        m_begin = m_cursor = kept().data.get();
        m_end = m_begin + kept().size;
    }

    std::optional<std::string> run(const JSONValue &value)
    {
        if (!write(value, 0)) {
            return std::nullopt;
        }
        const std::size_t total = written();
        std::string result;
        result.reserve(total);
        for (const Block &block : m_full) {
            result.append(block.begin, block.used);
        }
        result.append(m_begin, m_cursor);
        keepRoomFor(total);
        return result;
    }

    // The same text copied once into the caller's storage, which `room` makes for the text's size.
    bool runInto(const JSONValue &value, const std::function<char *(std::size_t)> &room)
    {
        if (!write(value, 0)) {
            return false;
        }
        const std::size_t total = written();
        char *out = room(total);
        for (const Block &block : m_full) {
            std::memcpy(out, block.begin, block.used);
            out += block.used;
        }
        std::memcpy(out, m_begin, std::size_t(m_cursor - m_begin));
        keepRoomFor(total);
        return true;
    }

private:
    static constexpr std::size_t firstBlock = 4096;
    static constexpr std::size_t keptLimit = std::size_t(16) << 20;

    struct Kept
    {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };
    static Kept &kept()
    {
        thread_local Kept buffer;
        return buffer;
    }

    struct Block
    {
        const char *begin;
        std::size_t used;
        std::unique_ptr<char[]> owned; // null for the kept buffer
    };

    std::size_t written() const
    {
        std::size_t total = std::size_t(m_cursor - m_begin);
        for (const Block &block : m_full) {
            total += block.used;
        }
        return total;
    }

    // The next text of this size fits the kept buffer, up to a cap: a thread that once wrote something huge
    // should not keep that much memory.
    void keepRoomFor(std::size_t total)
    {
        if (total > kept().size && kept().size < keptLimit) {
            const std::size_t size = std::min(std::bit_ceil(total), keptLimit);
            m_full.clear(); // may hold the kept buffer's pointer
            kept().data = std::make_unique_for_overwrite<char[]>(size);
            kept().size = size;
        }
    }

    void reserve(std::size_t bytes)
    {
        if (std::size_t(m_end - m_cursor) >= bytes) {
            return;
        }
        std::size_t written = std::size_t(m_cursor - m_begin);
        for (const Block &block : m_full) {
            written += block.used;
        }
        m_full.push_back(Block { m_begin, std::size_t(m_cursor - m_begin), std::move(m_owned) });
        const std::size_t size = std::max(bytes, written); // blocks double the text so far: few of them
        m_owned = std::make_unique_for_overwrite<char[]>(size);
        m_begin = m_cursor = m_owned.get();
        m_end = m_begin + size;
    }

    void put(char c)
    {
        reserve(1);
        *m_cursor++ = c;
    }

    void put(const char *text, std::size_t size)
    {
        reserve(size);
        std::memcpy(m_cursor, text, size);
        m_cursor += size;
    }

    bool write(const JSONValue &value, int depth)
    {
        switch (value.kind()) {
        case JSONValue::Kind::null:
            put("null", 4);
            return true;
        case JSONValue::Kind::boolean:
            if (*value.boolValue()) {
                put("true", 4);
            } else {
                put("false", 5);
            }
            return true;
        case JSONValue::Kind::number:
            return writeNumber(*value.doubleValue());
        case JSONValue::Kind::string:
            writeString(*value.asString());
            return true;
        case JSONValue::Kind::array: {
            const JSONArray &elements = *value.asArray();
            if (elements.empty()) {
                put("[]", 2);
                return true;
            }
            put('[');
            bool first = true;
            for (const JSONValue &element : elements) {
                if (!first) {
                    put(',');
                }
                first = false;
                newline(depth + 1);
                if (!write(element, depth + 1)) {
                    return false;
                }
            }
            newline(depth);
            put(']');
            return true;
        }
        case JSONValue::Kind::object: {
            const JSONObject &members = *value.asObject();
            if (members.empty()) {
                put("{}", 2);
                return true;
            }
            put('{');
            bool first = true;
            for (const auto &[key, member] : members) {
                if (!first) {
                    put(',');
                }
                first = false;
                newline(depth + 1);
                writeString(key.view());
                if (m_pretty) {
                    put(" : ", 3);
                } else {
                    put(':');
                }
                if (!write(member, depth + 1)) {
                    return false;
                }
            }
            newline(depth);
            put('}');
            return true;
        }
        }
        return false;
    }

    void newline(int depth)
    {
        if (m_pretty) {
            reserve(1 + std::size_t(depth) * 2);
            *m_cursor++ = '\n';
            std::memset(m_cursor, ' ', std::size_t(depth) * 2);
            m_cursor += std::size_t(depth) * 2;
        }
    }

    bool writeNumber(double x)
    {
        reserve(32);
        // Integral magnitudes below 2^53 are exact integers; -0 becomes 0.
        if (x > -9007199254740992.0 && x < 9007199254740992.0) {
            const auto integral = static_cast<std::int64_t>(x);
            if (static_cast<double>(integral) == x) {
                m_cursor = std::to_chars(m_cursor, m_end, integral).ptr;
                return true;
            }
        } else if (!std::isfinite(x)) {
            return false;
        }
        // Integral values from 2^53 on take the exponent form: plain digits that long would not read back as a
        // number everywhere (simdjson refuses integers past 64 bits).
        const auto result = std::round(x) == x ? std::to_chars(m_cursor, m_end, x, std::chars_format::scientific)
                                               : std::to_chars(m_cursor, m_end, x);
        m_cursor = result.ptr;
        return true;
    }

    void writeString(std::string_view text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        const std::size_t size = text.size();
        reserve(size * 6 + 2); // every byte escaped as \u00XX at worst
        char *out = m_cursor;
        *out++ = '"';
        const char *data = text.data();
        for (std::size_t i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(data[i]);
            const char escape = m_escapes[byte];
            if (escape == 0) {
                *out++ = char(byte);
            } else if (escape == 'u') {
                out[0] = '\\';
                out[1] = 'u';
                out[2] = '0';
                out[3] = '0';
                out[4] = hex[byte >> 4];
                out[5] = hex[byte & 15];
                out += 6;
            } else {
                out[0] = '\\';
                out[1] = escape;
                out += 2;
            }
        }
        *out++ = '"';
        m_cursor = out;
    }

    bool m_pretty;
    const char *m_escapes;
    std::vector<Block> m_full; // the blocks before the current one
    std::unique_ptr<char[]> m_owned; // the current block, unless it is the kept buffer
    char *m_begin = nullptr;
    char *m_cursor = nullptr;
    char *m_end = nullptr;
};

// simdjson refuses integer literals that do not fit 64 bits, though a double holds them (near) exactly. Gives the text
// with
// ".0" after each such literal so they read as doubles; nullopt when there is none (the error stands).
std::optional<std::string> widenBigIntegers(std::string_view text)
{
    std::string widened;
    bool changed = false;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') {
                    ++i;
                }
            }
            ++i;
            continue;
        }
        if (c != '-' && !(c >= '0' && c <= '9')) {
            ++i;
            continue;
        }
        if (c == '-') {
            ++i;
        }
        const std::size_t digitsStart = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        const std::size_t digitsEnd = i;
        const bool integral = !(i < text.size() && (text[i] == '.' || text[i] == 'e' || text[i] == 'E'));
        while (i < text.size() && std::strchr("0123456789.eE+-", text[i]) && text[i] != '\0') {
            ++i;
        }
        if (integral && digitsEnd - digitsStart >= 19) {
            widened.append(text.substr(copied, digitsEnd - copied));
            widened.append(".0");
            copied = digitsEnd;
            changed = true;
        }
    }
    if (!changed) {
        return std::nullopt;
    }
    widened.append(text.substr(copied));
    return widened;
}

// Parses a path part as an index: an optional sign and one or more digits, fitting 64 bits.
std::optional<std::int64_t> pathIndex(std::string_view part)
{
    bool negative = false;
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), magnitude);
    if (error != std::errc() || end != part.data() + part.size()) {
        return std::nullopt;
    }
    if (negative) {
        if (magnitude > std::uint64_t(1) << 63) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > std::uint64_t(INT64_MAX)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

} // namespace

namespace
{

struct ArenaChunk
{
    std::atomic<std::uint32_t> live; // blocks not yet freed, plus one while the reader still carves from it
    std::uint32_t size;
};

// An object block carved from a slab has this bit set in its capacity, which then also holds how far back its
// slab starts (in 8-byte steps, bits 16 to 30) below the capacity itself (bits 0 to 15): no pointer per object.
constexpr std::uint32_t carvedBit = 0x80000000u;
constexpr std::size_t maxObjectCapacity = carvedBit - 1;
constexpr std::uint32_t carvedCapacityMask = 0xffffu;
constexpr int carvedOffsetShift = 16;
constexpr std::size_t carvedOffsetLimit = std::size_t(1) << 15; // in 8-byte steps

// Carves one document's object blocks out of slabs: one allocation for many objects, and freeing a document
// returns slabs instead of walking the allocator's free lists for every object. Slabs grow with the document,
// so a small one (an event) pins little memory.
class Arena
{
public:
    ~Arena() { seal(); }

    void *take(std::size_t bytes)
    {
        bytes = (bytes + 7) & ~std::size_t(7);
        if (std::size_t(m_end - m_cursor) < bytes) {
            if (bytes > maxChunk / 4) {
                return nullptr; // a large object gets a block of its own
            }
            next(bytes);
        }
        void *taken = m_cursor;
        m_cursor += bytes;
        // Only this thread can see the slab until the document is handed out, so a plain count will do.
        m_chunk->live.store(m_chunk->live.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return taken;
    }

    ArenaChunk *chunk() const noexcept { return m_chunk; }

    // Ends a document: its slab is carved no more, and goes once its objects have.
    void seal() noexcept
    {
        drop();
        m_nextSize = minChunk;
    }

    static void release(ArenaChunk *chunk, std::uint32_t count = 1) noexcept
    {
        if (chunk->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
            ::operator delete(chunk);
        }
    }

    // While a tree is freed, its blocks go back to their slab in runs: the blocks of one slab were carved in the
    // order a tree is walked, so one count per run stands in for one atomic step per object.
    class ReleaseBatch
    {
    public:
        ReleaseBatch() noexcept { ++s_state.depth; }
        ~ReleaseBatch()
        {
            if (--s_state.depth == 0) {
                flush();
            }
        }
        ReleaseBatch(const ReleaseBatch &) = delete;
        ReleaseBatch &operator=(const ReleaseBatch &) = delete;

        static void release(ArenaChunk *chunk) noexcept
        {
            if (s_state.depth == 0) {
                Arena::release(chunk);
                return;
            }
            if (chunk != s_state.chunk) {
                flush();
                s_state.chunk = chunk;
            }
            ++s_state.count;
        }

    private:
        static void flush() noexcept
        {
            if (s_state.chunk) {
                Arena::release(s_state.chunk, s_state.count);
                s_state.chunk = nullptr;
                s_state.count = 0;
            }
        }

        struct State
        {
            std::uint32_t depth;
            std::uint32_t count;
            ArenaChunk *chunk;
        };
        static thread_local inline State s_state {};
    };

private:
    static constexpr std::size_t minChunk = 512;
    static constexpr std::size_t maxChunk = 64 * 1024; // below the allocator's threshold for mapping pages

    void drop() noexcept
    {
        if (m_chunk) {
            release(m_chunk);
            m_chunk = nullptr;
            m_cursor = m_end = nullptr;
        }
    }

    void next(std::size_t bytes)
    {
        drop();
        const std::size_t size = std::max(m_nextSize, bytes + sizeof(ArenaChunk));
        m_nextSize = std::min(size * 2, maxChunk);
        void *memory = ::operator new(size);
        m_chunk = new (memory) ArenaChunk { .live = 1, .size = std::uint32_t(size) };
        m_cursor = static_cast<char *>(memory) + sizeof(ArenaChunk);
        m_end = static_cast<char *>(memory) + size;
    }

    ArenaChunk *m_chunk = nullptr;
    char *m_cursor = nullptr;
    char *m_end = nullptr;
    std::size_t m_nextSize = minChunk;
};

Arena &threadArena()
{
    thread_local Arena arena;
    return arena;
}

}

namespace
{

// What a read may spend, and has: the reader's own buffers (transient) and the tree.
struct Spending
{
    std::size_t limit = SIZE_MAX;
    std::size_t spent = 0;
    std::size_t transient = 0;
};
struct OverBudget
{
};

}

// Builds trees straight from simdjson's tape: every value is constructed where it will live, and object members
// are ordered by key before they are built, so no built value is moved or sorted afterwards.
class JSONTreeBuilder
{
public:
    static void build(simdjson::dom::element element, JSONValue &out)
    {
        using simdjson::dom::element_type;
        switch (element.type()) {
        case element_type::NULL_VALUE:
            return;
        case element_type::BOOL:
            out.m_bool = element.get_bool().value_unsafe();
            out.m_kind = JSONValue::Kind::boolean;
            return;
        case element_type::INT64:
            out.m_number = static_cast<double>(element.get_int64().value_unsafe());
            out.m_kind = JSONValue::Kind::number;
            return;
        case element_type::UINT64:
            out.m_number = static_cast<double>(element.get_uint64().value_unsafe());
            out.m_kind = JSONValue::Kind::number;
            return;
        case element_type::DOUBLE:
            out.m_number = element.get_double().value_unsafe();
            out.m_kind = JSONValue::Kind::number;
            return;
        case element_type::STRING: {
            const std::string_view text = element.get_string().value_unsafe();
            addTransient(tapeTextCost(text.size())); // checked with the next part spent
            if (text.size() > PermanentTexts::maxLength) {
                if (s_shareLongTexts) {
                    texts().internLater(out, text);
                } else {
                    spend(textCost(text.size()));
                    out.m_text = detail::JSONSharedText::make(std::string(text));
                    out.m_kind = JSONValue::Kind::string;
                }
                return;
            }
            setText(out, text);
            return;
        }
        case element_type::ARRAY: {
            const simdjson::dom::array source = element.get_array().value_unsafe();
            out.m_kind = JSONValue::Kind::array;
            out.m_array = nullptr;
            if (!(source.begin() != source.end())) {
                return; // an empty array takes no block
            }
            out.m_array = new JSONArray();
            JSONArray &elements = *out.m_array;
            // The elements must never move, as texts interned later point at them: size() saturates on huge arrays.
            std::size_t size = source.size();
            if (size >= 0xffffff) {
                size = std::size_t(std::distance(source.begin(), source.end()));
            }
            spend(arrayCost(size));
            elements.reserve(size);
            for (simdjson::dom::element child : source) {
                build(child, elements.emplace_back());
            }
            return;
        }
        case element_type::OBJECT:
            buildObject(element.get_object().value_unsafe(), out);
            return;
        }
    }

    // The first (up to) eight bytes in memory order, zero beyond the text's end, assembled from at most two
    // overlapping loads in registers: bytes copied to the stack and read back as one word stall store forwarding.
    static std::uint64_t firstBytes(std::string_view text) noexcept
    {
        const char *data = text.data();
        const std::size_t size = text.size();
        const auto load = [data]<class Word>(Word, std::size_t at) {
            Word word;
            std::memcpy(&word, data + at, sizeof word);
            return std::uint64_t(word);
        };
        if constexpr (std::endian::native == std::endian::little) {
            if (size >= 8) {
                return load(std::uint64_t(), 0);
            }
            if (size >= 4) {
                return load(std::uint32_t(), 0) | (load(std::uint32_t(), size - 4) << (8 * (size - 4)));
            }
            if (size >= 2) {
                return load(std::uint16_t(), 0) | (load(std::uint16_t(), size - 2) << (8 * (size - 2)));
            }
            return size == 1 ? std::uint64_t(static_cast<unsigned char>(data[0])) : 0;
        } else {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < std::min<std::size_t>(size, 8); ++i) {
                word |= std::uint64_t(static_cast<unsigned char>(data[i])) << (8 * i);
            }
            return word;
        }
    }

    // Whether two texts of the same size, whose first eight bytes are known to match, are equal.
    static bool sameAfterFirstBytes(const char *a, const char *b, std::size_t size) noexcept
    {
        for (std::size_t i = 8; i < size; i += 8) {
            const std::size_t at = std::min(i, size - 8); // the last word may overlap the one before
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a + at, 8);
            std::memcpy(&y, b + at, 8);
            if (x != y) {
                return false;
            }
        }
        return true;
    }

    // Eight bytes at a time, mixed by multiplication: texts here are short, and any spread will do.
    static std::size_t textHash(std::string_view text) noexcept
    {
        std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ text.size();
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
            hash ^= hash >> 32;
        }
        const std::uint64_t tail = firstBytes(text.substr(i));
        hash = (hash ^ tail) * 0xc4ceb9fe1a85ec53ULL;
        return std::size_t(hash ^ (hash >> 29));
    }

    // Open addressing on (hash, text); a table never removes single entries, only all at once.
    class SlotTable
    {
    public:
        detail::JSONSharedText *find(std::string_view text, std::size_t hash) const
        {
            if (m_slots.empty()) {
                return nullptr;
            }
            const std::size_t mask = m_slots.size() - 1;
            for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
                const Slot &slot = m_slots[i];
                if (!slot.text) {
                    return nullptr;
                }
                if (slot.hash == hash && slot.text->text == text) {
                    return slot.text;
                }
            }
        }

        // The first slot a lookup of this hash reads, or nullptr while the table has none.
        const void *slotFor(std::size_t hash) const noexcept
        {
            return m_slots.empty() ? nullptr : &m_slots[hash & (m_slots.size() - 1)];
        }
        // The text in that slot, or nullptr.
        const detail::JSONSharedText *firstText(std::size_t hash) const noexcept
        {
            return m_slots.empty() ? nullptr : m_slots[hash & (m_slots.size() - 1)].text;
        }

        void insert(detail::JSONSharedText *text, std::size_t hash)
        {
            if ((m_used.size() + 1) * 2 > m_slots.size()) {
                grow();
            }
            place(text, hash);
        }

        // Hands each text to `release`, then empties the table; the slots stay for the next document, unless a
        // huge one grew them.
        template <class Release> void clear(Release release) noexcept
        {
            for (const std::uint32_t i : m_used) {
                release(m_slots[i].text);
                m_slots[i].text = nullptr;
            }
            m_used.clear();
            if (m_slots.size() > keptSlots) {
                std::vector<Slot>().swap(m_slots);
                std::vector<std::uint32_t>().swap(m_used);
            }
        }

    private:
        struct Slot
        {
            std::size_t hash = 0;
            detail::JSONSharedText *text = nullptr;
        };
        static constexpr std::size_t keptSlots = std::size_t(1) << 16;

        void place(detail::JSONSharedText *text, std::size_t hash)
        {
            const std::size_t mask = m_slots.size() - 1;
            std::size_t i = hash & mask;
            while (m_slots[i].text) {
                i = (i + 1) & mask;
            }
            m_slots[i] = { hash, text };
            m_used.push_back(std::uint32_t(i));
        }

        void grow()
        {
            std::vector<Slot> old(std::max<std::size_t>(m_slots.size() * 2, 1024));
            old.swap(m_slots);
            m_used.clear();
            for (const Slot &slot : old) {
                if (slot.text) {
                    place(slot.text, slot.hash);
                }
            }
        }

        std::vector<Slot> m_slots;
        std::vector<std::uint32_t> m_used; // the filled slots, so a small document clears only its own
    };

    // The process's permanent texts: made on first sight while there is room, never freed. Reached through
    // each thread's own table, so only a text new to the thread takes the lock.
    class PermanentTexts
    {
    public:
        static constexpr std::size_t maxLength = 24;
        static constexpr std::size_t maxCount = 8192;

        static PermanentTexts &instance()
        {
            static PermanentTexts *pool = new PermanentTexts; // outlives every thread that holds its texts
            return *pool;
        }

        // Whether the text is one of the pool's, which are never counted down nor freed. Its count still goes up
        // with every copy; it means nothing, and wrapping around is harmless.
        static bool holds(const detail::JSONSharedText *text) noexcept
        {
            const auto *slab = s_slab.load(std::memory_order_acquire);
            return slab && text >= slab && text < slab + maxCount;
        }

        // The permanent text, or nullptr once the pool is full.
        detail::JSONSharedText *obtain(std::string_view text, std::size_t hash)
        {
            const std::lock_guard lock(m_mutex);
            if (detail::JSONSharedText *found = m_table.find(text, hash)) {
                return found;
            }
            if (m_count >= maxCount) {
                return nullptr;
            }
            if (!m_slab) {
                // Reserved at once so that holds() is one range check; pages are touched only as texts arrive.
                m_slab
                    = static_cast<detail::JSONSharedText *>(::operator new(maxCount * sizeof(detail::JSONSharedText)));
                s_slab.store(m_slab, std::memory_order_release);
            }
            auto *made = new (m_slab + m_count) detail::JSONSharedText { .references = 1, .text = std::string(text) };
            m_table.insert(made, hash);
            ++m_count;
            return made;
        }

        // Hands each text of the pool to `each`.
        template <class Each> void forEach(Each each)
        {
            const std::lock_guard lock(m_mutex);
            for (std::size_t i = 0; i < m_count; ++i) {
                each(m_slab + i);
            }
        }

    private:
        static inline std::atomic<const detail::JSONSharedText *> s_slab { nullptr };
        std::mutex m_mutex;
        SlotTable m_table;
        detail::JSONSharedText *m_slab = nullptr;
        std::size_t m_count = 0;
    };

    // Texts repeat across a document (keys in every resource, ids of referenced resources): each distinct one is
    // made once per document and shared, and a short one once per process.
    class TextTable
    {
    public:
        ~TextTable() { clear(); }

        // `key` picks a look-aside table of its own for object keys: a document's few distinct keys then stay
        // there, whatever run of one-off names its values bring.
        detail::JSONSharedText *intern(std::string_view text, bool key = false)
        {
            const bool short_ = text.size() <= PermanentTexts::maxLength;
            Recent *recent = nullptr;
            std::uint64_t head = 0;
            if (short_) {
                // Most short texts are ones seen just before: a direct-mapped look on their first bytes.
                head = firstBytes(text);
                const std::size_t slot = ((head ^ text.size()) * 0x9e3779b97f4a7c15ULL) >> (64 - recentBits);
                recent = key ? &m_recentKeys[slot & (m_recentKeys.size() - 1)] : &m_recent[slot];
                if (recent->text && recent->head == head && recent->size == text.size()
                    && sameAfterFirstBytes(recent->text->text.data(), text.data(), text.size())) {
                    return recent->text;
                }
            }
            const std::size_t hash = textHash(text);
            // Until the pool is full no short text is the document's own, so the pool is asked first.
            if (short_) {
                if (detail::JSONSharedText *known = permanentFor(text, hash)) {
                    *recent = { head, text.size(), known };
                    return known;
                }
            }
            return documentText(text, hash);
        }

        // The process's permanent text for a short text, made while the pool has room; nullptr for a long text
        // or once the pool is full and lacks it. For keys made outside a document, which must not join its table.
        detail::JSONSharedText *permanent(std::string_view text)
        {
            if (text.size() > PermanentTexts::maxLength) {
                return nullptr;
            }
            const std::uint64_t head = firstBytes(text);
            const std::size_t slot = ((head ^ text.size()) * 0x9e3779b97f4a7c15ULL) >> (64 - recentBits);
            Recent &recent = m_recentKeys[slot & (m_recentKeys.size() - 1)];
            if (recent.text && recent.head == head && recent.size == text.size()
                && sameAfterFirstBytes(recent.text->text.data(), text.data(), text.size())) {
                return recent.text;
            }
            detail::JSONSharedText *found = permanentFor(text, textHash(text));
            if (found) {
                recent = { head, text.size(), found };
            }
            return found;
        }

        // A long text is rarely one seen just before, and its lookup waits on memory: the table's slot and the
        // text in it. So its value is filled a few long texts later, with both already fetched meanwhile, and
        // stays null until then.
        void internLater(JSONValue &out, std::string_view text)
        {
            Later &entry = m_later[m_laterCount++ % laterDepth];
            if (m_laterCount > laterDepth) {
                fill(entry);
            }
            entry = { &out, text, textHash(text) };
            __builtin_prefetch(m_document.slotFor(entry.hash));
            if (m_laterCount >= 2) {
                const Later &older = m_later[(m_laterCount - 2) % laterDepth];
                if (const detail::JSONSharedText *seen = m_document.firstText(older.hash)) {
                    __builtin_prefetch(seen);
                }
            }
            if (m_laterCount >= 3) {
                const Later &older = m_later[(m_laterCount - 3) % laterDepth];
                if (const detail::JSONSharedText *seen = m_document.firstText(older.hash)) {
                    __builtin_prefetch(seen->text.data());
                }
            }
        }

        // Fills every value still waiting for its text.
        void fillLater()
        {
            const std::size_t first = m_laterCount > laterDepth ? m_laterCount - laterDepth : 0;
            for (std::size_t i = first; i < m_laterCount; ++i) {
                fill(m_later[i % laterDepth]);
            }
            m_laterCount = 0;
        }

        // Forgets the waiting values, which stay null: the tree they belong to is being dropped.
        void dropLater() noexcept { m_laterCount = 0; }

        // Lets go of the document's texts, which live on in the tree.
        void clear() noexcept
        {
            m_document.clear([](detail::JSONSharedText *text) { detail::JSONSharedText::release(text); });
        }

    private:
        // Asks the pool while it may still grow.
        detail::JSONSharedText *permanentFor(std::string_view text, std::size_t hash)
        {
            if (detail::JSONSharedText *known = m_permanent.find(text, hash)) {
                return known;
            }
            if (m_wholePool) {
                return nullptr;
            }
            PermanentTexts &pool = PermanentTexts::instance();
            if (detail::JSONSharedText *made = pool.obtain(text, hash)) {
                m_permanent.insert(made, hash);
                return made;
            }
            // A full pool never changes again: once this thread's table holds all of it, a text missing there is
            // missing from the pool, and the pool's lock is taken no more.
            pool.forEach([this](detail::JSONSharedText *known) {
                const std::size_t knownHash = textHash(known->text);
                if (!m_permanent.find(known->text, knownHash)) {
                    m_permanent.insert(known, knownHash);
                }
            });
            m_wholePool = true;
            return nullptr;
        }

        struct Later
        {
            JSONValue *out;
            std::string_view text;
            std::size_t hash;
        };
        static constexpr std::size_t laterDepth = 4;

        void fill(const Later &entry)
        {
            entry.out->m_text = documentText(entry.text, entry.hash);
            entry.out->m_kind = JSONValue::Kind::string;
        }

        // The document's own text, made on first sight and kept by the table; the caller gets a reference of its
        // own.
        detail::JSONSharedText *documentText(std::string_view text, std::size_t hash)
        {
            detail::JSONSharedText *shared = m_document.find(text, hash);
            if (!shared) {
                spend(textCost(text.size()) + sharedSlotCost);
                shared = detail::JSONSharedText::make(std::string(text)); // the table's reference
                m_document.insert(shared, hash);
            }
            detail::JSONSharedText::retain(shared);
            return shared;
        }

        std::array<Later, laterDepth> m_later {};
        std::size_t m_laterCount = 0;

        struct Recent
        {
            std::uint64_t head = 0;
            std::size_t size = 0;
            detail::JSONSharedText *text = nullptr; // always a permanent one
        };
        static constexpr int recentBits = 9;

        std::array<Recent, std::size_t(1) << recentBits> m_recent {};
        std::array<Recent, 256> m_recentKeys {};
        SlotTable m_permanent; // never cleared: the pool keeps its texts
        bool m_wholePool = false; // whether m_permanent holds every text of the full pool
        SlotTable m_document;
    };

    static TextTable &texts()
    {
        thread_local TextTable table;
        return table;
    }

    static void setText(JSONValue &out, std::string_view text)
    {
        out.m_text = texts().intern(text);
        out.m_kind = JSONValue::Kind::string;
    }

    static JSONKey makeKey(std::string_view text) { return JSONKey(texts().intern(text, true)); }
    static detail::JSONSharedText *permanentText(std::string_view text) { return texts().permanent(text); }
    // An object of a few members given in any order, the later of two equal keys winning.
    template <class Members> static JSONObject fewMembers(const Members &members);

    static bool isPermanent(const detail::JSONSharedText *text) noexcept { return PermanentTexts::holds(text); }

    // Object blocks: carved from the document's slab while reading, else allocated one by one.
    static JSONObject::Block *carve(std::size_t capacity)
    {
        if (capacity > carvedCapacityMask) {
            return JSONObject::allocate(capacity); // refuses what no block can hold
        }
        const std::size_t bytes = sizeof(JSONObject::Block) + capacity * sizeof(JSONObject::value_type);
        Arena &arena = threadArena();
        void *memory = arena.take(bytes);
        if (!memory) {
            return JSONObject::allocate(capacity);
        }
        const std::size_t offset
            = std::size_t(static_cast<char *>(memory) - reinterpret_cast<char *>(arena.chunk())) / 8;
        static_assert(64 * 1024 / 8 < carvedOffsetLimit, "a slab's blocks must be able to name their slab");
        return new (memory) JSONObject::Block { .size = 0,
            .capacity = std::uint32_t(capacity) | (std::uint32_t(offset) << carvedOffsetShift) | carvedBit };
    }

    static std::size_t blockCapacity(const JSONObject::Block *block) noexcept
    {
        if (!block) {
            return 0;
        }
        return block->capacity & carvedBit ? block->capacity & carvedCapacityMask : block->capacity;
    }

    static void free(JSONObject::Block *block) noexcept
    {
        if (!block) {
            return;
        }
        if (block->capacity & carvedBit) {
            const std::size_t offset = (block->capacity & ~carvedBit) >> carvedOffsetShift;
            Arena::ReleaseBatch::release(reinterpret_cast<ArenaChunk *>(reinterpret_cast<char *>(block) - offset * 8));
        } else {
            ::operator delete(block);
        }
    }

    // Freeing a whole tree visits every value: permanent texts and values without a payload are passed over
    // without a call.
    static void destroyMembers(JSONObject::value_type *members, std::size_t count) noexcept
    {
        for (std::size_t i = 0; i < count; ++i) {
            JSONObject::value_type &member = members[i];
            if (detail::JSONSharedText *key = member.first.m_text; key && !isPermanent(key)) {
                dropReference(key);
            }
            JSONValue &value = member.second;
            if (value.m_kind == JSONValue::Kind::string) {
                if (!isPermanent(value.m_text)) {
                    dropReference(value.m_text);
                }
            } else if (value.m_kind > JSONValue::Kind::string) {
                value.destroyPayload();
            }
        }
    }

    static void dropReference(detail::JSONSharedText *text) noexcept
    {
        if (text->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete text;
        }
    }

    // The tree of a document simdjson has read.
    // A document below this size is too small to repeat a long text often enough to pay for a table lookup per
    // text (an event from the stream, a write's answer): its long texts are made as they come.
    static constexpr std::size_t sharedTextsFrom = 16 * 1024;

    // The tree of a document simdjson has read, or nullopt once building it would spend past the budget;
    // `readerBytes` is what the reader's index and tape of the text already take. The budget's `spent` grows by
    // what the tree holds.
    static std::optional<JSONValue> treeOf(
        simdjson::dom::element root, std::size_t textSize, JSONReadBudget &budget, std::size_t readerBytes)
    {
        s_shareLongTexts = textSize >= sharedTextsFrom;
        s_spending = Spending { .limit = budget.limit, .spent = budget.spent + readerBytes, .transient = readerBytes };
        JSONValue tree;
        try {
            build(root, tree);
            texts().fillLater();
        } catch (const OverBudget &) {
            texts().dropLater(); // they point into the tree that is being dropped
            pendingMembers().clear();
            tree = JSONValue();
            finish();
            s_spending = Spending {};
            return std::nullopt;
        } catch (...) {
            texts().dropLater();
            pendingMembers().clear();
            s_spending = Spending {};
            throw;
        }
        finish();
        budget.spent = s_spending.spent - s_spending.transient;
        s_spending = Spending {};
        return tree;
    }

    // Gives back the builder's buffers that a large document grew.
    static void releaseBuffers() noexcept
    {
        std::vector<Pending> &pending = pendingMembers();
        if (pending.empty() && pending.capacity() > keptPendingMembers) {
            std::vector<Pending>().swap(pending);
        }
    }

    // Ends one document: the table lets go of its texts, which live on in the tree.
    static void finish()
    {
        texts().clear();
        threadArena().seal();
    }

private:
    static thread_local inline bool s_shareLongTexts = true;
    static thread_local inline Spending s_spending {};

    // What the tree takes for each part, as the allocator hands it out (a block's header and rounding included).
    static constexpr std::size_t arrayCost(std::size_t elements) noexcept
    {
        return 32 + (elements == 0 ? 0 : 16 + 16 * elements);
    }
    static constexpr std::size_t memberCost = sizeof(JSONKey) + sizeof(JSONValue);
    static constexpr std::size_t blockCost = 8;
    // A text the tree owns: its shared node and, past the string's own room, its heap copy.
    static constexpr std::size_t textCost(std::size_t size) noexcept { return 48 + (size > 15 ? size + 17 : 0); }
    // A document text's share of the table that finds it again (slots kept at most half full).
    static constexpr std::size_t sharedSlotCost = 40;
    // A string or key on the reader's tape: its length, its bytes and an ending zero.
    static constexpr std::size_t tapeTextCost(std::size_t size) noexcept { return size + 5; }
    // A member waiting on the stack below until its object is built.
    static constexpr std::size_t pendingCost = 40;
    static constexpr std::size_t keptPendingMembers = 4096;

    static void spend(std::size_t bytes)
    {
        s_spending.spent += bytes;
        if (s_spending.spent > s_spending.limit) [[unlikely]] {
            throw OverBudget {};
        }
    }
    static void spendTransient(std::size_t bytes)
    {
        s_spending.transient += bytes;
        spend(bytes);
    }
    static void addTransient(std::size_t bytes) noexcept
    {
        s_spending.transient += bytes;
        s_spending.spent += bytes;
    }
    // Throws when spending `bytes` more would pass the budget, spending nothing.
    static void checkAhead(std::size_t bytes)
    {
        if (s_spending.spent + bytes > s_spending.limit) [[unlikely]] {
            throw OverBudget {};
        }
    }
    static void refundTransient(std::size_t bytes) noexcept
    {
        s_spending.transient -= bytes;
        s_spending.spent -= bytes;
    }

    struct Pending
    {
        std::uint64_t prefix; // the key's first eight bytes, big-endian, so most comparisons need no memcmp
        std::string_view key;
        simdjson::dom::element value;
        std::uint32_t input; // its place in the object as written
    };

    // One stack of pending members per thread, shared by every level; indexes stay valid as it grows.
    static std::vector<Pending> &pendingMembers()
    {
        thread_local std::vector<Pending> pending;
        return pending;
    }

    static bool keyLess(const Pending &a, const Pending &b)
    {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        return a.key < b.key;
    }

    static std::uint64_t keyPrefix(std::string_view key) { return prefixOf(firstBytes(key)); }

    // The first bytes as a big-endian number, so that numbers order as the texts do.
    static std::uint64_t prefixOf(std::uint64_t firstBytes) noexcept
    {
        if constexpr (std::endian::native == std::endian::little) {
            return __builtin_bswap64(firstBytes);
        } else {
            std::uint64_t prefix = 0;
            for (int i = 0; i < 8; ++i) {
                prefix = (prefix << 8) | ((firstBytes >> (8 * i)) & 0xff);
            }
            return prefix;
        }
    }

    // Objects of one shape, the same keys in the same order, fill a bridge's answer. Each shape's interned keys
    // and order by key are worked out once and remembered, so a repeat is checked against its bytes, neither
    // interned nor sorted. Only shapes of permanent keys are kept, so a remembered text never goes.
    struct Shape
    {
        static constexpr std::size_t maxMembers = 24;
        std::uint64_t hash = 0;
        std::uint32_t count = 0;
        std::array<std::uint8_t, maxMembers> order {}; // the written place of each member, in key order
        std::array<std::uint8_t, maxMembers> sizes {}; // in written order, as are the two below
        std::array<std::uint64_t, maxMembers> prefixes {};
        std::array<detail::JSONSharedText *, maxMembers> keys {};

        bool matches(std::uint64_t hashed, const Pending *members, std::size_t size) const noexcept
        {
            if (hash != hashed || count != size) {
                return false;
            }
            for (std::size_t k = 0; k < size; ++k) {
                const std::string_view key = members[k].key;
                if (members[k].prefix != prefixes[k] || key.size() != sizes[k]
                    || (key.size() > 8 && !sameAfterFirstBytes(key.data(), keys[k]->text.data(), key.size()))) {
                    return false;
                }
            }
            return true;
        }
    };

    static Shape &shapeFor(std::uint64_t hash) noexcept
    {
        thread_local std::array<Shape, 128> shapes {};
        static_assert(sizeof shapes / sizeof(Shape) == 128);
        // Multiplying carries every bit of the hash upwards: the top bits pick the slot.
        return shapes[(hash * 0x9e3779b97f4a7c15ULL) >> 57];
    }

    static void buildObject(simdjson::dom::object source, JSONValue &out)
    {
        std::vector<Pending> &pending = pendingMembers();
        const std::size_t base = pending.size();
        std::uint64_t hash = 0x9e3779b97f4a7c15ULL;
        std::size_t keyBytes = 0;
        for (simdjson::dom::key_value_pair member : source) {
            keyBytes += member.key.size();
            if (((pending.size() - base) & 4095) == 4095) {
                checkAhead((pending.size() - base) * (memberCost + pendingCost + tapeTextCost(0)) + keyBytes);
            }
            const std::uint64_t prefix = keyPrefix(member.key);
            hash = (hash ^ prefix ^ (std::uint64_t(member.key.size()) << 56)) * 0xff51afd7ed558ccdULL;
            pending.push_back({ prefix, member.key, member.value, std::uint32_t(pending.size() - base) });
        }
        const std::size_t end = pending.size();
        const std::size_t count = end - base;
        // The members' keys on the tape and their places below are the reader's; their places in the block the
        // tree's.
        addTransient(count * (pendingCost + tapeTextCost(0)) + keyBytes);
        spend(count * memberCost);
        new (&out.m_object) JSONObject();
        out.m_kind = JSONValue::Kind::object;
        if (count == 0) {
            return; // an empty object takes no block
        }
        spend(blockCost);
        JSONObject &object = out.m_object;
        Shape &shape = shapeFor(hash);
        if (shape.matches(hash, pending.data() + base, count)) {
            object.m_block = carve(count);
            JSONObject::value_type *members = object.members();
            // Every key first: a nested object may take this shape's slot over while the values are built.
            const std::array<std::uint8_t, Shape::maxMembers> order = shape.order;
            for (std::size_t k = 0; k < count; ++k) {
                new (members + k) JSONObject::value_type(std::piecewise_construct,
                    std::forward_as_tuple(JSONKey(shape.keys[order[k]])), std::forward_as_tuple());
            }
            object.m_block->size = std::uint32_t(count);
            for (std::size_t k = 0; k < count; ++k) {
                build(pending[base + order[k]].value, members[k].second);
            }
            pending.resize(base);
            refundTransient(pendingCost * count);
            return;
        }

        const auto begin = pending.begin() + std::ptrdiff_t(base);
        if (!std::is_sorted(begin, pending.end(), keyLess)) {
            if (count <= 24) {
                // Stable, so a repeated key keeps its input order and the last one can win below.
                for (auto it = begin + 1; it < pending.end(); ++it) {
                    const Pending moving = *it;
                    auto hole = it;
                    for (; hole != begin && keyLess(moving, *(hole - 1)); --hole) {
                        *hole = *(hole - 1);
                    }
                    *hole = moving;
                }
            } else {
                std::stable_sort(begin, pending.end(), keyLess);
            }
        }
        object.m_block = carve(count);
        JSONObject::value_type *members = object.members();
        bool learnable = count <= Shape::maxMembers;
        for (std::size_t i = base; i < end; ++i) {
            if (i + 1 < end && pending[i + 1].key == pending[i].key) {
                learnable = false;
                continue; // a repeated key keeps its later value
            }
            auto *member = new (members + object.m_block->size) JSONObject::value_type(
                std::piecewise_construct, std::forward_as_tuple(makeKey(pending[i].key)), std::forward_as_tuple());
            ++object.m_block->size;
            learnable = learnable && isPermanent(member->first.m_text);
            build(pending[i].value, member->second);
        }
        if (learnable) {
            for (std::size_t k = 0; k < count; ++k) {
                const Pending &member = pending[base + k];
                shape.order[k] = std::uint8_t(member.input);
                shape.sizes[member.input] = std::uint8_t(member.key.size());
                shape.prefixes[member.input] = member.prefix;
                shape.keys[member.input] = members[k].first.m_text;
            }
            shape.count = std::uint32_t(count);
            shape.hash = hash;
        }
        pending.resize(base);
        refundTransient(pendingCost * count);
    }
};

// Shared texts

namespace detail
{

JSONSharedText *JSONSharedText::make(std::string text)
{
    return new JSONSharedText { .references = 1, .text = std::move(text) };
}

void JSONSharedText::release(JSONSharedText *shared) noexcept
{
    if (JSONTreeBuilder::isPermanent(shared)) {
        return;
    }
    if (shared->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete shared;
    }
}

const std::string &emptyText() noexcept
{
    static const std::string empty;
    return empty;
}

}

JSONKey::JSONKey(std::string text)
{
    // Keys repeat through the program's own bodies ("on", "dimming"): a short one is the process's permanent text,
    // with nothing to allocate or free.
    if (!text.empty()) {
        m_text = JSONTreeBuilder::permanentText(text);
        if (!m_text) {
            m_text = detail::JSONSharedText::make(std::move(text));
        }
    }
}

// JSONObject

namespace
{

std::string_view keyOf(const JSONObject::value_type &member)
{
    return member.first.view();
}

// Byte order, as std::string_view compares. Keys are short and mostly differ in their first bytes, where a
// call to memcmp would cost more than the comparison.
inline bool keyBefore(std::string_view a, std::string_view b) noexcept
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        }
    }
    return a.size() < b.size();
}

// The same bytes, compared inline for the same reason.
inline bool sameKey(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}
}

// Sorted in place as they come, in one block of their number: a body built in code has a handful of members, so
// this costs less than a sort's own buffer.
template <class Members> JSONObject JSONTreeBuilder::fewMembers(const Members &members)
{
    JSONObject object;
    if (members.size() == 0) {
        return object;
    }
    object.m_block = JSONObject::allocate(members.size());
    JSONObject::value_type *items = object.members();
    std::uint32_t &count = object.m_block->size;
    for (const auto &[key, value] : members) {
        const std::string_view text(key);
        std::uint32_t at = count;
        while (at > 0 && keyBefore(text, keyOf(items[at - 1]))) {
            --at;
        }
        if (at > 0 && sameKey(keyOf(items[at - 1]), text)) {
            items[at - 1].second = value;
            continue;
        }
        for (std::uint32_t i = count; i > at; --i) {
            using Member = JSONObject::value_type;
            new (items + i) Member(std::move(items[i - 1]));
            items[i - 1].~Member();
        }
        new (items + at) JSONObject::value_type(JSONKey(key), value);
        ++count;
    }
    return object;
}

JSONObject::Block *JSONObject::allocate(std::size_t capacity)
{
    if (capacity > maxObjectCapacity) {
        throw std::length_error("JSON object too large");
    }
    static_assert(sizeof(Block) % alignof(value_type) == 0);
    void *memory = ::operator new(sizeof(Block) + capacity * sizeof(value_type));
    return new (memory) Block { .size = 0, .capacity = std::uint32_t(capacity) };
}

JSONObject::value_type *JSONObject::members() const noexcept
{
    return m_block ? reinterpret_cast<value_type *>(m_block + 1) : nullptr;
}

std::size_t JSONObject::size() const noexcept
{
    return m_block ? m_block->size : 0;
}

JSONObject::const_iterator JSONObject::begin() const noexcept
{
    return members();
}

JSONObject::JSONObject(std::initializer_list<value_type> members)
    : JSONObject(JSONTreeBuilder::fewMembers(members))
{
}

JSONObject::JSONObject(const JSONObject &other)
{
    if (other.empty()) {
        return;
    }
    m_block = allocate(other.size());
    value_type *target = members();
    for (const value_type &member : other) {
        new (target + m_block->size) value_type(member);
        ++m_block->size;
    }
}

JSONObject &JSONObject::operator=(const JSONObject &other)
{
    if (this != &other) {
        JSONObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JSONObject &JSONObject::operator=(JSONObject &&other) noexcept
{
    if (this != &other) {
        JSONObject taken(std::move(other)); // other may live inside this object
        clear();
        JSONTreeBuilder::free(m_block);
        m_block = std::exchange(taken.m_block, nullptr);
    }
    return *this;
}

JSONObject::~JSONObject()
{
    if (m_block) {
        const Arena::ReleaseBatch batch;
        JSONTreeBuilder::destroyMembers(members(), m_block->size);
        JSONTreeBuilder::free(m_block);
    }
}

void JSONObject::clear() noexcept
{
    if (!m_block) {
        return;
    }
    value_type *items = members();
    for (std::uint32_t i = 0; i < m_block->size; ++i) {
        items[i].~value_type();
    }
    m_block->size = 0;
}

void JSONObject::regrow(std::size_t capacity)
{
    Block *grown = allocate(capacity);
    auto *target = reinterpret_cast<value_type *>(grown + 1);
    value_type *source = members();
    const std::size_t count = size();
    for (std::size_t i = 0; i < count; ++i) {
        new (target + i) value_type(std::move(source[i]));
        source[i].~value_type();
    }
    grown->size = std::uint32_t(count);
    JSONTreeBuilder::free(m_block);
    m_block = grown;
}

void JSONObject::reserve(std::size_t count)
{
    if (count > JSONTreeBuilder::blockCapacity(m_block)) {
        regrow(count);
    }
}

JSONObject JSONObject::fromUnsorted(Storage members)
{
    const auto less = [](const Storage::value_type &a, const Storage::value_type &b) { return a.first < b.first; };
    std::stable_sort(members.begin(), members.end(), less);
    JSONObject object;
    object.reserve(members.size());
    value_type *target = object.members();
    // Equal keys keep their input order after a stable sort: keep the last of each run.
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) {
            continue;
        }
        new (target + object.m_block->size) value_type(JSONKey(members[i].first), std::move(members[i].second));
        ++object.m_block->size;
    }
    return object;
}

JSONObject::value_type *JSONObject::lowerBound(std::string_view key) const
{
    value_type *first = members();
    std::size_t count = size();
    while (count > 0) {
        const std::size_t half = count / 2;
        if (keyBefore(keyOf(first[half]), key)) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

const JSONValue *JSONObject::find(std::string_view key) const
{
    const value_type *it = lowerBound(key);
    return it != end() && sameKey(keyOf(*it), key) ? &it->second : nullptr;
}

const JSONObject::value_type *JSONObject::findMember(std::string_view key) const
{
    const value_type *it = lowerBound(key);
    return it != end() && sameKey(keyOf(*it), key) ? it : nullptr;
}

JSONValue *JSONObject::find(std::string_view key)
{
    value_type *it = lowerBound(key);
    return it != end() && sameKey(keyOf(*it), key) ? &it->second : nullptr;
}

JSONValue &JSONObject::insert_or_assign(JSONKey key, JSONValue value)
{
    value_type *it = lowerBound(key.view());
    if (it != end() && sameKey(keyOf(*it), key.view())) {
        it->second = std::move(value);
        return it->second;
    }
    std::size_t position = std::size_t(it - begin());
    if (size() == JSONTreeBuilder::blockCapacity(m_block)) {
        regrow(std::max<std::size_t>(4, size() * 2));
    }
    value_type *items = members();
    const std::size_t count = size();
    if (position == count) {
        new (items + count) value_type(std::move(key), std::move(value));
    } else {
        new (items + count) value_type(std::move(items[count - 1]));
        for (std::size_t i = count - 1; i > position; --i) {
            items[i] = std::move(items[i - 1]);
        }
        items[position] = value_type(std::move(key), std::move(value));
    }
    ++m_block->size;
    return items[position].second;
}

bool JSONObject::erase(std::string_view key)
{
    value_type *it = lowerBound(key);
    if (it == end() || !sameKey(keyOf(*it), key)) {
        return false;
    }
    value_type *items = members();
    const std::size_t count = size();
    for (std::size_t i = std::size_t(it - items); i + 1 < count; ++i) {
        items[i] = std::move(items[i + 1]);
    }
    items[count - 1].~value_type();
    --m_block->size;
    return true;
}

bool JSONObject::operator==(const JSONObject &other) const
{
    return std::equal(begin(), end(), other.begin(), other.end());
}

// JSONValue: construction and lifetime

JSONValue::JSONValue(const char *text)
    : JSONValue(std::string(text))
{
}

JSONValue::JSONValue(std::string text)
    : m_kind(Kind::string)
{
    m_text = detail::JSONSharedText::make(std::move(text));
}

JSONValue::JSONValue(std::string_view text)
    : JSONValue(std::string(text))
{
}

JSONValue::JSONValue(JSONArray elements)
    : m_kind(Kind::array)
{
    m_array = elements.empty() ? nullptr : new JSONArray(std::move(elements));
}

JSONValue::JSONValue(JSONObject members) noexcept
    : m_kind(Kind::object)
    , m_object(std::move(members))
{
}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements)
{
    return JSONValue(JSONArray(elements));
}

JSONValue JSONValue::object(std::initializer_list<std::pair<std::string, JSONValue>> members)
{
    return JSONValue(JSONTreeBuilder::fewMembers(members));
}

JSONValue::JSONValue(const JSONValue &other)
{
    copyFrom(other);
}

JSONValue::JSONValue(JSONValue &&other) noexcept
{
    moveFrom(std::move(other));
}

JSONValue &JSONValue::operator=(const JSONValue &other)
{
    if (this != &other) {
        JSONValue copy(other); // other may live inside this tree
        destroy();
        moveFrom(std::move(copy));
    }
    return *this;
}

JSONValue &JSONValue::operator=(JSONValue &&other) noexcept
{
    if (this != &other) {
        JSONValue taken(std::move(other)); // other may live inside this tree
        destroy();
        moveFrom(std::move(taken));
    }
    return *this;
}

JSONValue::~JSONValue()
{
    destroyPayload(); // no reset afterwards: nothing reads a destroyed value
}

const JSONArray *JSONValue::asArray() const noexcept
{
    static const JSONArray empty;
    if (m_kind != Kind::array) {
        return nullptr;
    }
    return m_array ? m_array : &empty;
}

JSONArray *JSONValue::asArray()
{
    if (m_kind != Kind::array) {
        return nullptr;
    }
    if (!m_array) {
        m_array = new JSONArray(); // a caller may fill it
    }
    return m_array;
}

void JSONValue::destroyPayload() noexcept
{
    switch (m_kind) {
    case Kind::string:
        detail::JSONSharedText::release(m_text);
        break;
    case Kind::array:
        delete m_array;
        break;
    case Kind::object:
        m_object.~JSONObject();
        break;
    default:
        break;
    }
}

void JSONValue::destroy() noexcept
{
    destroyPayload();
    m_kind = Kind::null;
    m_number = 0;
}

void JSONValue::copyFrom(const JSONValue &other)
{
    switch (other.m_kind) {
    case Kind::null:
        m_number = 0;
        break;
    case Kind::boolean:
        m_bool = other.m_bool;
        break;
    case Kind::number:
        m_number = other.m_number;
        break;
    case Kind::string:
        m_text = other.m_text;
        detail::JSONSharedText::retain(m_text);
        break;
    case Kind::array:
        m_array = other.m_array && !other.m_array->empty() ? new JSONArray(*other.m_array) : nullptr;
        break;
    case Kind::object:
        new (&m_object) JSONObject(other.m_object);
        break;
    }
    m_kind = other.m_kind;
}

void JSONValue::moveFrom(JSONValue &&other) noexcept
{
    switch (other.m_kind) {
    case Kind::null:
        m_number = 0;
        break;
    case Kind::boolean:
        m_bool = other.m_bool;
        break;
    case Kind::number:
        m_number = other.m_number;
        break;
    case Kind::string:
        m_text = other.m_text;
        m_kind = Kind::string;
        other.m_kind = Kind::null; // the text now belongs to this value
        other.m_number = 0;
        return;
    case Kind::array:
        m_array = std::exchange(other.m_array, nullptr);
        break;
    case Kind::object:
        new (&m_object) JSONObject(std::move(other.m_object));
        break;
    }
    m_kind = other.m_kind;
    other.destroy();
}

// Reading

// Whoever hands the reader this much room after a text lets simdjson read it in place.
static_assert(jsonReadPadding >= simdjson::SIMDJSON_PADDING);

std::optional<JSONValue> JSONValue::parse(std::string_view utf8, JSONError *error)
{
    return parse(utf8, utf8.size(), error);
}

std::optional<JSONValue> JSONValue::parse(std::string_view utf8, std::size_t capacity, JSONError *error)
{
    return parse(utf8, capacity, jsonMaxReadBytes, error);
}

std::optional<JSONValue> JSONValue::parse(
    std::string_view utf8, std::size_t capacity, std::size_t maxBytes, JSONError *error)
{
    JSONReadBudget budget { .limit = maxBytes, .spent = 0 };
    return parse(utf8, capacity, budget, error);
}

std::optional<JSONValue> JSONValue::parse(
    std::string_view utf8, std::size_t capacity, JSONReadBudget &budget, JSONError *error)
{
    const bool padded = capacity >= utf8.size() && capacity - utf8.size() >= jsonReadPadding;
    const std::size_t room = budget.limit > budget.spent ? budget.limit - budget.spent : 0;
    if (!indexFits(utf8, padded ? room : room - std::min(room, utf8.size()), budget.limit, error)) {
        return std::nullopt;
    }
    if (utf8.empty()) {
        if (error) {
            *error = JSONError { .message = readerMessage(simdjson::EMPTY), .path = {}, .refused = false };
        }
        return std::nullopt;
    }
    simdjson::padded_string copy;
    std::string_view text = utf8;
    if (!padded) {
        copy = simdjson::padded_string(utf8);
        text = std::string_view(copy.data(), copy.size());
    }
    simdjson::dom::parser *parser = nullptr;
    simdjson::error_code code = threadParser(parser, text.size());
    // Several times a large text, held for as long as the thread lives: it goes however the read ends.
    struct Release
    {
        simdjson::dom::parser *&parser;
        ~Release()
        {
            if (parser && parser->capacity() > keptReaderBytes) {
                *parser = simdjson::dom::parser();
            }
        }
    } release { parser };
    if (code == simdjson::SUCCESS) {
        code = parser->implementation->stage1(
            reinterpret_cast<const std::uint8_t *>(text.data()), text.size(), simdjson::stage1_mode::regular);
    }
    const std::size_t copied = padded ? 0 : text.size();
    if (code == simdjson::SUCCESS
        && !indexedFits(
            parser->implementation->n_structural_indexes, room - std::min(room, copied), budget.limit, error)) {
        return std::nullopt;
    }
    if (code == simdjson::SUCCESS) {
        code = parser->implementation->stage2(parser->doc);
    }
    if (code == simdjson::NUMBER_ERROR) {
        if (std::optional<std::string> widened = widenBigIntegers(utf8)) {
            widened->append(jsonReadPadding, ' ');
            return parse(std::string_view(*widened).substr(0, widened->size() - jsonReadPadding), widened->size(),
                budget, error);
        }
    }
    if (code != simdjson::SUCCESS) {
        if (error) {
            *error = JSONError { .message = readerMessage(code), .path = {}, .refused = code == simdjson::DEPTH_ERROR };
        }
        return std::nullopt;
    }
    // The tree is built from the tape alone: the index and the copy of a large text go first.
    copy = simdjson::padded_string();
    simdjson::dom::document taken;
    simdjson::dom::document *doc = &parser->doc;
    std::size_t readerBytes = tapeBytes(*doc);
    if (parser->capacity() > keptReaderBytes) {
        taken = std::move(parser->doc);
        doc = &taken;
        *parser = simdjson::dom::parser();
    } else {
        readerBytes += 4 * std::size_t(parser->implementation->n_structural_indexes);
    }
    std::optional<JSONValue> tree = JSONTreeBuilder::treeOf(doc->root(), utf8.size(), budget, readerBytes);
    if (!tree) {
        refuseForCost(budget.limit, error);
    }
    return tree;
}

// Structure found ahead of a read

namespace
{

// A parser of its own, so that reading other texts between finding a structure and reading it leaves it be.
struct StructureFinder
{
    simdjson::dom::parser parser;
    std::uint64_t round = 0;
    bool indexGone = false; // its index was given back after its last read, whatever its capacity says
};

StructureFinder &structureFinder()
{
    thread_local StructureFinder finder;
    return finder;
}

// Rounds are numbered across all threads: a thread made after another ended may get its finder's address, but
// never one of its rounds.
std::uint64_t nextRound()
{
    static std::atomic<std::uint64_t> rounds { 0 };
    return rounds.fetch_add(1, std::memory_order_relaxed) + 1;
}

}

std::optional<JSONStructure> JSONStructure::find(std::string_view utf8, JSONError *error)
{
    if (utf8.empty() || !indexFits(utf8, jsonMaxReadBytes, jsonMaxReadBytes, error)) {
        return std::nullopt;
    }
    StructureFinder &finder = structureFinder();
    simdjson::dom::parser &parser = finder.parser;
    const std::size_t capacity = std::max<std::size_t>(utf8.size(), 64);
    finder.round = nextRound(); // whatever was found before is gone from here on
    if (parser.capacity() < capacity || parser.max_depth() != jsonMaxDepth) {
        finder.indexGone = false; // made again with the rest
        if (parser.allocate(capacity, jsonMaxDepth) != simdjson::SUCCESS) {
            return std::nullopt;
        }
    }
    if (finder.indexGone) {
        if (parser.implementation->set_capacity(parser.capacity()) != simdjson::SUCCESS) {
            return std::nullopt;
        }
        finder.indexGone = false;
    }
    if (parser.doc.capacity() < capacity && parser.doc.allocate(capacity) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    if (parser.implementation->stage1(
            reinterpret_cast<const std::uint8_t *>(utf8.data()), utf8.size(), simdjson::stage1_mode::regular)
        != simdjson::SUCCESS) {
        return std::nullopt;
    }
    if (!indexedFits(parser.implementation->n_structural_indexes, jsonMaxReadBytes, jsonMaxReadBytes, error)) {
        return std::nullopt;
    }
    JSONStructure structure;
    structure.m_text = utf8;
    structure.m_positions = parser.implementation->structural_indexes.get();
    structure.m_count = parser.implementation->n_structural_indexes;
    structure.m_finder = &finder;
    structure.m_round = finder.round;
    return structure;
}

std::optional<JSONValue> JSONStructure::read(JSONError *error) const
{
    const auto readAgain = [&] { return JSONValue::parse(m_text, m_text.size() + jsonReadPadding, error); };
    StructureFinder &finder = structureFinder();
    if (&finder != m_finder || finder.round != m_round) {
        return readAgain();
    }
    finder.round = nextRound(); // the second stage is run once per find
    const simdjson::error_code code = finder.parser.implementation->stage2(finder.parser.doc);
    if (code == simdjson::NUMBER_ERROR) {
        return readAgain(); // it reads big integers
    }
    if (code != simdjson::SUCCESS) {
        if (error) {
            *error = JSONError { .message = readerMessage(code), .path = {}, .refused = code == simdjson::DEPTH_ERROR };
        }
        return std::nullopt;
    }
    std::size_t readerBytes = tapeBytes(finder.parser.doc);
    if (finder.parser.capacity() > keptStructureBytes) {
        // Its index goes before the tree is built; the tape stays for the next large answer.
        finder.parser.implementation->structural_indexes.reset();
        finder.indexGone = true;
    } else {
        readerBytes += 4 * std::size_t(m_count);
    }
    JSONReadBudget budget;
    std::optional<JSONValue> tree
        = JSONTreeBuilder::treeOf(finder.parser.doc.root(), m_text.size(), budget, readerBytes);
    if (!tree) {
        refuseForCost(budget.limit, error);
    }
    return tree;
}

void releaseReaderMemory(bool trim)
{
    JSONTreeBuilder::releaseBuffers();
    if (threadParserInstance().capacity() > keptReaderBytes) {
        threadParserInstance() = simdjson::dom::parser();
    }
    StructureFinder &finder = structureFinder();
    if (finder.parser.capacity() > keptReaderBytes) {
        finder.round = nextRound(); // a structure found before is read again from its text
        finder.parser = simdjson::dom::parser();
        finder.indexGone = false;
    }
#if defined(__GLIBC__)
    if (trim) {
        malloc_trim(0);
    }
#endif
}

// Accessors

std::optional<bool> JSONValue::boolValue() const
{
    return m_kind == Kind::boolean ? std::optional<bool>(m_bool) : std::nullopt;
}

std::optional<double> JSONValue::doubleValue() const
{
    return m_kind == Kind::number ? std::optional<double>(m_number) : std::nullopt;
}

std::optional<std::int64_t> JSONValue::intValue() const
{
    // NaN fails both comparisons; the bounds are -2^63 and 2^63, both exact doubles.
    if (m_kind != Kind::number || !(m_number >= -9223372036854775808.0 && m_number < 9223372036854775808.0)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(m_number);
}

std::optional<std::string> JSONValue::stringValue() const
{
    return m_kind == Kind::string ? std::optional<std::string>(m_text->text) : std::nullopt;
}

std::optional<JSONKey> JSONValue::sharedString() const noexcept
{
    if (m_kind != Kind::string) {
        return std::nullopt;
    }
    detail::JSONSharedText::retain(m_text);
    return JSONKey(m_text);
}

std::optional<JSONArray> JSONValue::arrayValue() const
{
    return m_kind == Kind::array ? std::optional<JSONArray>(*asArray()) : std::nullopt;
}

std::optional<JSONObject> JSONValue::objectValue() const
{
    return m_kind == Kind::object ? std::optional<JSONObject>(m_object) : std::nullopt;
}

// Lookups

const JSONValue *JSONValue::find(std::string_view key) const
{
    return m_kind == Kind::object ? m_object.find(key) : nullptr;
}

const JSONValue *JSONValue::findIndex(std::int64_t index) const
{
    if (m_kind != Kind::array || !m_array || index < 0 || std::uint64_t(index) >= m_array->size()) {
        return nullptr;
    }
    return &(*m_array)[std::size_t(index)];
}

const JSONValue *JSONValue::findPath(std::string_view path) const
{
    const JSONValue *current = this;
    std::size_t start = 0;
    while (current && start <= path.size()) {
        std::size_t end = path.find_first_of("./", start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) {
            continue;
        }
        const std::optional<std::int64_t> index = current->m_kind == Kind::array ? pathIndex(part) : std::nullopt;
        if (index) {
            current = current->findIndex(*index);
        } else {
            current = current->find(part);
        }
    }
    return current;
}

std::optional<JSONValue> JSONValue::operator[](std::string_view key) const
{
    const JSONValue *found = find(key);
    return found ? std::optional<JSONValue>(*found) : std::nullopt;
}

std::optional<JSONValue> JSONValue::operator[](std::int64_t index) const
{
    const JSONValue *found = findIndex(index);
    return found ? std::optional<JSONValue>(*found) : std::nullopt;
}

std::optional<JSONValue> JSONValue::at(std::string_view path) const
{
    const JSONValue *found = findPath(path);
    return found ? std::optional<JSONValue>(*found) : std::nullopt;
}

void JSONValue::set(std::string_view key, std::optional<JSONValue> value)
{
    if (m_kind != Kind::object) {
        return;
    }
    if (value) {
        m_object.insert_or_assign(JSONKey(key), std::move(*value));
    } else {
        m_object.erase(key);
    }
}

void JSONValue::set(std::initializer_list<std::string_view> keyPath, std::optional<JSONValue> value)
{
    if (keyPath.size() == 0) {
        return;
    }
    JSONValue *level = this;
    for (auto it = keyPath.begin(); it + 1 != keyPath.end(); ++it) {
        level = level->m_kind == Kind::object ? level->m_object.find(*it) : nullptr;
        if (!level) {
            return;
        }
    }
    level->set(*(keyPath.end() - 1), std::move(value));
}

// Merging

namespace
{

// Whether `node` is `tree` or lies anywhere inside it. Looks at container storage only, which is far cheaper than
// copying a patch just in case.
bool holdsNode(const JSONValue &tree, const JSONValue *node)
{
    if (&tree == node) {
        return true;
    }
    if (const JSONArray *elements = tree.asArray()) {
        if (!elements->empty() && node >= elements->data() && node < elements->data() + elements->size()) {
            return true;
        }
        for (const JSONValue &element : *elements) {
            if ((element.asArray() || element.asObject()) && holdsNode(element, node)) {
                return true;
            }
        }
    } else if (const JSONObject *members = tree.asObject()) {
        for (const auto &member : *members) {
            if (&member.second == node
                || ((member.second.asArray() || member.second.asObject()) && holdsNode(member.second, node))) {
                return true;
            }
        }
    }
    return false;
}

// Merges as mergeInto() does while each step only overwrites a scalar, which is safe even when the patch lives
// inside the tree; false, having stopped before it, at the first step that would add a member or replace an array
// or object (the only steps that move or free nodes). What it did is what mergeInto() would do again.
bool mergeScalars(JSONValue &self, const JSONValue &patch)
{
    JSONObject *members = self.asObject();
    const JSONObject *patchMembers = patch.asObject();
    if (!members || !patchMembers) {
        if (self.asObject() || self.asArray()) {
            return false;
        }
        self = patch;
        return true;
    }
    for (const auto &[key, value] : *patchMembers) {
        JSONValue *existing = members->find(key);
        if (!existing || !mergeScalars(*existing, value)) {
            return false;
        }
    }
    return true;
}

// `patch` must not live inside `self`: inserting into self's members could move it.
void mergeInto(JSONValue &self, const JSONValue &patch)
{
    JSONObject *members = self.asObject();
    const JSONObject *patchMembers = patch.asObject();
    if (!members || !patchMembers) {
        self = patch;
        return;
    }
    for (const auto &[key, value] : *patchMembers) {
        if (JSONValue *existing = members->find(key)) {
            mergeInto(*existing, value);
        } else {
            members->insert_or_assign(key, value);
        }
    }
}

}

JSONValue JSONValue::merging(const JSONValue &patch) const
{
    if (m_kind != Kind::object || patch.m_kind != Kind::object) {
        return patch;
    }
    JSONValue result = *this;
    mergeInto(result, patch);
    return result;
}

void JSONValue::merge(const JSONValue &patch)
{
    if (m_kind != Kind::object || patch.m_kind != Kind::object) {
        *this = patch;
        return;
    }
    // The usual merge (an event's few values) only overwrites scalars and is done in one pass; looking through the
    // whole tree costs more than that, so only when the merge moves nodes.
    if (mergeScalars(*this, patch)) {
        return;
    }
    if (holdsNode(*this, &patch)) {
        const JSONValue independent = patch;
        mergeInto(*this, independent);
        return;
    }
    mergeInto(*this, patch);
}

// Equality and hashing

bool JSONValue::operator==(const JSONValue &other) const
{
    if (m_kind != other.m_kind) {
        return false;
    }
    switch (m_kind) {
    case Kind::null:
        return true;
    case Kind::boolean:
        return m_bool == other.m_bool;
    case Kind::number:
        return m_number == other.m_number;
    case Kind::string:
        return m_text == other.m_text || m_text->text == other.m_text->text;
    case Kind::array:
        return *asArray() == *other.asArray();
    case Kind::object:
        return m_object == other.m_object;
    }
    return false;
}

std::size_t JSONValue::hash() const
{
    std::size_t seed = static_cast<std::size_t>(m_kind);
    switch (m_kind) {
    case Kind::null:
        return seed;
    case Kind::boolean:
        return hashCombine(seed, m_bool ? 1 : 0);
    case Kind::number: {
        const double canonical = m_number == 0 ? 0.0 : m_number; // -0 hashes as +0
        return hashCombine(seed, std::hash<std::uint64_t>()(std::bit_cast<std::uint64_t>(canonical)));
    }
    case Kind::string:
        return hashCombine(seed, std::hash<std::string_view>()(m_text->text));
    case Kind::array:
        seed = hashCombine(seed, asArray()->size());
        for (const JSONValue &element : *asArray()) {
            seed = hashCombine(seed, element.hash());
        }
        return seed;
    case Kind::object:
        // Members are held in key order, so this order does not depend on how the object was built.
        seed = hashCombine(seed, m_object.size());
        for (const auto &[key, value] : m_object) {
            seed = hashCombine(seed, std::hash<std::string_view>()(key.view()));
            seed = hashCombine(seed, value.hash());
        }
        return seed;
    }
    return seed;
}

// Writers

std::optional<std::string> JSONValue::data() const
{
    return Writer(false).run(*this);
}

std::string JSONValue::compactString() const
{
    return Writer(false).run(*this).value_or(std::string());
}

std::string JSONValue::prettyString() const
{
    return Writer(true).run(*this).value_or(std::string());
}

bool writePrettyInto(const JSONValue &value, const std::function<char *(std::size_t)> &room)
{
    return Writer(true).runInto(value, room);
}

}

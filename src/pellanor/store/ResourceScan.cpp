#include "pellanor/store/ResourceScan.h"

#include <deque>

#include <simdjson.h>

#include "pellanor/json/JSONValue.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace pellanor
{

ResourceDigest ResourceDigest::of(std::string_view bytes)
{
    // XXH3's 128 bits: two different resources of one bridge meet by chance with odds near 2^-128 per pair,
    // far below any other fault, and nobody gains by forging a bridge's own answer against its own mirror.
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
    return ResourceDigest { .low = hash.low64, .high = hash.high64 };
}

static_assert(ResourceScan::padding >= simdjson::SIMDJSON_PADDING);

struct ResourceScan::State
{
    simdjson::padded_string copy;
    std::deque<std::string> texts; // never moved once viewed
};

namespace
{

// The reader's first stage, chosen for this processor at run time. Kept per thread for the next answer: made anew,
// its index of a large answer (four bytes a structural character) costs more to fault in than to fill.
simdjson::internal::dom_parser_implementation *structuralReader(std::size_t capacity)
{
    thread_local std::unique_ptr<simdjson::internal::dom_parser_implementation> reader;
    thread_local std::size_t readerCapacity = 0;
    if (!reader || readerCapacity < capacity) {
        reader.reset();
        readerCapacity = 0;
        if (simdjson::get_active_implementation()->create_dom_parser_implementation(
                capacity, simdjson::DEFAULT_MAX_DEPTH, reader)
            != simdjson::SUCCESS) {
            return nullptr;
        }
        readerCapacity = capacity;
    }
    return reader.get();
}

// Walks the structural characters of one document: each is an opening quote, the first byte of another
// scalar, or one of {}[]:, outside strings.
class Structure
{
public:
    Structure(const char *text, const std::uint32_t *at, std::size_t count)
        : m_text(text)
        , m_at(at)
        , m_count(count)
    {
    }

    bool valid(std::size_t i) const { return i < m_count; }
    char token(std::size_t i) const { return i < m_count ? m_text[m_at[i]] : '\0'; }
    std::size_t offset(std::size_t i) const { return m_at[i]; }

    // The index just past the value that starts at i; m_count + 1 when it is cut short.
    std::size_t skip(std::size_t i) const
    {
        const char first = token(i);
        if (first != '{' && first != '[') {
            return i + 1;
        }
        std::size_t depth = 0;
        for (; i < m_count; ++i) {
            const char c = m_text[m_at[i]];
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return m_count + 1;
    }

    // Calls `member(key, value)` for each member of the object whose '{' is at i; `member` returns the index
    // past the value. Returns the index past the object's '}', or npos when the object is malformed or cut short.
    template <class Member> std::size_t members(std::size_t i, Member &&member) const
    {
        std::size_t m = i + 1;
        if (token(m) == '}') {
            return m + 1;
        }
        while (true) {
            if (token(m) != '"' || token(m + 1) != ':') {
                return std::string_view::npos;
            }
            const std::size_t end = member(m, m + 2);
            if (token(end) == '}') {
                return end + 1;
            }
            if (token(end) != ',') {
                return std::string_view::npos;
            }
            m = end + 1;
        }
    }

    // The text of the scalar token at i, up to the next structural character, without trailing blanks.
    std::string_view scalar(std::size_t i) const
    {
        std::size_t end = valid(i + 1) ? m_at[i + 1] : m_at[i];
        while (end > m_at[i] && isBlank(m_text[end - 1])) {
            --end;
        }
        return std::string_view(m_text + m_at[i], end - m_at[i]);
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    const char *m_text;
    const std::uint32_t *m_at;
    std::size_t m_count;
};

}

ResourceScan::ResourceScan()
    : m_state(std::make_unique<State>())
{
}

ResourceScan::ResourceScan(ResourceScan &&) noexcept = default;
ResourceScan &ResourceScan::operator=(ResourceScan &&) noexcept = default;
ResourceScan::~ResourceScan() = default;

std::optional<ResourceScan> ResourceScan::read(std::string_view answer, std::size_t capacity)
{
    ResourceScan scan;
    const char *text = answer.data();
    if (capacity < answer.size() + padding) {
        scan.m_state->copy = simdjson::padded_string(answer);
        text = scan.m_state->copy.data();
    }
    simdjson::internal::dom_parser_implementation *reader = structuralReader(answer.size());
    if (!reader || answer.empty()
        || reader->stage1(reinterpret_cast<const std::uint8_t *>(text), answer.size(), simdjson::stage1_mode::regular)
            != simdjson::SUCCESS) {
        return std::nullopt;
    }
    const Structure doc(text, reader->structural_indexes.get(), reader->n_structural_indexes);

    // A string token's text, unescaped; the view stays valid as long as the scan.
    const auto stringAt = [&](std::size_t i) -> std::optional<std::string_view> {
        const std::string_view quoted = doc.scalar(i);
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
            return std::nullopt;
        }
        if (quoted.find('\\') == std::string_view::npos) {
            return quoted.substr(1, quoted.size() - 2);
        }
        const std::optional<JSONValue> value = JSONValue::parse(quoted);
        const std::string *unescaped = value ? value->asString() : nullptr;
        if (!unescaped) {
            return std::nullopt;
        }
        return std::string_view(scan.m_state->texts.emplace_back(*unescaped));
    };

    if (doc.token(0) != '{') {
        return std::nullopt;
    }
    // One walk over the structure: each member of an item is stepped over once, and the item ends where its last
    // member does.
    const auto readItem = [&](std::size_t at, std::size_t index) -> std::size_t {
        Item item { .type = {}, .id = {}, .bytes = {}, .digest = {}, .index = index };
        bool hasID = false;
        bool hasType = false;
        const std::size_t end = doc.members(at, [&](std::size_t key, std::size_t value) {
            const std::string_view name = doc.scalar(key);
            const bool isID = name == "\"id\"";
            if ((isID || name == "\"type\"") && doc.token(value) == '"') {
                if (const std::optional<std::string_view> member = stringAt(value)) {
                    (isID ? item.id : item.type) = *member;
                    (isID ? hasID : hasType) = true;
                }
            }
            return doc.skip(value);
        });
        if (!doc.valid(end)) {
            return std::string_view::npos;
        }
        const std::size_t close = doc.offset(end - 1);
        item.bytes = std::string_view(text + doc.offset(at), close + 1 - doc.offset(at));
        if (hasID && hasType) {
            item.digest = ResourceDigest::of(item.bytes);
            scan.m_items.push_back(item);
        }
        return end;
    };
    bool sawData = false;
    const std::size_t rootEnd = doc.members(0, [&](std::size_t key, std::size_t value) -> std::size_t {
        if (doc.scalar(key) != "\"data\"" || doc.token(value) != '[') {
            return doc.skip(value);
        }
        sawData = true;
        scan.m_items.clear(); // a later "data" wins, as in the tree
        scan.m_elements = 0;
        std::size_t e = value + 1;
        if (doc.token(e) == ']') {
            return e + 1;
        }
        while (true) {
            const std::size_t index = scan.m_elements++;
            const std::size_t end = doc.token(e) == '{' ? readItem(e, index) : doc.skip(e);
            if (doc.token(end) == ']') {
                return end + 1;
            }
            if (doc.token(end) != ',') {
                return std::string_view::npos;
            }
            e = end + 1;
        }
    });
    if (rootEnd == std::string_view::npos) {
        return std::nullopt;
    }
    if (!sawData) {
        return std::nullopt;
    }
    return scan;
}

}

#include "pellanor/store/ResourceScan.h"

#include <array>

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
// A sync hands the answer's room on to the tree reader, which reads in place only with its own padding.
static_assert(ResourceScan::padding >= jsonReadPadding);

struct ResourceScan::State
{
    simdjson::padded_string copy;
    std::string names; // every item's type and id, unescaped
    std::optional<JSONStructure> structure; // of the answer or its copy
};

namespace
{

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

    // The index just past the value that starts at i; m_count + 1 when it is cut short. Most of a scan is spent
    // here: the depth moves by a table lookup rather than a branch on each character, four characters a step.
    std::size_t skip(std::size_t i) const
    {
        const char first = token(i);
        if (first != '{' && first != '[') {
            return i + 1;
        }
        std::ptrdiff_t depth = 1;
        ++i;
        const auto step = [&](std::size_t at) { return nesting[static_cast<unsigned char>(m_text[m_at[at]])]; };
        for (; i + 4 <= m_count; i += 4) {
            const std::ptrdiff_t d1 = depth + step(i);
            const std::ptrdiff_t d2 = d1 + step(i + 1);
            const std::ptrdiff_t d3 = d2 + step(i + 2);
            const std::ptrdiff_t d4 = d3 + step(i + 3);
            if ((d1 == 0) | (d2 == 0) | (d3 == 0) | (d4 == 0)) {
                return i + (d1 == 0 ? 1 : d2 == 0 ? 2 : d3 == 0 ? 3 : 4);
            }
            depth = d4;
        }
        for (; i < m_count; ++i) {
            depth += step(i);
            if (depth == 0) {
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

    // Whether the string token at i is exactly `quoted` (quotes included), as a key is compared.
    template <std::size_t N> bool isText(std::size_t i, const char (&quoted)[N]) const
    {
        if (!valid(i)) {
            return false;
        }
        const char *at = m_text + m_at[i];
        for (std::size_t c = 0; c + 1 < N; ++c) {
            if (at[c] != quoted[c]) {
                return false;
            }
        }
        return true;
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // +1 for an opening bracket, -1 for a closing one, 0 for any other structural character.
    static constexpr std::array<std::int8_t, 256> nesting = [] {
        std::array<std::int8_t, 256> table {};
        table['{'] = table['['] = 1;
        table['}'] = table[']'] = -1;
        return table;
    }();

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

std::optional<ResourceScan> ResourceScan::read(std::string_view answer, std::size_t capacity, JSONError *error)
{
    ResourceScan scan;
    const char *text = answer.data();
    if (capacity < answer.size() + padding) {
        scan.m_state->copy = simdjson::padded_string(answer);
        text = scan.m_state->copy.data();
    }
    std::optional<JSONStructure> &structure = scan.m_state->structure;
    structure = JSONStructure::find(std::string_view(text, answer.size()), error);
    if (!structure) {
        return std::nullopt;
    }
    const Structure doc(text, structure->positions(), structure->count());
    // Resources take a kilobyte or so each; growing the list item by item costs more than this guess.
    scan.m_items.reserve(answer.size() / 1024 + 16);

    // A string token's text, unescaped into `unescaped` when it holds escapes.
    const auto stringAt = [&](std::size_t i, std::string &unescaped) -> std::optional<std::string_view> {
        const std::string_view quoted = doc.scalar(i);
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
            return std::nullopt;
        }
        if (quoted.find('\\') == std::string_view::npos) {
            return quoted.substr(1, quoted.size() - 2);
        }
        const std::optional<JSONValue> value = JSONValue::parse(quoted);
        const std::string *text = value ? value->asString() : nullptr;
        if (!text) {
            return std::nullopt;
        }
        unescaped = *text;
        return std::string_view(unescaped);
    };
    // Each item's type and id are copied out while their bytes are at hand: whoever reads them next does so after
    // the whole answer has been read, when ids scattered through it would each cost a trip to memory.
    struct Names
    {
        std::size_t type;
        std::size_t typeSize;
        std::size_t id;
        std::size_t idSize;
    };
    std::string &names = scan.m_state->names;
    std::vector<Names> spans;
    spans.reserve(scan.m_items.capacity());
    names.reserve(scan.m_items.capacity() * 48); // an id of 36 characters and a short type
    std::string escapedID;
    std::string escapedType;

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
            const bool isID = doc.isText(key, "\"id\"");
            if ((isID || doc.isText(key, "\"type\"")) && doc.token(value) == '"') {
                if (const std::optional<std::string_view> member = stringAt(value, isID ? escapedID : escapedType)) {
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
            spans.push_back(Names { .type = names.size(),
                .typeSize = item.type.size(),
                .id = names.size() + item.type.size(),
                .idSize = item.id.size() });
            names.append(item.type).append(item.id);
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
        spans.clear();
        names.clear();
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
    for (std::size_t i = 0; i < spans.size(); ++i) {
        scan.m_items[i].type = std::string_view(names).substr(spans[i].type, spans[i].typeSize);
        scan.m_items[i].id = std::string_view(names).substr(spans[i].id, spans[i].idSize);
    }
    return scan;
}

std::optional<JSONValue> ResourceScan::readWhole(JSONError *error) const
{
    return m_state->structure->read(error);
}

}

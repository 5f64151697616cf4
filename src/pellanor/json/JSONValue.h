#pragma once

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellanor
{

class JSONValue;
class JSONTreeBuilder;

using JSONArray = std::vector<JSONValue>;

// Why reading, writing or decoding failed. `message` is the full sentence; `path` is where in the document a
// record decoding failed (keys as they appear in the JSON, "[i]" for list elements), empty elsewhere.
struct JSONError
{
    std::string message;
    std::string path;
    bool refused = false; // the reader refused a well-formed text for what reading it would cost, or its depth
};

// Deeper documents are refused by the reader, so the recursive merge, writers, hashing, equality and destruction
// of a parsed tree stay well inside any thread's stack. A bridge's deepest answer nests about ten levels.
inline constexpr std::size_t jsonMaxDepth = 64;

// What reading one text may cost, in bytes: the reader's own index and tape of the text and the tree it builds
// (values, array and object blocks, keys and strings, the table that shares repeated texts). Counted as the tree is
// built, and refused past this. The largest answer a bridge gives, the resource list of a home of 2,000 lights and
// 8,000 scenes (21 MB), counts 91 MB: 42 MB of tree, the rest the reader's, given back once it is built. The text
// itself is the caller's and is not counted.
inline constexpr std::size_t jsonMaxReadBytes = 96 * 1024 * 1024;

// A budget spread over several texts read one after another (the elements of one event): `spent` is what the
// trees read so far still hold, and every read adds its tree's cost to it.
struct JSONReadBudget
{
    std::size_t limit = jsonMaxReadBytes;
    std::size_t spent = 0;
};

// Gives back what reading large texts left with the calling thread (the reader's buffers beyond a small text's),
// then the allocator's free pages to the system where the allocator offers that. For when a large answer, event or
// tree has been read or dropped; `trim` false leaves the allocator's pages for a later call to give back.
void releaseReaderMemory(bool trim = true);

// Bytes past a text's end that the reader may read (never use), when the caller says they are there.
inline constexpr std::size_t jsonReadPadding = 64;

namespace detail
{

// Text of a string value or key: immutable and shared by every copy, so a copied tree costs no text, and one
// document holds each distinct text once (a key repeated in thousands of objects, the id of a resource that many
// others refer to).
struct JSONSharedText
{
    std::atomic<std::uint32_t> references;
    std::string text;

    static JSONSharedText *make(std::string text);
    static void retain(JSONSharedText *shared) noexcept { shared->references.fetch_add(1, std::memory_order_relaxed); }
    static void release(JSONSharedText *shared) noexcept;
};

const std::string &emptyText() noexcept;

}

// An object member's key, shared between copies.
class JSONKey
{
public:
    JSONKey() noexcept { }
    JSONKey(std::string text);
    JSONKey(std::string_view text)
        : JSONKey(std::string(text))
    {
    }
    JSONKey(const char *text)
        : JSONKey(std::string(text))
    {
    }
    JSONKey(const JSONKey &other) noexcept
        : m_text(other.m_text)
    {
        if (m_text) {
            detail::JSONSharedText::retain(m_text);
        }
    }
    JSONKey(JSONKey &&other) noexcept
        : m_text(std::exchange(other.m_text, nullptr))
    {
    }
    JSONKey &operator=(const JSONKey &other) noexcept
    {
        JSONKey copy(other);
        std::swap(m_text, copy.m_text);
        return *this;
    }
    JSONKey &operator=(JSONKey &&other) noexcept
    {
        JSONKey taken(std::move(other));
        std::swap(m_text, taken.m_text);
        return *this;
    }
    ~JSONKey()
    {
        if (m_text) {
            detail::JSONSharedText::release(m_text);
        }
    }

    const std::string &str() const noexcept { return m_text ? m_text->text : detail::emptyText(); }
    operator const std::string &() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }
    std::string_view view() const noexcept { return str(); }
    const char *c_str() const noexcept { return str().c_str(); }
    std::size_t size() const noexcept { return str().size(); }
    bool empty() const noexcept { return str().empty(); }

    friend bool operator==(const JSONKey &a, const JSONKey &b) noexcept
    {
        return a.m_text == b.m_text || a.view() == b.view();
    }
    friend bool operator==(const JSONKey &a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const JSONKey &a, const std::string &b) noexcept { return a.view() == b; }
    friend bool operator==(const JSONKey &a, const char *b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const JSONKey &a, const JSONKey &b) noexcept
    {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const JSONKey &a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const JSONKey &a, const std::string &b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const JSONKey &a, const char *b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }

    // Joined into text like a std::string.
    friend std::string operator+(const JSONKey &a, std::string_view b) { return std::string(a.str()).append(b); }
    friend std::string operator+(const JSONKey &a, const char *b) { return std::string(a.str()).append(b); }
    friend std::string operator+(std::string a, const JSONKey &b) { return std::move(a.append(b.str())); }
    friend std::string operator+(const char *a, const JSONKey &b) { return std::string(a).append(b.str()); }

private:
    friend class JSONTreeBuilder; // hands in texts shared across one document
    friend class JSONValue; // hands out a string value's text
    explicit JSONKey(detail::JSONSharedText *shared) noexcept // takes over one reference
        : m_text(shared)
    {
    }

    detail::JSONSharedText *m_text = nullptr; // nullptr for ""
};

// The members of a JSON object: unique keys, kept sorted by byte order (so the writers emit sorted keys and
// lookups are binary searches), in one block. Iteration is read-only because the order is an invariant; change
// values through find() or insert_or_assign().
class JSONObject
{
public:
    using value_type = std::pair<JSONKey, JSONValue>;
    // What bulk builders hand to fromUnsorted().
    using Storage = std::vector<std::pair<std::string, JSONValue>>;
    using const_iterator = const value_type *;
    using iterator = const_iterator;

    JSONObject() noexcept = default;
    // A key given twice keeps the later value.
    JSONObject(std::initializer_list<value_type> members);
    JSONObject(const JSONObject &other);
    JSONObject(JSONObject &&other) noexcept
        : m_block(std::exchange(other.m_block, nullptr))
    {
    }
    JSONObject &operator=(const JSONObject &other);
    JSONObject &operator=(JSONObject &&other) noexcept;
    ~JSONObject();

    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    const_iterator begin() const noexcept;
    const_iterator end() const noexcept; // defined below JSONValue: the members' type must be complete first

    const JSONValue *find(std::string_view key) const;
    JSONValue *find(std::string_view key);
    // The stored key and value, or nullptr.
    const value_type *findMember(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Stores the value under the key, replacing what was there; returns the stored value.
    JSONValue &insert_or_assign(JSONKey key, JSONValue value);
    bool erase(std::string_view key);
    void clear() noexcept;
    void reserve(std::size_t count);

    bool operator==(const JSONObject &other) const;

    // For the reader and other bulk builders: members appended in any order, possibly with repeated keys, then
    // sorted once; a repeated key keeps its last value.
    static JSONObject fromUnsorted(Storage members);

private:
    friend class JSONTreeBuilder;
    struct Block
    {
        std::uint32_t size;
        std::uint32_t capacity;
    };
    value_type *members() const noexcept;
    // A block for `capacity` members holding none yet.
    static Block *allocate(std::size_t capacity);
    // Moves the members into a block of the given capacity.
    void regrow(std::size_t capacity);
    value_type *lowerBound(std::string_view key) const;

    Block *m_block = nullptr;
};

// The library's JSON tree: null, boolean, number (a double), string, array or object, with value semantics. A
// value takes 16 bytes; texts are shared between copies.
class JSONValue
{
public:
    // Declaration order is also the hash discriminator.
    enum class Kind : std::uint8_t
    {
        null,
        boolean,
        number,
        string,
        array,
        object
    };

    JSONValue() noexcept { }
    JSONValue(std::nullptr_t) noexcept { }
    JSONValue(bool value) noexcept
        : m_kind(Kind::boolean)
    {
        m_bool = value;
    }
    JSONValue(double value) noexcept
        : m_kind(Kind::number)
    {
        m_number = value;
    }
    // Integers become the nearest double.
    template <std::integral I>
    JSONValue(I value) noexcept requires(!std::same_as<I, bool>)
        : JSONValue(static_cast<double>(value))
    {
    }
    JSONValue(const char *text);
    JSONValue(std::string text);
    JSONValue(std::string_view text);
    JSONValue(JSONArray elements);
    JSONValue(JSONObject members) noexcept;
    static JSONValue array(std::initializer_list<JSONValue> elements);
    static JSONValue object(std::initializer_list<std::pair<std::string, JSONValue>> members);

    JSONValue(const JSONValue &other);
    JSONValue(JSONValue &&other) noexcept;
    JSONValue &operator=(const JSONValue &other);
    JSONValue &operator=(JSONValue &&other) noexcept;
    ~JSONValue();

    // Reads UTF-8 JSON text of any top-level kind. Fails (never throws) on invalid UTF-8, truncated or malformed
    // text, nesting deeper than jsonMaxDepth, a text costing more than jsonMaxReadBytes, and numbers a double
    // cannot hold ("Unsupported JSON value").
    static std::optional<JSONValue> parse(std::string_view utf8, JSONError *error = nullptr);
    // The same, where `capacity` bytes from utf8.data() may be read (at least its size): with room for the
    // reader's padding (jsonReadPadding), the text is read in place rather than copied first.
    static std::optional<JSONValue> parse(std::string_view utf8, std::size_t capacity, JSONError *error = nullptr);
    // The same with a budget of its own, for a reader that expects texts to cost less than any may.
    static std::optional<JSONValue> parse(
        std::string_view utf8, std::size_t capacity, std::size_t maxBytes, JSONError *error);
    // The same, sharing one budget between several texts.
    static std::optional<JSONValue> parse(
        std::string_view utf8, std::size_t capacity, JSONReadBudget &budget, JSONError *error);

    Kind kind() const noexcept { return m_kind; }
    bool isNull() const noexcept { return m_kind == Kind::null; }
    std::optional<bool> boolValue() const;
    std::optional<double> doubleValue() const;
    // Truncated toward zero; absent for NaN, infinities and anything outside [-2^63, 2^63).
    std::optional<std::int64_t> intValue() const;
    std::optional<std::string> stringValue() const;
    std::optional<JSONArray> arrayValue() const;
    std::optional<JSONObject> objectValue() const;

    // Non-copying views: nullptr when the case differs.
    const std::string *asString() const noexcept { return m_kind == Kind::string ? &m_text->text : nullptr; }
    // A string value's text as a handle sharing it, with no copy of the text.
    std::optional<JSONKey> sharedString() const noexcept;
    const JSONArray *asArray() const noexcept;
    JSONArray *asArray();
    const JSONObject *asObject() const noexcept { return m_kind == Kind::object ? &m_object : nullptr; }
    JSONObject *asObject() noexcept { return m_kind == Kind::object ? &m_object : nullptr; }

    // Lookups that can miss: absent is distinct from a present null.
    std::optional<JSONValue> operator[](std::string_view key) const;
    std::optional<JSONValue> operator[](std::int64_t index) const;
    // Path parts are separated by "." or "/"; an integer part indexes an array, any part keys an object.
    std::optional<JSONValue> at(std::string_view path) const;
    const JSONValue *find(std::string_view key) const;
    const JSONValue *findIndex(std::int64_t index) const;
    const JSONValue *findPath(std::string_view path) const;

    // Stores (or, with nullopt, removes) only when this is an object; any other case is left unchanged.
    void set(std::string_view key, std::optional<JSONValue> value);
    // Writes under a nested key only when every level exists and is an object; never creates a level.
    void set(std::initializer_list<std::string_view> keyPath, std::optional<JSONValue> value);

    // Deep merge: objects merge key by key, anything else is replaced by the patch (a null patch included).
    JSONValue merging(const JSONValue &patch) const;
    void merge(const JSONValue &patch);

    // IEEE numbers (0 == -0, NaN equals nothing), objects regardless of construction order.
    bool operator==(const JSONValue &other) const;
    std::size_t hash() const;

    // The compact writer: sorted keys, "/" escaped as "\/". nullopt when the tree holds NaN or an infinity.
    std::optional<std::string> data() const;
    // The same text, or "" when writing fails.
    std::string compactString() const;
    // The pretty writer: sorted keys, two-space indent, "/" plain; "" when writing fails.
    std::string prettyString() const;
    std::string description() const { return compactString(); }

    // Typed records; defined in JSONRecord.h (included at the end of this header).
    template <class T> std::optional<T> decode(JSONError *error = nullptr) const;
    // The tree of a record or value as hueEncoder writes it (field names as snake-case keys); nullopt when it
    // holds NaN or an infinity, which no writer can write.
    template <class T> static std::optional<JSONValue> encode(const T &value, JSONError *error = nullptr);

private:
    friend class JSONTreeBuilder; // the reader builds trees in place
    void destroyPayload() noexcept;
    void destroy() noexcept;
    void copyFrom(const JSONValue &other);
    void moveFrom(JSONValue &&other) noexcept;

    Kind m_kind = Kind::null;
    union {
        bool m_bool;
        double m_number = 0;
        detail::JSONSharedText *m_text;
        JSONArray *m_array; // nullptr for an empty array
        JSONObject m_object;
    };
};

static_assert(sizeof(JSONKey) == 8 && sizeof(JSONValue) == 16);

// The structural characters of a text (each opening quote, the first byte of every other scalar, and {}[]:, outside
// strings), found once for a caller that walks them itself and then reads the same text whole without finding them
// again. That holds on the thread that found them, until it finds those of another text; otherwise read() starts
// over.
class JSONStructure
{
public:
    // `utf8` must be followed by jsonReadPadding bytes that may be read (never used) and must outlive the result.
    // nullopt for an empty text, invalid UTF-8, a string left open or an index past what jsonMaxReadBytes allows.
    static std::optional<JSONStructure> find(std::string_view utf8, JSONError *error = nullptr);

    // Where each structural character stands, in order, until the structure is read.
    const std::uint32_t *positions() const noexcept { return m_positions; }
    std::size_t count() const noexcept { return m_count; }
    // The whole text as a tree, as JSONValue::parse reads it.
    std::optional<JSONValue> read(JSONError *error = nullptr) const;

private:
    std::string_view m_text;
    const std::uint32_t *m_positions = nullptr;
    std::size_t m_count = 0;
    const void *m_finder = nullptr; // the thread's finder that found them
    std::uint64_t m_round = 0; // which of its finds this is
};

inline JSONObject::const_iterator JSONObject::end() const noexcept
{
    return begin() + size();
}

}

template <> struct std::hash<pellanor::JSONValue>
{
    std::size_t operator()(const pellanor::JSONValue &value) const { return value.hash(); }
};

template <> struct std::hash<pellanor::JSONKey>
{
    std::size_t operator()(const pellanor::JSONKey &key) const noexcept
    {
        return std::hash<std::string_view>()(key.view());
    }
};

template <> struct std::hash<pellanor::JSONObject>
{
    std::size_t operator()(const pellanor::JSONObject &object) const { return pellanor::JSONValue(object).hash(); }
};

#include "pellanor/json/JSONRecord.h"

#pragma once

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
};

// Deeper documents are refused by the reader, so the recursive merge, writers, hashing, equality and destruction
// of a parsed tree stay well inside any thread's stack.
inline constexpr std::size_t jsonMaxDepth = 256;

// The members of a JSON object: unique keys, kept sorted by byte order (so the writers emit sorted keys and
// lookups are binary searches). Iteration is read-only because the order is an invariant; change values through
// find() or insert_or_assign().
class JSONObject
{
public:
    using value_type = std::pair<std::string, JSONValue>;
    using Storage = std::vector<value_type>;
    using const_iterator = Storage::const_iterator;
    using iterator = const_iterator;

    JSONObject() noexcept = default;
    // A key given twice keeps the later value.
    JSONObject(std::initializer_list<value_type> members);

    // Defined below JSONValue: the members' type must be complete first.
    std::size_t size() const noexcept;
    bool empty() const noexcept;
    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;

    const JSONValue *find(std::string_view key) const;
    JSONValue *find(std::string_view key);
    // The stored key and value, or nullptr.
    const value_type *findMember(std::string_view key) const;
    bool contains(std::string_view key) const;
    // Stores the value under the key, replacing what was there; returns the stored value.
    JSONValue &insert_or_assign(std::string key, JSONValue value);
    bool erase(std::string_view key);
    void clear() noexcept;
    void reserve(std::size_t count);

    bool operator==(const JSONObject &other) const;

    // For the reader and other bulk builders: members appended in any order, possibly with repeated keys, then
    // sorted once; a repeated key keeps its last value.
    static JSONObject fromUnsorted(Storage members);

private:
    friend class JSONTreeBuilder;
    Storage m_members;
};

// The library's JSON tree: null, boolean, number (a double), string, array or object, with value semantics.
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
    JSONValue(std::string text) noexcept;
    JSONValue(std::string_view text);
    JSONValue(JSONArray elements) noexcept;
    JSONValue(JSONObject members) noexcept;
    static JSONValue array(std::initializer_list<JSONValue> elements);
    static JSONValue object(std::initializer_list<std::pair<std::string, JSONValue>> members);

    JSONValue(const JSONValue &other);
    JSONValue(JSONValue &&other) noexcept;
    JSONValue &operator=(const JSONValue &other);
    JSONValue &operator=(JSONValue &&other) noexcept;
    ~JSONValue();

    // Reads UTF-8 JSON text of any top-level kind. Fails (never throws) on invalid UTF-8, truncated or malformed
    // text, nesting deeper than jsonMaxDepth, and numbers a double cannot hold ("Unsupported JSON value").
    static std::optional<JSONValue> parse(std::string_view utf8, JSONError *error = nullptr);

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
    const std::string *asString() const noexcept { return m_kind == Kind::string ? &m_string : nullptr; }
    const JSONArray *asArray() const noexcept { return m_kind == Kind::array ? &m_array : nullptr; }
    JSONArray *asArray() noexcept { return m_kind == Kind::array ? &m_array : nullptr; }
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
        std::string m_string;
        JSONArray m_array;
        JSONObject m_object;
    };
};

inline std::size_t JSONObject::size() const noexcept
{
    return m_members.size();
}

inline bool JSONObject::empty() const noexcept
{
    return m_members.empty();
}

inline JSONObject::const_iterator JSONObject::begin() const noexcept
{
    return m_members.begin();
}

inline JSONObject::const_iterator JSONObject::end() const noexcept
{
    return m_members.end();
}

inline bool JSONObject::contains(std::string_view key) const
{
    return find(key) != nullptr;
}

inline void JSONObject::clear() noexcept
{
    m_members.clear();
}

inline void JSONObject::reserve(std::size_t count)
{
    m_members.reserve(count);
}

}

template <> struct std::hash<pellanor::JSONValue>
{
    std::size_t operator()(const pellanor::JSONValue &value) const { return value.hash(); }
};

#include "pellanor/json/JSONRecord.h"

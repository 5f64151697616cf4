#pragma once

// Typed records read from and written to JSONValue trees.
//
// A record is a plain struct that lists its fields once:
//
//     namespace pellanor {
//     struct Dimming
//     {
//         double brightness = 0;              // required: missing or null fails the record
//         std::optional<double> minDimLevel;  // optional: missing or null leaves it absent
//
//         static constexpr auto fields = pellanor::fields(field("brightness", &Dimming::brightness),
//                                                         field("minDimLevel", &Dimming::minDimLevel));
//         bool operator==(const Dimming &) const = default;
//     };
//     }
//
//     std::optional<Dimming> d = json.decode<Dimming>(&error);   // reads {"brightness": 50, "min_dim_level": 0.2}
//     std::optional<JSONValue> back = JSONValue::encode(*d);    // {"brightness":50,"min_dim_level":0.2}
//     std::unordered_set<Dimming> set;                          // std::hash comes from the field list
//
// Field names are the members' camelCase names. Reading converts every key of the object by the snake-case rule
// (jsonKeyToFieldName: "min_dim_level" -> "minDimLevel", a key without "_" stays as it is) and fills the field
// whose name equals the result exactly; keys no field names are ignored. Writing turns each name into its key by
// fieldNameToJSONKey ("effectsV2" -> "effects_v2"), writes required fields always and optional ones only when
// present (never as null), lists in order. Qualify `pellanor::fields(...)` inside a record: the member named
// `fields` hides the function from there on.
//
// Member types that work out of the box: bool, every integer type (filled only from an integral number that fits,
// so 2.0 fills an int and 2.5 fails), float and double, std::string, JSONValue (kept exactly as it came, any
// kind), std::optional<T> (an optional field) and types that specialise JSONOptional, std::vector<T> (a list;
// std::optional<std::vector<T>> keeps an absent list apart from an empty one), std::map<std::string, T> (keys kept
// as they are) and nested records.
// Any present value of the wrong JSON kind fails the whole record, optional fields included; nothing is checked
// for range or known values beyond what the C++ type can hold.
//
// Other value types (enums, ResourceType) specialise JSONCodec<T> with
//     static bool decode(const JSONValue &json, T &out, JSONError *error);   // false after jsonDecodeFailure()
//     static JSONValue encode(const T &value);
// JSONStringEnumCodec and JSONRawValueCodec below cover enums written as JSON strings.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "pellanor/json/JSONValue.h"

namespace pellanor
{

// One declared field: its camelCase name and the member that holds it.
template <class Record, class Member> struct JSONField
{
    using RecordType = Record;
    using MemberType = Member;
    std::string_view name;
    Member Record::*member;
};

template <class Record, class Member>
constexpr JSONField<Record, Member> field(std::string_view name, Member Record::*member)
{
    return { name, member };
}

template <class... Fields> constexpr std::tuple<Fields...> fields(Fields... declared)
{
    return { declared... };
}

// The reading key rule: "mirek_schema" -> "mirekSchema", "id_v1" -> "idV1"; a key without an inner "_" is kept.
// Leading and trailing underscores are kept and doubled ones collapse.
std::string jsonKeyToFieldName(std::string_view key);
// The writing key rule: cut before each upper-case letter, lower-case, join with "_": "effectsV2" -> "effects_v2".
std::string fieldNameToJSONKey(std::string_view name);

// "a string", "an object", ... for messages.
const char *jsonKindName(JSONValue::Kind kind);
// Records why decoding failed and returns false, for codecs to `return jsonDecodeFailure(error, ...)`.
bool jsonDecodeFailure(JSONError *error, std::string detail);
bool jsonKindMismatch(JSONError *error, const char *expected, const JSONValue &found);

template <class T> struct JSONCodec;

// Member types read and written as their optional: std::optional<T>, and types of our own that behave like it
// (has_value, *, emplace, reset, value_type), which say so by specialising this.
template <class T> struct JSONOptional : std::false_type
{
};
template <class T> struct JSONOptional<std::optional<T>> : std::true_type
{
};

template <class T>
concept JSONRecordType = requires
{
    std::tuple_size<std::remove_cvref_t<decltype(T::fields)>>::value;
};

template <class T>
concept JSONDecodable = requires(const JSONValue &json, T &out, JSONError *error)
{
    {
        JSONCodec<T>::decode(json, out, error)
        } -> std::same_as<bool>;
};

template <class T>
concept JSONEncodable = requires(const T &value)
{
    {
        JSONCodec<T>::encode(value)
        } -> std::same_as<JSONValue>;
};

namespace detail
{

template <class T> struct IsVector : std::false_type
{
};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type
{
};

template <class T> struct IsStringMap : std::false_type
{
};
template <class T, class C, class A> struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type
{
};

// Adds one step ("key" or "[index]") in front of the failure's path while a failure unwinds.
void prependPath(JSONError *error, std::string_view key);
void prependIndex(JSONError *error, std::size_t index);
// Turns the detail and path of a failure into its final message.
void finishDecodeError(JSONError *error);
bool holdsNonFinite(const JSONValue &tree);

// The converted keys of one object that hold an underscore, in key order, for matching against field names.
class ConvertedKeys
{
public:
    explicit ConvertedKeys(const JSONObject &object);
    // The member whose converted key is `name`; of several, the one with the smallest raw key.
    const JSONObject::value_type *find(std::string_view name) const;

private:
    const JSONObject &m_object;
    // Which of the first 64 members have a key the rule converts; the members past them are looked at in find().
    // Nothing is converted ahead: records are decoded at every change, and most of their keys are never asked for.
    std::uint64_t m_convertible = 0;
};

inline std::size_t hashMix(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4));
}

}

// Hashing that agrees with field-by-field equality: absent optionals differ from present ones, lists hash in
// order, -0 hashes as +0.
template <class T> std::size_t jsonHash(const T &value)
{
    if constexpr (JSONRecordType<T>) {
        std::size_t seed = 0x5bd1e995;
        std::apply(
            [&](const auto &...declared) { ((seed = detail::hashMix(seed, jsonHash(value.*(declared.member)))), ...); },
            T::fields);
        return seed;
    } else if constexpr (JSONOptional<T>::value) {
        return value ? detail::hashMix(1, jsonHash(*value)) : 0;
    } else if constexpr (detail::IsVector<T>::value) {
        std::size_t seed = value.size();
        for (const auto &element : value) {
            seed = detail::hashMix(seed, jsonHash(element));
        }
        return seed;
    } else if constexpr (detail::IsStringMap<T>::value) {
        std::size_t seed = value.size();
        for (const auto &[key, element] : value) {
            seed = detail::hashMix(detail::hashMix(seed, std::hash<std::string>()(key)), jsonHash(element));
        }
        return seed;
    } else if constexpr (std::floating_point<T>) {
        return std::hash<T>()(value == 0 ? T(0) : value);
    } else {
        return std::hash<T>()(value);
    }
}

// Scalars.

template <> struct JSONCodec<bool>
{
    static bool decode(const JSONValue &json, bool &out, JSONError *error)
    {
        const std::optional<bool> value = json.boolValue();
        if (!value) {
            return jsonKindMismatch(error, "a boolean", json);
        }
        out = *value;
        return true;
    }
    static JSONValue encode(bool value) { return JSONValue(value); }
};

template <class T>
requires(std::integral<T> && !std::same_as<T, bool>) struct JSONCodec<T>
{
    static bool decode(const JSONValue &json, T &out, JSONError *error)
    {
        const std::optional<double> number = json.doubleValue();
        if (!number) {
            return jsonKindMismatch(error, "an integer", json);
        }
        const double x = *number;
        // max() + 1 rounds to the next power of two for 64-bit types, which is the exclusive bound wanted.
        constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
        constexpr double above = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
        if (!(x >= lowest && x < above) || std::trunc(x) != x) {
            return jsonDecodeFailure(error, "expected an integer, found the number " + json.compactString());
        }
        out = static_cast<T>(x);
        return true;
    }
    static JSONValue encode(T value) { return JSONValue(static_cast<double>(value)); }
};

template <std::floating_point T> struct JSONCodec<T>
{
    static bool decode(const JSONValue &json, T &out, JSONError *error)
    {
        const std::optional<double> number = json.doubleValue();
        if (!number) {
            return jsonKindMismatch(error, "a number", json);
        }
        if (std::fabs(*number) > static_cast<double>(std::numeric_limits<T>::max())) {
            return jsonDecodeFailure(error, "the number " + json.compactString() + " does not fit");
        }
        out = static_cast<T>(*number);
        return true;
    }
    static JSONValue encode(T value) { return JSONValue(static_cast<double>(value)); }
};

template <> struct JSONCodec<std::string>
{
    static bool decode(const JSONValue &json, std::string &out, JSONError *error)
    {
        const std::string *text = json.asString();
        if (!text) {
            return jsonKindMismatch(error, "a string", json);
        }
        out = *text;
        return true;
    }
    static JSONValue encode(const std::string &value) { return JSONValue(value); }
};

// A tree field keeps whatever came, keys unconverted.
template <> struct JSONCodec<JSONValue>
{
    static bool decode(const JSONValue &json, JSONValue &out, JSONError *)
    {
        out = json;
        return true;
    }
    static JSONValue encode(const JSONValue &value) { return value; }
};

// Containers.

// Inside a list or map a null element is an absent one; as a record field, see the record codec.
template <class O>
requires(JSONOptional<O>::value) struct JSONCodec<O>
{
    using T = typename O::value_type;
    static bool decode(const JSONValue &json, O &out, JSONError *error)
    {
        if (json.isNull()) {
            out.reset();
            return true;
        }
        return JSONCodec<T>::decode(json, out.emplace(), error);
    }
    static JSONValue encode(const O &value) { return value ? JSONCodec<T>::encode(*value) : JSONValue(); }
};

template <class T, class A> struct JSONCodec<std::vector<T, A>>
{
    static bool decode(const JSONValue &json, std::vector<T, A> &out, JSONError *error)
    {
        const JSONArray *elements = json.asArray();
        if (!elements) {
            return jsonKindMismatch(error, "an array", json);
        }
        out.clear();
        out.resize(elements->size());
        for (std::size_t i = 0; i < elements->size(); ++i) {
            if (!JSONCodec<T>::decode((*elements)[i], out[i], error)) {
                detail::prependIndex(error, i);
                return false;
            }
        }
        return true;
    }
    static JSONValue encode(const std::vector<T, A> &value)
    {
        JSONArray elements;
        elements.reserve(value.size());
        for (const auto &element : value) {
            elements.push_back(JSONCodec<T>::encode(element));
        }
        return JSONValue(std::move(elements));
    }
};

template <class T, class C, class A> struct JSONCodec<std::map<std::string, T, C, A>>
{
    static bool decode(const JSONValue &json, std::map<std::string, T, C, A> &out, JSONError *error)
    {
        const JSONObject *members = json.asObject();
        if (!members) {
            return jsonKindMismatch(error, "an object", json);
        }
        out.clear();
        for (const auto &[key, member] : *members) {
            if (!JSONCodec<T>::decode(member, out[key], error)) {
                detail::prependPath(error, key);
                return false;
            }
        }
        return true;
    }
    static JSONValue encode(const std::map<std::string, T, C, A> &value)
    {
        JSONObject::Storage members;
        members.reserve(value.size());
        for (const auto &[key, member] : value) {
            members.emplace_back(key, JSONCodec<T>::encode(member));
        }
        return JSONValue(JSONObject::fromUnsorted(std::move(members)));
    }
};

// Records.

template <JSONRecordType T> struct JSONCodec<T>
{
    static bool decode(const JSONValue &json, T &out, JSONError *error)
    {
        const JSONObject *members = json.asObject();
        if (!members) {
            return jsonKindMismatch(error, "an object", json);
        }
        const detail::ConvertedKeys keys(*members);
        return std::apply(
            [&](const auto &...declared) { return (decodeField(keys, declared, out, error) && ...); }, T::fields);
    }

    static JSONValue encode(const T &value)
    {
        JSONObject::Storage members;
        members.reserve(std::tuple_size_v<std::remove_cvref_t<decltype(T::fields)>>);
        std::apply([&](const auto &...declared) { (encodeField(declared, value, members), ...); }, T::fields);
        return JSONValue(JSONObject::fromUnsorted(std::move(members)));
    }

private:
    template <class Field>
    static bool decodeField(const detail::ConvertedKeys &keys, const Field &declared, T &out, JSONError *error)
    {
        using Member = typename Field::MemberType;
        Member &target = out.*(declared.member);
        const JSONObject::value_type *found = keys.find(declared.name);
        const bool present = found && !found->second.isNull();
        if constexpr (JSONOptional<Member>::value) {
            if (!present) {
                target.reset();
                return true;
            }
            if (!JSONCodec<typename Member::value_type>::decode(found->second, target.emplace(), error)) {
                detail::prependPath(error, found->first);
                return false;
            }
            return true;
        } else {
            if (!present) {
                const std::string key = fieldNameToJSONKey(declared.name);
                return jsonDecodeFailure(error, "the required key \"" + key + "\" is " + (found ? "null" : "missing"));
            }
            if (!JSONCodec<Member>::decode(found->second, target, error)) {
                detail::prependPath(error, found->first);
                return false;
            }
            return true;
        }
    }

    template <class Field> static void encodeField(const Field &declared, const T &value, JSONObject::Storage &members)
    {
        using Member = typename Field::MemberType;
        const Member &source = value.*(declared.member);
        if constexpr (JSONOptional<Member>::value) {
            if (source) {
                members.emplace_back(
                    fieldNameToJSONKey(declared.name), JSONCodec<typename Member::value_type>::encode(*source));
            }
        } else {
            members.emplace_back(fieldNameToJSONKey(declared.name), JSONCodec<Member>::encode(source));
        }
    }
};

// Enums written as a JSON string from a fixed table; a name not in the table fails the decoding.
//     inline constexpr std::pair<Mode, std::string_view> modeNames[] = {{Mode::normal, "normal"}, ...};
//     template <> struct pellanor::JSONCodec<Mode> : pellanor::JSONStringEnumCodec<Mode, modeNames> {};
template <class E, const auto &Table> struct JSONStringEnumCodec
{
    static bool decode(const JSONValue &json, E &out, JSONError *error)
    {
        const std::string *text = json.asString();
        if (!text) {
            return jsonKindMismatch(error, "a string", json);
        }
        for (const auto &[value, name] : Table) {
            if (name == *text) {
                out = value;
                return true;
            }
        }
        return jsonDecodeFailure(error, "the value \"" + *text + "\" is not one this field knows");
    }
    static JSONValue encode(E value)
    {
        for (const auto &[candidate, name] : Table) {
            if (candidate == value) {
                return JSONValue(name);
            }
        }
        return JSONValue();
    }
};

// Types held as a JSON string that never fail to read, through `static T fromRawValue(std::string)` and
// `std::string rawValue() const` (ResourceType, or enums with an `other` case).
template <class T> struct JSONRawValueCodec
{
    static bool decode(const JSONValue &json, T &out, JSONError *error)
    {
        const std::string *text = json.asString();
        if (!text) {
            return jsonKindMismatch(error, "a string", json);
        }
        out = T::fromRawValue(*text);
        return true;
    }
    static JSONValue encode(const T &value) { return JSONValue(value.rawValue()); }
};

// Entry points.

template <JSONDecodable T> std::optional<T> decodeJSON(const JSONValue &json, JSONError *error = nullptr)
{
    std::optional<T> value(std::in_place);
    if (error) {
        *error = {};
    }
    if (!JSONCodec<T>::decode(json, *value, error)) {
        detail::finishDecodeError(error);
        return std::nullopt;
    }
    return value;
}

template <class T> std::optional<T> JSONValue::decode(JSONError *error) const
{
    return decodeJSON<T>(*this, error);
}

template <class T> std::optional<JSONValue> JSONValue::encode(const T &value, JSONError *error)
{
    static_assert(JSONEncodable<T>, "JSONCodec<T> has no encode()");
    JSONValue tree = JSONCodec<T>::encode(value);
    if (detail::holdsNonFinite(tree)) {
        if (error) {
            *error = { "The value holds NaN or an infinite number, which JSON cannot represent.", {} };
        }
        return std::nullopt;
    }
    return tree;
}

}

// Records hash through their field lists.
template <pellanor::JSONRecordType T> struct std::hash<T>
{
    std::size_t operator()(const T &value) const { return pellanor::jsonHash(value); }
};

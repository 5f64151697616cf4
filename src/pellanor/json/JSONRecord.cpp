/*
 * Matches JSON keys in snake case to camel-case field names and words the errors of a failed
 * decode. A lookup asks for a field name and compares it with the converted form of each candidate
 * key, building no strings on the way. An error starts as a bare message with an empty path; the
 * path then grows from the innermost value outwards, and a last step joins path and message into
 * one sentence.
 */
#include "pellanor/json/JSONRecord.h"

#include <bit>
#include <cmath>

namespace pellanor
{

namespace
{

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Converts a key holding an underscore between other characters; false (and `out` untouched) for keys the rule
// keeps as they are.
bool convertKey(std::string_view key, std::string &out)
{
    // An empty key, or one of underscores alone, has no such character and is kept.
    const std::size_t first = key.find_first_not_of('_');
    if (first == std::string_view::npos) {
        return false;
    }
    const std::size_t last = key.find_last_not_of('_');
    const std::string_view middle = key.substr(first, last - first + 1);
    if (middle.find('_') == std::string_view::npos) {
        return false;
    }
    // Outer underscores are copied as they are and only the middle is converted: "_foo__bar_" has
    // the middle "foo__bar" and becomes "_fooBar_".
    out.assign(key.substr(0, first));
    bool firstPiece = true;
    std::size_t start = 0;
    while (start <= middle.size()) {
        std::size_t end = middle.find('_', start);
        if (end == std::string_view::npos) {
            end = middle.size();
        }
        const std::string_view piece = middle.substr(start, end - start);
        start = end + 1;
        // Two underscores in a row give an empty piece. Skipping it before firstPiece is cleared
        // keeps it from counting as a word.
        if (piece.empty()) {
            continue;
        }
        for (std::size_t i = 0; i < piece.size(); ++i) {
            // The rest of each piece is lower-cased too, so "FOO_BAR" becomes "fooBar" and
            // "user_ID" becomes "userId".
            out.push_back(!firstPiece && i == 0 ? asciiUpper(piece[i]) : asciiLower(piece[i]));
        }
        firstPiece = false;
    }
    out.append(key.substr(last + 1));
    return true;
}

// Whether the rule converts `key`: an underscore between other characters.
bool isConverted(std::string_view key)
{
    // This test has to agree with convertKey(), or lookups and jsonKeyToFieldName() would treat
    // the same key differently.
    const std::size_t first = key.find_first_not_of('_');
    if (first == std::string_view::npos) {
        return false;
    }
    const std::size_t last = key.find_last_not_of('_');
    return key.substr(first, last - first + 1).find('_') != std::string_view::npos;
}

bool isIdentityKey(std::string_view key)
{
    return !isConverted(key);
}

// Whether a key the rule converts becomes `name`, compared as convertKey() would write it, without writing it.
bool convertsTo(std::string_view key, std::string_view name)
{
    // Call this only for keys that isConverted() accepts: a key of underscores alone would leave
    // both positions at npos, and a plain key would be compared lower-cased although the rule
    // keeps its case.
    const std::size_t first = key.find_first_not_of('_');
    const std::size_t last = key.find_last_not_of('_');
    std::size_t at = 0;
    const auto next = [&](char c) {
        if (at == name.size() || name[at] != c) {
            return false;
        }
        ++at;
        return true;
    };
    for (std::size_t i = 0; i < first; ++i) {
        if (!next('_')) {
            return false;
        }
    }
    bool firstPiece = true;
    bool pieceStart = true;
    for (std::size_t i = first; i <= last; ++i) {
        const char c = key[i];
        if (c == '_') {
            // Only the first underscore after a piece ends it. In "foo__bar" the second one finds
            // pieceStart already set and changes nothing, so the b is still compared as B.
            if (!pieceStart) {
                firstPiece = false;
            }
            pieceStart = true;
            continue;
        }
        if (!next(!firstPiece && pieceStart ? asciiUpper(c) : asciiLower(c))) {
            return false;
        }
        pieceStart = false;
    }
    for (std::size_t i = last + 1; i < key.size(); ++i) {
        if (!next('_')) {
            return false;
        }
    }
    // A name with characters left over is no match: "foo_bar" uses up six characters of
    // "fooBarBaz" and fails here.
    return at == name.size();
}

}

std::string jsonKeyToFieldName(std::string_view key)
{
    std::string converted;
    if (!convertKey(key, converted)) {
        return std::string(key);
    }
    return converted;
}

// Each capital becomes its own piece, so "userID" gives "user_i_d", which jsonKeyToFieldName()
// turns back into "userID". A capital at the very start gets no underscore.
std::string fieldNameToJSONKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size() + 4);
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            if (!key.empty()) {
                key.push_back('_');
            }
            key.push_back(asciiLower(c));
        } else {
            key.push_back(c);
        }
    }
    return key;
}

// The articles are part of the names because jsonKindMismatch() puts them straight after "found".
const char *jsonKindName(JSONValue::Kind kind)
{
    switch (kind) {
    case JSONValue::Kind::null:
        return "null";
    case JSONValue::Kind::boolean:
        return "a boolean";
    case JSONValue::Kind::number:
        return "a number";
    case JSONValue::Kind::string:
        return "a string";
    case JSONValue::Kind::array:
        return "an array";
    case JSONValue::Kind::object:
        return "an object";
    }
    return "an unknown value";
}

// Returns false so that a decoder can report and fail in one return statement. It empties the
// path, so it has to run before any step is prepended.
bool jsonDecodeFailure(JSONError *error, std::string detail)
{
    if (error) {
        error->message = std::move(detail);
        error->path.clear();
    }
    return false;
}

bool jsonKindMismatch(JSONError *error, const char *expected, const JSONValue &found)
{
    if (error) {
        return jsonDecodeFailure(error, std::string("expected ") + expected + ", found " + jsonKindName(found.kind()));
    }
    return false;
}

namespace detail
{

// Called while unwinding from the inside out: "[2]" with the key "items" becomes "items[2]", and
// then with "scene" becomes "scene.items[2]". A dot is left out before an index.
void prependPath(JSONError *error, std::string_view key)
{
    if (!error) {
        return;
    }
    if (error->path.empty()) {
        error->path = std::string(key);
    } else if (error->path.front() == '[') {
        error->path.insert(0, key);
    } else {
        error->path.insert(0, std::string(key) + ".");
    }
}

void prependIndex(JSONError *error, std::size_t index)
{
    if (!error) {
        return;
    }
    std::string step(1, '[');
    step.append(std::to_string(index)).push_back(']');
    // An index directly before another index needs no dot, as in "[0][1]", while a key after it
    // does, as in "[2].name".
    if (error->path.empty() || error->path.front() == '[') {
        error->path.insert(0, step);
    } else {
        error->path.insert(0, step + ".");
    }
}

// To be called once, after the whole path is built. The path is not cleared, so a second call
// would put the "At" prefix in front again.
void finishDecodeError(JSONError *error)
{
    if (!error) {
        return;
    }
    // This also guarantees a first character for the upper-casing below.
    if (error->message.empty()) {
        error->message = "the value could not be decoded";
    }
    if (error->path.empty()) {
        error->message[0] = asciiUpper(error->message[0]);
    } else {
        error->message = "At \"" + error->path + "\": " + error->message;
    }
}

// Stops at the first infinity or NaN, at any depth; empty containers hold none.
bool holdsNonFinite(const JSONValue &tree)
{
    switch (tree.kind()) {
    case JSONValue::Kind::number:
        return !std::isfinite(*tree.doubleValue());
    case JSONValue::Kind::array:
        for (const JSONValue &element : *tree.asArray()) {
            if (holdsNonFinite(element)) {
                return true;
            }
        }
        return false;
    case JSONValue::Kind::object:
        for (const auto &member : *tree.asObject()) {
            if (holdsNonFinite(member.second)) {
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

ConvertedKeys::ConvertedKeys(const JSONObject &object)
    : m_object(object)
{
    std::size_t index = 0;
    for (const auto &member : object) {
        // The mask has 64 bits, and shifting by 64 would be undefined. find() tests members from
        // index 64 on at each lookup instead.
        if (index == 64) {
            break;
        }
        if (isConverted(member.first)) {
            m_convertible |= std::uint64_t(1) << index;
        }
        ++index;
    }
}

const JSONObject::value_type *ConvertedKeys::find(std::string_view name) const
{
    // A name that the rule would itself convert, such as "foo_bar", cannot match its own raw key,
    // because that key stands for "fooBar".
    const JSONObject::value_type *same = isIdentityKey(name) ? m_object.findMember(name) : nullptr;
    // Keys are in byte order, so of two keys that convert alike the smaller raw key wins.
    const auto matched = [&](const JSONObject::value_type &member) {
        // For the name "fooBar", the raw key "fooBar" wins over "foo_bar" since B sorts before the
        // underscore, but "FOO_BAR" wins over both.
        return same && same->first < member.first ? same : &member;
    };
    // Only the members marked convertible are looked at: a decode asks every field, and most keys are plain.
    const JSONObject::const_iterator first = m_object.begin();
    // Each round clears the lowest set bit, so members are visited in ascending order: a mask of
    // binary 10100 gives index 2, then 4. The first hit is therefore the smallest converted key.
    for (std::uint64_t left = m_convertible; left != 0; left &= left - 1) {
        const auto &member = *(first + std::countr_zero(left));
        if (convertsTo(member.first, name)) {
            return matched(member);
        }
    }
    for (std::size_t index = 64; index < m_object.size(); ++index) {
        const auto &member = *(first + std::ptrdiff_t(index));
        // isConverted() has to come first, as convertsTo() relies on it.
        if (isConverted(member.first) && convertsTo(member.first, name)) {
            return matched(member);
        }
    }
    return same;
}

}

}

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/json/JSONValue.h"

namespace pellanor
{

// A 128-bit digest of one resource's bytes as the bridge sent them.
struct ResourceDigest
{
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    static ResourceDigest of(std::string_view bytes);
    bool operator==(const ResourceDigest &) const = default;
};

// The items of "data" in an answer of the resource interface, each found as its own range of the answer's bytes
// from the reader's index of structural characters, without building a tree. An item's bytes point into the
// answer (or, when it had no room for padding, the scan's copy of it), its type and id (unescaped) into the scan:
// both must outlive what is read here. The bytes of an item are not checked beyond their brackets; reading one as
// a tree does that.
class ResourceScan final
{
public:
    struct Item
    {
        std::string_view type;
        std::string_view id;
        std::string_view bytes; // the object as it stands in the answer
        ResourceDigest digest;
        std::size_t index = 0; // its place in "data", counting every element
    };

    // Bytes past an answer's end that the reader may read (never use) when `capacity` allows it.
    static constexpr std::size_t padding = 64;

    ResourceScan(ResourceScan &&) noexcept;
    ResourceScan &operator=(ResourceScan &&) noexcept;
    ~ResourceScan();

    // nullopt unless the answer is an object whose "data" is an array. Elements that are not objects with a
    // string "id" and "type" are left out. `capacity` is how many bytes may be read from answer.data() (at
    // least its size); with room for the reader's padding the answer is not copied.
    // An answer whose index alone would pass the reader's budget is refused before it is indexed whole, and says
    // so in `error`.
    static std::optional<ResourceScan> read(
        std::string_view answer, std::size_t capacity = 0, JSONError *error = nullptr);

    const std::vector<Item> &items() const { return m_items; }
    // The whole answer as a tree, read without finding its structure again when nothing else was scanned on this
    // thread since.
    std::optional<JSONValue> readWhole(JSONError *error = nullptr) const;
    // How many elements "data" holds, those left out included.
    std::size_t elementCount() const { return m_elements; }

private:
    struct State;
    ResourceScan();

    std::unique_ptr<State> m_state; // any padded copy, and the types and ids the views point into
    std::vector<Item> m_items;
    std::size_t m_elements = 0;
};

}

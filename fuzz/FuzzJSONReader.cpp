// Reads arbitrary bytes as JSON. Whatever reads must write, read back equal, hash alike, merge and decode without
// a crash, leak or undefined behaviour; whatever does not read must say why.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/json/JSONValue.h"

namespace
{

struct Inner
{
    double brightness = 0;
    std::optional<std::int64_t> minDimLevel;
    static constexpr auto fields = pellanor::fields(
        pellanor::field("brightness", &Inner::brightness), pellanor::field("minDimLevel", &Inner::minDimLevel));
    bool operator==(const Inner &) const = default;
};

struct Probe
{
    std::string id;
    std::optional<std::string> idV1;
    std::optional<Inner> dimming;
    std::optional<std::vector<Inner>> points;
    std::optional<std::map<std::string, pellanor::JSONValue>> metadata;
    std::optional<std::vector<std::optional<bool>>> flags;
    std::optional<std::uint8_t> small;
    static constexpr auto fields = pellanor::fields(pellanor::field("id", &Probe::id),
        pellanor::field("idV1", &Probe::idV1), pellanor::field("dimming", &Probe::dimming),
        pellanor::field("points", &Probe::points), pellanor::field("metadata", &Probe::metadata),
        pellanor::field("flags", &Probe::flags), pellanor::field("small", &Probe::small));
    bool operator==(const Probe &) const = default;
};

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void checkRoundTrip(const pellanor::JSONValue &tree)
{
    // A parsed tree holds no NaN, so equality is reflexive and every writer succeeds.
    const std::optional<std::string> compact = tree.data();
    check(compact.has_value());
    const std::optional<pellanor::JSONValue> again = pellanor::JSONValue::parse(*compact);
    check(again && *again == tree && again->hash() == tree.hash());
    check(again->compactString() == *compact);

    const std::string pretty = tree.prettyString();
    const std::optional<pellanor::JSONValue> fromPretty = pellanor::JSONValue::parse(pretty);
    check(fromPretty && *fromPretty == tree);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    pellanor::JSONError error;
    const std::optional<pellanor::JSONValue> tree = pellanor::JSONValue::parse(text, &error);

    // Read with its structure found ahead, the text gives the same tree or fails with the same sentence.
    std::string padded(text);
    padded.append(pellanor::jsonReadPadding, ' ');
    if (const std::optional<pellanor::JSONStructure> structure
        = pellanor::JSONStructure::find(std::string_view(padded.data(), size))) {
        pellanor::JSONError aheadError;
        const std::optional<pellanor::JSONValue> ahead = structure->read(&aheadError);
        check(ahead.has_value() == tree.has_value());
        check(ahead ? *ahead == *tree : aheadError.message == error.message);
    } else {
        check(!tree);
    }

    if (!tree) {
        check(!error.message.empty());
        return 0;
    }
    checkRoundTrip(*tree);

    // Merging a tree into itself changes nothing; merging into a copy of a part must not disturb the original.
    check(tree->merging(*tree) == *tree);
    pellanor::JSONValue merged = *tree;
    merged.merge(*tree);
    check(merged == *tree);
    if (const pellanor::JSONObject *members = tree->asObject(); members && !members->empty()) {
        pellanor::JSONValue partMerged = *tree;
        partMerged.merge(*partMerged.find(members->begin()->first)); // a patch that lives inside the tree
        checkRoundTrip(partMerged);
    }
    if (const pellanor::JSONArray *elements = tree->asArray(); elements && elements->size() >= 2) {
        const pellanor::JSONValue combined = (*elements)[0].merging((*elements)[1]);
        checkRoundTrip(combined);
    }

    // The input doubles as a path; lookups that miss are absent, never a crash.
    if (const pellanor::JSONValue *found = tree->findPath(text)) {
        check(found->hash() == pellanor::JSONValue(*found).hash());
    }

    // Decoding either succeeds and survives a write and read, or fails with a reason.
    const std::optional<Probe> probe = tree->decode<Probe>(&error);
    if (probe) {
        const std::optional<pellanor::JSONValue> encoded = pellanor::JSONValue::encode(*probe);
        check(encoded && encoded->decode<Probe>() == probe);
        check(std::hash<Probe>()(*probe) == std::hash<Probe>()(*encoded->decode<Probe>()));
    } else {
        check(!error.message.empty());
    }
    (void)tree->intValue();
    return 0;
}

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Buttons.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1Snapshot.h"

namespace pellanor
{

// One piece of generated wording; the kind lets a view set names, values and warnings apart.
struct V1Phrase
{
    enum class Kind
    {
        text,
        name,
        value,
        warning
    };
    Kind kind = Kind::text;
    std::string string;

    static V1Phrase t(std::string text) { return { Kind::text, std::move(text) }; }
    static V1Phrase n(std::string text) { return { Kind::name, std::move(text) }; }
    static V1Phrase v(std::string text) { return { Kind::value, std::move(text) }; }
    static V1Phrase w(std::string text) { return { Kind::warning, std::move(text) }; }
    bool operator==(const V1Phrase &) const = default;
};

using V1Phrases = std::vector<V1Phrase>;

std::string plainText(const V1Phrases &phrases);
// `base` followed by the lists, a text phrase between each two: `last` before the final one when given.
V1Phrases joinedPhrases(V1Phrases base, const std::vector<V1Phrases> &lists, std::string_view separator,
    std::optional<std::string_view> last = std::nullopt);

struct V1RuleSummary
{
    std::vector<V1Phrases> triggers; // what makes the rule fire
    std::vector<V1Phrases> gates; // what must hold then
    std::vector<V1Phrases> actions;

    // "When …, if … → …".
    V1Phrases sentence() const;
    bool operator==(const V1RuleSummary &) const = default;
};

// The English wording of classic rules, conditions, actions and schedules. Fixed texts; numbers always with a
// point. Never fails: whatever cannot be resolved becomes a warning phrase. Schedule command addresses are shown
// without their "/api/<key>" part.
class V1Describer
{
public:
    using SwitchModelFor = std::function<SwitchModel(const V1Sensor &)>;

    V1Snapshot snapshot;
    SwitchModelFor switchModel; // the default: the sensor's model id with four buttons
    // Whether the snapshot's list of a kind was read; an object missing from a list never read is not called
    // deleted. The default: every list was.
    std::function<bool(V1ResourceKind)> isRead;

    explicit V1Describer(V1Snapshot snapshot, SwitchModelFor switchModel = {});

    V1Phrase name(const V1Address &address) const;
    V1Phrase sceneName(std::string_view sceneID) const;
    V1RuleSummary summarize(const V1Rule &rule) const;
    V1Phrases describe(const V1Condition &condition, bool asTrigger = false) const;
    V1Phrases buttonPhrase(const std::optional<std::string> &sensorID, const std::optional<std::string> &value) const;
    V1Phrases describe(const V1Action &action) const;
    V1Phrases describe(const V1Schedule &schedule) const;

    static std::string describeLightState(const JSONValue &body);
    static std::string deciseconds(std::int64_t tenths);
    // "/api/<key>/groups/1/action" → "/groups/1/action"; anything else unchanged.
    static std::string stripAPIPrefix(std::string_view address);
    // The address as shown: a key after "/api/" reads "<key>".
    static std::string shownAddress(std::string_view address);
};

}

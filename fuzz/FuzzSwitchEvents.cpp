// Reads arbitrary bytes two ways. As JSON: every object of an array (or the value itself) is an event object of
// the bridge's stream for the Switches screen's listener, with owners and control ids looked up from its id, and
// the dial's ring follows each turn; the feed must stay within its limit, presses must carry serials it handed
// out, and the ring must move at most 12 degrees per report. As a take-over record: whatever decodes writes out
// and reads back the same, and every saved rule turns back into a rule without failing.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "features/automation/switches/AutoSwitchLive.h"
#include "features/automation/switches/AutoSwitchPictures.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/SwitchTakeoverRecord.h"

namespace
{

using namespace pellanor;
using namespace vantrelisk;

void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define check(condition) checkAt((condition), __LINE__)

void listen(const JSONValue &json)
{
    AutoSwitchLive live;
    AutoSwitchLive::Lookup lookup;
    // Ids decide: an id holding "x" has no device, the length picks a control id anywhere in the integer range.
    lookup.owner = [](const std::string &id, bool) -> std::optional<std::string> {
        return id.find('x') == std::string::npos ? std::optional<std::string>("dev" + std::to_string(id.size() % 3))
                                                 : std::nullopt;
    };
    lookup.controlID = [](const std::string &id) -> std::int64_t {
        static constexpr std::int64_t picks[] = { 0, 1, 4, -1, std::numeric_limits<std::int64_t>::max(),
            std::numeric_limits<std::int64_t>::min(), std::int64_t(std::numeric_limits<int>::max()) + 1 };
        return picks[id.size() % std::size(picks)];
    };
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'766'000'000'000, Qt::UTC);
    std::map<std::string, double> angles;
    const auto take = [&](const JSONValue &object) {
        const auto rotaryBefore = live.rotary;
        const std::int64_t serialBefore = live.serial;
        const auto clearing = live.take(object, now, lookup);
        check(live.serial == serialBefore || live.serial == serialBefore + 1);
        check(live.feed.size() <= AutoSwitchLive::feedLimit);
        if (clearing) {
            check(clearing->serial == live.serial);
            live.clear(*clearing);
            check(!live.states[clearing->deviceID].contains(clearing->control));
        }
        for (const auto &[device, turn] : live.rotary) {
            const auto before = rotaryBefore.find(device);
            const std::optional<AutoRotary> was
                = before == rotaryBefore.end() ? std::nullopt : std::optional(before->second);
            const double kept = angles[device];
            const double angle = autoDialAngle(kept, was, turn);
            check(std::isfinite(angle) && std::abs(angle - kept) <= 12.0);
            angles[device] = angle;
        }
    };
    if (const JSONArray *items = json.asArray()) {
        for (const JSONValue &item : *items) {
            take(item);
        }
    } else {
        take(json);
    }
    for (const auto &[device, presses] : live.states) {
        for (const auto &[control, press] : presses) {
            check(press.serial >= 1 && press.serial <= live.serial);
        }
    }
}

void readRecord(std::string_view text)
{
    const std::optional<SwitchTakeoverRecord> record = SwitchTakeoverRecord::decode(text);
    if (!record) {
        return;
    }
    const std::optional<SwitchTakeoverRecord> again = SwitchTakeoverRecord::decode(record->text());
    check(again.has_value());
    SwitchTakeoverRecord secondsOnly = *record;
    secondsOnly.date = QDateTime::fromSecsSinceEpoch(record->date.toSecsSinceEpoch(), Qt::UTC);
    check(*again == secondsOnly || !record->date.isValid());
    for (const SwitchTakeoverRecord::SavedRule &saved : record->deleted) {
        const V1Rule rule = saved.rule();
        check(rule.id.empty());
        check(rule.status == "enabled" || rule.status == "disabled");
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (const std::optional<JSONValue> json = JSONValue::parse(text)) {
        listen(*json);
    }
    readRecord(text);
    return 0;
}

// Plans a replacement from a fuzzed backup (laid over the house fixture, so most inputs reach the passes) onto the
// fixture as the live bridge: no crash, and every change is one the journal accepts and reads back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pellanor/replace/BridgeSnapshot.h"
#include "pellanor/replace/LightReplacementPlanner.h"
#include "pellanor/replace/ReplacementJournal.h"

namespace
{

void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define check(condition) checkAt((condition), __LINE__)

const pellanor::JSONValue &house()
{
    static const pellanor::JSONValue document = [] {
        std::ifstream file(VRK_FIXTURES_DIR "/replace/house.json");
        std::stringstream text;
        text << file.rdbuf();
        auto parsed = pellanor::JSONValue::parse(text.str());
        check(parsed.has_value());
        return *parsed;
    }();
    return document;
}

void planOnce(const pellanor::BridgeSnapshot &source, const pellanor::BridgeSnapshot &current,
    const std::string &oldID, const std::string &newID)
{
    using namespace pellanor;
    try {
        const ReplacementPlan plan = LightReplacementPlanner::plan(source, current, oldID, newID);
        for (const ReplacementChange &change : plan.changes) {
            check(isPlannedTarget(change));
            check(change.id == ReplacementChange::makeID(change.category, change.target));
            auto again = ReplacementChange::fromJSON(change.toJSON());
            check(again.has_value());
            if (!(change.undo && change.undo->isNull())) {
                check(*again == change);
            }
        }
    } catch (const ReplacementRefused &) {
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace pellanor;
    auto fuzzed = JSONValue::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!fuzzed) {
        return 0;
    }
    static const BridgeSnapshot current = *BridgeSnapshot::fromBackup(house());
    if (auto alone = BridgeSnapshot::fromBackup(*fuzzed)) {
        planOnce(*alone, current, "od", "nd");
        planOnce(current, *alone, "od", "nd");
    }
    if (auto laid = BridgeSnapshot::fromBackup(house().merging(*fuzzed))) {
        planOnce(*laid, current, "od", "nd");
        planOnce(*laid, *laid, "od", "nd");
    }
    return 0;
}

// Reads arbitrary bytes with every classic time grammar: what parses prints in the bridge's form, and that form
// parses again to the same printed text; descriptions never fail.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pellanor/v1/V1Time.h"

namespace
{

// Names the failed line before aborting, so a crash report says which property broke.
void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define check(condition) checkAt((condition), __LINE__)

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace pellanor;
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (const auto time = V1TimeOfDay::parse(text)) {
        check(V1TimeOfDay::parse(time->v1()) == time);
        check(time->totalSeconds() >= 0 && time->totalSeconds() < 86'400);
        (void)time->description();
    }
    if (const auto duration = V1Duration::parse(text)) {
        check(V1Duration::parse(duration->v1()) == duration);
        (void)duration->description();
    }
    if (const auto interval = V1TimeInterval::parse(text)) {
        const auto again = V1TimeInterval::parse(interval->v1());
        check(again && again->v1() == interval->v1());
        (void)interval->description();
    }
    if (const auto pattern = V1TimePattern::parse(text)) {
        const std::string printed = pattern->v1();
        const auto *absolute = std::get_if<V1TimePattern::Absolute>(&pattern->value);
        // A date text is kept as written, cut to 19 characters: once cut it may have lost its "T", or hold an "A"
        // that now reads as a random offset.
        if (!absolute || (absolute->date.find('A') == std::string::npos && absolute->date.find('T') != std::string::npos)) {
            const auto again = V1TimePattern::parse(printed);
            check(again && again->v1() == printed);
        }
        (void)pattern->description();
        (void)pattern->kindLabel();
    }
    (void)V1Time::parseUTC(text);
    return 0;
}

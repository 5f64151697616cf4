// Reads arbitrary bytes as the stored options of the Effects screen. What reads must write back, and what it
// writes must read again to the same options, the values that did not read kept as they stood.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pellanor/entertainment/LightEffects.h"

namespace
{

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const pellanor::EffectOptions options = pellanor::EffectOptions::decode(text);
    const std::optional<std::string> written = options.encode();
    check(written.has_value()); // JSON read in holds only finite numbers
    const pellanor::EffectOptions again = pellanor::EffectOptions::decode(*written);
    check(again.configs == options.configs);
    check(again.unreadable == options.unreadable);
    return 0;
}

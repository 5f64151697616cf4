// Reads arbitrary bytes as the Entertainment screen's stored record. A record that reads must write back, and
// what it writes must read again as the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "features/entertainment/EntertainmentPreferences.h"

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
    if (const auto prefs = vantrelisk::EntertainmentPreferences::decode(text)) {
        const std::optional<std::string> written = prefs->encode();
        check(written.has_value()); // JSON read in holds only finite numbers
        const auto again = vantrelisk::EntertainmentPreferences::decode(*written);
        check(again.has_value() && *again == *prefs);
    }
    return 0;
}

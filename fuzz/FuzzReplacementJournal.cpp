// Reads arbitrary bytes as a replacement journal file: what reads writes again, and that text reads back to the
// same record; every change of a record that reads is one a replacement writes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace pellanor;
    const auto record = ReplacementRecord::fromJSON(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!record) {
        return 0;
    }
    for (const ReplacementChange &change : record->applied) {
        check(isPlannedTarget(change));
    }
    const QByteArray written = record->toJSON();
    const auto again = ReplacementRecord::fromJSON(written);
    check(again.has_value());
    // A null undo body is written and read as none; anything else comes back as it was.
    check(again->toJSON() == written);
    return 0;
}

// Reads arbitrary bytes as the API explorer's file: reading never crashes, and what it keeps reads back equal once
// written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>

#include "features/system/explorer/SysExplorerStore.h"

namespace
{

void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using vantrelisk::SysExplorerStore;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const SysExplorerStore::Decoded kept = SysExplorerStore::decode(bytes);
    const QByteArray written = SysExplorerStore::encode(kept.history, kept.saved);
    const SysExplorerStore::Decoded again = SysExplorerStore::decode(written);
    checkAt(!again.unreadable && again.skipped == 0, __LINE__);
    checkAt(again.history == kept.history, __LINE__);
    checkAt(again.saved == kept.saved, __LINE__);
    return 0;
}

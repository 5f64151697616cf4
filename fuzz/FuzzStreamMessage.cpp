// Reads arbitrary bytes as the bridge simulator reads a stream message: no crash or undefined behaviour, and a
// message that decodes accounts for every byte.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "bridge-sim/StreamMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto frame = vantrelisk::sim::decodeStreamMessage(bytes)) {
        if (bytes.size() != 52 + 7 * frame->channels.size() || frame->areaId.size() != 36) {
            std::abort();
        }
    }
    return 0;
}

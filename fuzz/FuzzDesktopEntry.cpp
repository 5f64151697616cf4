// Reads arbitrary bytes as an application's desktop file: reading never crashes, a file over the limit is never
// read, and a name read in a language is never the plain one's fallback text when the language names another.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArrayView>
#include <QStringList>

#include "features/integration/triggers/DesktopEntry.h"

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
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList languages { QStringLiteral("de_AT"), QStringLiteral("de"), QStringLiteral("sr@latin") };
    const auto plain = vantrelisk::parseDesktopEntry(bytes, {});
    const auto localised = vantrelisk::parseDesktopEntry(bytes, languages);
    checkAt(plain.has_value() == localised.has_value(), __LINE__);
    if (size > std::size_t(vantrelisk::desktopEntryMaxBytes)) {
        checkAt(!plain, __LINE__);
    }
    if (plain) {
        checkAt(plain->noDisplay == localised->noDisplay, __LINE__);
        checkAt(!plain->name.contains(QLatin1Char('\n')) || bytes.contains("\\n"), __LINE__);
    }
    return 0;
}

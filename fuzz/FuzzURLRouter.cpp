// Reads arbitrary bytes as a link of the application's scheme: reading it and its action word never crashes, and
// a plan that names a target or a scene always has a name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "features/integration/links/URLPlan.h"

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
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QUrl::ParsingMode mode : { QUrl::StrictMode, QUrl::TolerantMode }) {
        const vantrelisk::URLPlan plan = vantrelisk::planURL(QUrl(text, mode));
        if (plan.step == vantrelisk::URLPlan::Step::scene || plan.step == vantrelisk::URLPlan::Step::target) {
            checkAt(!plan.name.empty(), __LINE__);
        }
        if (plan.step == vantrelisk::URLPlan::Step::fail) {
            checkAt(plan.error.has_value(), __LINE__);
        }
        try {
            (void)vantrelisk::urlActionStep(plan.actionWord, plan.args);
        } catch (const vantrelisk::MacActionError &) {
        }
    }
    return 0;
}

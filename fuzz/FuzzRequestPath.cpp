// Any path of any interface, as the API explorer builds it and the bridge client checks it: the URL reaches the
// bridge's own scheme, host and port, or the path is refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QString>
#include <QUrl>

#include "pellanor/network/HueClient.h"
#include "shell/SysRequestDraft.h"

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
    if (size == 0) {
        return 0;
    }
    using vantrelisk::SysAPIKind;
    const auto &kinds = vantrelisk::allSysAPIKinds();
    const vantrelisk::SysRequestDraft draft { .api = kinds[data[0] % kinds.size()],
        .path = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)) };
    static const QUrl base(QStringLiteral("https://192.168.1.2:8443"));
    static const QUrl v6(QStringLiteral("https://[fd00::17:88ff:fe01:203]"));
    for (const QUrl &bridge : { base, v6 }) {
        const std::optional<QUrl> url
            = pellanor::HueClient::requestURL(bridge, draft.fullPath(QStringLiteral("KEY0123456789")));
        if (url) {
            checkAt(url->scheme() == bridge.scheme(), __LINE__);
            checkAt(url->host() == bridge.host(), __LINE__);
            checkAt(url->port() == bridge.port(), __LINE__);
        }
    }
    return 0;
}

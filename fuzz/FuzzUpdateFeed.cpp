// Reads arbitrary bytes as an update feed: reading never crashes, every release it keeps has a version that reads
// back the same, every artefact has the claims a signature covers in their checked shape, the statement built
// from them has its six lines, and the newest update is always above the running version.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "features/updates/UpdateFeed.h"
#include "features/updates/UpdateSignature.h"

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
    using namespace vantrelisk;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<UpdateVersion> version = UpdateVersion::parse(QString::fromUtf8(bytes))) {
        checkAt(UpdateVersion::parse(version->toString()) == version, __LINE__);
    }
    const std::optional<std::vector<UpdateRelease>> releases = parseUpdateFeed(bytes);
    if (!releases) {
        return 0;
    }
    const QByteArray key(32, '\x5a');
    for (const UpdateRelease &release : *releases) {
        checkAt(UpdateVersion::parse(release.versionText) == release.version, __LINE__);
        for (const UpdateArtefact &artefact : release.artefacts) {
            checkAt(artefact.url.scheme() == QStringLiteral("https") && !artefact.url.host().isEmpty(), __LINE__);
            checkAt(artefact.size >= 1 && artefact.sha256.size() == 32 && artefact.signature.size() == 64, __LINE__);
            const QByteArray statement = updateStatement(release, artefact);
            checkAt(statement.endsWith('\n') && statement.count('\n') == 6, __LINE__);
            (void)verifyUpdateSignature(key, statement, artefact.signature);
        }
    }
    const UpdateVersion running = *UpdateVersion::parse(QStringLiteral("0.1.0"));
    for (const ArtefactKind kind : { ArtefactKind::deb, ArtefactKind::source }) {
        if (const auto found = newestUpdate(*releases, running, kind, QStringLiteral("amd64"))) {
            checkAt(found->release.version > running, __LINE__);
            checkAt(found->artefact.kind == kind, __LINE__);
        }
    }
    return 0;
}

#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "features/updates/UpdateVersion.h"

namespace vantrelisk
{

// The largest feed document read; a longer answer is refused before it is parsed.
inline constexpr qint64 updateFeedMaxBytes = 1024 * 1024;

enum class ArtefactKind
{
    deb, // the Debian package cpack builds
    source, // a source archive: told, never downloaded
};

// One file of a release, with the claims its signature covers.
struct UpdateArtefact
{
    ArtefactKind kind = ArtefactKind::deb;
    QUrl url; // always https
    QString arch; // Debian architecture name ("amd64"), or what a source archive says ("all")
    qint64 size = 0; // bytes, at least 1
    QByteArray sha256; // 32 bytes
    QByteArray signature; // 64 bytes of Ed25519

    bool operator==(const UpdateArtefact &) const = default;
};

struct UpdateRelease
{
    UpdateVersion version;
    QString versionText; // as the feed writes it, and so as it is signed
    QString notes; // plain text
    std::vector<UpdateArtefact> artefacts; // in the feed's order

    bool operator==(const UpdateRelease &) const = default;
};

// The feed's releases in its order; nothing when the document is not a JSON object with a "releases" array.
// A release or artefact that does not decode in full (unknown kind, an address that is not https, a digest or
// signature of the wrong length) is left out, so a feed may carry entries an older program cannot use.
std::optional<std::vector<UpdateRelease>> parseUpdateFeed(const QByteArray &document);

// The one text an artefact's signature covers: its version as the feed writes it, kind, architecture, size and
// SHA-256, one per line.
QByteArray updateStatement(
    const QString &version, ArtefactKind kind, const QString &arch, qint64 size, const QByteArray &sha256);
QByteArray updateStatement(const UpdateRelease &release, const UpdateArtefact &artefact);

// The newest release above `running` that has an artefact of `kind` for `arch` (a source archive fits any
// architecture), with that artefact; nothing when there is none.
struct UpdateCandidate
{
    UpdateRelease release;
    UpdateArtefact artefact;
};
std::optional<UpdateCandidate> newestUpdate(const std::vector<UpdateRelease> &releases,
    const UpdateVersion &running, ArtefactKind kind, const QString &arch);

}

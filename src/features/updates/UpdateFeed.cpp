/*
 * Turns the downloaded feed into releases and picks the one to offer. Decoding is strict for each
 * entry but lenient for the list: a bad entry is dropped and its neighbours stay. A signature is
 * checked here for its length only; updateStatement rebuilds the text it covers, for
 * verifyUpdateSignature to test. That is why versionText is kept exactly as it came, beside the
 * parsed version that newestUpdate compares.
 */
#include "features/updates/UpdateFeed.h"

#include <cmath>
#include <string_view>

#include "pellanor/json/JSONValue.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;

namespace vantrelisk
{

namespace
{

// A missing key and a value that is not a string both give an empty text, which the callers' own
// checks then refuse; only the notes may be empty.
QString text(const JSONValue &object, std::string_view key)
{
    const JSONValue *value = object.find(key);
    const std::string *string = value ? value->asString() : nullptr;
    return string ? QString::fromStdString(*string) : QString();
}

// The name becomes a line of the signed statement, so a line break or a character outside Latin-1
// must not get in.
bool isArchName(const QString &arch)
{
    if (arch.isEmpty() || arch.size() > 32) {
        return false;
    }
    for (QChar c : arch) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_')) {
            return false;
        }
    }
    return true;
}

std::optional<UpdateArtefact> decodeArtefact(const JSONValue &json)
{
    if (!json.asObject()) {
        return std::nullopt;
    }
    UpdateArtefact artefact;
    const QString kind = text(json, "kind");
    if (kind == u"deb"_s) {
        artefact.kind = ArtefactKind::deb;
    } else if (kind == u"source"_s) {
        artefact.kind = ArtefactKind::source;
    } else {
        return std::nullopt;
    }
    artefact.url = QUrl(text(json, "url"), QUrl::StrictMode);
    if (!artefact.url.isValid() || artefact.url.scheme() != u"https"_s || artefact.url.host().isEmpty()) {
        return std::nullopt;
    }
    artefact.arch = text(json, "arch");
    if (!isArchName(artefact.arch)) {
        return std::nullopt;
    }
    const JSONValue *size = json.find("size");
    // The range test below is written so that NaN fails it too, and its upper limit, 2 to the
    // power 53, keeps the cast to qint64 from overflowing.
    const std::optional<double> bytes = size ? size->doubleValue() : std::nullopt;
    // Whole bytes that a double holds exactly.
    if (!bytes || !(*bytes >= 1 && *bytes <= 9007199254740992.0) || std::floor(*bytes) != *bytes) {
        return std::nullopt;
    }
    artefact.size = static_cast<qint64>(*bytes);
    const QString digest = text(json, "sha256");
    // fromHex skips characters that are not hex digits, so 63 digits and one stray letter still
    // give 32 bytes; turning the bytes back into hex and comparing catches that.
    artefact.sha256 = QByteArray::fromHex(digest.toLatin1());
    if (digest.size() != 64 || artefact.sha256.size() != 32 || artefact.sha256.toHex() != digest.toLower().toLatin1()) {
        return std::nullopt;
    }
    const auto signature = QByteArray::fromBase64Encoding(text(json, "signature").toLatin1(),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != 64) {
        return std::nullopt;
    }
    artefact.signature = signature.decoded;
    return artefact;
}

std::optional<UpdateRelease> decodeRelease(const JSONValue &json)
{
    if (!json.asObject()) {
        return std::nullopt;
    }
    const QString versionText = text(json, "version");
    // Parsing admits digits and dots only, so toLatin1 in updateStatement loses nothing of the
    // text.
    std::optional<UpdateVersion> version = UpdateVersion::parse(versionText);
    if (!version) {
        return std::nullopt;
    }
    UpdateRelease release { .version = *version, .versionText = versionText, .notes = text(json, "notes"), .artefacts = {} };
    // Without a usable artefact the release stays in the list, but newestUpdate passes over it.
    if (const JSONValue *artefacts = json.find("artefacts"); artefacts && artefacts->asArray()) {
        for (const JSONValue &entry : *artefacts->asArray()) {
            if (std::optional<UpdateArtefact> artefact = decodeArtefact(entry)) {
                release.artefacts.push_back(std::move(*artefact));
            }
        }
    }
    return release;
}

QString kindName(ArtefactKind kind)
{
    return kind == ArtefactKind::deb ? u"deb"_s : u"source"_s;
}

}

std::optional<std::vector<UpdateRelease>> parseUpdateFeed(const QByteArray &document)
{
    if (document.size() > updateFeedMaxBytes) {
        return std::nullopt;
    }
    const std::optional<JSONValue> json
        = JSONValue::parse(std::string_view(document.constData(), static_cast<std::size_t>(document.size())));
    const JSONValue *releases = json ? json->find("releases") : nullptr;
    if (!releases || !releases->asArray()) {
        return std::nullopt;
    }
    // An empty array gives an empty list, which is not the same as an unreadable feed.
    std::vector<UpdateRelease> result;
    for (const JSONValue &entry : *releases->asArray()) {
        if (std::optional<UpdateRelease> release = decodeRelease(entry)) {
            result.push_back(std::move(*release));
        }
    }
    return result;
}

QByteArray updateStatement(
    const QString &version, ArtefactKind kind, const QString &arch, qint64 size, const QByteArray &sha256)
{
    // Fixed order and spelling: the signer writes exactly these bytes.
    QByteArray statement = "Vantrelisk update\n";
    statement += "version: " + version.toLatin1() + '\n';
    statement += "kind: " + kindName(kind).toLatin1() + '\n';
    statement += "arch: " + arch.toLatin1() + '\n';
    statement += "size: " + QByteArray::number(size) + '\n';
    statement += "sha256: " + sha256.toHex() + '\n';
    return statement;
}

QByteArray updateStatement(const UpdateRelease &release, const UpdateArtefact &artefact)
{
    // With version.toString() instead, a feed's "1.2" would enter the statement as "1.2.0" and its
    // signature would no longer match.
    return updateStatement(release.versionText, artefact.kind, artefact.arch, artefact.size, artefact.sha256);
}

std::optional<UpdateCandidate> newestUpdate(
    const std::vector<UpdateRelease> &releases, const UpdateVersion &running, ArtefactKind kind, const QString &arch)
{
    std::optional<UpdateCandidate> best;
    for (const UpdateRelease &release : releases) {
        // Of two equal versions the earlier in the feed wins, provided it has a fitting artefact.
        // With 1.0.0 running and 1.1.0, 1.3.0, 1.2.0 listed, best goes from 1.1.0 to 1.3.0 and
        // 1.2.0 is skipped.
        if (release.version <= running || (best && release.version <= best->release.version)) {
            continue;
        }
        for (const UpdateArtefact &artefact : release.artefacts) {
            if (artefact.kind == kind && (kind == ArtefactKind::source || artefact.arch == arch)) {
                best = UpdateCandidate { .release = release, .artefact = artefact };
                break;
            }
        }
    }
    return best;
}

}

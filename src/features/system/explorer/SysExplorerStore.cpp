/*
 * Holds the sent and the saved requests in memory and mirrors both to one JSON file. The
 * constructor reads that file once; from then on each change edits a list and ends in persist(),
 * which writes both lists together and emits changed(). New entries pass through stored() for
 * their storage form and a fresh id. A file that did not read whole sets m_keepAside, and the
 * first persist() has to act on it before writing, or the new content would replace what could not
 * be read.
 */
#include "features/system/explorer/SysExplorerStore.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/AtomicFile.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;

namespace vantrelisk
{

namespace
{

// `list` must be non-null and hold an array, which decode() checks before it calls. `skipped` is
// added to, not reset, so one counter runs through both lists: two bad history entries and one bad
// saved entry give 3.
std::vector<SysRequestDraft> decodeDrafts(const JSONValue *list, int &skipped)
{
    std::vector<SysRequestDraft> drafts;
    for (const JSONValue &item : *list->asArray()) {
        if (auto draft = SysRequestDraft::fromJSON(item)) {
            drafts.push_back(std::move(*draft));
        } else {
            ++skipped;
        }
    }
    return drafts;
}

pellanor::JSONArray encodeDrafts(const std::vector<SysRequestDraft> &drafts)
{
    pellanor::JSONArray list;
    list.reserve(drafts.size());
    for (const SysRequestDraft &draft : drafts) {
        list.push_back(draft.json()); // already in masked form
    }
    return list;
}

SysRequestDraft starterDraft(const char16_t *name, SysAPIKind api, const char16_t *path)
{
    return SysRequestDraft { .name = QString::fromUtf16(name), .api = api, .path = QString::fromUtf16(path) };
}

}

SysExplorerStore::SysExplorerStore(QString path, Now now, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTimeUtc(); }))
{
    QFile file(m_path);
    bool damaged = false;
    if (file.exists()) {
        // The size is tested first, so an oversized file is not even opened; one of exactly
        // maxFileBytes is still read. Either failure leaves the lists empty and counts as damage.
        // A missing file does not: that is a plain first start.
        if (file.size() > maxFileBytes || !file.open(QIODevice::ReadOnly)) {
            damaged = true;
        } else {
            Decoded decoded = decode(file.readAll());
            // One skipped entry is enough, because the next write holds just what decoded and
            // would drop that entry for good.
            damaged = decoded.unreadable || decoded.skipped > 0;
            m_history = std::move(decoded.history);
            m_saved = std::move(decoded.saved);
        }
    }
    if (damaged) {
        m_keepAside = true;
        m_notice = u"Some saved requests or history could not be read. The file will be kept beside the new one "
                   "before the explorer next writes it."_s;
    }
    // This also covers a file whose saved list is empty, so a user who removed every saved request
    // finds the starters again at the next start. They reach the file with the next change, not
    // here.
    if (m_saved.empty()) {
        m_saved = starters();
    }
}

void SysExplorerStore::dismissNotice()
{
    if (m_notice.isEmpty()) {
        return;
    }
    m_notice.clear();
    emit noticeChanged();
}

SysRequestDraft SysExplorerStore::stored(const SysRequestDraft &draft, const std::optional<QString> &appKey) const
{
    // The round trip through the storage JSON gives memory the same entry that reading the file
    // back would. The new id keeps it apart from the draft: one draft sent twice makes two rows,
    // each removable by itself.
    SysRequestDraft copy = SysRequestDraft::fromJSON(draft.storageJSON(appKey)).value_or(draft);
    copy.id = QUuid::createUuid();
    return copy;
}

void SysExplorerStore::addHistory(const SysRequestDraft &draft, const std::optional<QString> &appKey)
{
    SysRequestDraft entry = stored(draft, appKey);
    // A saved request that is loaded and sent would otherwise carry its name into the history.
    entry.name.reset();
    m_history.insert(m_history.begin(), std::move(entry));
    if (m_history.size() > std::size_t(m_historyLimit)) {
        m_history.resize(std::size_t(m_historyLimit));
    }
    persist();
}

void SysExplorerStore::save(const SysRequestDraft &draft, const QString &name, const std::optional<QString> &appKey)
{
    SysRequestDraft entry = stored(draft, appKey);
    // The name comes in beside the draft, so the storage form has not masked it. An empty key is
    // left out because replacing an empty pattern would insert the mask at every position of the
    // name.
    entry.name = appKey && !appKey->isEmpty() ? QString(name).replace(*appKey, SysRequestDraft::keyMask) : name;
    entry.status.reset();
    entry.durationMs.reset();
    entry.date = SysRequestDraft::referenceSeconds(m_now());
    m_saved.push_back(std::move(entry));
    persist();
}

void SysExplorerStore::removeSaved(const QUuid &id)
{
    std::erase_if(m_saved, [&](const SysRequestDraft &draft) { return draft.id == id; });
    persist();
}

void SysExplorerStore::removeHistory(const QUuid &id)
{
    std::erase_if(m_history, [&](const SysRequestDraft &draft) { return draft.id == id; });
    persist();
}

void SysExplorerStore::clearHistory()
{
    m_history.clear();
    persist();
}

void SysExplorerStore::persist()
{
    if (m_keepAside) {
        // Cleared before the copy is tried, so this step runs once per store and later writes go
        // straight to m_path.
        m_keepAside = false;
        // What did not read stays with the user, beside the file that replaces it.
        const QString stamp = m_now().toUTC().toString(u"yyyyMMdd-HHmmss"_s);
        QString aside = m_path + u".unreadable-"_s + stamp;
        // QFile::copy() does not overwrite, so it needs a free name: the stamp alone, then the
        // stamp with -2, -3 and so on.
        for (int n = 2; QFile::exists(aside); ++n) {
            aside = m_path + u".unreadable-"_s + stamp + u'-' + QString::number(n);
        }
        if (QFile::copy(m_path, aside)) {
            m_notice = u"Some saved requests or history could not be read. The unreadable file was kept as \u201C"_s
                + QFileInfo(aside).fileName() + u"\u201D."_s;
            emit noticeChanged();
        } else if (QFile::exists(m_path)) {
            // The file stays whole where it is, and the lists go on in a file of their own.
            const QFileInfo unreadable(m_path);
            QString renamed = unreadable.dir().filePath(unreadable.completeBaseName() + u'-' + stamp + u".json"_s);
            for (int n = 2; QFile::exists(renamed); ++n) {
                renamed = unreadable.dir().filePath(
                    unreadable.completeBaseName() + u'-' + stamp + u'-' + QString::number(n) + u".json"_s);
            }
            // From here the write below and path() use the new name, which is what keeps the old
            // file untouched. If the file had vanished instead, neither branch runs and the write
            // creates it anew at the old path.
            m_path = renamed;
            m_notice = u"Some saved requests or history could not be read, and the unreadable file could not be "
                       u"copied aside. It was left as \u201C"_s
                + unreadable.fileName() + u"\u201D; requests are now saved in \u201C"_s + QFileInfo(renamed).fileName()
                + u"\u201D."_s;
            emit noticeChanged();
        }
    }
    // A failed write leaves the previous file whole; the lists are written again at the next change.
    pellanor::writeFileAtomically(m_path, encode(m_history, m_saved));
    emit changed();
}

std::vector<SysRequestDraft> SysExplorerStore::starters()
{
    return {
        starterDraft(u"All resources", SysAPIKind::v2, u"/resource"),
        starterDraft(u"Lights", SysAPIKind::v2, u"/resource/light"),
        starterDraft(u"Devices", SysAPIKind::v2, u"/resource/device"),
        starterDraft(u"Bridge config (v1)", SysAPIKind::v1, u"/config"),
        starterDraft(u"Rules (v1)", SysAPIKind::v1, u"/rules"),
        starterDraft(u"Capabilities (v1)", SysAPIKind::v1, u"/capabilities"),
        starterDraft(u"Public config", SysAPIKind::raw, u"/api/config"),
    };
}

QByteArray SysExplorerStore::encode(
    const std::vector<SysRequestDraft> &history, const std::vector<SysRequestDraft> &saved)
{
    pellanor::JSONObject file;
    file.insert_or_assign("history", JSONValue(encodeDrafts(history)));
    file.insert_or_assign("saved", JSONValue(encodeDrafts(saved)));
    return QByteArray::fromStdString(JSONValue(std::move(file)).compactString());
}

SysExplorerStore::Decoded SysExplorerStore::decode(const QByteArray &bytes)
{
    Decoded decoded;
    const auto json = JSONValue::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    const JSONValue *history = json ? json->find("history") : nullptr;
    const JSONValue *saved = json ? json->find("saved") : nullptr;
    // Both lists must be present as arrays. A good history without a saved list makes the whole
    // file unreadable, and none of it is taken over.
    if (!history || !saved || !history->asArray() || !saved->asArray()) {
        decoded.unreadable = true;
        return decoded;
    }
    decoded.history = decodeDrafts(history, decoded.skipped);
    decoded.saved = decodeDrafts(saved, decoded.skipped);
    return decoded;
}

}

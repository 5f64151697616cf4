/*
 * Holds two snapshot sources, loads them through a coroutine and turns the pair into a list of
 * differences that is then filtered, grouped, counted or printed. compare() starts the load,
 * compareSides() fetches one side after the other, and recompute() rebuilds the entries and
 * settles the selection. Changing a source clears the compared flag but leaves the loaded
 * documents and entries in place. State changes are announced by the one signal changed(), so
 * listeners read everything again. Pointers handed out by selected(), visible() and groups() point
 * into m_entries and hold only until the next recompute().
 */
#include "features/system/bridge/SysBackupDiffModel.h"

#include <algorithm>
#include <map>

#include <QFileInfo>

#include <QCoro/QCoroTask>

#include "features/system/SysBackup.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"

namespace vantrelisk
{

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using Source = SysBackupDiffModel::Source;

namespace
{

// The parameters are taken by value because they must live in the coroutine frame across the wait;
// a reference to a caller's local could dangle. The guarded pointer is tested when this side
// starts, since the bridge may have gone while the other side was loading.
QCoro::Task<JSONValue> loadSide(Source source, QPointer<pellanor::BridgeConnection> bridge)
{
    switch (source.kind) {
    case Source::Kind::file:
        co_return SysBackup::load(source.path);
    case Source::Kind::live: {
        if (!bridge) {
            throw SysBackupError(u"The bridge is no longer connected."_s);
        }
        SysBackupCapture captured = co_await SysBackup::capture(*bridge);
        if (!captured.unreadable.empty()) {
            // A type that could not be read is not a type that was removed.
            throw SysBackupError(captured.unreadable.front().second);
        }
        // The move is written out because a member of a local is not moved implicitly on
        // co_return; without it the document would be copied.
        co_return std::move(captured.document);
    }
    case Source::Kind::none:
        break;
    }
    throw SysBackupError(u"Choose a source"_s);
}

// One try block covers both loads, so a throw from either leaves `loaded` empty and fills
// `failure` instead. The final check of `model` matters because it can be destroyed during a wait,
// and the callback dereferences it unchecked.
QCoro::Task<> compareSides(QPointer<SysBackupDiffModel> model, Source before, Source after,
    QPointer<pellanor::BridgeConnection> bridge,
    std::function<void(std::optional<std::pair<JSONValue, JSONValue>>, std::optional<QString>)> finish)
{
    std::optional<std::pair<JSONValue, JSONValue>> loaded;
    std::optional<QString> failure;
    try {
        JSONValue old = co_await loadSide(before, bridge);
        JSONValue now = co_await loadSide(after, bridge);
        loaded.emplace(std::move(old), std::move(now));
    } catch (...) {
        failure = describeBackupError(std::current_exception());
    }
    if (model) {
        finish(std::move(loaded), std::move(failure));
    }
}

bool isASCII(std::string_view text)
{
    // The cast is needed where char is signed: the byte 0xC3 would read as -61, pass the
    // comparison and count as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Case-insensitive containment; ASCII texts are compared in place, which the list does thousands of times per redraw.
bool containsText(const std::string &text, const QString &search, const std::optional<std::string> &asciiSearch)
{
    if (asciiSearch && isASCII(text)) {
        const auto found = std::search(text.begin(), text.end(), asciiSearch->begin(), asciiSearch->end(),
            [](char a, char b) { return asciiLower(a) == b; });
        // std::search finds an empty needle at the beginning, which in an empty text equals the
        // end, hence the second test. Only the text is lowered here, so the needle must arrive in
        // lower case: "kit" matches "Kitchen", "KIT" would not.
        return found != text.end() || asciiSearch->empty();
    }
    return pellanor::toQString(text).contains(search, Qt::CaseInsensitive);
}

}

QString Source::label() const
{
    switch (kind) {
    case Kind::file:
        return QFileInfo(path).fileName();
    case Kind::live:
        return u"Live bridge"_s;
    case Kind::none:
        break;
    }
    return u"Choose\u2026"_s;
}

SysBackupDiffModel::SysBackupDiffModel(pellanor::BridgeConnection &bridge, Source before, Source after, QObject *parent)
    : QObject(parent)
    , m_bridge(&bridge)
    , m_before(std::move(before))
    , m_after(std::move(after))
{
}

void SysBackupDiffModel::setBefore(Source source)
{
    m_before = std::move(source);
    m_compared = false;
    emit changed();
}

void SysBackupDiffModel::setAfter(Source source)
{
    m_after = std::move(source);
    m_compared = false;
    emit changed();
}

bool SysBackupDiffModel::canCompare() const
{
    return m_before.kind != Source::Kind::none && m_after.kind != Source::Kind::none;
}

void SysBackupDiffModel::setIgnoreVolatile(bool ignore)
{
    if (ignore == m_ignoreVolatile) {
        return;
    }
    m_ignoreVolatile = ignore;
    // Before a comparison there is nothing to redo; compare() picks up the new setting by itself.
    if (m_compared) {
        recompute();
    }
    emit changed();
}

void SysBackupDiffModel::toggleChangeFilter(SysDiffEntry::Change change)
{
    if (m_changeFilter == change) {
        m_changeFilter.reset();
    } else {
        m_changeFilter = change;
    }
    emit changed();
}

void SysBackupDiffModel::setSearch(const QString &text)
{
    if (text != m_search) {
        m_search = text;
        emit changed();
    }
}

void SysBackupDiffModel::setSelection(std::optional<std::string> id)
{
    if (id != m_selection) {
        m_selection = std::move(id);
        emit changed();
    }
}

const SysDiffEntry *SysBackupDiffModel::selected() const
{
    if (!m_selection) {
        return nullptr;
    }
    // The search ignores filter and search text, so a selected entry that is currently hidden from
    // the list is still found.
    for (const SysDiffEntry &entry : m_entries) {
        if (entry.id() == *m_selection) {
            return &entry;
        }
    }
    return nullptr;
}

void SysBackupDiffModel::compare()
{
    if (m_busy || !canCompare()) {
        return;
    }
    // Must be set before the coroutine starts. QCoro tasks run at once, and with two files nothing
    // suspends, so the callback can reset the flag before compareSides() returns; setting it
    // afterwards would leave the model busy for good. The returned task can be dropped, as that
    // does not cancel the coroutine.
    m_busy = true;
    m_error.reset();
    emit changed();
    QPointer self(this);
    compareSides(self, m_before, m_after, m_bridge,
        [self](std::optional<std::pair<JSONValue, JSONValue>> loaded, std::optional<QString> failure) {
            self->m_busy = false;
            if (failure) {
                self->m_error = std::move(failure);
            } else {
                // Both sides at once: a failed second load never pairs a new side with an old one.
                self->m_beforeValue = std::move(loaded->first);
                self->m_afterValue = std::move(loaded->second);
                self->recompute();
                self->m_compared = true;
            }
            emit self->changed();
        });
}

void SysBackupDiffModel::recompute()
{
    if (!m_beforeValue || !m_afterValue) {
        return;
    }
    m_entries = SysDiff::compare(*m_beforeValue, *m_afterValue, m_ignoreVolatile);
    // A selection whose id is still among the new entries survives; otherwise the first entry is
    // selected, or none when there are no differences.
    if (!selected()) {
        m_selection = m_entries.empty() ? std::nullopt : std::optional(m_entries.front().id());
    }
}

std::vector<const SysDiffEntry *> SysBackupDiffModel::visible() const
{
    std::optional<std::string> asciiSearch;
    // The needle is lowered once here rather than for each entry. A search with a non-ASCII
    // character leaves asciiSearch empty, which sends containsText() down the slower Qt path.
    if (const std::string search = pellanor::toStdString(m_search); isASCII(search)) {
        asciiSearch.emplace();
        std::transform(search.begin(), search.end(), std::back_inserter(*asciiSearch), asciiLower);
    }
    std::vector<const SysDiffEntry *> shown;
    for (const SysDiffEntry &entry : m_entries) {
        if (m_changeFilter && entry.change != *m_changeFilter) {
            continue;
        }
        if (!m_search.isEmpty() && !containsText(entry.name, m_search, asciiSearch)
            && !containsText(entry.section, m_search, asciiSearch) && !containsText(entry.key, m_search, asciiSearch)) {
            continue;
        }
        shown.push_back(&entry);
    }
    return shown;
}

std::vector<SysBackupDiffModel::Group> SysBackupDiffModel::groups() const
{
    // Keyed in UTF-8, whose byte order is the code-point order the list shows.
    std::map<std::string, std::vector<const SysDiffEntry *>> byKey;
    for (const SysDiffEntry *entry : visible()) {
        byKey[entry->api + " \u00B7 " + entry->section].push_back(entry);
    }
    std::vector<Group> groups;
    groups.reserve(byKey.size());
    // The reference is not const so that each entry list can be moved out of the map, which is
    // discarded afterwards.
    for (auto &[key, entries] : byKey) {
        groups.push_back({ pellanor::toQString(key), std::move(entries) });
    }
    return groups;
}

int SysBackupDiffModel::count(SysDiffEntry::Change change) const
{
    return int(std::count_if(
        m_entries.begin(), m_entries.end(), [change](const SysDiffEntry &entry) { return entry.change == change; }));
}

// Prints all entries, whatever filter or search is active. The source's label stands in for the
// summary as long as that side has no loaded document.
QString SysBackupDiffModel::report() const
{
    QStringList lines;
    lines << u"Vantrelisk backup comparison"_s;
    lines << u"Before: "_s + (m_beforeValue ? SysBackup::summary(*m_beforeValue) : m_before.label());
    lines << u"After:  "_s + (m_afterValue ? SysBackup::summary(*m_afterValue) : m_after.label());
    lines << QString();
    const QString dash = u"\u2014"_s;
    for (const SysDiffEntry &entry : m_entries) {
        lines << u"["_s + changeTitle(entry.change) + u"] "_s + pellanor::toQString(entry.api) + u" "_s
                + pellanor::toQString(entry.section) + u" \u201C"_s + pellanor::toQString(entry.name) + u"\u201D ("_s
                + pellanor::toQString(entry.key) + u")"_s;
        // Added and removed entries get their heading line only. For a changed one each field
        // follows, with a dash for a missing side: a field "a" that was absent and is now 5 reads
        // "a: — → 5".
        if (entry.change != SysDiffEntry::Change::changed) {
            continue;
        }
        for (const SysFieldDiff &field : entry.fields) {
            lines << u"    "_s + pellanor::toQString(field.path) + u": "_s
                    + (field.old ? pellanor::toQString(*field.old) : dash) + u" \u2192 "_s
                    + (field.now ? pellanor::toQString(*field.now) : dash);
        }
    }
    return lines.join(u'\n');
}

}

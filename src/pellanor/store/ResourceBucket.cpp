#include "pellanor/store/ResourceBucket.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <unordered_set>

#include <QMetaMethod>
#include <QThreadPool>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace pellanor
{

std::size_t ResourceBucket::KeyHash::operator()(std::string_view text) const
{
    return XXH3_64bits(text.data(), text.size());
}

std::size_t ResourceBucket::MemoKeyHash::operator()(const MemoKey &key) const
{
    const std::size_t seed = key.type.hash_code();
    return seed ^ (std::hash<std::string>()(key.tag) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

ResourceBucket::ResourceBucket(ResourceType type, QObject *parent)
    : QObject(parent)
    , m_type(std::move(type))
{
}

ResourceBucket::~ResourceBucket() = default;

const JSONValue *ResourceBucket::find(std::string_view id) const
{
    const auto found = index().find(id);
    return found == m_index.end() ? nullptr : &found->second.stored->second;
}

std::optional<JSONValue> ResourceBucket::value(std::string_view id) const
{
    if (const JSONValue *stored = find(id)) {
        return *stored;
    }
    return std::nullopt;
}

std::vector<std::string> ResourceBucket::ids() const
{
    std::vector<std::string> ids;
    ids.reserve(m_raw.size());
    for (const auto &entry : m_raw) {
        ids.push_back(entry.first);
    }
    return ids;
}

std::int64_t ResourceBucket::nextStamp()
{
    // One sequence for every bucket, so a stamp read from a bucket that has since been replaced is never taken
    // for one of its successor.
    static std::atomic<std::int64_t> last = 0;
    return ++last;
}

std::int64_t ResourceBucket::stamp(std::string_view id) const
{
    const auto found = index().find(id);
    return found == m_index.end() ? 0 : found->second.stamp;
}

ResourceBucket::Index &ResourceBucket::index() const
{
    if (m_index.empty() && !m_raw.empty()) {
        m_index.reserve(m_raw.size());
        const bool digested = m_unindexedDigests.size() == m_raw.size();
        std::size_t i = 0;
        const std::int64_t stamp = nextStamp(); // the content came whole; no reader saw these slots before
        for (const RawMap::value_type &entry : m_raw) {
            // The entries are the bucket's own; only its const members reach them through a const map.
            m_index.emplace(&entry.first,
                Slot { .stored = const_cast<RawMap::value_type *>(&entry),
                    .cache = {},
                    .digest = digested ? m_unindexedDigests[i++] : std::nullopt,
                    .stamp = stamp });
        }
        m_unindexedDigests = {};
    }
    return m_index;
}

ResourceBucket::Slot &ResourceBucket::slotFor(const std::string &id)
{
    if (const auto found = index().find(std::string_view(id)); found != m_index.end()) {
        return found->second;
    }
    RawMap::value_type &stored = *m_raw.emplace(id, JSONValue(JSONObject())).first;
    return m_index.emplace(&stored.first, Slot { .stored = &stored, .cache = {} }).first->second;
}

void ResourceBucket::upsert(const std::string &id, JSONValue json)
{
    Slot &slot = slotFor(id);
    slot.stored->second = std::move(json);
    setCache(slot.cache, {});
    slot.digest.reset();
    changedInPlace(slot);
    changed();
}

void ResourceBucket::merge(const std::string &id, const JSONValue &patch)
{
    Slot &slot = slotFor(id);
    slot.stored->second.merge(patch);
    setCache(slot.cache, {});
    slot.digest.reset(); // the bridge's next answer may hold the old bytes again, no longer what is stored
    changedInPlace(slot);
    changed();
}

void ResourceBucket::remove(std::string_view id)
{
    if (const auto slot = index().find(id); slot != m_index.end()) {
        const auto stored = m_raw.find(id);
        cameOrWent(id);
        setCache(slot->second.cache, {});
        m_index.erase(slot); // before the id it points to goes
        m_raw.erase(stored);
    }
    changed();
}

void ResourceBucket::replaceAll(RawMap content)
{
    // Comparing a whole bucket costs a walk of both maps; only worth it when someone would be told.
    const bool differs = hasRawObservers() && content != m_raw;
    Garbage garbage { .raw = std::exchange(m_raw, std::move(content)), .index = {}, .memos = {} };
    garbage.index.swap(m_index);
    garbage.memos.swap(m_memos);
    m_counted.reset();
    m_countedCaches = 0;
    m_unindexedDigests = {};
    m_journalWanted = false; // no arrangement is left
    changedMembers();
    dispose(std::move(garbage));
    changed(differs);
}

bool ResourceBucket::holds(std::string_view id, const ResourceDigest &digest) const
{
    if (m_raw.empty()) {
        return false;
    }
    const auto found = index().find(id);
    return found != m_index.end() && found->second.digest == digest;
}

bool ResourceBucket::fill(std::vector<Incoming> &items)
{
    // Sorted by id first, so each goes in at the map's end with no search. Most ids differ in their first eight
    // bytes, which are compared as one number.
    struct Entry
    {
        std::uint64_t head;
        std::uint32_t position;
    };
    const auto id = [&](const Entry &entry) { return items[entry.position].id; };
    std::vector<Entry> order;
    order.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].tree) {
            continue;
        }
        std::array<char, 8> head {};
        std::memcpy(head.data(), items[i].id.data(), std::min(head.size(), items[i].id.size()));
        std::uint64_t key = std::bit_cast<std::uint64_t>(head);
        if constexpr (std::endian::native == std::endian::little) {
            key = __builtin_bswap64(key); // byte order, as the map compares
        }
        order.push_back(Entry { .head = key, .position = std::uint32_t(i) });
    }
    // By head a byte at a time, each pass keeping the order of the last (so equal heads stay in item order), then
    // each run of equal heads by the whole id.
    std::vector<Entry> sorted(order.size());
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::uint32_t, 257> starts {};
        for (const Entry &entry : order) {
            ++starts[((entry.head >> shift) & 0xff) + 1];
        }
        for (std::size_t digit = 1; digit < starts.size(); ++digit) {
            starts[digit] += starts[digit - 1];
        }
        for (const Entry &entry : order) {
            sorted[starts[(entry.head >> shift) & 0xff]++] = entry;
        }
        order.swap(sorted);
    }
    for (std::size_t begin = 0; begin < order.size();) {
        std::size_t end = begin + 1;
        while (end < order.size() && order[end].head == order[begin].head) {
            ++end;
        }
        if (end - begin > 1) {
            std::stable_sort(order.begin() + std::ptrdiff_t(begin), order.begin() + std::ptrdiff_t(end),
                [&](const Entry &a, const Entry &b) { return id(a) < id(b); });
        }
        begin = end;
    }
    m_unindexedDigests.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() && order[i + 1].head == order[i].head && id(order[i + 1]) == id(order[i])) {
            continue; // the later item of an id wins
        }
        Incoming &item = items[order[i].position];
        m_raw.emplace_hint(m_raw.end(), std::string(item.id), std::move(*item.tree));
        m_unindexedDigests.push_back(item.digest);
    }
    return !m_raw.empty();
}

void ResourceBucket::sync(std::vector<Incoming> items)
{
    if (m_raw.empty()) {
        changedMembers();
        if (fill(items)) {
            changed();
        }
        return;
    }
    bool differs = false;
    const std::uint32_t mark = ++m_syncMark;
    std::size_t named = 0; // distinct ids among the items
    Index &byID = index();
    // From the last item back, so the later item of an id is the one that counts and an earlier one is passed over.
    for (auto each = items.rbegin(); each != items.rend(); ++each) {
        Incoming &item = *each;
        Slot *slot = nullptr;
        if (const auto found = byID.find(item.id); found != byID.end()) {
            slot = &found->second;
            if (slot->syncMark == mark) {
                continue;
            }
            if (item.tree && slot->stored->second != *item.tree) {
                slot->stored->second = std::move(*item.tree);
                setCache(slot->cache, {});
                changedInPlace(*slot);
                differs = true;
            }
        } else if (item.tree) {
            RawMap::value_type &stored = *m_raw.emplace(std::string(item.id), std::move(*item.tree)).first;
            slot = &byID.emplace(&stored.first, Slot { .stored = &stored, .cache = {}, .stamp = nextStamp() })
                        .first->second;
            cameOrWent(stored.first);
            differs = true;
        } else {
            continue; // nothing stored to keep
        }
        slot->digest = item.digest;
        slot->syncMark = mark;
        ++named;
    }
    if (named < m_raw.size()) {
        for (auto stored = m_raw.begin(); stored != m_raw.end();) {
            const auto slot = byID.find(std::string_view(stored->first));
            if (slot->second.syncMark == mark) {
                ++stored;
                continue;
            }
            cameOrWent(stored->first);
            setCache(slot->second.cache, {});
            byID.erase(slot); // before the id it points to goes
            stored = m_raw.erase(stored);
            differs = true;
        }
    }
    if (differs) {
        changed();
    }
}

void ResourceBucket::dispose(Garbage garbage)
{
    // Freeing a large bridge's old trees costs the main thread more than the rest of a sync; nothing else refers
    // to them, so a worker frees them.
    if (garbage.raw.size() + garbage.memos.size() < 64) {
        return;
    }
    auto held = std::make_shared<Garbage>(std::move(garbage));
    QThreadPool::globalInstance()->start([held]() mutable { held.reset(); });
}

void ResourceBucket::changedInPlace(Slot &slot)
{
    slot.stamp = nextStamp();
    journal(slot.stored->first);
}

void ResourceBucket::cameOrWent(std::string_view id)
{
    journal(id);
}

void ResourceBucket::journal(std::string_view id)
{
    if (!m_journalWanted) {
        return;
    }
    // Kept to a few times the bucket: the older half goes, and a value older than what is left is made afresh.
    if (m_journal.size() >= std::max<std::size_t>(64, 2 * m_raw.size())) {
        const auto kept = m_journal.begin() + std::ptrdiff_t(m_journal.size() / 2);
        m_journalFrom = std::max(m_journalFrom, std::prev(kept)->revision);
        m_journal.erase(m_journal.begin(), kept);
    }
    m_journal.push_back(JournalEntry { .revision = m_revision + 1, .id = std::string(id) });
}

void ResourceBucket::keepJournal() const
{
    if (!m_journalWanted) {
        m_journalWanted = true;
        m_journalFrom = m_revision;
    }
}

void ResourceBucket::changedMembers()
{
    m_journal.clear();
    m_journalFrom = m_revision + 1; // the revision this change makes
}

std::optional<std::vector<std::string_view>> ResourceBucket::changesSince(std::int64_t revision) const
{
    keepJournal();
    if (revision == m_revision) {
        return std::vector<std::string_view> {};
    }
    std::optional<std::vector<std::string_view>> ids = changedSince(revision);
    if (!ids) {
        return std::nullopt;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(ids->size());
    std::erase_if(*ids, [&](std::string_view id) { return !seen.insert(id).second; });
    return ids;
}

std::optional<std::vector<std::string_view>> ResourceBucket::changedSince(std::int64_t revision) const
{
    if (!m_journalWanted || revision < m_journalFrom) {
        return std::nullopt;
    }
    std::vector<std::string_view> ids;
    auto entry = std::partition_point(
        m_journal.begin(), m_journal.end(), [&](const JournalEntry &each) { return each.revision <= revision; });
    for (; entry != m_journal.end(); ++entry) {
        ids.emplace_back(entry->id);
    }
    return ids;
}

void ResourceBucket::changed(bool rawDiffers)
{
    // Both signals go out after the whole change, so a receiver never reads a memo of the old revision.
    ++m_revision;
    if (rawDiffers) {
        emit rawChanged();
    }
    emit revisionChanged();
}

bool ResourceBucket::hasRawObservers() const
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ResourceBucket::rawChanged);
    return isSignalConnected(signal);
}

}

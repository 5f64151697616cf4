#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QObject>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceType.h"
#include "pellanor/store/ResourceScan.h"

namespace pellanor
{

// A list handed out by a bucket: shared, never changed afterwards, so a caller may keep it across later changes.
template <class T> using SharedList = std::shared_ptr<const std::vector<T>>;

// The resources of one type of one bridge, as the bridge reported them (one JSON object per id), with decoded
// records cached per id and derived values memoised per revision. Main thread only.
class ResourceBucket final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResourceBucket)

public:
    using RawMap = std::map<std::string, JSONValue, std::less<>>; // ids in byte order

    explicit ResourceBucket(ResourceType type, QObject *parent = nullptr);
    ~ResourceBucket() override;

    const ResourceType &type() const { return m_type; }
    const RawMap &raw() const { return m_raw; }
    // Grows by exactly 1 at every change of the content.
    std::int64_t revision() const { return m_revision; }

    // The stored object of an id; nullptr when absent. Valid until the next change of the bucket.
    const JSONValue *find(std::string_view id) const;
    std::optional<JSONValue> value(std::string_view id) const;
    std::size_t count() const { return m_raw.size(); }
    std::vector<std::string> ids() const;
    // A number that moves on, to one never handed out before by any bucket, whenever the stored object of an id
    // changes or the id comes back; a reader who kept it knows the object is still the one it read while the number
    // is the same. 0 while the id is absent.
    std::int64_t stamp(std::string_view id) const;

    // The record of one id decoded as T, decoded at most once per change of the id (one cache slot per id, so
    // asking one id as two types decodes each time). nullptr when absent or undecodable.
    template <class T> std::shared_ptr<const T> decoded(std::string_view id) const;
    // Every record decoded as T in id order, undecodable ones left out; memoised under "all".
    template <class T> SharedList<T> all() const;
    // Every record decoded as T in the order `arrange` gives them (it takes the list in id order and returns it
    // reordered), memoised under (T, tag). Each id's cached record becomes this list's element and the id-order
    // list is let go, so a bucket read only in this order holds each record once.
    template <class T, class Arrange> SharedList<T> arranged(std::string_view tag, Arrange &&arrange) const
    {
        return arranged<T>(tag, std::forward<Arrange>(arrange), [](const T &, const T &) { return false; });
    }
    // The same, where `keepsPlace(before, after)` says that a record changed from `before` to `after` keeps its
    // place in the arrangement: while no id came or went and every changed record keeps its place, the last list,
    // when only the bucket holds it, has its changed records replaced where they stand and nothing else is copied,
    // moved or arranged again.
    template <class T, class Arrange, class KeepsPlace>
    SharedList<T> arranged(std::string_view tag, Arrange &&arrange, KeepsPlace &&keepsPlace) const;
    // The value memoised under (T, tag) for the current revision, computed first when there is none.
    template <class T, class Compute> std::shared_ptr<const T> memo(std::string_view tag, Compute &&compute) const;
    // The value memoised under (T, tag), kept in step with the content instead of made afresh at each revision:
    // `follow(T &value, ids)` brings the last value up to date with the ids changed since it was made (as
    // changesSince gives them), and `compute()` makes it when there is none or those changes are not known. A value
    // a caller still holds is copied before it is followed, never changed under the caller.
    template <class T, class Compute, class Follow>
    std::shared_ptr<const T> followed(std::string_view tag, Compute &&compute, Follow &&follow) const;
    // The ids stored, changed or removed since `revision` of this bucket, each once, in the order of their first
    // change; nullopt when they are not known: the content was replaced whole since, or the bucket kept no record
    // back that far. Changes are recorded from the first such question (or arrangement) on, up to a few times the
    // bucket.
    std::optional<std::vector<std::string_view>> changesSince(std::int64_t revision) const;
    // Changes are recorded from now on, for a later changesSince() of the current revision.
    void recordChanges() const { keepJournal(); }

    void upsert(const std::string &id, JSONValue json);
    // Deep merge in which the patch wins key by key; an absent id starts from an empty object.
    void merge(const std::string &id, const JSONValue &patch);
    // Raises the revision also when the id was absent.
    void remove(std::string_view id);
    // Always raises the revision and drops every cached and memoised value; rawChanged only when the content
    // differs.
    void replaceAll(RawMap content);

    // One resource of a sync: its id, the digest of the bytes it came as (none when it came as a tree), and its
    // tree, which may be left out when holds() says the stored one came from the same bytes.
    struct Incoming
    {
        std::string_view id;
        std::optional<ResourceDigest> digest;
        std::optional<JSONValue> tree;
    };
    // Whether the stored object of an id was read from bytes of this digest and not changed since.
    bool holds(std::string_view id, const ResourceDigest &digest) const;
    // The content becomes the items (a later item of an id wins). An id whose item has no tree, or a tree equal
    // to the stored one, keeps its stored object and cached record; ids not among the items go. One new
    // revision, with rawChanged, only when the content differs.
    void sync(std::vector<Incoming> items);

signals:
    void rawChanged();
    void revisionChanged();

private:
    struct CacheEntry
    {
        const std::type_info *type = nullptr; // nullptr while nothing is cached
        std::shared_ptr<const void> value;
    };
    struct MemoKey
    {
        std::type_index type;
        std::string tag;
        bool operator==(const MemoKey &) const = default;
    };
    struct MemoKeyHash
    {
        std::size_t operator()(const MemoKey &key) const;
    };
    // The index is keyed by the map's own ids (which stay put until their entry is erased) and looked up by any
    // view. Its hash is not declared noexcept, so each node keeps its hash: otherwise a lookup hashes the id of
    // every node it passes in a bucket's chain.
    using IndexKey = const std::string *;
    struct KeyHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const;
        std::size_t operator()(IndexKey key) const { return (*this)(std::string_view(*key)); }
    };
    struct KeyEqual
    {
        using is_transparent = void;
        static std::string_view view(std::string_view text) { return text; }
        static std::string_view view(IndexKey key) { return *key; }
        template <class A, class B> bool operator()(const A &a, const B &b) const noexcept
        {
            return view(a) == view(b);
        }
    };
    // Where each id stands in an arrangement, made when the arrangement is first changed in place.
    using Places = std::unordered_map<std::string, std::uint32_t, KeyHash, std::equal_to<>>;
    struct MemoEntry
    {
        std::int64_t revision = 0;
        std::shared_ptr<const void> value;
        // An arrangement holding every id's record, each stored under its own id: it may be changed in place.
        bool whole = false;
        std::shared_ptr<Places> places {};
    };
    // One id's stored object and its cached record, found with one hash lookup.
    struct Slot
    {
        RawMap::value_type *stored;
        CacheEntry cache;
        std::optional<ResourceDigest> digest {}; // of the bytes the stored object was read from, until it changes
        std::uint32_t syncMark = 0; // the last sync that named the id
        std::int64_t stamp = 0;
    };
    // Made on the first lookup after a replacement or a first fill, so a bucket nobody looks into never pays for
    // one.
    using Index = std::unordered_map<IndexKey, Slot, KeyHash, KeyEqual>;
    using Memos = std::unordered_map<MemoKey, MemoEntry, MemoKeyHash>;
    // What a replacement leaves behind, freed off the main thread.
    struct Garbage
    {
        RawMap raw;
        Index index;
        Memos memos;
    };

    void changed(bool rawDiffers = true);
    // Each change of a stored object goes through one of these before changed(): an id's object changed (or may
    // have), or ids came or went, which no arrangement can follow in place.
    void changedInPlace(Slot &slot);
    void changedMembers();
    // An id that came or goes: arrangements made before cannot follow it in place, but followers can.
    void cameOrWent(std::string_view id);
    void journal(std::string_view id);
    // Changes are journalled from the current revision on, when they were not yet.
    void keepJournal() const;
    static std::int64_t nextStamp();
    // The ids changed in place since `revision`, in the order of their changes (an id may come more than once);
    // nullopt when the journal does not reach back that far.
    std::optional<std::vector<std::string_view>> changedSince(std::int64_t revision) const;
    bool hasRawObservers() const;
    static void dispose(Garbage garbage);
    // The slot of an id, made (with an empty object) when the id is absent.
    Slot &slotFor(const std::string &id);
    // Empty while the bucket is, or until the first lookup after a replacement or a first fill.
    Index &index() const;
    // A sync into an empty bucket: the items in id order, each id once, with no index made yet.
    bool fill(std::vector<Incoming> &items);
    bool sharesCounted(const CacheEntry &cache) const
    {
        return cache.value && !cache.value.owner_before(m_counted) && !m_counted.owner_before(cache.value);
    }
    void setCache(CacheEntry &cache, CacheEntry value) const
    {
        m_countedCaches -= sharesCounted(cache) ? 1 : 0;
        cache = std::move(value);
        m_countedCaches += sharesCounted(cache) ? 1 : 0;
    }

    ResourceType m_type;
    RawMap m_raw;
    mutable Index m_index;
    // While a filled bucket has no index yet: the digest of each stored object in id order, for its slot.
    mutable std::vector<std::optional<ResourceDigest>> m_unindexedDigests;
    std::int64_t m_revision = 0;
    std::uint32_t m_syncMark = 0;
    mutable Memos m_memos;
    // Every id stored, changed or removed, with the revision its change made, since m_journalFrom (when the content
    // was last replaced whole): a value made at or after that revision follows the content by these alone. Kept
    // only once an arrangement or a follower may use it, and never longer than a few times the bucket.
    struct JournalEntry
    {
        std::int64_t revision;
        std::string id;
    };
    std::vector<JournalEntry> m_journal;
    mutable std::int64_t m_journalFrom = 0;
    mutable bool m_journalWanted = false;
    // The last arrangement made, and how many ids' cached records are its elements, so that whether only the
    // bucket holds it is known without a walk of every id at each change. Every write of a cache goes through
    // setCache(), which keeps the count.
    mutable std::weak_ptr<const void> m_counted;
    mutable std::size_t m_countedCaches = 0;
};

template <class T> std::shared_ptr<const T> ResourceBucket::decoded(std::string_view id) const
{
    const auto found = index().find(id);
    if (found == m_index.end()) {
        return nullptr;
    }
    CacheEntry &cache = found->second.cache;
    if (cache.type && *cache.type == typeid(T)) {
        return std::static_pointer_cast<const T>(cache.value);
    }
    std::optional<T> record = found->second.stored->second.template decode<T>();
    if (!record) {
        return nullptr; // the cache keeps what it had; the next call tries again
    }
    auto value = std::make_shared<const T>(std::move(*record));
    setCache(cache, CacheEntry { .type = &typeid(T), .value = value });
    return value;
}

template <class T> SharedList<T> ResourceBucket::all() const
{
    const MemoKey key { .type = std::type_index(typeid(T)), .tag = "all" };
    if (auto found = m_memos.find(key); found != m_memos.end() && found->second.revision == m_revision) {
        return std::static_pointer_cast<const std::vector<T>>(found->second.value);
    }
    std::vector<T> records;
    std::vector<CacheEntry *> caches;
    records.reserve(m_raw.size());
    caches.reserve(m_raw.size());
    for (const auto &[id, json] : m_raw) {
        CacheEntry &cache = index().find(std::string_view(id))->second.cache;
        if (cache.type && *cache.type == typeid(T)) {
            records.push_back(*std::static_pointer_cast<const T>(cache.value));
        } else if (std::optional<T> record = json.template decode<T>()) {
            records.push_back(std::move(*record));
        } else {
            continue;
        }
        caches.push_back(&cache);
    }
    auto list = std::make_shared<const std::vector<T>>(std::move(records));
    // Each id's cached record becomes the list's own element, so the bucket holds every record once.
    for (std::size_t i = 0; i < caches.size(); ++i) {
        setCache(*caches[i], CacheEntry { .type = &typeid(T), .value = std::shared_ptr<const void>(list, &(*list)[i]) });
    }
    m_memos.insert_or_assign(key, MemoEntry { .revision = m_revision, .value = list });
    return list;
}

template <class T, class Arrange, class KeepsPlace>
SharedList<T> ResourceBucket::arranged(std::string_view tag, Arrange &&arrange, KeepsPlace &&keepsPlace) const
{
    MemoKey key { .type = std::type_index(typeid(T)), .tag = std::string(tag) };
    // No iterator into the memos or the index is kept across a call out (the arrangement, keepsPlace) or a change
    // of either: each is looked up again.
    std::shared_ptr<const void> last;
    std::int64_t lastRevision = 0;
    bool lastWhole = false;
    std::shared_ptr<Places> places;
    if (auto found = m_memos.find(key); found != m_memos.end()) {
        if (found->second.revision == m_revision) {
            return std::static_pointer_cast<const std::vector<T>>(found->second.value);
        }
        last = found->second.value;
        lastRevision = found->second.revision;
        lastWhole = found->second.whole;
        places = found->second.places;
    }
    const auto sharesList = [](const CacheEntry &cache, const std::shared_ptr<const void> &list) {
        return cache.value && !cache.value.owner_before(list) && !list.owner_before(cache.value);
    };
    // Only the bucket holds a list when every owner of it is the memo, `last` here, or an id's cached record.
    const auto onlyHeldHere = [&](const std::shared_ptr<const void> &list) {
        long held = 2;
        if (!list.owner_before(m_counted) && !m_counted.owner_before(list)) {
            held += long(m_countedCaches);
        } else {
            for (const auto &[id, slot] : index()) {
                held += sharesList(slot.cache, list) ? 1 : 0;
            }
        }
        return list.use_count() == held;
    };
    if (last && lastWhole) {
        const auto *list = static_cast<const std::vector<T> *>(last.get());
        if (std::optional<std::vector<std::string_view>> ids = changedSince(lastRevision);
            ids && list->size() == m_raw.size()) {
            if (!places) {
                places = std::make_shared<Places>();
                places->reserve(list->size());
                for (std::uint32_t place = 0; place < list->size(); ++place) {
                    places->emplace((*list)[place].id, place);
                }
            }
            // The latest record of each changed id, decoded from what is stored now.
            std::vector<std::pair<std::uint32_t, T>> changes;
            std::vector<bool> seen(list->size());
            bool inPlace = true;
            for (std::string_view id : *ids) {
                const auto place = places->find(id);
                const auto slot = index().find(id);
                if (place == places->end() || slot == m_index.end()) {
                    inPlace = false;
                    break;
                }
                if (seen[place->second]) {
                    continue;
                }
                seen[place->second] = true;
                std::optional<T> record = slot->second.stored->second.template decode<T>();
                if (!record || record->id != id) {
                    inPlace = false;
                    break;
                }
                changes.emplace_back(place->second, std::move(*record));
            }
            for (const auto &[place, record] : changes) {
                inPlace = inPlace && keepsPlace((*list)[place], record);
            }
            // With nothing changed the list is still the content, whoever holds it; a list a caller holds is never
            // changed under it.
            if (inPlace && (changes.empty() || onlyHeldHere(last))) {
                auto &records = const_cast<std::vector<T> &>(*list);
                for (auto &[place, record] : changes) {
                    records[place] = std::move(record);
                    setCache(index().find(std::string_view(records[place].id))->second.cache,
                        CacheEntry { .type = &typeid(T), .value = std::shared_ptr<const void>(last, &records[place]) });
                }
                m_memos.insert_or_assign(key,
                    MemoEntry { .revision = m_revision, .value = last, .whole = true, .places = std::move(places) });
                return std::static_pointer_cast<const std::vector<T>>(last);
            }
        }
    }
    // The list this one replaces: when only the bucket holds it (its memo and the caches of its records), the
    // records that did not change are moved into the new list rather than copied, which on a stream of events
    // into a large bucket is most of the work. A list a caller still holds is left as it was.
    std::shared_ptr<std::vector<T>> previous;
    if (last) {
        const bool movable = onlyHeldHere(last);
        m_memos.erase(key);
        if (movable) {
            previous = std::const_pointer_cast<std::vector<T>>(std::static_pointer_cast<const std::vector<T>>(last));
        }
        last.reset();
    }
    std::vector<T> records;
    records.reserve(m_raw.size());
    // The arranged list is matched back to its ids by each record's own id, which is its key in a bucket filled
    // from the bridge; a record stored under another key keeps every id's cache as it is.
    bool keyedByOwnID = true;
    for (const auto &[id, json] : m_raw) {
        CacheEntry &cache = index().find(std::string_view(id))->second.cache;
        if (cache.type && *cache.type == typeid(T)) {
            if (previous && sharesList(cache, previous)) {
                records.push_back(std::move(*const_cast<T *>(static_cast<const T *>(cache.value.get()))));
                setCache(cache, CacheEntry {}); // it pointed at what was just moved
            } else {
                records.push_back(*std::static_pointer_cast<const T>(cache.value));
            }
        } else if (std::optional<T> record = json.template decode<T>()) {
            records.push_back(std::move(*record));
        } else {
            continue;
        }
        keyedByOwnID = keyedByOwnID && records.back().id == id;
    }
    previous.reset();
    const bool whole = keyedByOwnID && records.size() == m_raw.size();
    const std::int64_t revision = m_revision;
    // Made mutable, so that the next arrangement may move from it, or change it, once nothing else holds it.
    SharedList<T> list = std::make_shared<std::vector<T>>(std::invoke(std::forward<Arrange>(arrange), std::move(records)));
    if (keyedByOwnID) {
        m_counted = list;
        m_countedCaches = 0;
        for (const T &record : *list) {
            const auto slot = index().find(std::string_view(record.id));
            setCache(slot->second.cache,
                CacheEntry { .type = &typeid(T), .value = std::shared_ptr<const void>(list, &record) });
        }
    }
    if (whole && !m_journalWanted) {
        m_journalWanted = true; // the changes from this revision on are journalled
        m_journalFrom = revision;
    }
    m_memos.erase(MemoKey { .type = key.type, .tag = "all" });
    m_memos.insert_or_assign(std::move(key), MemoEntry { .revision = revision, .value = list, .whole = whole });
    return list;
}

template <class T, class Compute, class Follow>
std::shared_ptr<const T> ResourceBucket::followed(std::string_view tag, Compute &&compute, Follow &&follow) const
{
    MemoKey key { .type = std::type_index(typeid(T)), .tag = std::string(tag) };
    std::shared_ptr<const void> last;
    std::int64_t lastRevision = 0;
    if (auto found = m_memos.find(key); found != m_memos.end()) {
        if (found->second.revision == m_revision) {
            return std::static_pointer_cast<const T>(found->second.value);
        }
        last = std::move(found->second.value);
        lastRevision = found->second.revision;
        m_memos.erase(found);
    }
    keepJournal();
    const std::int64_t revision = m_revision;
    std::shared_ptr<T> value;
    if (last) {
        if (std::optional<std::vector<std::string_view>> ids = changesSince(lastRevision)) {
            auto typed = std::const_pointer_cast<T>(std::static_pointer_cast<const T>(std::move(last)));
            value = typed.use_count() == 1 ? std::move(typed) : std::make_shared<T>(*typed);
            std::invoke(std::forward<Follow>(follow), *value, std::as_const(*ids));
        }
        last.reset();
    }
    if (!value) {
        value = std::make_shared<T>(std::invoke(std::forward<Compute>(compute)));
    }
    m_memos.insert_or_assign(std::move(key), MemoEntry { .revision = revision, .value = value });
    return value;
}

template <class T, class Compute>
std::shared_ptr<const T> ResourceBucket::memo(std::string_view tag, Compute &&compute) const
{
    MemoKey key { .type = std::type_index(typeid(T)), .tag = std::string(tag) };
    if (auto found = m_memos.find(key); found != m_memos.end() && found->second.revision == m_revision) {
        return std::static_pointer_cast<const T>(found->second.value);
    }
    const std::int64_t revision = m_revision;
    auto value = std::make_shared<const T>(std::invoke(std::forward<Compute>(compute)));
    m_memos.insert_or_assign(std::move(key), MemoEntry { .revision = revision, .value = value });
    return value;
}

}

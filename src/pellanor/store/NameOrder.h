#pragma once

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include "pellanor/core/Text.h"

namespace pellanor
{

// The collator of the name order: the user's locale, letters without regard to case, digit runs by value. Qt
// collates nothing in the C locale (it compares code units there, "Room 10" before "Room 2" and "b" after "C"),
// which is what a session without a language set has; English stands in there, whose order is Unicode's own.
inline QCollator nameCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Finder-style order in the user's locale (see nameCollator); records whose names compare equal keep their order.
// The collator is made once per sort and each name's sort key once, so a sort costs no collator per comparison.
template <class T, class Name> std::vector<T> sortByName(std::vector<T> records, Name name)
{
    const QCollator collator = nameCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(records.size());
    for (const T &record : records) {
        keys.push_back(collator.sortKey(toQString(name(record))));
    }
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(
        order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<T> sorted;
    sorted.reserve(records.size());
    for (const std::size_t index : order) {
        sorted.push_back(std::move(records[index]));
    }
    return sorted;
}

// The order by name of one kind of record, remembered between sorts: a list whose ids and names are those of the
// last sort (a light event mostly changes neither) is put in order by rank, without the collator, which is the
// dear part. The result is always the one `sortByName` gives.
class NameRanks
{
public:
    template <class T, class Name> std::vector<T> sort(std::vector<T> records, Name name)
    {
        if (!sameNames(records, name)) {
            rankAfresh(records, name);
        }
        return byRank(std::move(records));
    }

    // The rank of an id's name in the last sort, equal names sharing one; nullopt for an id it did not hold.
    std::optional<std::size_t> rank(std::string_view id) const
    {
        const auto found = m_entries.find(id);
        return found == m_entries.end() ? std::nullopt : std::optional(found->second.rank);
    }

    // Puts records in order by their ids' ranks, equal ranks keeping their order; false, leaving them as they are,
    // when one's id or name is not as last sorted.
    template <class T, class Name> bool order(std::vector<T> &records, Name name) const
    {
        for (const T &record : records) {
            const auto found = m_entries.find(std::string_view(record.id));
            if (found == m_entries.end() || found->second.name != name(record)) {
                return false;
            }
        }
        records = byRank(std::move(records));
        return true;
    }

private:
    struct Entry
    {
        std::string name;
        std::size_t rank = 0;
    };
    struct StringHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    template <class T, class Name> bool sameNames(const std::vector<T> &records, Name &name) const
    {
        if (records.size() != m_entries.size()) {
            return false;
        }
        for (const T &record : records) {
            const auto found = m_entries.find(std::string_view(record.id));
            if (found == m_entries.end() || found->second.name != name(record)) {
                return false;
            }
        }
        return true;
    }

    template <class T, class Name> void rankAfresh(const std::vector<T> &records, Name &name)
    {
        const QCollator collator = nameCollator();
        std::vector<std::string> names;
        std::vector<QCollatorSortKey> keys;
        names.reserve(records.size());
        keys.reserve(records.size());
        for (const T &record : records) {
            names.push_back(name(record));
            keys.push_back(collator.sortKey(toQString(names.back())));
        }
        std::vector<std::size_t> order(records.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(
            order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
        m_entries.clear();
        std::size_t rank = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && keys[order[i - 1]].compare(keys[order[i]]) != 0) {
                ++rank;
            }
            // A duplicate id keeps its first rank; sameNames then fails on the count and ranks afresh next time.
            m_entries.try_emplace(records[order[i]].id, Entry { .name = std::move(names[order[i]]), .rank = rank });
        }
    }

    template <class T> std::vector<T> byRank(std::vector<T> records) const
    {
        std::vector<std::size_t> ranks;
        ranks.reserve(records.size());
        for (const T &record : records) {
            ranks.push_back(m_entries.find(std::string_view(record.id))->second.rank);
        }
        std::vector<std::size_t> order(records.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
        std::vector<T> sorted;
        sorted.reserve(records.size());
        for (const std::size_t index : order) {
            sorted.push_back(std::move(records[index]));
        }
        return sorted;
    }

    std::unordered_map<std::string, Entry, StringHash, std::equal_to<>> m_entries;
};

}

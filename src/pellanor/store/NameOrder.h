#pragma once

#include <algorithm>
#include <numeric>
#include <vector>

#include <QCollator>
#include <QCollatorSortKey>

#include "pellanor/core/Text.h"

namespace pellanor
{

// Finder-style order in the user's locale: letters without regard to case, digit runs by value; records whose
// names compare equal keep their order.
template <class T, class Name> std::vector<T> sortByName(std::vector<T> records, Name name)
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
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

}

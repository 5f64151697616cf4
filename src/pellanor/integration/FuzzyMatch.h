#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// Finds the item a person meant by a typed name, forgiving case, accents, width, spaces, punctuation and small
// typing errors. Stateless and safe from any thread. Lengths and comparisons are by user-perceived characters,
// with canonically equivalent texts equal.
namespace pellanor::FuzzyMatch {

inline constexpr int exactScore = 1000;

// Folded (case, diacritics, width), lower-cased, and reduced to its letters and numbers.
std::string normalize(std::string_view text);
// These two compare the texts as given, without normalize().
int levenshtein(std::string_view a, std::string_view b);
// Characters of the candidate skipped between the first and last matched query character; nullopt when the
// query's characters do not all occur in order.
std::optional<int> subsequenceGaps(std::string_view query, std::string_view candidate);
// Higher is better; exactScore for the same name; nullopt for no match. Takes raw texts.
std::optional<int> score(std::string_view query, std::string_view candidate);

// What score() works out of one text, so that a query is worked out once for all the items it is matched against.
struct Prepared
{
    std::vector<std::string> normalized; // the characters of normalize(text)
    std::vector<std::vector<std::string>> words; // the characters of each folded word
    std::vector<std::vector<std::string>> normalizedWords; // the characters of each word, normalized
    bool wordsNormalized = false; // the words are their own normalized forms, and normalizedWords is left empty
};
Prepared prepare(std::string_view text);
// The same as score() on the texts the two were prepared from.
std::optional<int> score(const Prepared &query, const Prepared &candidate);

template<typename T>
struct Ranked
{
    T item;
    int score;

    bool operator==(const Ranked &) const = default;
};

template<typename T>
struct Found
{
    T item;

    bool operator==(const Found &) const = default;
};

template<typename T>
struct Ambiguous
{
    std::vector<T> items; // best first

    bool operator==(const Ambiguous &) const = default;
};

// Not "None": X11's headers define that name as a macro.
struct NoMatch
{
    bool operator==(const NoMatch &) const = default;
};

template<typename T>
using Resolution = std::variant<Found<T>, Ambiguous<T>, NoMatch>;

// The items whose name (std::invoke(name, item), anything a std::string_view can be made from, or the name already
// prepared) matches, best first; equal scores keep the order of items.
template<typename T, typename NameFn>
std::vector<Ranked<T>> rank(std::string_view query, const std::vector<T> &items, NameFn name)
{
    std::vector<Ranked<T>> ranked;
    const Prepared prepared = prepare(query);
    const auto scoreOf = [&prepared](const auto &itemName) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(itemName)>, Prepared>) {
            return score(prepared, itemName);
        } else {
            return score(prepared, prepare(itemName));
        }
    };
    for (const T &item : items) {
        if (const std::optional<int> itemScore = scoreOf(std::invoke(name, item))) {
            ranked.push_back(Ranked<T> { item, *itemScore });
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked<T> &a, const Ranked<T> &b) {
        return a.score > b.score;
    });
    return ranked;
}

// One item when one is clearly meant, a short list of equally good ones to choose from, or nothing.
template<typename T, typename NameFn>
Resolution<T> resolve(std::string_view query, const std::vector<T> &items, NameFn name)
{
    constexpr int clearLead = 50; // a lead this large picks the best alone; closer ones are offered together
    constexpr std::size_t mostOffered = 6;

    std::vector<Ranked<T>> ranked = rank(query, items, name);
    if (ranked.empty()) {
        return NoMatch {};
    }
    std::vector<T> exact;
    for (const Ranked<T> &entry : ranked) {
        if (entry.score == exactScore) {
            exact.push_back(entry.item);
        }
    }
    if (exact.size() == 1) {
        return Found<T> { std::move(exact.front()) };
    }
    if (exact.size() > 1) {
        return Ambiguous<T> { std::move(exact) };
    }
    const int best = ranked.front().score;
    if (ranked.size() == 1 || best - ranked[1].score >= clearLead) {
        return Found<T> { std::move(ranked.front().item) };
    }
    std::vector<T> close;
    for (std::size_t i = 0; i < std::min(ranked.size(), mostOffered); ++i) {
        if (ranked[i].score >= best - clearLead) {
            close.push_back(std::move(ranked[i].item));
        }
    }
    return Ambiguous<T> { std::move(close) };
}

}

#include "pellanor/integration/FuzzyMatch.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "pellanor/integration/UnicodeText.h"

namespace pellanor::FuzzyMatch {
namespace {

// Each element is one character in NFC, so == is canonical equivalence.
using Characters = std::vector<std::string>;

bool isLetterOrNumber(const std::string &character)
{
    return unicode::isLetter(character) || unicode::isNumber(character);
}

int length(const Characters &text)
{
    return static_cast<int>(text.size());
}

// Most characters are one byte; comparing that byte first spares a call for each pair.
bool same(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && (a.size() == 1 ? a[0] == b[0] : a == b);
}

int distance(const Characters &a, const Characters &b)
{
    if (a.empty()) {
        return length(b);
    }
    if (b.empty()) {
        return length(a);
    }
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = static_cast<int>(j);
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({ substitution, current[j - 1] + 1, previous[j] + 1 });
        }
        std::swap(previous, current);
    }
    return previous.back();
}

// distance() when it is at most `limit`, else limit + 1. Only the band of cells within `limit` of the diagonal can
// hold such a value, and matching most names against a query only needs to learn that they are far from it.
int distanceWithin(const Characters &a, const Characters &b, int limit)
{
    const int far = limit + 1;
    if (std::abs(length(a) - length(b)) > limit) {
        return far; // every extra character costs one edit
    }
    if (a.empty() || b.empty()) {
        return std::max(length(a), length(b));
    }
    const int columns = length(b);
    std::vector<int> previous(b.size() + 1, far);
    std::vector<int> current(b.size() + 1, far);
    for (int j = 0; j <= std::min(columns, limit); ++j) {
        previous[std::size_t(j)] = j;
    }
    for (int i = 1; i <= length(a); ++i) {
        const int first = std::max(1, i - limit);
        const int last = std::min(columns, i + limit);
        // Cells just outside the band are read by this row and the next; they stand for "too far".
        current[std::size_t(first - 1)] = first == 1 ? std::min(i, far) : far;
        if (last < columns) {
            current[std::size_t(last + 1)] = far;
        }
        int best = current[std::size_t(first - 1)];
        for (int j = first; j <= last; ++j) {
            const std::size_t at = std::size_t(j);
            const int substitution = previous[at - 1] + (same(a[std::size_t(i - 1)], b[at - 1]) ? 0 : 1);
            current[at] = std::min({ substitution, current[at - 1] + 1, previous[at] + 1, far });
            best = std::min(best, current[at]);
        }
        if (best > limit) {
            return far; // a row's least value never falls in later rows
        }
        std::swap(previous, current);
    }
    return std::min(previous.back(), far);
}

std::optional<int> gaps(const Characters &query, const Characters &candidate)
{
    int skipped = 0;
    std::size_t position = 0;
    for (std::size_t q = 0; q < query.size(); ++q) {
        const std::size_t start = position;
        while (position < candidate.size() && !same(candidate[position], query[q])) {
            ++position;
        }
        if (position == candidate.size()) {
            return std::nullopt;
        }
        if (q > 0) { // what comes before the first match is not a gap
            skipped += static_cast<int>(position - start);
        }
        ++position;
    }
    return skipped;
}

bool startsWith(const Characters &text, const Characters &prefix)
{
    return prefix.size() <= text.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), same);
}

bool contains(const Characters &text, const Characters &part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(), same) != text.end();
}

// Names are mostly plain ASCII, where folding keeps letters and digits (lower-cased) and every byte is a character
// in NFC: the same results as the Unicode rules without their cost, which made matching a few hundred names slow.
bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAsciiLetterOrNumber(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The characters of a text made of letters and numbers only, as normalize() and words() return it.
Characters charactersOf(std::string_view text)
{
    if (!isAscii(text)) {
        return unicode::canonicalCharacters(text);
    }
    Characters result;
    result.reserve(text.size());
    for (const char c : text) {
        result.emplace_back(1, c);
    }
    return result;
}

// Words keep their width: only the whole name is width-folded.
std::vector<std::string> words(std::string_view text)
{
    if (isAscii(text)) {
        std::vector<std::string> result;
        std::string word;
        for (const char c : text) {
            if (isAsciiLetterOrNumber(c)) {
                word += asciiLower(c);
            } else if (!word.empty()) {
                result.push_back(std::move(word));
                word.clear();
            }
        }
        if (!word.empty()) {
            result.push_back(std::move(word));
        }
        return result;
    }
    const std::string folded = unicode::lowercased(unicode::fold(text, unicode::caseFold | unicode::diacriticFold));
    std::vector<std::string> result;
    std::string word;
    for (const std::string &character : unicode::characters(folded)) {
        if (isLetterOrNumber(character)) {
            word += character;
        } else if (!word.empty()) {
            result.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) {
        result.push_back(std::move(word));
    }
    return result;
}

}

std::string normalize(std::string_view text)
{
    if (isAscii(text)) {
        std::string out;
        for (const char c : text) {
            if (isAsciiLetterOrNumber(c)) {
                out += asciiLower(c);
            }
        }
        return out;
    }
    const std::string folded = unicode::lowercased(
        unicode::fold(text, unicode::caseFold | unicode::diacriticFold | unicode::widthFold));
    std::string out;
    for (const std::string &character : unicode::characters(folded)) {
        if (isLetterOrNumber(character)) {
            out += character;
        }
    }
    return out;
}

int levenshtein(std::string_view a, std::string_view b)
{
    return distance(unicode::canonicalCharacters(a), unicode::canonicalCharacters(b));
}

std::optional<int> subsequenceGaps(std::string_view query, std::string_view candidate)
{
    return gaps(unicode::canonicalCharacters(query), unicode::canonicalCharacters(candidate));
}

std::optional<int> score(std::string_view query, std::string_view candidate)
{
    return score(prepare(query), prepare(candidate));
}

Prepared prepare(std::string_view text)
{
    Prepared prepared { .normalized = charactersOf(normalize(text)),
        .words = {},
        .normalizedWords = {},
        .wordsNormalized = isAscii(text) };
    for (const std::string &word : words(text)) {
        prepared.words.push_back(charactersOf(word));
        if (!prepared.wordsNormalized) {
            prepared.normalizedWords.push_back(charactersOf(normalize(word)));
        }
    }
    return prepared;
}

std::optional<int> score(const Prepared &query, const Prepared &candidate)
{
    const Characters &nq = query.normalized;
    const Characters &nc = candidate.normalized;
    if (nq.empty() || nc.empty()) {
        return std::nullopt;
    }
    if (nq.size() == nc.size() && startsWith(nc, nq)) {
        return exactScore;
    }
    // Negative when the candidate is the shorter; the bands are then exceeded on purpose, not clamped.
    const int extra = length(nc) - length(nq);
    if (startsWith(nc, nq)) {
        return 800 - std::min(extra, 100);
    }

    const bool everyQueryWordStartsAWord
        = std::all_of(query.words.begin(), query.words.end(), [&](const Characters &prefix) {
              return std::any_of(candidate.words.begin(), candidate.words.end(),
                  [&](const Characters &word) { return startsWith(word, prefix); });
          });
    if (!query.words.empty() && everyQueryWordStartsAWord) {
        return 700 - std::min(extra, 100);
    }

    if (contains(nc, nq)) {
        return 600 - std::min(extra, 100);
    }

    if (nq.size() >= 4) {
        const int allowed = nq.size() < 8 ? 1 : 2;
        const int whole = distanceWithin(nq, nc, allowed);
        if (whole <= allowed) {
            return 450 - 50 * whole;
        }
        int nearestWord = std::numeric_limits<int>::max();
        // An ASCII word is already in its normalized form.
        const std::vector<Characters> &normalizedWords
            = candidate.wordsNormalized ? candidate.words : candidate.normalizedWords;
        for (const Characters &word : normalizedWords) {
            nearestWord = std::min(nearestWord, distanceWithin(nq, word, allowed));
        }
        if (nearestWord <= allowed) {
            return 380 - 50 * nearestWord - std::min(extra, 60);
        }
    }

    if (nq.size() < 3) {
        return std::nullopt;
    }
    const std::optional<int> skipped = gaps(nq, nc);
    if (!skipped) {
        return std::nullopt;
    }
    return 200 - 5 * std::min(*skipped, 30); // floor of 50 from 30 skipped characters on
}

}

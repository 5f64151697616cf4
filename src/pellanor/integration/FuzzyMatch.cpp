#include "pellanor/integration/FuzzyMatch.h"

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

std::optional<int> gaps(const Characters &query, const Characters &candidate)
{
    int skipped = 0;
    std::size_t position = 0;
    for (std::size_t q = 0; q < query.size(); ++q) {
        const std::size_t start = position;
        while (position < candidate.size() && candidate[position] != query[q]) {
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
    return prefix.size() <= text.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

bool contains(const Characters &text, const Characters &part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end()) != text.end();
}

// Words keep their width: only the whole name is width-folded.
std::vector<std::string> words(std::string_view text)
{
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
    const Characters nq = unicode::canonicalCharacters(normalize(query));
    const Characters nc = unicode::canonicalCharacters(normalize(candidate));
    if (nq.empty() || nc.empty()) {
        return std::nullopt;
    }
    if (nq == nc) {
        return exactScore;
    }
    // Negative when the candidate is the shorter; the bands are then exceeded on purpose, not clamped.
    const int extra = length(nc) - length(nq);
    if (startsWith(nc, nq)) {
        return 800 - std::min(extra, 100);
    }

    const std::vector<std::string> candidateWords = words(candidate);
    std::vector<Characters> candidateWordCharacters;
    for (const std::string &word : candidateWords) {
        candidateWordCharacters.push_back(unicode::canonicalCharacters(word));
    }
    const std::vector<std::string> queryWords = words(query);
    const bool everyQueryWordStartsAWord = std::all_of(queryWords.begin(), queryWords.end(),
        [&](const std::string &queryWord) {
            const Characters prefix = unicode::canonicalCharacters(queryWord);
            return std::any_of(candidateWordCharacters.begin(), candidateWordCharacters.end(),
                [&](const Characters &word) { return startsWith(word, prefix); });
        });
    if (!queryWords.empty() && everyQueryWordStartsAWord) {
        return 700 - std::min(extra, 100);
    }

    if (contains(nc, nq)) {
        return 600 - std::min(extra, 100);
    }

    if (nq.size() >= 4) {
        const int allowed = nq.size() < 8 ? 1 : 2;
        const int whole = distance(nq, nc);
        if (whole <= allowed) {
            return 450 - 50 * whole;
        }
        int nearestWord = std::numeric_limits<int>::max();
        for (const std::string &word : candidateWords) {
            nearestWord = std::min(nearestWord, distance(nq, unicode::canonicalCharacters(normalize(word))));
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

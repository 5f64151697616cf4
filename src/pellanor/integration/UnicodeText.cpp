/*
 * Turns UTF-8 into ICU strings, folds, normalises or splits it there, and hands UTF-8 back.
 * Folding works on the whole text, while splitting passes each grapheme cluster to a callback in
 * text order. The splitter rests on one break iterator per thread, the only state kept here that
 * changes. Where ICU cannot supply a normaliser or an iterator, the text passes through
 * unnormalised or is split by scalar, so callers get a weaker result, not an error.
 */
#include "pellanor/integration/UnicodeText.h"

#include <cstdint>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace pellanor::unicode {
namespace {

// ICU lengths are int32_t, so a text must be shorter than 2^31 bytes for the cast to hold.
icu::UnicodeString fromUtf8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString &text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The normalisers are ICU's own immutable singletons; nullptr only when ICU has no data.
const icu::Normalizer2 *nfc()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

const icu::Normalizer2 *nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *normalizer = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

const icu::Normalizer2 *nfkd()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *normalizer = icu::Normalizer2::getNFKDInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

// A null normaliser or a failed call gives the text back unchanged, so callers need no error path.
icu::UnicodeString normalized(const icu::Normalizer2 *normalizer, const icu::UnicodeString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = normalizer ? normalizer->normalize(text, status) : text;
    return U_SUCCESS(status) ? out : text;
}

// Replaces only characters whose decomposition is tagged wide or narrow, so Ａ becomes A and ｶ
// becomes カ. A full NFKD pass would also rewrite characters such as ² and ﬁ, which are left alone
// here.
icu::UnicodeString widthFolded(const icu::UnicodeString &text)
{
    const icu::Normalizer2 *compatibility = nfkd();
    icu::UnicodeString out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i = text.moveIndex32(i, 1);
        const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString decomposition;
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && compatibility
            && compatibility->getRawDecomposition(c, decomposition)) {
            out.append(decomposition);
        } else {
            out.append(c);
        }
    }
    return out;
}

// Decomposing first is what separates é into e and U+0301, so that the mark can be dropped. The
// result stays decomposed, and fold() composes it again.
icu::UnicodeString withoutNonspacingMarks(const icu::UnicodeString &text)
{
    const icu::UnicodeString decomposed = normalized(nfd(), text);
    icu::UnicodeString out;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i = decomposed.moveIndex32(i, 1);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            out.append(c);
        }
    }
    return out;
}

// One per thread: an ICU break iterator keeps position and text, so it cannot be shared.
icu::BreakIterator *characterBreaks()
{
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // The outcome is fixed at a thread's first call: after a failure that thread gets nullptr
        // from then on.
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    return iterator.get();
}

// `fn` must not start another split on the same thread, since setText() would move the shared
// iterator to another text in mid-loop.
template<typename Fn>
void forEachCharacter(const icu::UnicodeString &text, Fn fn)
{
    icu::BreakIterator *breaks = characterBreaks();
    if (!breaks) {
        for (int32_t i = 0; i < text.length();) { // without break rules, scalars are the best guess
            const int32_t next = text.moveIndex32(i, 1);
            fn(icu::UnicodeString(text, i, next - i));
            i = next;
        }
        return;
    }
    // The iterator reads `text` in place, so the string has to live until the loop ends.
    breaks->setText(text);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        fn(icu::UnicodeString(text, start, end - start));
        start = end;
    }
}

// Gives a negative value for an empty text and for ill-formed UTF-8 alike; isLetter() and
// isNumber() turn both away with c >= 0.
UChar32 firstScalar(std::string_view character)
{
    if (character.empty()) {
        return U_SENTINEL;
    }
    int32_t i = 0;
    UChar32 c = U_SENTINEL;
    U8_NEXT(character.data(), i, static_cast<int32_t>(character.size()), c);
    return c;
}

}

std::string fold(std::string_view text, unsigned options)
{
    icu::UnicodeString folded = fromUtf8(text);
    // Width first, so that a half-width voiced mark becomes the combining mark that diacritic folding drops.
    if (options & widthFold) {
        folded = widthFolded(folded);
    }
    if (options & caseFold) {
        // Full folding can lengthen the text: ß becomes ss, and İ becomes i plus U+0307, a mark
        // that the diacritic step then drops.
        folded.foldCase(U_FOLD_CASE_DEFAULT);
    }
    if (options & diacriticFold) {
        folded = withoutNonspacingMarks(folded);
    }
    return toUtf8(normalized(nfc(), folded));
}

std::string lowercased(std::string_view text)
{
    icu::UnicodeString lower = fromUtf8(text);
    lower.toLower(icu::Locale::getRoot());
    return toUtf8(normalized(nfc(), lower));
}

std::vector<std::string> characters(std::string_view text)
{
    std::vector<std::string> out;
    forEachCharacter(fromUtf8(text), [&](const icu::UnicodeString &character) { out.push_back(toUtf8(character)); });
    return out;
}

std::vector<std::string> canonicalCharacters(std::string_view text)
{
    const icu::Normalizer2 *composition = nfc();
    std::vector<std::string> out;
    // The split comes first and each cluster is then composed, so e plus U+0301 arrives as one
    // character and leaves as é.
    forEachCharacter(fromUtf8(text), [&](const icu::UnicodeString &character) {
        out.push_back(toUtf8(normalized(composition, character)));
    });
    return out;
}

bool isLetter(std::string_view character)
{
    const UChar32 c = firstScalar(character);
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

bool isNumber(std::string_view character)
{
    const UChar32 c = firstScalar(character);
    return c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}

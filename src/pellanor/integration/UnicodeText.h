#pragma once

#include <string>
#include <string_view>
#include <vector>

// Unicode rules for text typed by people, taken from ICU so that every script folds and classifies alike.
// All text is UTF-8; invalid bytes read as U+FFFD. Text returned by these functions is in NFC.
namespace pellanor::unicode {

enum FoldOption : unsigned {
    caseFold = 1u << 0, // full case folding, no locale
    diacriticFold = 1u << 1, // decomposes and drops nonspacing marks: é to e, が to か
    widthFold = 1u << 2, // full-width and half-width forms to their ordinary forms
};

std::string fold(std::string_view text, unsigned options);
std::string lowercased(std::string_view text); // without locale-specific rules

// The characters a reader sees (extended grapheme clusters), each as its own text, in order.
std::vector<std::string> characters(std::string_view text);
// As characters(), each in NFC, so that canonically equivalent characters compare equal as texts.
std::vector<std::string> canonicalCharacters(std::string_view text);

// Tests on the first scalar of a character: Alphabetic, or any numeric type (digits of any script, fractions,
// superscripts, Roman numerals).
bool isLetter(std::string_view character);
bool isNumber(std::string_view character);

}

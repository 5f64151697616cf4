/*
 * Trims blanks from both ends of UTF-8 or Qt text, and counts or cuts Qt text by grapheme cluster
 * instead of by UTF-16 unit.
 */
#include "pellanor/core/Text.h"

#include <QTextBoundaryFinder>

namespace pellanor
{

namespace
{

bool isBlank(QChar c, Blanks blanks)
{
    if (blanks == Blanks::spacesAndTabs) {
        return c == u' ' || c == u'\t';
    }
    // A tab is a control character in Unicode, not a space separator, so it needs its own test.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

}

std::string_view trimmed(std::string_view utf8)
{
    // Comparing bytes cannot split a character: in UTF-8 neither value occurs inside a multi-byte
    // sequence.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!utf8.empty() && blank(utf8.front())) {
        utf8.remove_prefix(1);
    }
    while (!utf8.empty() && blank(utf8.back())) {
        utf8.remove_suffix(1);
    }
    return utf8;
}

QString trimmed(const QString &text, Blanks blanks)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin), blanks)) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1), blanks)) {
        --end;
    }
    return text.mid(begin, end - begin);
}

std::size_t characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::size_t count = 0;
    while (finder.toNextBoundary() >= 0) {
        ++count;
    }
    return count;
}

QString firstCharacters(const QString &text, std::size_t count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The finder returns -1 once it is past the end, so the text has fewer than `count`
        // characters.
        if (next < 0) {
            return text;
        }
        end = next;
    }
    return text.left(end);
}

}

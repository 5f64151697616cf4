#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <QString>

namespace pellanor
{

// The library keeps text as UTF-8 std::string; Qt starts at the network, settings and views.
inline QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline std::string toStdString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Which characters a trim cuts from both ends. Line breaks always stay.
enum class Blanks
{
    spacesAndTabs, // U+0020 and U+0009
    horizontalSpace, // tabs and every Unicode space separator (no-break, ideographic, …)
};

std::string_view trimmed(std::string_view utf8); // spaces and tabs
QString trimmed(const QString &text, Blanks blanks = Blanks::spacesAndTabs);

// User-perceived characters (extended grapheme clusters), as a reader counts them.
std::size_t characterCount(const QString &text);
// The first `count` user-perceived characters, never a split one; the whole text when it has no more.
QString firstCharacters(const QString &text, std::size_t count);

}

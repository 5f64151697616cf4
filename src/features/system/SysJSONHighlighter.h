#pragma once

#include <vector>

#include <QRegularExpression>
#include <QStringView>

namespace vantrelisk::SysJSONHighlighter
{

enum class Role : quint8
{
    none,
    number,
    literal,
    key,
    keySeparator,
    string
};

// A stretch of text in one colour role; runs are sorted, never overlap and never touch with the same role.
struct Run
{
    qsizetype start = 0;
    qsizetype length = 0;
    Role role = Role::none;
    bool operator==(const Run &) const = default;
};

// Texts this long or longer (in UTF-16 code units) stay uncoloured, so huge documents open at once.
inline constexpr qsizetype maximumLength = 2'000'000;

// Compiled once and shared by every code view.
const QRegularExpression &number();
const QRegularExpression &literal();
const QRegularExpression &string();

// The three passes over the whole text, numbers, then literals, then strings, each overriding the earlier ones
// where they overlap. A string followed by white space and ":" is a key; that separator gets a role of its own.
std::vector<Run> runs(QStringView text);

// Keeps runs on the characters they coloured while text is typed before the next pass: an insertion takes the
// role of the character before it, as typed text takes the attributes at the caret.
void adjust(std::vector<Run> &runs, qsizetype position, qsizetype removed, qsizetype added);

}

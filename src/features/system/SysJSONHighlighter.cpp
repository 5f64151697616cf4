#include "features/system/SysJSONHighlighter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vantrelisk::SysJSONHighlighter
{

namespace
{

// The patterns are those of the platform's ICU engine, where \d, \w, \s and \b are Unicode-aware.
QRegularExpression compile(const QString &pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize();
    Q_ASSERT(expression.isValid());
    return expression;
}

void fill(std::vector<Role> &roles, qsizetype start, qsizetype length, Role role)
{
    std::fill(roles.begin() + start, roles.begin() + start + length, role);
}

// The first run that ends after `position`.
std::vector<Run>::iterator firstEndingAfter(std::vector<Run> &runs, qsizetype position)
{
    return std::upper_bound(
        runs.begin(), runs.end(), position, [](qsizetype p, const Run &run) { return p < run.start + run.length; });
}

// Joins the run at `index` with the one before it when they touch and share a role.
void joinAt(std::vector<Run> &runs, std::size_t index)
{
    if (index == 0 || index >= runs.size()) { // also catches an index that wrapped below zero
        return;
    }
    Run &before = runs[index - 1];
    if (before.role == runs[index].role && before.start + before.length == runs[index].start) {
        before.length += runs[index].length;
        runs.erase(runs.begin() + qsizetype(index));
    }
}

}

const QRegularExpression &number()
{
    static const QRegularExpression expression = compile(uR"((?<![\w"])-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)"_s);
    return expression;
}

const QRegularExpression &literal()
{
    static const QRegularExpression expression = compile(uR"(\b(?:true|false|null)\b)"_s);
    return expression;
}

const QRegularExpression &string()
{
    static const QRegularExpression expression = compile(uR"("(?:[^"\\\n]|\\.)*"(\s*:)?)"_s);
    return expression;
}

std::vector<Run> runs(QStringView text)
{
    std::vector<Run> result;
    if (text.size() >= maximumLength) {
        return result;
    }
    std::vector<Role> roles(std::size_t(text.size()), Role::none);
    for (auto it = number().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        fill(roles, match.capturedStart(), match.capturedLength(), Role::number);
    }
    for (auto it = literal().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        fill(roles, match.capturedStart(), match.capturedLength(), Role::literal);
    }
    for (auto it = string().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.hasCaptured(1)) {
            fill(roles, match.capturedStart(), match.capturedLength(), Role::key);
            fill(roles, match.capturedStart(1), match.capturedLength(1), Role::keySeparator);
        } else {
            fill(roles, match.capturedStart(), match.capturedLength(), Role::string);
        }
    }
    for (qsizetype i = 0; i < text.size();) {
        const Role role = roles[std::size_t(i)];
        qsizetype end = i + 1;
        while (end < text.size() && roles[std::size_t(end)] == role) {
            ++end;
        }
        if (role != Role::none) {
            result.push_back({ i, end - i, role });
        }
        i = end;
    }
    return result;
}

void adjust(std::vector<Run> &runs, qsizetype position, qsizetype removed, qsizetype added)
{
    // Only the runs from the edit on change; the ones before it stay as they are.
    if (removed > 0) {
        const qsizetype end = position + removed;
        auto first = firstEndingAfter(runs, position);
        auto it = first;
        for (; it != runs.end() && it->start < end; ++it) {
            const qsizetype runEnd = it->start + it->length;
            const qsizetype keptBefore = std::max<qsizetype>(0, position - it->start);
            const qsizetype keptAfter = std::max<qsizetype>(0, runEnd - end);
            it->start = std::min(it->start, position);
            it->length = keptBefore + keptAfter;
        }
        for (auto rest = it; rest != runs.end(); ++rest) {
            rest->start -= removed;
        }
        const auto emptied = std::remove_if(first, it, [](const Run &run) { return run.length == 0; });
        const std::size_t index = std::size_t(emptied - runs.begin());
        runs.erase(emptied, it);
        joinAt(runs, index); // the two sides of the removed text may now touch
        joinAt(runs, index - 1);
    }
    if (added > 0) {
        // The run holding the character before the insertion grows; at the very start, the first run does.
        auto it = position == 0 ? runs.begin() : firstEndingAfter(runs, position - 1);
        if (it != runs.end() && it->start <= std::max<qsizetype>(position - 1, 0)) {
            it->length += added;
            ++it;
        }
        for (; it != runs.end(); ++it) {
            it->start += added;
        }
    }
}

}

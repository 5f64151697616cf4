#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "shell/SysRequestDraft.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// One completion of the composer's path field.
struct SysPathSuggestion
{
    QString path; // what choosing it puts in the field; its identity in the list
    std::optional<QString> note;
    QString symbol;
    bool operator==(const SysPathSuggestion &) const = default;
};

namespace SysPathSuggestions
{
inline constexpr std::size_t cap = 60;
// The type names the bridge declares in its "clip" resource, in its order; strings only.
std::vector<QString> clipTypes(pellanor::BridgeConnection &bridge);
// At most `cap` completions for the draft's interface and path, from the bridge's live resources only.
std::vector<SysPathSuggestion> suggestions(const SysRequestDraft &draft, pellanor::BridgeConnection &bridge);
}

// Case-insensitive, digit runs by value: the order people expect of names ("Lamp 2" before "Lamp 10").
int sysLocalizedStandardCompare(const QString &a, const QString &b);
// The positions of `texts` in that order, equal texts in their given order.
std::vector<std::size_t> sysCollatedOrder(const std::vector<QString> &texts);

}

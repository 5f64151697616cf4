#pragma once

#include <exception>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/replace/ReplacementPlan.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

class BridgeSnapshot;

// The user's choices for one replacement.
struct ReplacementOptions
{
    bool copyName = true; // the new light takes the old light's name
    bool copySettings = true; // icon, function and power-on behaviour follow too
    bool renameOld = true; // frees the old name first; only together with copyName

    bool operator==(const ReplacementOptions &) const = default;
    auto hashedFields() const { return std::tie(copyName, copySettings, renameOld); }
};

// A refusal of the planner; `what()` is the sentence shown to the user.
class ReplacementRefused : public std::exception
{
public:
    explicit ReplacementRefused(ReplacementError error)
        : m_error(error)
    {
    }
    ReplacementError error() const { return m_error; }
    const char *what() const noexcept override;

private:
    ReplacementError m_error;
};

// Turns "this light replaces that one" into the writes that move every role across. Pure: it reads the two
// snapshots and sends nothing. `source` is where the old light is looked up (the live bridge, or a backup once
// the old light is gone); `current` is the live bridge, from which every body and undo body is computed.
namespace LightReplacementPlanner
{

// Throws ReplacementRefused.
ReplacementPlan plan(const BridgeSnapshot &source, const BridgeSnapshot &current, const std::string &oldDeviceID,
    const std::string &newDeviceID, ReplacementOptions options = {});

// "On · 80% · colour · candle", "No change" for an empty body.
std::string describe(const JSONValue &body);

// "/lights/<old>" and "/lights/<old>/…" moved to the new number, whole segments only.
std::string swapAddress(std::string_view address, std::string_view oldID, std::string_view newID);
// A schedule command's address: the same swap past an "/api/<key>" prefix, which the bridge stores in front.
std::string swapCommandAddress(std::string_view address, std::string_view oldID, std::string_view newID);
// An entertainment location reduced to what the bridge takes back: "service", "positions", "equalization_factor".
JSONValue sanitizeLocation(const JSONValue &location);

template <class T> std::vector<T> unique(const std::vector<T> &items)
{
    std::vector<T> kept;
    std::set<T> seen;
    for (const T &item : items) {
        if (seen.insert(item).second) {
            kept.push_back(item);
        }
    }
    return kept;
}

}

}

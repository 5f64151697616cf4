#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "pellanor/color/XY.h"
#include "pellanor/model/Light.h"

namespace vantrelisk
{

// What the room and zone controls compute from their lights, without drawing anything.

// The label on a light's marker: the number its name ends in, else its first character ("Light" without a name).
QString homeMarkerLabel(const std::optional<std::string> &name);

// What the card starts from each time it comes into view; a value left none keeps the card's own.
struct HomeControlsSeed
{
    std::optional<pellanor::XY> wheelXY; // the first lit light in colour mode, when it has an xy
    std::optional<int> mirek; // the whole mean of the lit lights' valid colour temperatures
    bool operator==(const HomeControlsSeed &) const = default;
};
HomeControlsSeed homeControlsSeed(const std::vector<pellanor::Light> &lights);

}

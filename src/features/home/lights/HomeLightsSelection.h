#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QtCore/qnamespace.h>

#include "features/home/lights/HomeLightTableRow.h"

class QSettings;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

struct HomeLightsSeed
{
    std::set<std::string> selection {};
    bool unreachableOnly = false;
    bool operator==(const HomeLightsSeed &) const = default;
};

// The selection the Lights screen starts with each time it is shown: the unreachable lights when the overview asked
// for them (the request is then removed), else the stored selection's lights of this bridge, else what is selected
// already, else the first shown row. `shown` is the list under the current filters.
HomeLightsSeed seedHomeLightsSelection(QSettings &settings, pellanor::BridgeConnection &connection,
    const std::vector<HomeLightTableRow> &allRows, const std::vector<HomeLightTableRow> &shown,
    const std::set<std::string> &current, bool unreachableOnly);

// A click on a grid tile. Ctrl toggles the tile; Shift adds the run from the anchor (the last tile clicked without
// Shift, else the first selected tile in grid order) to the tile; a plain click selects the tile alone.
std::set<std::string> homeGridClick(const std::set<std::string> &selection, const std::vector<std::string> &order,
    const std::string &clicked, Qt::KeyboardModifiers modifiers, const std::optional<std::string> &anchor);

}

/*
 * Decides which lights are selected, both when the list is shown and when a tile is clicked. Both
 * functions return the new selection and leave the caller's set alone, so the caller has to store
 * the result. The one side effect is on the settings, where a request to show unreachable lights
 * is used up.
 */
#include "features/home/lights/HomeLightsSelection.h"

#include <algorithm>

#include <QSettings>

#include "features/home/HomeSettings.h"

namespace vantrelisk
{

HomeLightsSeed seedHomeLightsSelection(QSettings &settings, pellanor::BridgeConnection &connection,
    const std::vector<HomeLightTableRow> &allRows, const std::vector<HomeLightTableRow> &shown,
    const std::set<std::string> &current, bool unreachableOnly)
{
    if (settings::homeLightsShowUnreachable.read(settings)) {
        // Removed at once, so the request works for one showing and the next call goes on to the
        // stored selection.
        settings.remove(settings::homeLightsShowUnreachable.key());
        HomeLightsSeed seed { .selection = {}, .unreachableOnly = true };
        // Goes through all rows rather than the shown ones, since the filters in force may hide
        // some unreachable lights.
        for (const HomeLightTableRow &row : allRows) {
            if (row.reachableRank == 0) {
                seed.selection.insert(row.id());
            }
        }
        return seed;
    }
    const std::vector<std::string> stored
        = homeSelectionFromStored(settings::homeSelectedLight.read(settings), connection);
    if (!stored.empty()) {
        return { .selection = { stored.begin(), stored.end() }, .unreachableOnly = unreachableOnly };
    }
    if (!current.empty()) {
        return { .selection = current, .unreachableOnly = unreachableOnly };
    }
    if (!shown.empty()) {
        return { .selection = { shown.front().id() }, .unreachableOnly = unreachableOnly };
    }
    return { .selection = {}, .unreachableOnly = unreachableOnly };
}

std::set<std::string> homeGridClick(const std::set<std::string> &selection, const std::vector<std::string> &order,
    const std::string &clicked, Qt::KeyboardModifiers modifiers, const std::optional<std::string> &anchor)
{
    if (modifiers & Qt::ControlModifier) {
        std::set<std::string> result = selection;
        // erase returns how many it removed, so 0 means the tile wasn't selected and has to be
        // added. Toggling the last selected tile leaves an empty set.
        if (!result.erase(clicked)) {
            result.insert(clicked);
        }
        return result;
    }
    if ((modifiers & Qt::ShiftModifier) && !selection.empty()) {
        const auto position = [&order](const std::string &id) { return std::find(order.begin(), order.end(), id); };
        auto from = anchor ? position(*anchor) : order.end();
        // An anchor that is missing from the grid, for instance because a filter hides it, gives
        // way to the first selected tile in grid order.
        if (from == order.end()) {
            from = std::find_if(order.begin(), order.end(), [&](const std::string &id) { return selection.contains(id); });
        }
        const auto to = position(clicked);
        if (from != order.end() && to != order.end()) {
            std::set<std::string> result = selection;
            // The click may lie before the anchor, so the ends are put in order first. With the
            // grid a, b, c, d, anchor d and a click on b, the run is b to d; std::next includes d
            // itself.
            const auto [low, high] = std::minmax(from, to);
            result.insert(low, std::next(high));
            return result;
        }
    }
    // Also reached by a Shift click with nothing selected, or when either end of the run isn't in
    // the grid.
    return { clicked };
}

}

#pragma once

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <QString>
#include <QStringView>

#include "features/home/HomePowerOn.h"
#include "features/home/HomeSupport.h"
#include "pellanor/model/Light.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// One light of the Lights list with every text and sort key worked out when it is built, so filtering and sorting
// only compare stored values. The light is the store's own record, shared and never changed, so a row is cheap to
// copy however large the light.
struct HomeLightTableRow
{
    std::shared_ptr<const pellanor::Light> light; // never null
    QString name {};
    QString room {}; // empty in no room
    std::optional<std::string> roomID {};
    int onRank = 0; // 1 on; 0 off or without an on state
    double brightness = -1.0; // percent while on, -1 while off
    double colorSort = 3000; // white by mirek, colour 1000…1100 by hue, gradient 1500, effect 2000, none 3000
    QString colorText {};
    int kindRank = 0; // on/off 0, dimmable 1, white ambiance 2, colour 3, gradient 4
    QString model {};
    QString modelID {};
    QString firmware {};
    int reachableRank = 1;

    static HomeLightTableRow make(std::shared_ptr<const pellanor::Light> light, pellanor::BridgeConnection &connection);
    const std::string &id() const { return light->id; }
    int powerOnRank() const { return powerOnSortRank(*light); }
};

// One row per light of the connection, in its order (by name).
std::vector<HomeLightTableRow> homeLightRows(pellanor::BridgeConnection &connection);

// As homeLightRows, but keeps the rows of the last build whose light, device, link and room are as they were: while
// changes stream in, a few lights change between two builds and the rest would only be worked out again.
class HomeLightRowBuilder
{
public:
    std::vector<HomeLightTableRow> build(pellanor::BridgeConnection &connection);
    // How many rows the last build worked out afresh.
    std::size_t lastMade() const { return m_made; }

private:
    std::vector<HomeLightTableRow> m_last;
    std::shared_ptr<const void> m_devices;
    std::shared_ptr<const void> m_links;
    std::shared_ptr<const void> m_rooms;
    std::size_t m_made = 0;
};
// "On/off", "Dimmable", "White ambiance", "Colour" or "Gradient".
QString homeLightKindText(const pellanor::Light &light);

enum class HomeStateFilter
{
    all,
    on,
    off
};
std::span<const HomeStateFilter> allHomeStateFilters();
QString rawValue(HomeStateFilter filter);
QString label(HomeStateFilter filter);
// Exactly a raw value, case-sensitive.
std::optional<HomeStateFilter> homeStateFilterFromRaw(QStringView raw);

// The room-or-zone filter; `room` and `zone` carry the group's id.
struct HomeRoomFilter
{
    enum class Kind
    {
        all,
        none,
        room,
        zone
    };
    Kind kind = Kind::all;
    std::string id {};

    static HomeRoomFilter room(std::string id) { return { .kind = Kind::room, .id = std::move(id) }; }
    static HomeRoomFilter zone(std::string id) { return { .kind = Kind::zone, .id = std::move(id) }; }
    static HomeRoomFilter none() { return { .kind = Kind::none, .id = {} }; }
    bool operator==(const HomeRoomFilter &) const = default;
};

// Everything the Lights screen filters by, as the filter bar and the search field hold it.
struct HomeLightFilters
{
    HomeRoomFilter room {};
    HomeStateFilter state = HomeStateFilter::all;
    HomeCapability capability = HomeCapability::all;
    PowerOnFilter powerOn {};
    bool unreachableOnly = false;
    QString search {}; // as typed

    // A search of blanks counts, though it filters nothing.
    bool isFiltering() const;
    bool operator==(const HomeLightFilters &) const = default;
};

// The search with blanks and tabs cut from both ends; line breaks stay.
QString homeLightsQuery(const QString &search);

// The table's columns, in order; each sorts by one field of the row.
enum class HomeLightColumn
{
    name,
    room,
    on,
    brightness,
    color,
    kind,
    powerOn,
    model,
    firmware,
    status
};
inline constexpr int homeLightColumnCount = 10;
QString homeLightColumnTitle(HomeLightColumn column);

struct HomeLightSortKey
{
    HomeLightColumn column = HomeLightColumn::name;
    bool ascending = true;
    bool operator==(const HomeLightSortKey &) const = default;
};
// The first key decides, ties go to the next; rows equal under all keep their order.
using HomeLightSortOrder = std::vector<HomeLightSortKey>;

// A header click: that column's key first, the others after it in their order.
HomeLightSortOrder homeLightSortClicked(const HomeLightSortOrder &order, HomeLightSortKey clicked);
void sortHomeLightRows(std::vector<HomeLightTableRow> &rows, const HomeLightSortOrder &order);

// The rows that pass every filter and the search, sorted. The zone filter reads the zone from the connection.
std::vector<HomeLightTableRow> filteredHomeLightRows(std::vector<HomeLightTableRow> rows,
    const HomeLightFilters &filters, const HomeLightSortOrder &order, pellanor::BridgeConnection &connection);

// "12 lights" when all are shown, else "3 of 12".
QString homeLightsBaseCountText(int shown, int total);
// With two or more selected, "2 selected · " before the base text.
QString homeLightsCountText(int shown, int total, int selected);
// The window subtitle: "3 of 12 on".
QString homeLightsSubtitle(int on, int total);

// The stored selection: ids in ascending order joined by ",".
QString homeStoredSelection(const std::set<std::string> &ids);
// The stored ids that name a light of this connection, in stored order.
std::vector<std::string> homeSelectionFromStored(const QString &stored, pellanor::BridgeConnection &connection);

}

/*
 * Turns the store's lights into flat table rows, then filters, sorts and words them for the
 * screen. makeRow joins one light with the device, link and room maps of LightRowLookups, which
 * are memoized in the store's buckets. HomeLightRowBuilder keeps its last result and makes a row
 * anew just when its light or one of those maps changed. filteredHomeLightRows takes such rows,
 * drops those that fail a filter and passes the rest to sortHomeLightRows. The small functions at
 * the end word titles and counts and turn the selection and the state filter to and from stored
 * text.
 */
#include "features/home/lights/HomeLightTableRow.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>

#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "pellanor/store/ResourceBucket.h"

using namespace Qt::StringLiterals;
using pellanor::Light;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

// An absent value becomes an empty text, so a row needs no optional for it.
QString deviceText(const std::optional<std::string> &value)
{
    return value ? toQString(*value) : QString();
}

// Hash lookups by id that take a std::string_view without making a string.
struct LightRowHash
{
    using is_transparent = void;
    // `is_transparent` here and `std::equal_to<>` in the map are both needed for find() to accept
    // a view; with one missing, a lookup needs a std::string key.
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
template <class T> using LightRowMap = std::unordered_map<std::string, T, LightRowHash, std::equal_to<>>;

// Null when the id is unknown. The pointer leads into the map, so it holds as long as the map
// does.
template <class T> const T *findIn(const LightRowMap<T> &map, std::string_view id)
{
    const auto found = map.find(id);
    return found == map.end() ? nullptr : &found->second;
}

// What the rows show of a device, worked out once per change of the devices.
struct LightRowDevice
{
    QString model;
    QString modelID;
    QString firmware;
    std::vector<std::string> links; // its zigbee connectivity services, in the device's order
};

struct LightRowRoom
{
    QString name;
    std::string id;
};

// What a row needs of the store besides its light, worked out once per change of each type and kept with the store.
// Asking the store for each light (its owner, its device's services, its room) walks maps sorted by id and converts
// the same texts again at every redraw: the list's cost grew faster than its length.
struct LightRowLookups
{
    explicit LightRowLookups(pellanor::BridgeConnection &connection)
        : devices(devicesOf(connection))
        , reachable(linksOf(connection))
        , rooms(roomsOf(connection))
    {
    }

    // The three maps are shared with the store's memo and are const. HomeLightRowBuilder also uses
    // their addresses to tell whether anything changed, so they must come from the memo and not be
    // built afresh for each lookup.
    std::shared_ptr<const LightRowMap<LightRowDevice>> devices;
    std::shared_ptr<const LightRowMap<bool>> reachable; // by zigbee connectivity id
    std::shared_ptr<const LightRowMap<LightRowRoom>> rooms; // by device id
    // Belongs to this object and not to the store, so titles are made again for each new
    // LightRowLookups.
    mutable LightRowMap<QString> effectTitles;

    // A list has few distinct effects; their titles are made once each.
    const QString &effectTitle(const std::string &effect) const
    {
        auto found = effectTitles.find(effect);
        if (found == effectTitles.end()) {
            found = effectTitles.emplace(effect, HomeEffects::title(effect)).first;
        }
        // The reference stays good while more titles are added, because an unordered_map doesn't
        // move its elements when it grows.
        return found->second;
    }

    // As homeIsReachable: the device's first readable link decides; without one the light counts as reachable.
    bool isReachable(const LightRowDevice *device) const
    {
        if (device) {
            // A link id that the map doesn't know is passed over and the next one is tried. With
            // links x and y, where x is unknown and y is false, the light counts as unreachable.
            for (const std::string &link : device->links) {
                if (const bool *value = findIn(*reachable, link)) {
                    return *value;
                }
            }
        }
        return true;
    }

    static std::shared_ptr<const LightRowMap<LightRowDevice>> devicesOf(pellanor::BridgeConnection &connection)
    {
        // The store's own list of devices, so their records are not decoded into a second list.
        const pellanor::ResourceBucket &bucket = connection.bucket(pellanor::ResourceType::device);
        // The work runs inside the memo's callback, so it is done when the memo asks for it and
        // not at each call. A device without product data still gets an entry, with empty texts
        // and its links.
        return bucket.memo<LightRowMap<LightRowDevice>>("lightRows", [&connection] {
            const pellanor::SharedList<pellanor::Device> list = connection.devices();
            LightRowMap<LightRowDevice> made;
            made.reserve(list->size());
            for (const pellanor::Device &device : *list) {
                LightRowDevice facts;
                if (device.productData) {
                    facts.model = deviceText(device.productData->productName);
                    facts.modelID = deviceText(device.productData->modelId);
                    facts.firmware = deviceText(device.productData->softwareVersion);
                }
                facts.links = device.serviceIds(pellanor::ResourceType::zigbeeConnectivity);
                made.emplace(device.id, std::move(facts));
            }
            return made;
        });
    }

    static std::shared_ptr<const LightRowMap<bool>> linksOf(pellanor::BridgeConnection &connection)
    {
        const pellanor::ResourceBucket &bucket = connection.bucket(pellanor::ResourceType::zigbeeConnectivity);
        return bucket.memo<LightRowMap<bool>>("lightRows", [&bucket] {
            const pellanor::SharedList<pellanor::ZigbeeConnectivity> list = bucket.all<pellanor::ZigbeeConnectivity>();
            LightRowMap<bool> made;
            made.reserve(list->size());
            for (const pellanor::ZigbeeConnectivity &link : *list) {
                // A link without a status counts as connected; with one, any text other than
                // "connected" counts as not reachable.
                made.emplace(link.id, !link.status || *link.status == "connected");
            }
            return made;
        });
    }

    // As roomContainingDevice: the first room by name that lists the device.
    static std::shared_ptr<const LightRowMap<LightRowRoom>> roomsOf(pellanor::BridgeConnection &connection)
    {
        return connection.bucket(pellanor::ResourceType::room)
            .memo<LightRowMap<LightRowRoom>>("lightRows", [&connection] {
                const pellanor::SharedList<pellanor::HueGroup> sorted = connection.rooms();
                LightRowMap<LightRowRoom> made;
                for (const pellanor::HueGroup &room : *sorted) {
                    const LightRowRoom facts { .name = toQString(room.name()), .id = room.id };
                    // Keyed by the room's children, which are matched with a light's owner in
                    // makeRow. try_emplace leaves an existing entry alone, so for a device listed
                    // in two rooms the earlier room in the list wins.
                    for (const pellanor::ResourceRef &child : room.children) {
                        made.try_emplace(child.rid, facts);
                    }
                }
                return made;
            });
    }
};

// Tests the richest ability first, so a light with both colour and colour temperature gets 3, not
// 2. The number is the sort rank of the type column and also the index into the texts of
// homeLightKindText, so the two must change together.
int capabilityRank(const Light &light)
{
    if (light.supportsGradient()) {
        return 4;
    }
    if (light.supportsColor()) {
        return 3;
    }
    if (light.supportsColorTemperature()) {
        return 2;
    }
    return light.isDimmable() ? 1 : 0;
}

// Sets the colour cell's text and its sort number together; the first case that applies wins. A
// running effect hides the colour beneath it, and a valid temperature goes before gradient and xy.
// The numbers group the kinds in the column: gradients share 1500, effects 2000, and lights with
// nothing to show get 3000.
void fillColor(HomeLightTableRow &row, const Light &light, const LightRowLookups &lookups)
{
    if (const std::optional<std::string> effect = light.activeEffect()) {
        row.colorText = lookups.effectTitle(*effect);
        row.colorSort = 2000;
        return;
    }
    // All three tests are needed: an absent mirekValid isn't equal to true, so the light then
    // falls through to gradient or xy.
    if (light.colorTemperature && light.colorTemperature->mirekValid == true && light.colorTemperature->mirek) {
        const std::int64_t mirek = *light.colorTemperature->mirek;
        row.colorText = QString::number(pellanor::HueColor::kelvinFromMirek(mirek)) + u" K"_s;
        // Sorted by mirek and not by the kelvin shown, so ascending order runs from cool to warm:
        // 250 mirek comes before 400, although its kelvin number is higher.
        row.colorSort = double(mirek);
        return;
    }
    if (light.gradient && light.gradient->points && light.gradient->points->size() >= 2) {
        row.colorText = u"Gradient"_s;
        row.colorSort = 1500;
        return;
    }
    if (light.color && light.color->xy) {
        const pellanor::RGB rgb = pellanor::HueColor::rgb(*light.color->xy, 1.0, true);
        row.colorText = toQString(rgb.hex());
        // The offset of 1000 starts the plain colours above usual mirek values, and the hue orders
        // them among themselves: an h of 0.5 gives 1050.
        row.colorSort = 1000 + 100 * rgb.hsv().h;
        return;
    }
    row.colorText = u"—"_s;
    row.colorSort = 3000;
}

bool containsFolded(const QString &text, const QString &query)
{
    return text.contains(query, Qt::CaseInsensitive);
}

// `lowered` is the query in lower case.
bool passesSearch(const HomeLightTableRow &row, const QString &query, const QString &lowered)
{
    // An empty query lets each row through. Otherwise one hit is enough, whether in name, room,
    // model or one of the light's ids.
    if (query.isEmpty()) {
        return true;
    }
    if (containsFolded(row.name, query) || containsFolded(row.room, query) || containsFolded(row.model, query)) {
        return true;
    }
    // A pasted id in any case still finds its light.
    if (toQString(row.light->id).startsWith(lowered)) {
        return true;
    }
    // The older id is matched as typed and anywhere in its text, unlike the newer one above, which
    // has to begin with the query.
    return row.light->idV1 && toQString(*row.light->idV1).contains(query);
}

// Splits the columns between collation keys and numbers. A column named here needs its case in
// textOf, any other one its case in numberOf.
bool isTextColumn(HomeLightColumn column)
{
    return column == HomeLightColumn::name || column == HomeLightColumn::room || column == HomeLightColumn::model
        || column == HomeLightColumn::firmware;
}

const QString &textOf(const HomeLightTableRow &row, HomeLightColumn column)
{
    switch (column) {
    case HomeLightColumn::room:
        return row.room;
    case HomeLightColumn::model:
        return row.model;
    case HomeLightColumn::firmware:
        return row.firmware;
    // Serves the name column. A text column without a case of its own would be sorted by name.
    default:
        return row.name;
    }
}

double numberOf(const HomeLightTableRow &row, HomeLightColumn column)
{
    switch (column) {
    case HomeLightColumn::on:
        return row.onRank;
    case HomeLightColumn::brightness:
        return row.brightness;
    case HomeLightColumn::color:
        return row.colorSort;
    case HomeLightColumn::kind:
        return row.kindRank;
    case HomeLightColumn::powerOn:
        return row.powerOnRank();
    case HomeLightColumn::status:
        return row.reachableRank;
    // Reached by no number column. Returning 0 for both rows makes them tie, so the next sort key
    // decides.
    default:
        return 0;
    }
}

}

namespace
{

HomeLightTableRow makeRow(std::shared_ptr<const Light> record, const LightRowLookups &lookups)
{
    // Taken before `record` is moved. The reference stays good after the move because the row now
    // owns the same light.
    const Light &light = *record;
    HomeLightTableRow row { .light = std::move(record) };
    const bool named = light.metadata && light.metadata->name;
    row.name = named ? toQString(*light.metadata->name) : u"Light"_s;
    // The light's room is the room that holds its owner device.
    if (const LightRowRoom *room = findIn(*lookups.rooms, light.owner.rid)) {
        row.room = room->name;
        row.roomID = room->id;
    }
    // Rank and brightness are filled just for a lit light, so lights that are off keep the row's
    // defaults and sort together whatever level they remember. A lit light with no dimming value
    // counts as 100.
    if (light.isOn()) {
        row.onRank = 1;
        row.brightness = light.dimming ? light.dimming->brightness.value_or(100.0) : 100.0;
    }
    const LightRowDevice *device = findIn(*lookups.devices, light.owner.rid);
    if (device) {
        row.model = device->model;
        row.modelID = device->modelID;
        row.firmware = device->firmware;
    }
    // Passing a null device is fine here: isReachable then answers true.
    row.reachableRank = lookups.isReachable(device) ? 1 : 0;
    row.kindRank = capabilityRank(light);
    fillColor(row, light, lookups);
    return row;
}

}

// For a single light. The lookups come from the store's memo, so a call doesn't rebuild the maps
// while devices, links and rooms stay the same.
HomeLightTableRow HomeLightTableRow::make(std::shared_ptr<const Light> light, pellanor::BridgeConnection &connection)
{
    return makeRow(std::move(light), LightRowLookups(connection));
}

std::vector<HomeLightTableRow> homeLightRows(pellanor::BridgeConnection &connection)
{
    std::vector<HomeLightTableRow> rows;
    const pellanor::SharedList<Light> lights = connection.lights();
    if (!lights) {
        return rows;
    }
    rows.reserve(lights->size());
    const LightRowLookups lookups(connection);
    for (const Light &light : *lights) {
        // Points at one light inside the list but shares ownership of the whole list. No light is
        // copied, and the list lives as long as a row still refers to it.
        rows.push_back(makeRow(std::shared_ptr<const Light>(lights, &light), lookups));
    }
    return rows;
}

// Gives the same rows as homeLightRows but reuses those of the last call where it can. m_made ends
// as the number of rows made anew: after one light out of 50 changed, it is 1.
std::vector<HomeLightTableRow> HomeLightRowBuilder::build(pellanor::BridgeConnection &connection)
{
    std::vector<HomeLightTableRow> rows;
    m_made = 0;
    const pellanor::SharedList<Light> lights = connection.lights();
    if (!lights) {
        m_last.clear();
        return rows;
    }
    rows.reserve(lights->size());
    const LightRowLookups lookups(connection);
    // A changed device, link or room may change any row.
    const bool sameLookups = m_devices == lookups.devices && m_links == lookups.reachable && m_rooms == lookups.rooms;
    std::unordered_map<std::string_view, std::size_t> lastAt; // made only when the order moved
    // Finds the last row of a light, trying the same place first, which hits while the order
    // stands. The pointer leads into m_last, so m_last must not be touched before the loop is
    // done.
    const auto previous = [&](std::size_t i, const std::string &id) -> HomeLightTableRow * {
        if (!sameLookups) {
            return nullptr;
        }
        if (i < m_last.size() && m_last[i].id() == id) {
            return &m_last[i];
        }
        // Filled at the first miss and used for later ones. When a light is added at the front,
        // the first one misses and fills the map, and the others, each now one place further on,
        // are found through it.
        if (lastAt.empty()) {
            for (std::size_t at = 0; at < m_last.size(); ++at) {
                lastAt.emplace(m_last[at].id(), at);
            }
        }
        const auto found = lastAt.find(id);
        return found == lastAt.end() ? nullptr : &m_last[found->second];
    };
    for (std::size_t i = 0; i < lights->size(); ++i) {
        const Light &light = (*lights)[i];
        std::shared_ptr<const Light> record(lights, &light);
        HomeLightTableRow *last = previous(i, light.id);
        // The same address needs no comparison. After the list was replaced the addresses differ,
        // and comparing the contents still keeps the row of an unchanged light.
        if (last && (last->light.get() == &light || *last->light == light)) {
            HomeLightTableRow kept = *last;
            kept.light = std::move(record); // lets the earlier list go
            rows.push_back(std::move(kept));
        } else {
            rows.push_back(makeRow(std::move(record), lookups));
            ++m_made;
        }
    }
    // A copy stays here for the next call while the caller gets its own rows to filter and sort
    // freely.
    m_last = rows;
    // Holding the maps, not just their addresses, keeps the old ones alive, so a new map can't
    // turn up at an old address and pass for unchanged.
    m_devices = lookups.devices;
    m_links = lookups.reachable;
    m_rooms = lookups.rooms;
    return rows;
}

// The texts stand in the order of capabilityRank, 0 to 4, which keeps the index within the array.
QString homeLightKindText(const Light &light)
{
    static const std::array<QString, 5> texts { u"On/off"_s, u"Dimmable"_s, u"White ambiance"_s, u"Colour"_s,
        u"Gradient"_s };
    return texts[std::size_t(capabilityRank(light))];
}

std::span<const HomeStateFilter> allHomeStateFilters()
{
    // Static, because the returned span doesn't own what it points to.
    static constexpr std::array<HomeStateFilter, 3> all { HomeStateFilter::all, HomeStateFilter::on,
        HomeStateFilter::off };
    return all;
}

// The form for storage, read back by homeStateFilterFromRaw. Changing a text here makes values
// already stored unreadable; wording for the screen belongs in label.
QString rawValue(HomeStateFilter filter)
{
    switch (filter) {
    case HomeStateFilter::on:
        return u"on"_s;
    case HomeStateFilter::off:
        return u"off"_s;
    default:
        return u"all"_s;
    }
}

QString label(HomeStateFilter filter)
{
    switch (filter) {
    case HomeStateFilter::on:
        return u"On"_s;
    case HomeStateFilter::off:
        return u"Off"_s;
    default:
        return u"All"_s;
    }
}

// Compares exactly, case included: "on" gives the filter, while "On" or an empty text gives none.
std::optional<HomeStateFilter> homeStateFilterFromRaw(QStringView raw)
{
    for (const HomeStateFilter filter : allHomeStateFilters()) {
        if (raw == rawValue(filter)) {
            return filter;
        }
    }
    return std::nullopt;
}

bool HomeLightFilters::isFiltering() const
{
    return room.kind != HomeRoomFilter::Kind::all || state != HomeStateFilter::all
        || capability != HomeCapability::all || !(powerOn == PowerOnFilter {}) || unreachableOnly
        || !search.isEmpty();
}

// Cuts spaces and tabs from both ends and leaves those inside. For a space, a tab, "lamp" and a
// space, begin stops at 2 and end at 6, so mid(2, 4) gives "lamp". In a text of blanks alone begin
// runs up to end and the result is empty.
QString homeLightsQuery(const QString &search)
{
    qsizetype begin = 0;
    qsizetype end = search.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(search[begin])) {
        ++begin;
    }
    while (end > begin && blank(search[end - 1])) {
        --end;
    }
    return search.mid(begin, end - begin);
}

// Titles stand in the order of the enum. An array with too few entries still compiles and leaves
// the last titles empty, so a new column needs its text here.
QString homeLightColumnTitle(HomeLightColumn column)
{
    static const std::array<QString, homeLightColumnCount> titles { u"Name"_s, u"Room"_s, u"On"_s, u"Brightness"_s,
        u"Colour"_s, u"Type"_s, u"Power-On"_s, u"Model"_s, u"Firmware"_s, u"Status"_s };
    return titles[std::size_t(column)];
}

// The clicked key goes to the front and the older ones stay behind it as tie-breakers. With room
// then name in force, a click on name gives name then room; the column's old key is dropped, so it
// appears once.
HomeLightSortOrder homeLightSortClicked(const HomeLightSortOrder &order, HomeLightSortKey clicked)
{
    HomeLightSortOrder result { clicked };
    for (const HomeLightSortKey &key : order) {
        if (key.column != clicked.column) {
            result.push_back(key);
        }
    }
    return result;
}

// Sorts row numbers instead of rows, so the keys worked out beforehand stay in line with the rows
// they came from. Rows are moved once, at the end.
void sortHomeLightRows(std::vector<HomeLightTableRow> &rows, const HomeLightSortOrder &order)
{
    if (rows.size() < 2 || order.empty()) {
        return;
    }
    // Collation keys once per row and text column, so each comparison is a plain byte compare.
    // The C locale's collation keys are plain bytes, blind to the numeric and case rules; English keeps them.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    // Digits compare as numbers, so "Lamp 2" comes before "Lamp 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::array<std::vector<QCollatorSortKey>, homeLightColumnCount> keys;
    for (const HomeLightSortKey &key : order) {
        std::vector<QCollatorSortKey> &column = keys[std::size_t(key.column)];
        // Number columns need no collation key, and a column named twice in the order already has
        // its keys.
        if (!isTextColumn(key.column) || !column.empty()) {
            continue;
        }
        column.reserve(rows.size());
        if (key.column == HomeLightColumn::name) {
            for (const HomeLightTableRow &row : rows) {
                column.push_back(collator.sortKey(row.name));
            }
            continue;
        }
        // Rooms, models and firmware repeat from row to row; a key is shared by every row with its text.
        QHash<QString, QCollatorSortKey> made;
        for (const HomeLightTableRow &row : rows) {
            const QString &text = textOf(row, key.column);
            auto found = made.constFind(text);
            if (found == made.cend()) {
                found = made.insert(text, collator.sortKey(text));
            }
            column.push_back(*found);
        }
    }
    // Ranks are worked out once per row, and just when the order asks for this column, instead of
    // at each comparison.
    std::vector<int> powerOn;
    if (std::any_of(order.begin(), order.end(), [](const auto &k) { return k.column == HomeLightColumn::powerOn; })) {
        powerOn.reserve(rows.size());
        for (const HomeLightTableRow &row : rows) {
            powerOn.push_back(row.powerOnRank());
        }
    }
    const auto compare = [&](std::size_t a, std::size_t b, HomeLightColumn column) -> int {
        if (isTextColumn(column)) {
            const std::vector<QCollatorSortKey> &k = keys[std::size_t(column)];
            return k[a].compare(k[b]);
        }
        if (column == HomeLightColumn::powerOn) {
            return (powerOn[a] > powerOn[b]) - (powerOn[a] < powerOn[b]);
        }
        const double x = numberOf(rows[a], column);
        const double y = numberOf(rows[b], column);
        // Gives -1, 0 or 1: with x = 3 and y = 1 it is 1 - 0 = 1.
        return (x > y) - (x < y);
    };
    std::vector<std::size_t> index(rows.size());
    std::iota(index.begin(), index.end(), std::size_t(0));
    // Goes through the keys until one tells the two rows apart. Stable, so rows equal in all keys
    // keep the order they came in and don't jump about between updates.
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
        for (const HomeLightSortKey &key : order) {
            const int result = compare(a, b, key.column);
            if (result != 0) {
                // Descending turns the test round but stays strict. Ties never get here, so a row
                // is not placed before its equal, which std::stable_sort requires.
                return key.ascending ? result < 0 : result > 0;
            }
        }
        return false;
    });
    std::vector<HomeLightTableRow> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t i : index) {
        // Each number occurs once in `index`, so no row is moved from twice.
        sorted.push_back(std::move(rows[i]));
    }
    rows = std::move(sorted);
}

// A row must pass each filter to stay. Takes the rows by value, so the caller's list is left as it
// was; the connection is asked just for a zone.
std::vector<HomeLightTableRow> filteredHomeLightRows(std::vector<HomeLightTableRow> rows,
    const HomeLightFilters &filters, const HomeLightSortOrder &order, pellanor::BridgeConnection &connection)
{
    const QString query = homeLightsQuery(filters.search);
    const QString lowered = query.toLower();
    // The zone's lights, gathered once rather than searched for every row.
    std::unordered_set<std::string_view> zoneLights;
    // Must outlive zoneLights, whose views point into this group's children.
    std::shared_ptr<const pellanor::HueGroup> zone;
    if (filters.room.kind == HomeRoomFilter::Kind::zone) {
        zone = connection.zone(filters.room.id);
        // With an unknown zone the set stays empty, so no row passes instead of all of them.
        if (zone) {
            for (const pellanor::ResourceRef &child : zone->children) {
                zoneLights.insert(child.rid);
            }
        }
    }
    const auto passesRoom = [&](const HomeLightTableRow &row) {
        switch (filters.room.kind) {
        case HomeRoomFilter::Kind::all:
            return true;
        case HomeRoomFilter::Kind::none:
            return !row.roomID.has_value();
        case HomeRoomFilter::Kind::room:
            return row.roomID == filters.room.id;
        // Compared with the light's own id, whereas a room is found through the light's owner
        // device.
        case HomeRoomFilter::Kind::zone:
            return zoneLights.contains(row.light->id);
        }
        return false;
    };
    const auto passes = [&](const HomeLightTableRow &row) {
        if (!passesRoom(row)) {
            return false;
        }
        // Off takes any rank other than 1, so On and Off together cover all rows.
        if ((filters.state == HomeStateFilter::on && row.onRank != 1)
            || (filters.state == HomeStateFilter::off && row.onRank == 1)) {
            return false;
        }
        if (!matches(filters.capability, *row.light) || !filters.powerOn.matches(*row.light)) {
            return false;
        }
        if (filters.unreachableOnly && row.reachableRank == 1) {
            return false;
        }
        return passesSearch(row, query, lowered);
    };
    // Filtering first leaves the sort fewer rows to make keys for.
    std::erase_if(rows, [&](const HomeLightTableRow &row) { return !passes(row); });
    sortHomeLightRows(rows, order);
    return rows;
}

// With 12 of 12 shown it reads "12 lights", with 5 of 12 "5 of 12".
QString homeLightsBaseCountText(int shown, int total)
{
    if (shown == total) {
        return QString::number(shown) + u" lights"_s;
    }
    return QString::number(shown) + u" of "_s + QString::number(total);
}

// The selection is named from two lights up; with one or none the text is the base count. Two
// selected of 5 shown gives "2 selected · 5 of 12".
QString homeLightsCountText(int shown, int total, int selected)
{
    const QString base = homeLightsBaseCountText(shown, total);
    if (selected >= 2) {
        return QString::number(selected) + u" selected · "_s + base;
    }
    return base;
}

QString homeLightsSubtitle(int on, int total)
{
    return QString::number(on) + u" of "_s + QString::number(total) + u" on"_s;
}

// The set is ordered, so one selection always gives the same text, in whatever order it was made.
// The comma is the separator, so ids must not contain one.
QString homeStoredSelection(const std::set<std::string> &ids)
{
    QStringList parts;
    for (const std::string &id : ids) {
        parts << toQString(id);
    }
    return parts.join(u',');
}

// Reads what homeStoredSelection wrote. Ids the store has no light for are dropped, so the result
// may be shorter than what was stored, and an empty text gives an empty list.
std::vector<std::string> homeSelectionFromStored(const QString &stored, pellanor::BridgeConnection &connection)
{
    std::vector<std::string> ids;
    for (const QString &piece : stored.split(u',', Qt::SkipEmptyParts)) {
        std::string id = pellanor::toStdString(piece);
        if (connection.light(id)) {
            ids.push_back(std::move(id));
        }
    }
    return ids;
}

}

/*
 * Turns log entries into the rows of a list, and derives from them the counts, type presets,
 * symbols and export bytes that go with it. sysEventRows numbers the entries by position, drops
 * what the filter or search excludes, and sorts the rest. It fills in names and summaries only
 * when the caller, the search or the sort needs them; otherwise sysEventDescribe does so later,
 * row by row. SysEventRowCache shares entry copies and summaries across drawings, and its sweep
 * drops what was not asked for since the sweep before. The position kept in seq drives both the
 * time order and the export order.
 */
#include "features/system/events/SysEventRows.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include <QCollator>
#include <QTimeZone>

#include "features/system/SysEventSummary.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/store/NameOrder.h"

using namespace Qt::StringLiterals;
using pellanor::EventLog;
using pellanor::JSONValue;
using pellanor::ResourceType;

namespace vantrelisk
{

QString SysEventRow::kind() const
{
    return QString::fromLatin1(pellanor::HueEvent::rawValue(entry->kind));
}

QString SysEventRow::type() const
{
    return QString::fromUtf8(entry->type.rawValue());
}

bool SysEventRow::operator==(const SysEventRow &other) const
{
    // Rows that share one cached entry match on the pointer alone. The entries are compared in
    // depth only when both pointers are set, so a null on one side means unequal and two nulls
    // mean equal.
    const bool sameEntry = entry == other.entry || (entry && other.entry && *entry == *other.entry);
    return sameEntry && seq == other.seq && name == other.name && summary == other.summary
        && described == other.described;
}

// Finds or makes the record for an entry's id and stamps it with the current drawing, which is
// what saves it from the next sweep. The entry is copied only the first time, so an id must always
// stand for the same content. The returned reference holds until a sweep drops the record.
SysEventRowCache::Kept &SysEventRowCache::kept(const EventLog::Entry &entry)
{
    auto [found, made] = m_kept.try_emplace(entry.id);
    if (made) {
        found->second.entry = std::make_shared<const EventLog::Entry>(entry);
    }
    found->second.drawing = m_drawing;
    return found->second;
}

const std::shared_ptr<const EventLog::Entry> &SysEventRowCache::entry(const EventLog::Entry &entry)
{
    return kept(entry).entry;
}

// The summary depends only on the entry's data and kind, so it is made on first request and kept
// with the entry. Names come from the bridge and are therefore not kept here.
const QString &SysEventRowCache::summary(const EventLog::Entry &entry)
{
    Kept &found = kept(entry);
    if (!found.summary) {
        found.summary = SysEventSummary::describe(entry.data, entry.kind);
    }
    return *found.summary;
}

void SysEventRowCache::sweep()
{
    // The stamps must be compared before the number moves on, or everything would go. With
    // m_drawing at 4, records stamped 4 stay and those stamped 3 are erased; it then becomes 5,
    // and a record not asked for again goes at the next sweep.
    std::erase_if(m_kept, [this](const auto &kept) { return kept.second.drawing != m_drawing; });
    ++m_drawing;
}

QDateTime sysEventDate(const EventLog::Entry &entry)
{
    // The raw count is read as milliseconds, and the result is in UTC, which the export relies on
    // when it appends a "Z".
    return QDateTime::fromMSecsSinceEpoch(entry.date.time_since_epoch().count(), QTimeZone::utc());
}

// Clicking the leading column flips its direction; clicking another puts it first, ascending, and
// keeps the older keys behind it as tie-breakers. From time descending, a click on name gives name
// ascending, time descending; a click on time then gives time ascending, name ascending. The
// column's old key is left out, so none appears twice.
SysEventSortOrder sysEventSortClicked(const SysEventSortOrder &order, SysEventColumn column)
{
    if (!order.empty() && order.front().column == column) {
        SysEventSortOrder turned = order;
        turned.front().ascending = !turned.front().ascending;
        return turned;
    }
    SysEventSortOrder result { { column, true } };
    for (const SysEventSortKey &key : order) {
        if (key.column != column) {
            result.push_back(key);
        }
    }
    return result;
}

namespace
{

// The result refers either to the row or to scratch, so it must be used before the next call with
// the same scratch. A time column would get the summary; evSortRows skips such keys before
// calling.
const QString &evText(const SysEventRow &row, SysEventColumn column, QString &scratch)
{
    switch (column) {
    case SysEventColumn::kind:
        return scratch = row.kind();
    case SysEventColumn::type:
        return scratch = row.type();
    case SysEventColumn::name:
        return row.name;
    case SysEventColumn::summary:
    case SysEventColumn::time:
        break;
    }
    return row.summary;
}

void evSortRows(std::vector<SysEventRow> &rows, const SysEventSortOrder &order)
{
    if (order.empty() || rows.size() < 2) {
        return;
    }
    // The rows are built in the order of their positions, which no two share: a first key on the time decides alone.
    if (order.front().column == SysEventColumn::time) {
        if (!order.front().ascending) {
            std::reverse(rows.begin(), rows.end());
        }
        return;
    }
    // Each text key is turned into a collation key once, so a sort costs no locale work per comparison.
    const std::size_t count = rows.size();
    std::vector<std::vector<QCollatorSortKey>> keys(order.size());
    const QCollator collator = pellanor::nameCollator();
    for (std::size_t k = 0; k < order.size(); ++k) {
        // A time key is compared by seq, so its list in keys stays empty and must not be indexed.
        if (order[k].column == SysEventColumn::time) {
            continue;
        }
        keys[k].reserve(count);
        QString scratch;
        for (const SysEventRow &row : rows) {
            keys[k].push_back(collator.sortKey(evText(row, order[k].column, scratch)));
        }
    }
    std::vector<std::size_t> index(count);
    for (std::size_t i = 0; i < count; ++i) {
        index[i] = i;
    }
    // Sorts positions instead of rows, so that the collation keys, which are stored by original
    // position, still match. The first key that differs decides. For kinds update, add, update at
    // 0, 1, 2, kind ascending gives 1, 0, 2; with time descending behind it, 1, 2, 0.
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            int c = 0;
            if (order[k].column == SysEventColumn::time) {
                c = rows[a].seq < rows[b].seq ? -1 : (rows[a].seq > rows[b].seq ? 1 : 0);
            } else {
                c = keys[k][a].compare(keys[k][b]);
            }
            if (c != 0) {
                return order[k].ascending ? c < 0 : c > 0;
            }
        }
        return false;
    });
    std::vector<SysEventRow> sorted;
    sorted.reserve(count);
    for (std::size_t i : index) {
        // Each position occurs once in index, so no row is moved from twice.
        sorted.push_back(std::move(rows[i]));
    }
    rows = std::move(sorted);
}

bool evContains(const QString &haystack, const QString &needle)
{
    return haystack.contains(needle, Qt::CaseInsensitive);
}

}

std::vector<SysEventRow> sysEventRows(const SysEventEntries &entries, bool filtered, const SysEventFilter &filter,
    const SysEventSortOrder &order, pellanor::BridgeConnection &bridge, SysEventRowCache *cache, SysEventTexts texts)
{
    // Only spaces and tabs at the ends are trimmed; those between words stay part of the search. A
    // query of blanks alone becomes empty and so hides nothing.
    QString query = filter.search;
    while (!query.isEmpty() && (query.front() == u' ' || query.front() == u'\t')) {
        query.remove(0, 1);
    }
    while (!query.isEmpty() && (query.back() == u' ' || query.back() == u'\t')) {
        query.chop(1);
    }
    // One name per resource a drawing: bursts repeat the same few resources. Keyed by views of the entries' own
    // texts, so a row costs no key of its own; a busy log is drawn many times a second.
    struct NameKey
    {
        std::string_view type;
        std::string_view rid;
        bool operator==(const NameKey &) const = default;
    };
    struct NameKeyHash
    {
        std::size_t operator()(const NameKey &key) const
        {
            return std::hash<std::string_view>()(key.rid) * 31 + std::hash<std::string_view>()(key.type);
        }
    };
    std::unordered_map<NameKey, QString, NameKeyHash> names;
    std::vector<SysEventRow> rows;
    rows.reserve(entries.size());
    // The kind and type as texts only where a filter or the search reads them.
    const bool hides = filtered && filter.hidesAnything();
    const bool searches = filtered && !query.isEmpty();
    // The sort reads a name or summary only where such a key comes before the first time key: times never tie.
    bool sortReads = false;
    // With the order kind, time, name the loop stops at time and the name is not needed; with
    // name, time it is. Kind and type keys don't count here because they are read from the entry
    // itself.
    for (const SysEventSortKey &key : order) {
        if (key.column == SysEventColumn::time) {
            break;
        }
        sortReads = sortReads || key.column == SysEventColumn::name || key.column == SysEventColumn::summary;
    }
    const bool describes = texts == SysEventTexts::all || searches || sortReads;
    int seq = 0;
    for (const EventLog::Entry &entry : entries) {
        // The position is taken before any filtering, so hidden entries leave gaps: if the middle
        // one of three is hidden, the rows carry 0 and 2.
        const int position = seq++;
        if (hides
            && (filter.hiddenKinds.contains(QString::fromLatin1(pellanor::HueEvent::rawValue(entry.kind)))
                || filter.hiddenTypes.contains(QString::fromUtf8(entry.type.rawValue())))) {
            continue;
        }
        SysEventRow row;
        row.seq = position;
        row.entry = cache ? cache->entry(entry) : std::make_shared<const EventLog::Entry>(entry);
        // The row goes out without a name and summary, marked so that sysEventDescribe can fill
        // them in.
        if (!describes) {
            row.described = false;
            rows.push_back(std::move(row));
            continue;
        }
        auto found = names.find(NameKey { entry.type.rawValue(), entry.rid });
        if (found == names.end()) {
            found = names
                        .emplace(NameKey { entry.type.rawValue(), entry.rid },
                            SysEventSummary::name({ entry.rid, entry.type }, bridge))
                        .first;
        }
        row.name = found->second;
        row.summary = cache ? cache->summary(entry) : SysEventSummary::describe(entry.data, entry.kind);
        // One match among name, summary, type, rid and id_v1 is enough. A missing or non-text
        // id_v1 becomes an empty string, which cannot contain the non-empty query.
        if (searches) {
            const QString type = QString::fromUtf8(entry.type.rawValue());
            const JSONValue *v1 = entry.data.find("id_v1");
            const QString idV1 = v1 && v1->asString() ? QString::fromStdString(*v1->asString()) : QString();
            if (!evContains(row.name, query) && !evContains(row.summary, query) && !evContains(type, query)
                && !evContains(QString::fromStdString(entry.rid), query) && !evContains(idV1, query)) {
                continue;
            }
        }
        rows.push_back(std::move(row));
    }
    evSortRows(rows, order);
    return rows;
}

// Does nothing for a row already described, so it can be called wherever a text is about to be
// read. Otherwise the row must hold an entry.
void sysEventDescribe(SysEventRow &row, pellanor::BridgeConnection &bridge, SysEventRowCache *cache)
{
    if (row.described) {
        return;
    }
    row.name = SysEventSummary::name({ row.entry->rid, row.entry->type }, bridge);
    row.summary = cache ? cache->summary(*row.entry) : SysEventSummary::describe(row.entry->data, row.entry->kind);
    row.described = true;
}

// Counts the live entries after the last frozen one, which needs both lists oldest first. With ten
// live entries and the last frozen one at index 6, three are new. If nothing was frozen, or that
// entry has left the live log, all live entries count as new.
std::int64_t sysEventsNewWhilePaused(const SysEventEntries &live, const SysEventEntries &frozen)
{
    const auto count = std::int64_t(live.size());
    if (frozen.empty()) {
        return count;
    }
    const QUuid &last = frozen.back().id;
    for (std::int64_t i = 0; i < count; ++i) {
        if (live[std::size_t(i)].id == last) {
            return std::max<std::int64_t>(0, count - (i + 1));
        }
    }
    return count;
}

std::int64_t sysEventsPerMinute(const pellanor::EventLog &log, const QDateTime &now)
{
    return log.recordedWithin(
        pellanor::EventLog::Date(std::chrono::milliseconds(now.toMSecsSinceEpoch())), std::chrono::minutes(1));
}

std::vector<std::pair<QString, std::int64_t>> sysEventTypeCounts(
    const SysEventEntries &live, const std::set<QString> &hiddenTypes)
{
    std::map<QString, std::int64_t> counts;
    for (const EventLog::Entry &entry : live) {
        ++counts[QString::fromUtf8(entry.type.rawValue())];
    }
    // A hidden type without live events is still listed, with 0, so that it can be shown again; a
    // type already counted keeps its number. Live light, light, motion with button hidden gives
    // button 0, light 2, motion 1.
    for (const QString &type : hiddenTypes) {
        counts.try_emplace(type, 0);
    }
    return { counts.begin(), counts.end() };
}

namespace
{

// Only listed types can end up hidden, so a type that first turns up later stays visible until the
// set is built anew. From light, motion and button, keeping light hides the other two.
std::set<QString> evHidingAllBut(
    const std::vector<std::pair<QString, std::int64_t>> &listed, std::initializer_list<std::u16string_view> kept)
{
    std::set<QString> hidden;
    for (const auto &[type, count] : listed) {
        if (std::find(kept.begin(), kept.end(),
                std::u16string_view(reinterpret_cast<const char16_t *>(type.utf16()), std::size_t(type.size())))
            == kept.end()) {
            hidden.insert(type);
        }
    }
    return hidden;
}

}

std::set<QString> sysEventOnlyLightsAndGroups(const std::vector<std::pair<QString, std::int64_t>> &listed)
{
    return evHidingAllBut(listed, { u"light", u"grouped_light", u"scene", u"room", u"zone" });
}

std::set<QString> sysEventOnlySensorsAndButtons(const std::vector<std::pair<QString, std::int64_t>> &listed)
{
    return evHidingAllBut(listed,
        { u"motion", u"temperature", u"light_level", u"button", u"relative_rotary", u"contact", u"tamper",
            u"convenience_area_motion", u"security_area_motion", u"grouped_motion", u"grouped_light_level",
            u"camera_motion" });
}

QString sysEventTypeSymbol(const ResourceType &type)
{
    static const std::unordered_map<std::string_view, const char16_t *> symbols {
        { "light", u"lightbulb" },
        { "grouped_light", u"lightbulb.2" },
        { "room", u"square.split.2x2" },
        { "zone", u"square.split.2x2" },
        { "scene", u"paintpalette" },
        { "smart_scene", u"paintpalette" },
        { "device", u"cpu" },
        { "device_power", u"battery.75percent" },
        { "zigbee_connectivity", u"antenna.radiowaves.left.and.right" },
        { "zgp_connectivity", u"antenna.radiowaves.left.and.right" },
        { "device_software_update", u"arrow.down.circle" },
        { "motion", u"figure.walk.motion" },
        { "camera_motion", u"figure.walk.motion" },
        { "grouped_motion", u"figure.walk.motion" },
        { "temperature", u"thermometer.medium" },
        { "light_level", u"sun.max" },
        { "grouped_light_level", u"sun.max" },
        { "button", u"button.programmable" },
        { "bell_button", u"button.programmable" },
        { "relative_rotary", u"dial.medium" },
        { "contact", u"door.left.hand.open" },
        { "entertainment", u"tv" },
        { "entertainment_configuration", u"tv" },
        { "behavior_instance", u"clock.arrow.2.circlepath" },
        { "motion_area_configuration", u"dot.radiowaves.left.and.right" },
        { "convenience_area_motion", u"dot.radiowaves.left.and.right" },
        { "security_area_motion", u"dot.radiowaves.left.and.right" },
    };
    // Types missing from the table get the dashed circle, so a new resource type still has a
    // symbol.
    const auto found = symbols.find(type.rawValue());
    return QString::fromUtf16(found == symbols.end() ? u"circle.dashed" : found->second);
}

// Writes one JSON object per line, oldest first whatever the list's sort, by ordering pointers on
// seq and leaving the caller's rows alone. Name and summary are written as the row holds them, so
// rows not yet described need sysEventDescribe first.
QByteArray sysEventExport(const std::vector<SysEventRow> &rows)
{
    std::vector<const SysEventRow *> ordered;
    ordered.reserve(rows.size());
    for (const SysEventRow &row : rows) {
        ordered.push_back(&row);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto *a, const auto *b) { return a->seq < b->seq; });
    QByteArray out;
    for (const SysEventRow *row : ordered) {
        const JSONValue line = JSONValue::object({
            { "data", row->entry->data },
            { "date",
                QString(sysEventDate(*row->entry).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u"Z"_s).toStdString() },
            { "kind", std::string(pellanor::HueEvent::rawValue(row->entry->kind)) },
            { "name", row->name.toStdString() },
            { "rid", row->entry->rid },
            { "summary", row->summary.toStdString() },
            { "type", std::string(row->entry->type.rawValue()) },
        });
        const auto written = line.data();
        // A row that cannot be written as JSON is left out, and the rest still follow.
        if (!written) {
            continue;
        }
        out.append(written->data(), qsizetype(written->size()));
        out.append('\n');
    }
    return out;
}

// Uses local time to the minute and no colon, which some file systems refuse: 09:07 becomes 0907.
// Two exports within one minute get the same name.
QString sysEventExportName(const QDateTime &now)
{
    return u"Hue events "_s + now.toLocalTime().toString(u"yyyy-MM-dd HHmm"_s) + u".jsonl"_s;
}

}

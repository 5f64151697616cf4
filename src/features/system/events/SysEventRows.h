#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "pellanor/core/Hashing.h"
#include "pellanor/store/EventLog.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// One line of the event log: the recorded entry, its position in the list it was made from (0 is the oldest),
// its resource's name and its one-line summary. Identified by `entry->id`. The entry is shared, never changed: a
// list of a thousand rows is copied on every redraw of a busy log. A row made without its texts (`described`
// false) has an empty name and summary until sysEventDescribe() fills them in.
struct SysEventRow
{
    std::shared_ptr<const pellanor::EventLog::Entry> entry;
    int seq = 0;
    QString name;
    QString summary;
    bool described = true;

    QString kind() const;
    QString type() const;
    bool operator==(const SysEventRow &other) const;
    auto hashedFields() const
    {
        return std::tuple(entry ? pellanor::hashOf(*entry) : 0, seq, std::cref(name), std::cref(summary), described);
    }
};

enum class SysEventColumn
{
    time,
    kind,
    type,
    name,
    summary
};

struct SysEventSortKey
{
    SysEventColumn column = SysEventColumn::time;
    bool ascending = false;
    bool operator==(const SysEventSortKey &) const = default;
};

// The first key decides, later keys break ties, rows equal under all keep the order they were built in.
using SysEventSortOrder = std::vector<SysEventSortKey>;

// The clicked column becomes the first key; clicking the first key again turns it round.
SysEventSortOrder sysEventSortClicked(const SysEventSortOrder &order, SysEventColumn column);

// What narrows the list: raw kind and type names left out, and a search text.
struct SysEventFilter
{
    std::set<QString> hiddenKinds;
    std::set<QString> hiddenTypes;
    QString search;

    bool hidesAnything() const { return !hiddenKinds.empty() || !hiddenTypes.empty(); }
};

using SysEventEntries = std::deque<pellanor::EventLog::Entry>;

// What the rows of one list keep from one drawing to the next: each entry copied once and its summary made once,
// the first time it is asked for, as neither changes once recorded. Only the entries of the last drawing are kept.
class SysEventRowCache
{
public:
    const std::shared_ptr<const pellanor::EventLog::Entry> &entry(const pellanor::EventLog::Entry &entry);
    const QString &summary(const pellanor::EventLog::Entry &entry);
    // Forgets what the drawing since the last call did not ask for.
    void sweep();

private:
    struct Hash
    {
        std::size_t operator()(const QUuid &id) const { return qHash(id); }
    };
    struct Kept
    {
        std::shared_ptr<const pellanor::EventLog::Entry> entry;
        std::optional<QString> summary;
        std::uint64_t drawing = 0; // the last drawing that asked for it
    };
    Kept &kept(const pellanor::EventLog::Entry &entry);
    // One map whose entries stay from one drawing to the next: a busy log asks for a thousand entries a drawing,
    // nearly all of them kept, and moving them into a new map each time cost an allocation apiece.
    std::unordered_map<QUuid, Kept, Hash> m_kept;
    std::uint64_t m_drawing = 1;
};

// Which rows sysEventRows() gives their name and summary: all, or only where the search or the sort reads them.
// A busy log lists a thousand rows and shows a few dozen; the others' texts are made when they are drawn.
enum class SysEventTexts
{
    all,
    whenRead
};

// The rows of `entries`, left out by kind, type and search when `filtered`, always sorted by `order`. With a
// cache, what an earlier call built for an entry is taken from it.
std::vector<SysEventRow> sysEventRows(const SysEventEntries &entries, bool filtered, const SysEventFilter &filter,
    const SysEventSortOrder &order, pellanor::BridgeConnection &bridge, SysEventRowCache *cache = nullptr,
    SysEventTexts texts = SysEventTexts::all);

// Gives a row made without its texts its resource's name as the live store knows it now and its summary.
void sysEventDescribe(SysEventRow &row, pellanor::BridgeConnection &bridge, SysEventRowCache *cache = nullptr);

// How many live entries arrived after the last frozen one; all of them once that one has left the log.
std::int64_t sysEventsNewWhilePaused(const SysEventEntries &live, const SysEventEntries &frozen);

// The rows the log recorded less than a minute before `now`, also those it no longer keeps.
std::int64_t sysEventsPerMinute(const pellanor::EventLog &log, const QDateTime &now);

// The types the filter menu lists: every type in the log and every hidden one, in plain order, with their counts.
std::vector<std::pair<QString, std::int64_t>> sysEventTypeCounts(
    const SysEventEntries &live, const std::set<QString> &hiddenTypes);

// The hidden set that leaves only lights and groups, or only sensors and buttons, among the listed types.
std::set<QString> sysEventOnlyLightsAndGroups(const std::vector<std::pair<QString, std::int64_t>> &listed);
std::set<QString> sysEventOnlySensorsAndButtons(const std::vector<std::pair<QString, std::int64_t>> &listed);

// The symbol name shown beside a resource type.
QString sysEventTypeSymbol(const pellanor::ResourceType &type);

// The export: one compact JSON object per row with sorted keys ("\/" for "/"), oldest first, each followed by a
// line feed. A row that cannot be written is left out.
QByteArray sysEventExport(const std::vector<SysEventRow> &rows);
// "Hue events 2026-03-01 0705.jsonl" for `now` in the local time zone.
QString sysEventExportName(const QDateTime &now);

// The date of an entry as a UTC time to the millisecond.
QDateTime sysEventDate(const pellanor::EventLog::Entry &entry);

}

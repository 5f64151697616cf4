/*
 * Turns the store's rules into table rows and decides which show, in what order and under which
 * heading. ruleRows() makes a RuleTableRow for each rule, with the texts worked out once so that
 * sorting and searching needn't describe the rule again. visibleRuleRows() filters and sorts those
 * rows and returns pointers into them, and ruleRowGroups() gathers such a list by trigger source.
 * The rows must therefore stay in place, unchanged, for as long as the pointers or groups are
 * used. RuleGroup supplies the heading and event text, which the inspector shows too.
 */
#include "features/automation/rules/RuleRows.h"

#include <algorithm>
#include <charconv>
#include <map>

#include <QCollator>
#include <QLocale>

#include "features/automation/AutomationContext.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/NameOrder.h"
#include "pellanor/v1/V1Buttons.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Time.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Rule;
using pellanor::V1RuleRecipe;
using pellanor::V1RuleSource;

namespace vantrelisk
{

namespace
{

// Joins several lambdas into one object whose overloads std::visit chooses from by the type held.
// A trigger type that no lambda accepts is a compile error, so a new one can't slip through
// unnoticed.
template <class... Ts> struct RuleTitleVisitor : Ts...
{
    using Ts::operator()...;
};
template <class... Ts> RuleTitleVisitor(Ts...) -> RuleTitleVisitor<Ts...>; // clang before 17 deduces no aggregates

// The fixed word of each gesture, as the event text shows it (lower-cased there).
QString ruleGestureWord(pellanor::ButtonEventKind kind)
{
    // Press and release of the same gesture share a word, since the reader cares about the gesture
    // and not its phase. There is no default, so the compiler can warn when a kind is added.
    switch (kind) {
    case pellanor::ButtonEventKind::initialPress:
    case pellanor::ButtonEventKind::shortRelease:
        return u"press"_s;
    case pellanor::ButtonEventKind::repeat:
        return u"hold"_s;
    case pellanor::ButtonEventKind::longPress:
    case pellanor::ButtonEventKind::longRelease:
        return u"long press"_s;
    case pellanor::ButtonEventKind::doubleShortRelease:
        return u"double press"_s;
    }
    return {};
}

QString ruleUpperFirst(QString text)
{
    if (text.isEmpty()) {
        return text;
    }
    // A first character outside the basic plane takes two QChars, and upper-casing half of it
    // would do nothing. The size test guards a text that ends in a lone high surrogate.
    const int length = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(length).toUpper() + text.mid(length);
}

const QCollator &localizedCollator()
{
    // The connection's name order; made again only when the user's locale changes. Main thread only.
    static QLocale madeFor;
    static QCollator collator = pellanor::nameCollator();
    // Compared on every call, so a change of the default locale is picked up at the next sort. The
    // returned reference is to the one shared collator.
    if (QLocale() != madeFor) {
        madeFor = QLocale();
        collator = pellanor::nameCollator();
    }
    return collator;
}

// Gives -1, 0 or 1 using only operator<, so 2 against 5 is -1. Subtracting instead could overflow
// for large ids.
template <class T> int ruleThreeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Qt counts these characters as spaces too, so trimmedSearch() needs this test to tell them from
// blanks and tabs.
bool isSearchLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

}

// Names the heading a rule belongs under. The key carries a letter for the kind, so sensor 3
// ("s3") and group 3 ("g3") stay apart. The last number places the heading: switches 0, other
// sensors 1, rooms and lights 2, time 3, CLIP sensors 4, other 8 and removed devices 9.
RuleGroupInfo RuleGroup::describe(const V1RuleSource &source, const AutomationContext &ctx)
{
    const pellanor::V1Snapshot &snapshot = ctx.store->snapshot();
    switch (source.kind) {
    case V1RuleSource::Kind::sensor: {
        const pellanor::V1Sensor *sensor = snapshot.sensor(source.id);
        if (!sensor) {
            // The key has no id in it, so rules of all sensors that are gone share a single
            // heading.
            return { "removed", u"Removed devices"_s, u"questionmark.circle"_s, 9 };
        }
        const bool isSwitch = sensor->isSwitch();
        const std::string_view type = sensor->type.view();
        QString symbol = u"sensor"_s;
        if (isSwitch) {
            symbol = u"lightswitch.on"_s;
        } else if (type == "ZLLPresence") {
            symbol = u"figure.walk.motion"_s;
        } else if (type == "Daylight") {
            symbol = u"sun.horizon"_s;
        } else if (type.starts_with("CLIP")) {
            symbol = u"switch.2"_s;
        }
        // CLIP is tested first here, while the symbol above tests for a switch first. A CLIP
        // sensor that counts as a switch so gets the switch symbol but is placed at 4.
        const int order = type.starts_with("CLIP") ? 4 : (isSwitch ? 0 : 1);
        return { "s" + source.id, type == "Daylight" ? u"Sunrise & sunset"_s : toQString(sensor->name.view()),
            symbol, order };
    }
    case V1RuleSource::Kind::group:
        return { "g" + source.id, toQString(ctx.groupName(source.id)), ctx.groupSymbol(source.id), 2 };
    case V1RuleSource::Kind::light: {
        // A light that is gone keeps a heading of its own, unlike a sensor: id 7 becomes "Light
        // 7".
        const pellanor::V1Light *light = snapshot.light(source.id);
        return { "l" + source.id, light ? toQString(light->name) : QString(u"Light "_s + toQString(source.id)),
            u"lightbulb"_s, 2 };
    }
    case V1RuleSource::Kind::time:
        return { "time", u"Time of day"_s, u"clock"_s, 3 };
    case V1RuleSource::Kind::other:
        break;
    }
    return { "other", u"Other"_s, u"circle.dotted"_s, 8 };
}

// Says what sets the rule off. A rule that fits a known recipe gets a fixed short text; any other
// is put together from the summary's triggers, with the rule's name as the last resort.
QString RuleGroup::title(const V1Rule &rule, const AutomationContext &ctx, const pellanor::V1Describer &describer,
    const pellanor::V1RuleSummary &summary)
{
    const pellanor::V1Snapshot &snapshot = ctx.store->snapshot();
    if (const auto recipe = V1RuleRecipe::fromRule(rule)) {
        return std::visit(RuleTitleVisitor {
                              [&](const V1RuleRecipe::ButtonTrigger &trigger) {
                                  const pellanor::V1Sensor *sensor = snapshot.sensor(trigger.sensorID);
                                  // The model's own label is used when the sensor is known and the
                                  // describer can look up models. Otherwise button 2 held long
                                  // reads "Button 2 · long press".
                                  const QString label = sensor && describer.switchModel
                                      ? toQString(describer.switchModel(*sensor).label(int(trigger.button)))
                                      : u"Button "_s + QString::number(trigger.button);
                                  // std::visit needs the same return type from every lambda, so
                                  // the joined text is made a QString here.
                                  return QString(label + u" \u00B7 "_s + ruleGestureWord(trigger.event));
                              },
                              [](const V1RuleRecipe::MotionTrigger &) { return u"Motion detected"_s; },
                              [](const V1RuleRecipe::NoMotionTrigger &trigger) {
                                  return QString(u"No motion for "_s + QString::number(trigger.minutes) + u" min"_s);
                              },
                              [](const V1RuleRecipe::RoomTrigger &trigger) {
                                  return trigger.turnsOn ? u"Turns on"_s : u"Turns off"_s;
                              },
                              [](const V1RuleRecipe::DaylightTrigger &trigger) {
                                  return trigger.sunset ? u"At sunset"_s : u"At sunrise"_s;
                              },
                          },
            recipe->trigger);
    }
    QStringList parts;
    for (const pellanor::V1Phrases &trigger : summary.triggers) {
        parts.append(toQString(pellanor::plainText(trigger)));
    }
    QString text = parts.join(u" or "_s);
    const V1RuleSource source = V1RuleSource::of(rule);
    if (source.kind == V1RuleSource::Kind::sensor) {
        if (const pellanor::V1Sensor *sensor = snapshot.sensor(source.id)) {
            const QString prefix = toQString(sensor->name.view()) + u' ';
            // The heading already names the sensor, so its name is dropped from the front: for
            // sensor "Hall", "Hall is dark" becomes "is dark" and then "Is dark". Only the start
            // is cut; a name after " or " stays.
            if (text.startsWith(prefix)) {
                text = text.mid(prefix.size());
            }
        }
    }
    return text.isEmpty() ? toQString(rule.name.view()) : ruleUpperFirst(text);
}

RuleTableRow RuleTableRow::make(const V1Rule &rule, const AutomationContext &ctx, const pellanor::V1Describer &describer)
{
    const pellanor::V1Snapshot &snapshot = ctx.store->snapshot();
    const pellanor::V1RuleSummary summary = describer.summarize(rule);
    const RuleGroupInfo group = RuleGroup::describe(V1RuleSource::of(rule), ctx);
    RuleTableRow row;
    row.rule = rule;
    row.groupKey = group.key;
    row.trigger = group.title;
    row.triggerSymbol = group.symbol;
    row.groupOrder = group.order;
    row.event = RuleGroup::title(rule, ctx, describer, summary);
    // A list with one phrase, so a rule without actions reads "nothing" instead of leaving the
    // cell blank.
    const std::vector<pellanor::V1Phrases> nothing { { pellanor::V1Phrase::t("nothing") } };
    row.does = pellanor::joinedPhrases({}, summary.actions.empty() ? nothing : summary.actions, ", ", " and ");
    // The plain text is kept beside the phrases because sorting and searching work on strings.
    row.doesText = toQString(pellanor::plainText(row.does));
    QStringList gates;
    for (const pellanor::V1Phrases &gate : summary.gates) {
        gates.append(toQString(pellanor::plainText(gate)));
    }
    row.onlyIf = gates.join(u", "_s);
    // The app's own rules are settled first, whatever their owner entry says. After that comes the
    // owner's name from the snapshot, and "Another app" when it has none to give.
    if (rule.isAppCreated()) {
        row.madeBy = u"Vantrelisk"_s;
    } else if (const auto name = snapshot.ownerName(rule.owner ? std::optional(rule.owner->str()) : std::nullopt)) {
        row.madeBy = toQString(*name);
    } else {
        row.madeBy = u"Another app"_s;
    }
    // A rule that has never run leaves lastRun empty, which lastRunSort() turns into 0.
    if (rule.lastTriggered) {
        row.lastRun = pellanor::V1Time::parseUTC(rule.lastTriggered->view());
    }
    // Either cause is enough: a status other than enabled or disabled, or a broken condition or
    // action. A disabled rule with a broken part therefore counts as well.
    row.needsFix = (rule.status != "enabled" && rule.status != "disabled")
        || !pellanor::V1RuleHealth::of(rule, snapshot).isHealthy();
    return row;
}

std::int64_t RuleTableRow::idNumber() const
{
    return ruleIDNumber(rule.id);
}

int RuleTableRow::statusOrder() const
{
    // Trouble outranks status, so an enabled rule with a broken part is 0 and not 1. Ascending
    // order is needs fixing, enabled, then disabled.
    if (needsFix) {
        return 0;
    }
    return rule.status == "enabled" ? 1 : 2;
}

double RuleTableRow::lastRunSort() const
{
    // Seconds since 1970 with the milliseconds as a fraction. Rules that never ran get 0 and so
    // come before the others in ascending order.
    return lastRun ? double(lastRun->toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

// One describer serves all rows, and the rows keep the order of the snapshot until
// visibleRuleRows() sorts them.
std::vector<RuleTableRow> ruleRows(const AutomationContext &ctx)
{
    const pellanor::V1Describer describer = ctx.describer();
    std::vector<RuleTableRow> rows;
    rows.reserve(ctx.store->snapshot().rules.size());
    for (const V1Rule &rule : ctx.store->snapshot().rules) {
        rows.push_back(RuleTableRow::make(rule, ctx, describer));
    }
    return rows;
}

// Reads the whole id as a number, and gives 0 for one that is empty, too large or has anything
// else in it: "12" is 12, "-5" is -5 and "12a" is 0.
std::int64_t ruleIDNumber(std::string_view id)
{
    // std::from_chars accepts a minus but no plus, so the plus is taken off by hand. "+5" then
    // reads as 5, while "+-5" is turned down before it could pass as -5.
    if (id.starts_with('+')) {
        id.remove_prefix(1);
        if (id.starts_with('-')) {
            return 0;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (id.empty() || error != std::errc {} || end != id.data() + id.size()) {
        return 0;
    }
    return value;
}

QString ruleColumnTitle(RuleColumn column)
{
    switch (column) {
    case RuleColumn::status:
        return {};
    case RuleColumn::when:
        return u"When"_s;
    case RuleColumn::trigger:
        return u"Trigger"_s;
    case RuleColumn::does:
        return u"Does"_s;
    case RuleColumn::onlyIf:
        return u"Only if"_s;
    case RuleColumn::madeBy:
        return u"Made by"_s;
    case RuleColumn::lastRun:
        return u"Last Run"_s;
    case RuleColumn::runs:
        return u"Runs"_s;
    case RuleColumn::name:
        return u"Name"_s;
    case RuleColumn::id:
        return u"ID"_s;
    }
    return {};
}

QString ruleColumnID(RuleColumn column)
{
    // Indexed by the enum's value, so the list must keep the order in which RuleColumn declares
    // its columns. A column added there needs its entry at the same position here.
    static const QString ids[] = { u"status"_s, u"when"_s, u"trigger"_s, u"does"_s, u"onlyif"_s, u"madeby"_s,
        u"lastrun"_s, u"runs"_s, u"name"_s, u"id"_s };
    return ids[int(column)];
}

RuleSortOrder ruleSortClicked(const RuleSortOrder &order, RuleSortKey clicked)
{
    // The clicked column leads and the earlier ones follow in their old order as tie-breakers. Its
    // former entry is left out, so it can't appear twice: from when, runs a click on runs gives
    // runs, when. The direction is the caller's, in the clicked key.
    RuleSortOrder next { clicked };
    for (const RuleSortKey &key : order) {
        if (key.column != clicked.column) {
            next.push_back(key);
        }
    }
    return next;
}

// Always compares in ascending sense; visibleRuleRows() turns the result round for a descending
// key. Names of things use the localized collator. Event, action and condition texts are compared
// by code unit, where "Z" comes before "a".
int compareRuleRows(const RuleTableRow &a, const RuleTableRow &b, RuleColumn column)
{
    switch (column) {
    case RuleColumn::status:
        return ruleThreeWay(a.statusOrder(), b.statusOrder());
    case RuleColumn::when:
        return a.event.compare(b.event);
    case RuleColumn::trigger:
        return localizedCollator().compare(a.trigger, b.trigger);
    case RuleColumn::does:
        return a.doesText.compare(b.doesText);
    case RuleColumn::onlyIf:
        return a.onlyIf.compare(b.onlyIf);
    case RuleColumn::madeBy:
        return localizedCollator().compare(a.madeBy, b.madeBy);
    case RuleColumn::lastRun:
        return ruleThreeWay(a.lastRunSort(), b.lastRunSort());
    case RuleColumn::runs:
        return ruleThreeWay(a.rule.timesTriggered, b.rule.timesTriggered);
    case RuleColumn::name:
        return localizedCollator().compare(toQString(a.rule.name.view()), toQString(b.rule.name.view()));
    case RuleColumn::id:
        return ruleThreeWay(a.idNumber(), b.idNumber());
    }
    return 0;
}

// Takes blanks off both ends but stops at a line break: " \nlamp " becomes "\nlamp". A search of
// blanks alone ends up empty and so filters nothing.
QString trimmedSearch(const QString &search)
{
    qsizetype start = 0;
    qsizetype end = search.size();
    while (start < end && search.at(start).isSpace() && !isSearchLineBreak(search.at(start))) {
        ++start;
    }
    while (end > start && search.at(end - 1).isSpace() && !isSearchLineBreak(search.at(end - 1))) {
        --end;
    }
    return search.mid(start, end - start);
}

// A row must pass the status filter, the maker and the search, in that order. The text is expected
// to be trimmed already, as visibleRuleRows() does once for all rows.
bool ruleRowPasses(const RuleTableRow &row, RulesFilter filter, const RulesMadeBy &madeBy, const QString &trimmed)
{
    switch (filter) {
    case RulesFilter::all:
        break;
    case RulesFilter::enabled:
        if (row.rule.status != "enabled") {
            return false;
        }
        break;
    case RulesFilter::disabled:
        if (row.rule.status != "disabled") {
            return false;
        }
        break;
    case RulesFilter::problems:
        if (!row.needsFix) {
            return false;
        }
        break;
    }
    switch (madeBy.kind) {
    case RulesMadeBy::Kind::any:
        break;
    case RulesMadeBy::Kind::vantrelisk:
        if (!row.rule.isAppCreated()) {
            return false;
        }
        break;
    case RulesMadeBy::Kind::app:
        // The app's own rules are turned away even when the owner matches, because they belong to
        // the choice above. A rule without an owner never matches here.
        if (!row.rule.owner || row.rule.owner->str() != madeBy.key || row.rule.isAppCreated()) {
            return false;
        }
        break;
    }
    if (trimmed.isEmpty()) {
        return true;
    }
    // The id has to match in full while the texts match in part, regardless of case. Searching "1"
    // thus finds rule 1 by its id but not rule 12, unless one of its texts holds a 1.
    return toQString(row.rule.name.view()).contains(trimmed, Qt::CaseInsensitive)
        || row.rule.id == pellanor::toStdString(trimmed) || row.trigger.contains(trimmed, Qt::CaseInsensitive)
        || row.event.contains(trimmed, Qt::CaseInsensitive) || row.doesText.contains(trimmed, Qt::CaseInsensitive)
        || row.onlyIf.contains(trimmed, Qt::CaseInsensitive);
}

std::vector<const RuleTableRow *> visibleRuleRows(const std::vector<RuleTableRow> &rows, RulesFilter filter,
    const RulesMadeBy &madeBy, const QString &search, const RuleSortOrder &order)
{
    const QString trimmed = trimmedSearch(search);
    std::vector<const RuleTableRow *> kept;
    kept.reserve(rows.size());
    for (const RuleTableRow &row : rows) {
        if (ruleRowPasses(row, filter, madeBy, trimmed)) {
            // The address of the element in rows is kept, not a copy, so changing that vector
            // makes the result invalid.
            kept.push_back(&row);
        }
    }
    // The first key that tells two rows apart decides. Rows equal under every key, or an empty
    // order, keep the sequence of the input, in descending sorts too.
    std::ranges::stable_sort(kept, [&](const RuleTableRow *a, const RuleTableRow *b) {
        for (const RuleSortKey &key : order) {
            const int result = compareRuleRows(*a, *b, key.column);
            if (result != 0) {
                return key.ascending ? result < 0 : result > 0;
            }
        }
        return false;
    });
    return kept;
}

// Gathers rows under their trigger source. The rows inside a group keep the order they came in, so
// the table's sort holds there, while the groups have an order of their own.
std::vector<RuleRowGroup> ruleRowGroups(const std::vector<const RuleTableRow *> &rows)
{
    std::vector<RuleRowGroup> groups;
    std::map<std::string, std::size_t, std::less<>> byKey;
    for (const RuleTableRow *row : rows) {
        // The map holds positions and not pointers, because groups may move as it grows. For keys
        // s4, time, s4 the first two rows open groups 0 and 1, and the third finds 0 again.
        auto [found, added] = byKey.try_emplace(row->groupKey, groups.size());
        if (added) {
            // Title, symbol and order are taken from the first row of the group, since rows with
            // one key have the same source.
            groups.push_back({ .id = row->groupKey,
                .title = row->trigger,
                .symbol = row->triggerSymbol,
                .order = row->groupOrder,
                .rows = {} });
        }
        groups[found->second].rows.push_back(row);
    }
    const QLocale locale;
    std::vector<QString> lowered;
    for (const RuleRowGroup &group : groups) {
        // Lower-cased once for each group, so the sort below doesn't repeat it in every
        // comparison.
        lowered.push_back(locale.toLower(group.title));
    }
    std::vector<std::size_t> order(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Positions are sorted instead of the groups, so that lowered still matches by index. The
    // fixed order counts first, then the title without regard to case, then the id, which sets
    // apart two devices of the same name. Ids compare as text, so "s10" comes before "s2".
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        if (groups[a].order != groups[b].order) {
            return groups[a].order < groups[b].order;
        }
        if (const int titles = lowered[a].compare(lowered[b]); titles != 0) {
            return titles < 0;
        }
        return groups[a].id < groups[b].id;
    });
    std::vector<RuleRowGroup> sorted;
    sorted.reserve(groups.size());
    for (const std::size_t i : order) {
        // Each position occurs once in order, so no group is moved from twice.
        sorted.push_back(std::move(groups[i]));
    }
    return sorted;
}

QString rulesFilterLabel(RulesFilter filter, std::size_t broken)
{
    // Only the problems filter carries a number, and only when there is something to count: 3 adds
    // " (3)", while 0 leaves the plain label.
    if (filter == RulesFilter::problems && broken > 0) {
        return QString(rawValue(filter) + u" ("_s + QString::number(broken) + u')');
    }
    return rawValue(filter);
}

}

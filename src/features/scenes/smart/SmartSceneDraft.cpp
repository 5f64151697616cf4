/*
 * Carries a smart scene from its stored form into an editable draft and back out as JSON. A draft
 * starts in load() or with the day sets from seedDefaults(), grows through addTimeslot() and
 * addDaySet(), and is checked by issues(). On the way out weekJSON() orders the slots with
 * sortedSlots(), updateBody() wraps the result, and createBody() extends that body. The functions
 * share no state, so the caller holds the draft and passes it in each time. Starts are minutes
 * after midnight, and the transition is in seconds in the draft but in milliseconds in the stored
 * form and the JSON.
 */
#include "features/scenes/smart/SmartSceneDraft.h"

#include <algorithm>

#include <QLocale>

#include "features/scenes/SmartSceneWeek.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/SmartScene.h"
#include "pellanor/scenes/SceneTools.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;

namespace vantrelisk::SmartSceneEditing
{

// Zero and negative values both read as "instant". Minutes are not folded into hours, so 3600
// gives "60 min", and the seconds part is dropped when it is zero.
QString transitionLabel(int seconds)
{
    if (seconds <= 0) {
        return u"instant"_s;
    }
    if (seconds < 60) {
        return QString::number(seconds) + u" s"_s;
    }
    QString text = QString::number(seconds / 60) + u" min"_s;
    if (seconds % 60 != 0) {
        text += u" "_s + QString::number(seconds % 60) + u" s"_s;
    }
    return text;
}

int steppedTransition(int seconds, int steps)
{
    int value = seconds;
    for (int i = 0; i < std::abs(steps); ++i) {
        // The size is chosen again on each pass, so one call can cross the minute: from 50 with
        // three steps up the value goes 55, 60, 90. Going down, 60 still takes the large step and
        // lands on 30.
        const int step = value < 60 ? 5 : 30;
        value = std::clamp(steps > 0 ? value + step : value - step, 0, 3600);
    }
    return value;
}

namespace
{

bool isBlank(const QString &text)
{
    // Horizontal white space only: a name of line breaks is not blank here.
    return pellanor::trimmed(text, pellanor::Blanks::horizontalSpace).isEmpty();
}

}

QStringList issues(const SmartSceneDraft &draft, std::size_t groupSceneCount)
{
    QStringList found;
    if (!draft.groupID) {
        found << u"Choose a room or zone."_s;
    }
    if (isBlank(draft.name)) {
        found << u"Give it a name."_s;
    }
    // Asked only once a group is chosen, so a missing group gives one message and not two.
    if (draft.groupID && groupSceneCount == 0) {
        found << u"This room has no scenes to schedule yet."_s;
    }
    for (std::size_t i = 0; i < draft.days.size(); ++i) {
        const SmartSceneDaySet &day = draft.days[i];
        const QString which = u"Day schedule "_s + QString::number(i + 1);
        if (day.recurrence.empty()) {
            found << which + u" has no days selected."_s;
        }
        if (std::any_of(day.timeslots.begin(), day.timeslots.end(), [](const SmartSceneSlot &slot) { return !slot.sceneID; })) {
            found << which + u" has a timeslot without a scene."_s;
        }
        std::set<int> starts;
        bool clash = false;
        for (const SmartSceneSlot &slot : day.timeslots) {
            // All sunset slots share the key -1, which lies outside the minutes of a day. Two
            // sunset slots therefore clash, while a sunset slot and a timed one do not, even if
            // the sun sets at that minute today. The flag stays set once raised, so a day set gets
            // one message however many starts repeat.
            clash = !starts.insert(slot.sunset ? -1 : slot.minutes).second || clash;
        }
        if (clash) {
            found << which + u" has two timeslots at the same time."_s;
        }
    }
    return found;
}

namespace
{

// Keywords rank before scenes: the first keyword is tried on the whole list before the second is
// looked at. With "bright" and then "energ", a scene named "Bright" at the end wins over
// "Energize" at the front.
std::optional<std::string> pick(const std::vector<pellanor::HueScene> &scenes, const std::vector<const char *> &keywords,
    std::size_t fallback)
{
    // Without scenes the slot stays empty, which issues() then reports. The return also keeps
    // size() - 1 below from wrapping around.
    if (scenes.empty()) {
        return std::nullopt;
    }
    const QLocale locale;
    for (const char *keyword : keywords) {
        const QString word = locale.toLower(QString::fromUtf8(keyword));
        for (const pellanor::HueScene &scene : scenes) {
            if (locale.toLower(pellanor::toQString(scene.name())).contains(word)) {
                return scene.id;
            }
        }
    }
    // The fallback index is held to the last scene: a fallback of 2 in a list of two scenes gives
    // index 1.
    return scenes[std::min(fallback, scenes.size() - 1)].id;
}

std::set<std::string> everyDay()
{
    const auto &days = SmartSceneWeek::days();
    return { days.begin(), days.end() };
}

}

// The fallbacks 0, 1 and 2 give the three slots different scenes when no name matches and the
// group has at least three. The 1080 under the sunset slot is 18:00, the time it shows if it is
// switched to a fixed time.
std::vector<SmartSceneDaySet> seedDefaults(const std::vector<pellanor::HueScene> &groupScenes)
{
    SmartSceneDaySet day;
    day.recurrence = everyDay();
    day.timeslots = {
        { .sunset = false, .minutes = 420, .sceneID = pick(groupScenes, { "bright", "energ", "concentrate", "normal" }, 0) },
        { .sunset = true, .minutes = 1080, .sceneID = pick(groupScenes, { "relax", "warm", "dim" }, 1) },
        { .sunset = false, .minutes = 1350, .sceneID = pick(groupScenes, { "night", "dimmed", "dim" }, 2) },
    };
    return { day };
}

// Day sets and slots get fresh ids here, since the stored form brings none along. Two loads of the
// same smart scene therefore do not compare equal.
SmartSceneDraft load(const pellanor::SmartScene &smart)
{
    SmartSceneDraft draft;
    draft.name = smart.metadata && smart.metadata->name ? pellanor::toQString(*smart.metadata->name) : u"Smart scene"_s;
    draft.groupID = smart.group.rid;
    // Milliseconds become whole seconds, so 90500 gives 90. The clamp works on 64 bits before the
    // cast, so a huge stored value cannot overflow the int.
    draft.transitionSeconds = smart.transitionDuration
        ? int(std::clamp<std::int64_t>(*smart.transitionDuration / 1000, 0, 1'000'000))
        : 60;
    // A smart scene without a state compares unequal and loads as not active.
    draft.activate = smart.state == std::optional<std::string>("active");
    for (const pellanor::SmartScene::DayTimeslots &entry : smart.weekTimeslots.value_or(
             std::vector<pellanor::SmartScene::DayTimeslots> {})) {
        SmartSceneDaySet day;
        day.recurrence = { entry.recurrence.begin(), entry.recurrence.end() };
        for (const pellanor::SmartScene::Timeslot &slot : entry.timeslots) {
            const bool timed = slot.startTime.time.has_value();
            // A start that carries no time, as a sunset does, gets 1080, the same 18:00 that
            // seedDefaults() keeps under its sunset slot.
            day.timeslots.push_back({ .sunset = slot.startTime.kind == "sunset",
                .minutes = timed ? SmartSceneWeek::startMinute(
                                       { .startTime = { .kind = "time", .time = slot.startTime.time }, .target = {} }, 0)
                                 : 1080,
                .sceneID = slot.target.rid });
        }
        draft.days.push_back(std::move(day));
    }
    return draft;
}

void addTimeslot(SmartSceneDaySet &daySet, const std::vector<pellanor::HueScene> &groupScenes)
{
    // With no slots yet the base is 07:00, so the first one lands at 540, which is 09:00.
    int latest = 420;
    if (!daySet.timeslots.empty()) {
        // Sunset slots count with their kept minutes, not with today's sunset, which this function
        // is not given.
        latest = std::max_element(daySet.timeslots.begin(), daySet.timeslots.end(), [](const auto &a, const auto &b) {
            return a.minutes < b.minutes;
        })->minutes;
    }
    std::optional<std::string> scene;
    if (!groupScenes.empty()) {
        // The count before the insertion picks the scene: the third slot takes index 2 of three
        // scenes, or index 0 of two.
        scene = groupScenes[daySet.timeslots.size() % groupScenes.size()].id;
    }
    // The cap keeps the start within the day: after 22:30 the sum would be 1470, and 1410 is used.
    daySet.timeslots.push_back({ .sunset = false, .minutes = std::min(latest + 120, 1410), .sceneID = scene });
}

bool allDaysUsed(const std::vector<SmartSceneDaySet> &days)
{
    std::set<std::string> used;
    for (const SmartSceneDaySet &day : days) {
        used.insert(day.recurrence.begin(), day.recurrence.end());
    }
    // The test runs from the week's own names, so an unknown name in a recurrence cannot stand in
    // for a missing weekday.
    return std::all_of(SmartSceneWeek::days().begin(), SmartSceneWeek::days().end(),
        [&](const std::string &name) { return used.contains(name); });
}

void addDaySet(std::vector<SmartSceneDaySet> &days, const std::vector<pellanor::HueScene> &groupScenes)
{
    std::set<std::string> used;
    for (const SmartSceneDaySet &day : days) {
        used.insert(day.recurrence.begin(), day.recurrence.end());
    }
    // When the other sets already hold the whole week, the recurrence stays empty and issues()
    // reports it.
    SmartSceneDaySet day;
    for (const std::string &name : SmartSceneWeek::days()) {
        if (!used.contains(name)) {
            day.recurrence.insert(name);
        }
    }
    day.timeslots.push_back({ .sunset = false,
        .minutes = 540,
        .sceneID = groupScenes.empty() ? std::nullopt : std::optional(groupScenes.front().id) });
    days.push_back(std::move(day));
}

std::set<std::string> usedElsewhere(const std::vector<SmartSceneDaySet> &days, const QUuid &daySet)
{
    std::set<std::string> used;
    for (const SmartSceneDaySet &day : days) {
        if (day.id != daySet) {
            used.insert(day.recurrence.begin(), day.recurrence.end());
        }
    }
    return used;
}

// Sorts a copy, so the draft keeps the order in which the slots were added. With sunset at 1200, a
// sunset slot comes after one at 1190 and before one at 1210.
std::vector<SmartSceneSlot> sortedSlots(const SmartSceneDaySet &daySet, int sunset)
{
    std::vector<SmartSceneSlot> sorted = daySet.timeslots;
    std::stable_sort(sorted.begin(), sorted.end(), [sunset](const SmartSceneSlot &a, const SmartSceneSlot &b) {
        return (a.sunset ? sunset : a.minutes) < (b.sunset ? sunset : b.minutes);
    });
    return sorted;
}

JSONValue weekJSON(const std::vector<SmartSceneDaySet> &days, int sunset)
{
    pellanor::JSONArray week;
    for (const SmartSceneDaySet &day : days) {
        pellanor::JSONArray timeslots;
        for (const SmartSceneSlot &slot : sortedSlots(day, sunset)) {
            if (!slot.sceneID) {
                continue;
            }
            // A sunset start is written without a time; the sunset argument affects nothing but
            // the order. A timed slot of 1350 minutes becomes hour 22, minute 30.
            JSONValue start = slot.sunset
                ? JSONValue::object({ { "kind", "sunset" } })
                : JSONValue::object({ { "kind", "time" },
                      { "time", JSONValue::object({ { "hour", slot.minutes / 60 }, { "minute", slot.minutes % 60 },
                                    { "second", 0 } }) } });
            timeslots.push_back(JSONValue::object({ { "start_time", std::move(start) },
                { "target", JSONValue::object({ { "rid", *slot.sceneID }, { "rtype", "scene" } }) } }));
        }
        pellanor::JSONArray recurrence;
        // Walks the week and not the set, because the set is sorted by text and would put friday
        // before monday. Names outside the week are dropped.
        for (const std::string &name : SmartSceneWeek::days()) {
            if (day.recurrence.contains(name)) {
                recurrence.push_back(JSONValue(name));
            }
        }
        week.push_back(JSONValue::object({ { "timeslots", std::move(timeslots) }, { "recurrence", std::move(recurrence) } }));
    }
    return week;
}

// Holds what may change on an existing smart scene. Group and activation are not in this body.
JSONValue updateBody(const SmartSceneDraft &draft, int sunset)
{
    return JSONValue::object({
        { "metadata", JSONValue::object({ { "name", pellanor::SceneTools::clampName(pellanor::toStdString(draft.name)) } }) },
        { "week_timeslots", weekJSON(draft.days, sunset) },
        { "transition_duration", std::int64_t(draft.transitionSeconds) * 1000 },
    });
}

JSONValue createBody(const SmartSceneDraft &draft, const pellanor::ResourceRef &group, int sunset)
{
    JSONValue body = updateBody(draft, sunset);
    body.set("type", JSONValue("smart_scene"));
    body.set("group", group.json());
    // Creating states the activation both ways, so an unticked draft asks for "deactivate" and
    // does not leave the field out.
    body.set("recall", JSONValue::object({ { "action", draft.activate ? "activate" : "deactivate" } }));
    return body;
}

}

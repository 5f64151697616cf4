/*
 * Works out the words and choices that the Motion screens show for a sensor. These are static
 * functions that read the context's snapshot afresh at each call, so they can serve a list row as
 * well as the open page. Reading back a set-up goes through MotionCompiler, and its own rules are
 * then taken out of the snapshot's rules to leave the other ones. suggested() works the opposite
 * way, picking a group and a day scene for a sensor that has no set-up yet.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <QChar>
#include <QLocale>

#include "features/automation/motion/MotionSensorPage.h"

#include "features/automation/AutomationViews.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Time.h"

using namespace Qt::StringLiterals;
using namespace pellanor;

namespace vantrelisk
{

namespace
{

// Prefers the classic sensor's name and falls back to the device's when there is no classic id or
// the snapshot lacks that sensor. existingSetup() and suggested() both use it, so a set-up carries
// the same name either way.
std::string sensorName(const AutomationContext &ctx, const MotionSensorInfo &info)
{
    if (info.v1PresenceID) {
        if (const V1Sensor *sensor = ctx.store->snapshot().sensor(*info.v1PresenceID)) {
            return sensor->name;
        }
    }
    return info.device.name();
}

// Lower-cased runs of letters, marks and digits, without the words every sensor or room name carries.
std::set<QString> words(std::string_view text)
{
    // Compared after lower-casing, so new entries have to be in lower case.
    static const std::set<QString> stopWords { u"sensor"_s, u"motion"_s, u"room"_s, u"switch"_s, u"the"_s,
        u"light"_s, u"lights"_s, u"spots"_s };
    std::set<QString> found;
    QString word;
    // Ends the current run. Two separators in a row leave an empty word, which is skipped.
    const auto flush = [&] {
        if (!word.isEmpty() && !stopWords.contains(word)) {
            found.insert(word);
        }
        word.clear();
    };
    // Goes by code point, so a letter outside the basic plane is classified whole and not as two
    // surrogates. "Living room motion sensor 2" gives "living" and "2"; "Kid's" gives "kid" and
    // "s".
    for (const char32_t point : toQString(text).toLower().toUcs4()) {
        switch (QChar::category(point)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            word += QString::fromUcs4(&point, 1);
            break;
        default:
            flush();
        }
    }
    // The last word has no separator after it, so it is flushed here.
    flush();
    return found;
}

// Group "0" stands for all the lights of a bridge and is answered before the snapshot is asked. A
// group missing from the snapshot is shown by its number, such as "Group 7".
QString groupLabel(const AutomationContext &ctx, const std::string &groupID)
{
    if (groupID == "0") {
        return u"All lights"_s;
    }
    if (const V1Group *group = ctx.store->snapshot().group(groupID)) {
        return toQString(group->name);
    }
    return u"Group "_s + toQString(groupID);
}

// Whether an address of the rule points at one of the sensors, as V1Rule::referencedSensorIDs reads addresses.
// Every row of the list asks this of every rule, so the usual "/sensors/<id>/…" form is read in place.
bool refersTo(const V1Rule &rule, const std::string &first, const std::optional<std::string> &second)
{
    auto matches = [&](std::string_view path) {
        constexpr std::string_view prefix = "/sensors/";
        // Declared outside the branches because id may be a view into it until the comparison at
        // the end.
        std::optional<std::string> parsed;
        std::string_view id;
        if (path.starts_with(prefix)) {
            id = path.substr(prefix.size());
            // "/sensors/12/state" gives "12", and so does "/sensors/12", where find() returns npos
            // and substr() keeps the rest.
            id = id.substr(0, id.find('/'));
        } else if (path.starts_with('/')) {
            return false; // another collection
        } else {
            const V1Address address(path);
            if (address.kind != V1ResourceKind::sensors || !address.id) {
                return false;
            }
            parsed = address.id;
            id = *parsed;
        }
        // Whole ids are compared, so sensor "1" doesn't match "12". An address that ends at
        // "/sensors/" names no sensor and is ruled out first.
        return !id.empty() && (id == first || (second && id == *second));
    };
    return std::any_of(rule.conditions.begin(), rule.conditions.end(),
               [&](const V1Condition &condition) { return matches(condition.address.view()); })
        || std::any_of(rule.actions.begin(), rule.actions.end(),
            [&](const V1Action &action) { return matches(action.address.view()); });
}

// Gives "1 rule", "0 rules" and "3 rules"; it only appends an "s", so it suits nouns with a
// regular plural.
QString plural(std::int64_t count, const QString &noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : u"s"_s);
}

}

std::optional<MotionSetup> MotionSensorPage::existingSetup(const AutomationContext &ctx, const MotionSensorInfo &info)
{
    if (!info.v1PresenceID) {
        return std::nullopt;
    }
    return MotionCompiler::decompile(
        *info.v1PresenceID, sensorName(ctx, info), info.v1LightLevelID, ctx.store->snapshot());
}

// Takes the first source that answers: motion seen right now, then the time in the motion report,
// then the classic sensor's last update. With none of them it returns nothing, and the page shows
// a dash.
std::optional<QString> MotionSensorPage::statusText(
    const AutomationContext &ctx, const MotionSensorInfo &info, const QDateTime &now)
{
    if (info.motion.isMotion()) {
        return u"Motion now"_s;
    }
    std::optional<QDateTime> time;
    const auto &state = info.motion.motion;
    // The date and time up to the seconds take 19 characters, as in yyyy-MM-ddThh:mm:ss; a shorter
    // text is taken whole, since substr() stops at its end.
    if (state && state->motionReport && state->motionReport->changed) {
        // Fractions and the zone suffix are dropped: the classic reader takes whole seconds in UTC.
        time = V1Time::parseUTC(std::string_view(*state->motionReport->changed).substr(0, 19));
    }
    if (!time && info.v1PresenceID) {
        if (const V1Sensor *sensor = ctx.store->snapshot().sensor(*info.v1PresenceID)) {
            if (const auto updated = sensor->lastUpdated()) {
                time = V1Time::parseUTC(*updated);
            }
        }
    }
    if (!time) {
        return std::nullopt;
    }
    return u"Last motion "_s + SysFormat::relative(time, now, SysFormat::Relative::wide);
}

// The first case that applies wins: rules not read yet, a set-up of the application, rules of
// others, nothing. The unread case has to come first, or a sensor would be called "Not set up"
// merely because its rules are still missing.
QString MotionSensorPage::whatItDoesShort(const AutomationContext &ctx, const MotionSensorInfo &info)
{
    if (v1StateUnknown(*ctx.store, v1AutomationLists)) {
        return v1UnknownShortText(*ctx.store, v1AutomationLists);
    }
    // The set-up's rules are looked up once: every row of the list asks this at every redraw.
    const ExistingObjects own = info.v1PresenceID
        ? MotionCompiler::existing(*info.v1PresenceID, ctx.store->snapshot())
        : ExistingObjects {};
    // The set-up is read back only if it has rules. If those rules don't yield a set-up, the text
    // falls through to the count of other rules.
    if (!own.rules.empty()) {
        if (const auto setup = existingSetup(ctx, info)) {
            return u"Lights "_s + toQString(ctx.groupName(setup->groupID));
        }
    }
    const auto count = static_cast<std::int64_t>(otherRulesOf(ctx, info, own).size());
    if (count == 0) {
        return u"Not set up"_s;
    }
    return plural(count, u"rule"_s) + u" from other apps"_s;
}

// The first row states the trigger and ends in a colon, the slots follow in their stored order,
// and the last rows say when the lights go off.
std::vector<MotionDescription> MotionSensorPage::describe(const AutomationContext &ctx, const MotionSetup &setup)
{
    std::vector<MotionDescription> rows;
    QStringList conditions;
    // Darkness is mentioned only with a light sensor to measure it. With both conditions the row
    // reads "When there's motion, if it's dark and the lights are off:".
    if (setup.onlyWhenDark && setup.lightLevelSensorID) {
        conditions << u"it's dark"_s;
    }
    if (setup.leaveManualLights) {
        conditions << u"the lights are off"_s;
    }
    rows.push_back({ u"figure.walk.motion"_s,
        u"When there's motion"_s + (conditions.isEmpty() ? QString() : u", if "_s + conditions.join(u" and "_s))
            + u':' });

    const QString group = groupLabel(ctx, setup.groupID);
    for (const MotionSetup::Slot &slot : setup.timeSlots) {
        QString action;
        if (const auto *scene = std::get_if<MotionScene>(&slot.action)) {
            // A scene that is no longer in the snapshot is still described, as "a scene" in its
            // group.
            const V1Scene *found = ctx.store->snapshot().scene(scene->scene);
            action = (found ? toQString(found->name) : u"a scene"_s) + u" in "_s + group;
        } else if (const auto *brightness = std::get_if<MotionBrightness>(&slot.action)) {
            action = group + u" at "_s + QString::number(brightness->percent) + u'%';
        } else {
            // A slot whose action is neither a scene nor a brightness gets no row.
            continue;
        }
        const QString span = slot.isAllDay()
            ? u"Any time"_s
            : toQString(slot.from.description()) + u'\u2013' + toQString(slot.to.description());
        rows.push_back({ u"clock"_s, span + u" \u2192 "_s + action });
    }

    if (!setup.offAfterMinutes) {
        rows.push_back({ u"lightbulb"_s, u"Never turns the lights off"_s });
    } else {
        // Five minutes with dimFirst reads "off after 5 minutes without motion, dimming a minute
        // before".
        rows.push_back({ u"moon.zzz"_s,
            u"Turns "_s + toQString(ctx.groupName(setup.groupID)) + u" off after "_s
                + plural(*setup.offAfterMinutes, u"minute"_s) + u" without motion"_s
                + (setup.dimFirst ? u", dimming a minute before"_s : QString()) });
        rows.push_back({ u"hand.raised"_s, u"Only turns off lights it turned on itself"_s });
    }
    return rows;
}

std::vector<V1Rule> MotionSensorPage::otherRules(const AutomationContext &ctx, const MotionSensorInfo &info)
{
    if (!info.v1PresenceID) {
        return {};
    }
    return otherRulesBeside(ctx, info, MotionCompiler::existing(*info.v1PresenceID, ctx.store->snapshot()));
}

std::vector<V1Rule> MotionSensorPage::otherRulesBeside(
    const AutomationContext &ctx, const MotionSensorInfo &info, const ExistingObjects &own)
{
    std::vector<V1Rule> found;
    for (const V1Rule *rule : otherRulesOf(ctx, info, own)) {
        // Copies each rule, so the result doesn't depend on the snapshot's lifetime.
        found.push_back(*rule);
    }
    return found;
}

// The pointers are valid only as long as the snapshot's rules stay unchanged, so callers use them
// at once or copy. Without a classic id there is nothing to match and the result is empty.
std::vector<const V1Rule *> MotionSensorPage::otherRulesOf(
    const AutomationContext &ctx, const MotionSensorInfo &info, const ExistingObjects &own)
{
    if (!info.v1PresenceID) {
        return {};
    }
    // Holds views of the ids in own, which the caller keeps alive throughout.
    std::set<std::string_view> excluded;
    for (const V1Rule &rule : own.rules) {
        excluded.insert(rule.id);
    }
    std::vector<const V1Rule *> found;
    for (const V1Rule &rule : ctx.store->snapshot().rules) {
        if (!excluded.contains(rule.id) && refersTo(rule, *info.v1PresenceID, info.v1LightLevelID)) {
            found.push_back(&rule);
        }
    }
    return found;
}

// Scores each group by the distinct words it shares with the name. For "Kitchen table sensor", a
// zone "Kitchen table" scores 2 and beats a room "Kitchen" with 1. On equal scores a room replaces
// an earlier group that isn't one. A score of 0 never counts, so a name without shared words gives
// none.
std::optional<std::string> MotionSensorPage::matchingGroup(const AutomationContext &ctx, std::string_view name)
{
    const std::set<QString> wanted = words(name);
    std::optional<std::string> best;
    std::size_t bestScore = 0;
    bool bestIsRoom = false;
    for (const V1Group &group : ctx.pickerGroups()) {
        std::size_t score = 0;
        for (const QString &word : words(group.name)) {
            score += wanted.contains(word) ? 1 : 0;
        }
        const bool isRoom = group.type == "Room";
        // Strictly better only, so the earlier group keeps a full tie.
        if (score > 0 && (score > bestScore || (score == bestScore && isRoom && !bestIsRoom))) {
            best = group.id;
            bestScore = score;
            bestIsRoom = isRoom;
        }
    }
    return best;
}

// The group comes from the sensor's own room, then from a name match, then from the first picker
// group, and at last is "0" for all lights. Each step runs only if those before it found nothing,
// so group has a value when it is dereferenced below.
MotionSetup MotionSensorPage::suggested(const AutomationContext &ctx, const MotionSensorInfo &info)
{
    std::optional<std::string> group;
    if (info.room && info.room->idV1) {
        group = V1Address(*info.room->idV1).id;
    }
    if (!group) {
        group = matchingGroup(ctx, info.device.name());
    }
    if (!group) {
        const std::vector<V1Group> groups = ctx.pickerGroups();
        group = groups.empty() ? "0" : groups.front().id;
    }

    std::optional<std::string> dayScene;
    // Kept as a vector of its own, because the result of ctx.scenes() ends with this statement.
    const std::vector<V1Scene> scenes = ctx.scenes(group).in;
    for (const V1Scene &scene : scenes) {
        const QString lower = toQString(scene.name).toLower();
        // The whole name has to match, whatever its case: "Bright" does, "Bright morning" doesn't.
        // The order of the scenes decides between several matches, not the order of these names;
        // without a match the first scene is used.
        if (lower == u"bright" || lower == u"concentrate" || lower == u"read" || lower == u"normal") {
            dayScene = scene.id;
            break;
        }
    }
    if (!dayScene && !scenes.empty()) {
        dayScene = scenes.front().id;
    }
    return MotionSetup::suggested(
        info.v1PresenceID.value_or(std::string()), sensorName(ctx, info), info.v1LightLevelID, *group, dayScene);
}

QString MotionSensorPage::luxText(double lux)
{
    if (lux < 1) {
        return u"Dark"_s;
    }
    // A value that isn't finite, or lies beyond the range of qint64, can't be cast without
    // undefined behaviour; 9.2e18 is just below that range's end at 2^63. NaN gets here because it
    // fails the comparison with 1 above.
    const double rounded = std::round(lux);
    // Beyond any sensor's range; shown in the locale's scientific form rather than as a wrapped integer.
    if (!std::isfinite(rounded) || rounded >= 9.2e18) {
        return QString::number(lux, 'g', 3) + u" lx"_s;
    }
    return QString::number(static_cast<qint64>(rounded)) + u" lx"_s;
}

QString MotionSensorPage::temperatureText(double celsius)
{
    // asprintf() writes a decimal point in every locale, so 21.46 becomes "21.5°C".
    return QString::asprintf("%.1f", celsius) + u"\u00B0C"_s;
}

QString MotionSensorPage::ruleOrigin(const AutomationContext &ctx, const V1Rule &rule)
{
    // The name is tested before the owner, so a rule named in the application's way counts as its
    // own whoever is recorded as owner.
    if (V1Limits::isAppName(rule.name)) {
        return u"Vantrelisk"_s;
    }
    std::optional<std::string> owner;
    if (rule.owner) {
        owner = rule.owner->str();
    }
    if (const auto name = ctx.store->snapshot().ownerName(owner)) {
        return toQString(*name);
    }
    return u"Other app"_s;
}

}

/*
 * Turns classic rules, conditions, actions and schedules into lists of typed phrases, looking up
 * names in the describer's snapshot. A rule passes through summarize(), which sorts its conditions
 * into triggers and gates and words each through buttonPhrase() or describe(); sentence() then
 * joins the result into one line. A schedule takes the same path as a rule's action once its
 * command address has been shortened. Times, durations and numbers that do not parse are shown as
 * their raw text. The describing methods are const and store nothing between calls, so their
 * wording depends on the arguments and the public members snapshot, switchModel and isRead.
 */
#include "pellanor/v1/V1Describer.h"

#include <charconv>
#include <cmath>

#include "pellanor/core/Text.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/v1/V1Time.h"

namespace pellanor
{

namespace
{

using P = V1Phrase;

// Fixed decimals with a point, whatever the locale.
std::string fixed(double value, int decimals)
{
    // The largest double has 309 digits before the point, so 400 characters also leave room for a
    // sign, the point and the 0 to 3 decimals asked for here.
    char buffer[400];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the end of the text must come from result.ptr.
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("?");
}

// A missing member and one that intValue() cannot give as an integer both yield nullopt, so
// callers treat a mistyped member as absent.
std::optional<std::int64_t> wholeNumber(const JSONValue &body, std::string_view key)
{
    const JSONValue *member = body.find(key);
    return member ? member->intValue() : std::nullopt;
}

// Changes ASCII letters only and ignores the locale; bytes of multi-byte UTF-8 characters fall
// outside A to Z and stay as they are.
std::string lowercased(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return lower;
}

// `from` must not be empty: an empty text matches at every position and the loop would never end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Continues behind the inserted text, so a replacement that itself contains `from` is not
        // replaced again.
        at += to.size();
    }
    return text;
}

std::string durationText(const std::string &text)
{
    const auto duration = V1Duration::parse(text);
    return duration ? duration->description() : text;
}

// `more` must be a different vector from `to`, because insert() may not read from the container it
// is growing.
void append(V1Phrases &to, const V1Phrases &more)
{
    to.insert(to.end(), more.begin(), more.end());
}

}

// Adds no separators: each phrase has to bring its own spaces and punctuation, which is why the
// wordings below start or end with blanks.
std::string plainText(const V1Phrases &phrases)
{
    std::string text;
    for (const V1Phrase &phrase : phrases) {
        text += phrase.string;
    }
    return text;
}

V1Phrases joinedPhrases(V1Phrases base, const std::vector<V1Phrases> &lists, std::string_view separator,
    std::optional<std::string_view> last)
{
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (i > 0) {
            // With ", " and " or ", three lists read "a, b or c" and two read "a or b". A single
            // list gets no separator, and no lists at all leave base unchanged.
            const bool final = i + 1 == lists.size();
            base.push_back(P::t(std::string(final && last ? *last : separator)));
        }
        append(base, lists[i]);
    }
    return base;
}

V1Phrases V1RuleSummary::sentence() const
{
    V1Phrases phrases { P::t("When ") };
    phrases = joinedPhrases(std::move(phrases),
        triggers.empty() ? std::vector<V1Phrases> { { P::t("any referenced value changes") } } : triggers, ", ",
        " or ");
    if (!gates.empty()) {
        phrases.push_back(P::t(", if "));
        phrases = joinedPhrases(std::move(phrases), gates, ", ", " and ");
    }
    phrases.push_back(P::t(" → "));
    return joinedPhrases(
        std::move(phrases), actions.empty() ? std::vector<V1Phrases> { { P::t("nothing") } } : actions, ", ", " and ");
}

// An empty switchModel is replaced here because buttonPhrase() calls the member without checking
// it; calling an empty std::function throws. isRead may stay empty, as it is tested before each
// use.
V1Describer::V1Describer(V1Snapshot snapshot, SwitchModelFor switchModel)
    : snapshot(std::move(snapshot))
    , switchModel(switchModel ? std::move(switchModel)
                              : [](const V1Sensor &sensor) { return SwitchModel::forModel(sensor.modelID, 4); })
{
}

// Tries three outcomes in order: a broken address, a name found in the snapshot, and an object
// that is not there. Only the second yields a name phrase; the other two are warnings.
V1Phrase V1Describer::name(const V1Address &address) const
{
    if (address.isBroken()) {
        return P::w(address.kind ? "missing " + lowercased(singular(*address.kind)) : "missing resource");
    }
    if (auto found = snapshot.name(address)) {
        return P::n(std::move(*found));
    }
    const std::string what = address.kind ? std::string(singular(*address.kind)) : address.collection;
    // An unread list proves nothing about the object, so id 7 is shown without "(deleted)". An
    // address without a kind cannot be put to isRead and always gets the suffix.
    if (address.kind && isRead && !isRead(*address.kind)) {
        return P::w(what + " " + address.id.value_or("?"));
    }
    return P::w(what + " " + address.id.value_or("?") + " (deleted)");
}

// Works like name() but from a bare scene id, as found in an action body. The id is shown only
// when the scenes were not read.
V1Phrase V1Describer::sceneName(std::string_view sceneID) const
{
    if (const V1Scene *scene = snapshot.scene(sceneID)) {
        return P::n(scene->name);
    }
    if (isRead && !isRead(V1ResourceKind::scenes)) {
        return P::w("scene " + std::string(sceneID));
    }
    return P::w("deleted scene");
}

// Falls back step by step: no value gives "?", a value that is no integer is shown as written, and
// a number without a valid button is shown as that number. Only then are the label and the event
// worded.
V1Phrases V1Describer::buttonPhrase(
    const std::optional<std::string> &sensorID, const std::optional<std::string> &value) const
{
    V1Phrases phrases { name(V1Address(V1ResourceKind::sensors, sensorID, "")) };
    if (!value) {
        // The comma expression first appends and then yields phrases, which is copied into the
        // return value.
        return append(phrases, { P::t(" button event "), P::v("?") }), phrases;
    }
    const auto number = v1ParseInteger(*value);
    if (!number) {
        return append(phrases, { P::t(" button event "), P::v(*value) }), phrases;
    }
    const V1ButtonCode code = V1ButtonCode::fromRaw(*number);
    if (code.button < 1) {
        return append(phrases, { P::t(" button event "), P::v(std::to_string(*number)) }), phrases;
    }
    std::string suffix;
    if (const V1Sensor *sensor = sensorID ? snapshot.sensor(*sensorID) : nullptr) {
        const SwitchModel model = switchModel(*sensor);
        // Labels are looked up by int, so the range is checked before the cast. A larger button
        // number just gets no label and is still printed in full.
        if (code.button <= std::numeric_limits<int>::max()) {
            if (const auto label = model.buttonLabels.find(int(code.button)); label != model.buttonLabels.end()) {
                suffix = " (" + label->second + ")";
            }
        }
    }
    // Stays in place when the code holds no known event, so the reader sees the whole raw number
    // instead of a verb.
    std::string event = "event " + std::to_string(*number);
    if (code.event) {
        switch (*code.event) {
        case ButtonEventKind::initialPress:
            event = "pressed";
            break;
        case ButtonEventKind::repeat:
            event = "held";
            break;
        case ButtonEventKind::shortRelease:
            event = "short-released";
            break;
        case ButtonEventKind::longPress:
            event = "long-pressed";
            break;
        case ButtonEventKind::longRelease:
            event = "long-released";
            break;
        case ButtonEventKind::doubleShortRelease:
            event = "double-pressed";
            break;
        }
    }
    append(phrases, { P::t(" button " + std::to_string(code.button) + suffix + " "), P::v(event) });
    return phrases;
}

// Special wordings come first, grouped by operator, and return at once. A leaf that matches none
// of them falls through to the generic "name attribute operator value" at the end, so a new
// special case must stand above that part.
V1Phrases V1Describer::describe(const V1Condition &condition, bool) const
{
    using enum V1Operator;
    const V1Address address = condition.parsedAddress();
    const std::string leaf = address.leaf();
    const V1Operator op = condition.op();
    // A condition without a value is worded with an empty text, so the code below needs no further
    // check.
    const std::string r = condition.value.value_or("");
    const V1Phrase n = name(address);

    if (address.kind == V1ResourceKind::config && leaf == "localtime") {
        if (op == in || op == notIn) {
            const auto interval = V1TimeInterval::parse(r);
            return { P::t(op == notIn ? "time is not " : "time is "), P::v(interval ? interval->description() : r) };
        }
        return { P::t("local time "), P::t(std::string(label(op)) + " "), P::v(r) };
    }
    if (op == eq) {
        // Anything but exactly "true" takes the negative wording, including a missing value.
        const bool isTrue = r == "true";
        if (leaf == "buttonevent") {
            return buttonPhrase(address.id, condition.value);
        }
        if (leaf == "presence") {
            return { n, P::t(isTrue ? " detects motion" : " sees no motion") };
        }
        if (leaf == "dark") {
            return { P::t(isTrue ? "it's dark at " : "it's not dark at "), n };
        }
        if (leaf == "daylight") {
            return { P::t(isTrue ? "it's daytime (" : "it's night ("), n, P::t(")") };
        }
        if (leaf == "any_on") {
            // The opposite of "any on" is "all off", whereas the opposite of "all on" below is
            // only "not all on"; the two false cases must not share a wording.
            return isTrue ? V1Phrases { P::t("any light in "), n, P::t(" is on") }
                          : V1Phrases { P::t("all of "), n, P::t(" is off") };
        }
        if (leaf == "all_on") {
            return { P::t(isTrue ? "all of " : "not all of "), n, P::t(" is on") };
        }
        // Limited to lights: "on" under a sensor's config goes to the generic wording and reads
        // "config on".
        if (leaf == "on" && address.kind == V1ResourceKind::lights) {
            return { n, P::t(isTrue ? " is on" : " is off") };
        }
        if (leaf == "flag") {
            return { n, P::t(" flag is "), P::v(r) };
        }
        if (leaf == "status") {
            return { n, P::t(" status = "), P::v(r) };
        }
    }
    if (op == gt || op == lt) {
        const std::string s = op == gt ? ">" : "<";
        if (leaf == "buttonevent") {
            return { n, P::t(" button event " + s + " "), P::v(r) };
        }
        if (leaf == "status") {
            return { n, P::t(" status " + s + " "), P::v(r) };
        }
        if (leaf == "lightlevel") {
            const auto level = v1ParseInteger(r);
            // The level is logarithmic: lux = 10^((level - 1) / 10000). A level of 10001 gives
            // 10^1, shown as "10 lx", and 20001 gives "100 lx".
            const std::string x = level ? fixed(std::pow(10.0, double(*level - 1) / 10000.0), 0) + " lx" : r;
            return { n, P::t(" light level " + s + " "), P::v(x) };
        }
        if (leaf == "temperature") {
            const std::optional<double> celsius = v1ParseNumber(r);
            // The value is in hundredths of a degree, so 2150 reads "21.5 °C".
            return { n, P::t(" temperature " + s + " "), P::v(celsius ? fixed(*celsius / 100, 1) + " °C" : r) };
        }
    }
    if (op == dx && leaf == "buttonevent") {
        return { n, P::t(" any button") };
    }
    if (op == dx && leaf == "lastupdated") {
        return { n, P::t(" updates") };
    }
    // These operators compare against a duration rather than a state value, so the value goes
    // through durationText().
    if (leaf == "lastupdated" && (op == ddx || op == stable || op == notStable)) {
        const std::string d = durationText(r);
        if (op == ddx) {
            return { P::v(d), P::t(" after "), n, P::t(" updates") };
        }
        if (op == stable) {
            return { n, P::t(" unchanged for "), P::v(d) };
        }
        return { n, P::t(" changed within "), P::v(d) };
    }

    // Shortens the path for reading: "state/presence" becomes "presence" and "config/battery"
    // becomes "config battery".
    const std::string t = replaceAll(replaceAll(address.attribute, "state/", ""), "config/", "config ");
    switch (op) {
    case eq:
    case gt:
    case lt:
    case in:
    case notIn:
        return { n, P::t(" " + t + " " + std::string(symbol(op)) + " "), P::v(r) };
    case ddx:
    case stable:
    case notStable:
        return { n, P::t(" " + t + " " + std::string(label(op)) + " "), P::v(durationText(r)) };
    // A plain change has no value to show, so it leaves the switch for the wording below.
    case dx:
        break;
    }
    return { n, P::t(" " + t + " changes") };
}

// Decides by the kind of the addressed object and then by the members of the body. The first match
// wins, so the order of the tests is part of the result: members that matter more must be tested
// earlier.
V1Phrases V1Describer::describe(const V1Action &action) const
{
    const V1Address address = action.parsedAddress();
    if (address.isBroken()) {
        return { P::w("broken action (" + shownAddress(action.address) + ")") };
    }
    const V1Phrase n = name(address);
    if (action.method == "DELETE") {
        return { P::t("delete "), n };
    }
    const JSONValue &body = action.body;
    const JSONObject *object = body.asObject();
    auto compact = [](const JSONValue &value) { return value.compactString(); };
    // Returns a pointer into the action's body, or null when the member is missing or not a
    // string; it is valid only as long as the action is.
    auto text = [&](std::string_view key) -> const std::string * {
        const JSONValue *member = body.find(key);
        return member ? member->asString() : nullptr;
    };
    auto flag = [&](std::string_view key) {
        const JSONValue *member = body.find(key);
        return member ? member->boolValue() : std::nullopt;
    };
    const std::optional<V1ResourceKind> kind = address.kind;

    if (kind == V1ResourceKind::groups || kind == V1ResourceKind::lights) {
        // Covers a body that is no JSON object as well as an empty one, and protects the uses of
        // object below.
        if (!object || object->empty()) {
            return { P::t("nothing for "), n };
        }
        // Comes before the light state because a scene recall is worded on its own; of the other
        // members only transitiontime is mentioned.
        if (const std::string *scene = text("scene")) {
            V1Phrases phrases { P::t("recall "), sceneName(*scene), P::t(" in "), n };
            if (const auto tenths = wholeNumber(body, "transitiontime")) {
                phrases.push_back(P::t(" over " + deciseconds(*tenths)));
            }
            return phrases;
        }
        // Only a lone "on" gets the short form. With a second member such as "bri" the body goes
        // to describeLightState(), which lists both.
        if (object->size() == 1 && flag("on")) {
            return { P::t("turn "), n, P::t(*flag("on") ? " on" : " off") };
        }
        const auto increment = wholeNumber(body, "bri_inc");
        // A step may come with a transition time and still count as plain dimming; any other
        // member sends the body to the full list. The time itself is not shown in the short form.
        const bool onlyIncrement = std::all_of(object->begin(), object->end(),
            [](const auto &member) { return member.first == "bri_inc" || member.first == "transitiontime"; });
        if (increment && onlyIncrement) {
            if (*increment == 0) {
                return { P::t("stop dimming "), n };
            }
            // The sign has already chosen the verb, so the percentage is taken from the absolute
            // value.
            return { P::t(*increment < 0 ? "dim " : "brighten "), n, P::t(" by "),
                P::v(std::to_string(v1PercentOfSteps(std::abs(*increment))) + "%") };
        }
        return { P::t("set "), n, P::t(": "), P::v(describeLightState(body)) };
    }
    if (kind == V1ResourceKind::sensors) {
        // Just one member is worded, in the order status, flag, presence, on. The status is
        // printed as JSON, so it may have any type.
        if (const JSONValue *status = body.find("status")) {
            return { P::t("set "), n, P::t(" status to "), P::v(compact(*status)) };
        }
        if (const auto value = flag("flag")) {
            return { P::t("set "), n, P::t(*value ? " flag on" : " flag off") };
        }
        if (const auto value = flag("presence")) {
            return { P::t("set "), n, P::t(*value ? " presence true" : " presence false") };
        }
        if (const auto value = flag("on")) {
            return { P::t(*value ? "enable " : "disable "), n };
        }
        return { P::t("update "), n, P::t(": "), P::v(compact(body)) };
    }
    if (kind == V1ResourceKind::scenes) {
        return { P::t("update scene "), n, P::t(": "), P::v(compact(body)) };
    }
    if (kind == V1ResourceKind::schedules) {
        if (const std::string *status = text("status")) {
            // Any status other than "enabled" is worded as disabling; the same holds for rules
            // below.
            return { P::t(*status == "enabled" ? "enable schedule " : "disable schedule "), n };
        }
        // Writing a new localtime sets the schedule's time again, hence "restart" with the parsed
        // pattern, or the raw text when it does not parse.
        if (const std::string *localtime = text("localtime")) {
            const auto pattern = V1TimePattern::parse(*localtime);
            return { P::t("restart schedule "), n, P::t(" ("), P::v(pattern ? pattern->description() : *localtime),
                P::t(")") };
        }
        return { P::t("update schedule "), n, P::t(": "), P::v(compact(body)) };
    }
    if (kind == V1ResourceKind::rules) {
        if (const std::string *status = text("status")) {
            return { P::t(*status == "enabled" ? "enable rule " : "disable rule "), n };
        }
        return { P::t("update rule "), n };
    }
    // Reached by the kinds without wording of their own and by addresses without a kind;
    // shownAddress() keeps a key in the path from being displayed.
    return { P::t(action.method + " "), P::v(shownAddress(action.address)), P::t(" "), P::v(compact(body)) };
}

V1Phrases V1Describer::describe(const V1Schedule &schedule) const
{
    const auto pattern = V1TimePattern::parse(schedule.localtime);
    V1Phrases phrases { P::v(pattern ? pattern->description() : schedule.localtime.str()), P::t(" → ") };
    // The action wording expects a path that begins with the collection, so the "/api/<key>" part
    // has to go before the action is made.
    append(phrases,
        describe(
            V1Action::make(stripAPIPrefix(schedule.command.address), schedule.command.method, schedule.command.body)));
    return phrases;
}

// Runs three passes over the conditions that share `marked`: button events, then change-and-value
// pairs, then the rest. A marked condition has been worded or folded into another and is skipped
// later. Triggers therefore appear in pass order, not in the order of the rule.
V1RuleSummary V1Describer::summarize(const V1Rule &rule) const
{
    const std::vector<V1Condition> &conditions = rule.conditions;
    std::vector<V1Address> addresses;
    for (const V1Condition &condition : conditions) {
        addresses.push_back(condition.parsedAddress());
    }
    std::vector<bool> marked(conditions.size(), false);
    V1RuleSummary summary;

    for (std::size_t i = 0; i < conditions.size(); ++i) {
        if (addresses[i].leaf() != "buttonevent" || conditions[i].op() != V1Operator::eq) {
            continue;
        }
        // A button event usually comes with "lastupdated dx" of the same sensor. Marking it keeps
        // the summary from saying both "pressed" and "updates". The button event counts as a
        // trigger even without such a partner.
        for (std::size_t j = 0; j < conditions.size(); ++j) {
            if (addresses[j].kind == V1ResourceKind::sensors && addresses[j].id == addresses[i].id
                && addresses[j].leaf() == "lastupdated" && conditions[j].op() == V1Operator::dx) {
                marked[j] = true;
                break;
            }
        }
        marked[i] = true;
        summary.triggers.push_back(buttonPhrase(addresses[i].id, conditions[i].value));
    }
    // Joins "changes" and "equals" on the same address into one trigger: "presence dx" with
    // "presence eq true" reads just "detects motion" instead of a trigger plus a gate.
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        if (marked[i] || conditions[i].op() != V1Operator::dx) {
            continue;
        }
        for (std::size_t j = 0; j < conditions.size(); ++j) {
            if (conditions[j].address == conditions[i].address && conditions[j].op() == V1Operator::eq) {
                // When the equal condition is already used, for instance by the button pass, the
                // change stays unmarked and the last pass words it as a trigger of its own.
                if (!marked[j]) {
                    marked[i] = true;
                    marked[j] = true;
                    summary.triggers.push_back(describe(conditions[j]));
                }
                break;
            }
        }
    }
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        // Whatever was not paired is sorted by its operator alone, so an "eq" without a matching
        // change becomes a gate.
        if (!marked[i]) {
            (isTrigger(conditions[i].op()) ? summary.triggers : summary.gates).push_back(describe(conditions[i]));
        }
    }
    for (const V1Action &action : rule.actions) {
        summary.actions.push_back(describe(action));
    }
    return summary;
}

// Lists the parts in the fixed order of the code, not that of the JSON, so equal states read
// alike.
std::string V1Describer::describeLightState(const JSONValue &body)
{
    std::vector<std::string> parts;
    auto number = [&](std::string_view key) { return wholeNumber(body, key); };
    // to_string() already writes the minus; only a plus has to be added, and zero gets no sign.
    auto signedText = [](std::int64_t value) { return (value > 0 ? "+" : "") + std::to_string(value); };
    if (const JSONValue *on = body.find("on"); on && on->boolValue()) {
        parts.push_back(*on->boolValue() ? "on" : "off");
    }
    if (const auto bri = number("bri")) {
        parts.push_back(std::to_string(v1PercentOfSteps(*bri)) + "%");
    }
    if (const auto increment = number("bri_inc")) {
        parts.push_back(*increment == 0 ? "stop dimming" : "bri " + signedText(*increment));
    }
    if (const auto ct = number("ct"); ct && *ct > 0) {
        // ct is in mireds and kelvin is 1,000,000 / ct, so 250 gives "4000 K". The division drops
        // the remainder, and the test above keeps zero out of it.
        parts.push_back(std::to_string(1'000'000 / *ct) + " K");
    }
    if (const auto increment = number("ct_inc")) {
        parts.push_back("ct " + signedText(*increment));
    }
    if (const JSONValue *xy = body.find("xy"); xy && xy->asArray() && xy->asArray()->size() == 2) {
        const JSONArray &pair = *xy->asArray();
        // A coordinate that is not a number is shown as 0.000 rather than dropping the pair.
        parts.push_back(
            "xy " + fixed(pair[0].doubleValue().value_or(0), 3) + ", " + fixed(pair[1].doubleValue().value_or(0), 3));
    }
    if (const auto hue = number("hue")) {
        parts.push_back("hue " + std::to_string(*hue));
    }
    if (const auto sat = number("sat")) {
        parts.push_back("sat " + std::to_string(*sat));
    }
    if (const JSONValue *effect = body.find("effect"); effect && effect->asString()) {
        parts.push_back("effect " + *effect->asString());
    }
    if (const JSONValue *alert = body.find("alert"); alert && alert->asString()) {
        const std::string &kind = *alert->asString();
        parts.push_back(kind == "select" ? "blink" : kind == "lselect" ? "blink 15 s" : "alert " + kind);
    }
    if (const auto tenths = number("transitiontime")) {
        parts.push_back("over " + deciseconds(*tenths));
    }
    // Members listed here are not repeated by the loop below, even if their value had the wrong
    // type and gave no part. A member that gets wording above must be added, or it appears twice.
    static const std::string_view handled[]
        = { "on", "bri", "bri_inc", "ct", "ct_inc", "xy", "hue", "sat", "effect", "alert", "transitiontime", "scene" };
    if (const JSONObject *object = body.asObject()) {
        for (const auto &[key, value] : *object) {
            if (std::find(std::begin(handled), std::end(handled), key) == std::end(handled)) {
                parts.push_back(key + " " + value.compactString());
            }
        }
    }
    // Shows the raw JSON rather than an empty text, for example for a body that is no object.
    if (parts.empty()) {
        return body.compactString();
    }
    std::string text;
    for (const std::string &part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

std::string V1Describer::deciseconds(std::int64_t tenths)
{
    if (tenths % 10 == 0) {
        if (tenths >= 600) {
            return V1Duration::fromSeconds(tenths / 10).description();
        }
        return std::to_string(tenths / 10) + " s";
    }
    return fixed(double(tenths) / 10.0, 1) + " s";
}

std::string V1Describer::shownAddress(std::string_view address)
{
    return toStdString(HueClient::maskApplicationKey(toQString(address)));
}

std::string V1Describer::stripAPIPrefix(std::string_view address)
{
    const std::vector<std::string_view> parts = v1AddressPieces(address);
    if (parts.size() < 2 || parts[0] != "api") {
        return std::string(address);
    }
    std::string stripped = "/";
    // The first two pieces are "api" and the key, so copying starts at the third. With nothing
    // behind the key the result is "/".
    for (std::size_t i = 2; i < parts.size(); ++i) {
        stripped += (i > 2 ? "/" : "") + std::string(parts[i]);
    }
    return stripped;
}

}

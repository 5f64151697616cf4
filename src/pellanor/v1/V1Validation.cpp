/*
 * Builds lists of ready sentences about what is wrong or doubtful in a v1 rule or schedule. The
 * rule check runs the condition and action checks on its parts, and the schedule check passes its
 * command through the same action check, so their findings reach the caller with a prefix such as
 * “Command: ”. Errors and warnings share one list in the order of the checks, and hasErrors tells
 * whether an error is among them. No state is kept between calls. A null snapshot skips the
 * lookups of resources and scenes and the tests for a full bridge; the other checks need only the
 * object itself.
 */
#include "pellanor/v1/V1Validation.h"

#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Describer.h"
#include "pellanor/v1/V1RuleRecipe.h"
#include "pellanor/v1/V1Time.h"

namespace pellanor
{

namespace
{

V1Issue error(std::string message)
{
    return { V1Issue::Severity::error, std::move(message) };
}

V1Issue warning(std::string message)
{
    return { V1Issue::Severity::warning, std::move(message) };
}

std::string quoted(std::string_view text)
{
    return "“" + std::string(text) + "”";
}

// Severity and order are kept; only the sentence gains the prefix. The two vectors must be
// different objects, because push_back may reallocate the one being iterated.
void addPrefixed(std::vector<V1Issue> &to, const std::vector<V1Issue> &issues, const std::string &prefix)
{
    for (const V1Issue &issue : issues) {
        to.push_back({ issue.severity, prefix + issue.message });
    }
}

// A number member whose whole part lies outside [low, high]; one beyond 64 bits counts as outside.
bool outside(const JSONValue &body, std::string_view key, std::int64_t low, std::int64_t high)
{
    const JSONValue *member = body.find(key);
    // An absent member or one of another kind is not a range problem, so it gives no finding:
    // "bri": "high" passes here.
    if (!member || member->kind() != JSONValue::Kind::number) {
        return false;
    }
    const auto whole = member->intValue();
    return !whole || *whole < low || *whole > high;
}

// The id is dereferenced unchecked, so callers test address.id first.
std::string missingObject(const V1Address &address)
{
    return "/" + address.collection + "/" + *address.id + " doesn't exist on the bridge.";
}

}

// Built from severity and text alone, so two issues with the same sentence share an id. That can
// happen within one rule, when an action writes a path that two “changes” conditions watch.
std::string V1Issue::id() const
{
    return (severity == Severity::error ? "error-" : "warning-") + message;
}

// Warnings don't count, and an empty list gives false.
bool hasErrors(const std::vector<V1Issue> &issues)
{
    return std::any_of(
        issues.begin(), issues.end(), [](const V1Issue &issue) { return issue.severity == V1Issue::Severity::error; });
}

namespace V1Validator
{

std::vector<V1Issue> validate(const V1Rule &rule, const V1Snapshot *snapshot, bool isNew)
{
    std::vector<V1Issue> issues;
    // Trimming matters only for this test; the length below is taken from the name as it stands. A
    // name of nothing but spaces that is also too long gets both errors.
    if (trimmed(rule.name).empty()) {
        issues.push_back(error("Give the rule a name."));
    }
    if (const std::size_t count = v1CharacterCount(rule.name); count > std::size_t(V1Limits::maxNameLength)) {
        issues.push_back(error("Name is " + std::to_string(count) + " characters; the bridge allows "
            + std::to_string(V1Limits::maxNameLength) + "."));
    }
    if (rule.conditions.empty()) {
        issues.push_back(error("Add at least one condition."));
    } else if (rule.conditions.size() > std::size_t(V1Limits::maxConditions)) {
        issues.push_back(error(std::to_string(rule.conditions.size()) + " conditions — the bridge allows "
            + std::to_string(V1Limits::maxConditions) + "."));
    }
    if (rule.actions.empty()) {
        issues.push_back(error("Add at least one action."));
    } else if (rule.actions.size() > std::size_t(V1Limits::maxActions)) {
        issues.push_back(error(std::to_string(rule.actions.size()) + " actions — the bridge allows "
            + std::to_string(V1Limits::maxActions) + "."));
    }
    // Parts are numbered from 1 in the sentences, so conditions[0] is reported as “Condition 1:
    // …”.
    for (std::size_t i = 0; i < rule.conditions.size(); ++i) {
        addPrefixed(issues, validate(rule.conditions[i], snapshot), "Condition " + std::to_string(i + 1) + ": ");
    }
    for (std::size_t i = 0; i < rule.actions.size(); ++i) {
        addPrefixed(issues, validate(rule.actions[i], snapshot), "Action " + std::to_string(i + 1) + ": ");
    }
    // none_of is true for an empty list, so the emptiness test keeps this warning from joining
    // “Add at least one condition.”
    if (!rule.conditions.empty() && std::none_of(rule.conditions.begin(), rule.conditions.end(), v1IsTriggerLike)) {
        issues.push_back(warning("No event condition (changes / delayed / stable): the rule fires whenever any "
                                 "referenced value changes while all conditions hold."));
    }
    // Each condition is compared with those after it, and the first match ends the search. A, B, A
    // gives one warning at i = 0, and so would A, A, A.
    for (std::size_t i = 0; i < rule.conditions.size(); ++i) {
        if (std::find(rule.conditions.begin() + std::ptrdiff_t(i) + 1, rule.conditions.end(), rule.conditions[i])
            != rule.conditions.end()) {
            issues.push_back(warning("Duplicate conditions."));
            break;
        }
    }
    // Looks for a rule that can set itself off: an action changes a sensor, and a “changes”
    // condition on that sensor fires the rule again. Only sensor addresses are followed; one whose
    // kind is unset compares unequal and is skipped too.
    for (const V1Action &action : rule.actions) {
        const V1Address address = action.parsedAddress();
        if (address.kind != V1ResourceKind::sensors) {
            continue;
        }
        const std::string path = address.resourcePath() + "/" + address.attribute;
        for (const V1Condition &condition : rule.conditions) {
            // The action names a whole part of the sensor while a condition names one value in it,
            // hence the prefix match: writing /sensors/5/state matches a condition on
            // /sensors/5/state/status. Each matching condition adds its own warning.
            if (condition.op() == V1Operator::dx && condition.address.view().starts_with(path)) {
                issues.push_back(
                    warning("Action writes " + path + ", which a “changes” condition watches — this can loop."));
            }
        }
    }
    // The limit matters only for a rule that will be added. Saving a change to an existing one
    // doesn't raise the count, so it must stay possible on a full bridge.
    if (isNew && snapshot && snapshot->rules.size() >= std::size_t(V1Limits::maxRules)) {
        issues.push_back(error("The bridge already has " + std::to_string(snapshot->rules.size()) + " rules (limit "
            + std::to_string(V1Limits::maxRules) + ")."));
    }
    return issues;
}

std::vector<V1Issue> validate(const V1Schedule &schedule, const V1Snapshot *snapshot, bool isNew,
    const QDateTime &now, const QTimeZone &zone)
{
    std::vector<V1Issue> issues;
    if (trimmed(schedule.name).empty()) {
        issues.push_back(error("Give the schedule a name."));
    }
    if (v1CharacterCount(schedule.name) > std::size_t(V1Limits::maxNameLength)) {
        issues.push_back(error("Name is longer than " + std::to_string(V1Limits::maxNameLength) + " characters."));
    }
    if (v1CharacterCount(schedule.description) > std::size_t(V1Limits::maxDescriptionLength)) {
        issues.push_back(
            error("Description is longer than " + std::to_string(V1Limits::maxDescriptionLength) + " characters."));
    }
    // Only a one-off time can be in the past, so weekly times and timers need nothing beyond a
    // successful parse. A one-off date that parseBridgeLocal can't read gives no warning here.
    const auto pattern = schedule.pattern();
    if (!pattern) {
        issues.push_back(error("Time " + quoted(schedule.localtime) + " isn't a valid v1 time pattern."));
    } else if (const auto *absolute = std::get_if<V1TimePattern::Absolute>(&pattern->value)) {
        const auto moment = V1Time::parseBridgeLocal(absolute->date, zone);
        if (moment && *moment < now) {
            issues.push_back(warning("That time is in the past."));
        }
    }
    // A schedule stores its command address with the API prefix, while the action check expects
    // the form that rules use. The prefix is therefore stripped for a temporary action, and the
    // stored address is tested for it separately below.
    const V1Action command = V1Action::make(
        V1Describer::stripAPIPrefix(schedule.command.address), schedule.command.method, schedule.command.body);
    addPrefixed(issues, validate(command, snapshot), "Command: ");
    if (!schedule.command.address.view().starts_with("/api/")) {
        issues.push_back(error("Command address must start with /api/<username>/."));
    }
    if (isNew && snapshot && snapshot->schedules.size() >= std::size_t(V1Limits::maxSchedules)) {
        issues.push_back(error("The bridge already has " + std::to_string(snapshot->schedules.size())
            + " schedules (limit " + std::to_string(V1Limits::maxSchedules) + ")."));
    }
    return issues;
}

std::vector<V1Issue> validate(const V1Condition &condition, const V1Snapshot *snapshot)
{
    using enum V1Operator;
    const V1Address address = condition.parsedAddress();
    // Without a kind the other checks have nothing to go by, and the kind is dereferenced just
    // below, so this is the only finding returned.
    if (!address.kind) {
        return { error("Unknown address " + quoted(V1Describer::shownAddress(condition.address)) + ".") };
    }
    std::vector<V1Issue> issues;
    const bool isConfig = *address.kind == V1ResourceKind::config;
    // The config resource is addressed without an id, as in /config/localtime; other kinds need
    // one.
    if (!isConfig && !address.id) {
        issues.push_back(error("Address " + quoted(V1Describer::shownAddress(condition.address)) + " has no resource id."));
    }
    if (address.isBroken()) {
        issues.push_back(error("Address " + quoted(V1Describer::shownAddress(condition.address)) + " points at a missing resource."));
    }
    if (address.attribute.empty()) {
        issues.push_back(error("Pick an attribute for " + quoted(V1Describer::shownAddress(condition.address)) + "."));
    }
    // Only a warning, so hasErrors doesn't count it. The id test must come before missingObject,
    // which dereferences the id, and an address already reported as broken isn't reported twice.
    if (snapshot && !address.isBroken() && address.id && !snapshot->exists(address)) {
        issues.push_back(warning(missingObject(address)));
    }

    const V1Operator op = condition.op();
    // An absent value is treated like an empty one, so the checks below need no separate case for
    // it.
    const std::string value(trimmed(condition.value.value_or("")));
    const std::string name = quoted(label(op));
    const bool isClock = isConfig && address.leaf() == "localtime";
    // These checks are not exclusive: an empty value with gt or lt is reported here and again as
    // not being a number.
    if ((op == eq || op == gt || op == lt) && value.empty()) {
        issues.push_back(error(name + " needs a value."));
    }
    if ((op == gt || op == lt) && !v1ParseNumber(value)) {
        issues.push_back(error(name + " needs a number (got " + quoted(value) + ")."));
    }
    // Applies only where the catalog knows the attribute as boolean. The comparison is exact, so
    // “True” and “1” are errors.
    if (op == eq && V1AttributeCatalog::valueType(address) == V1AttributeCatalog::ValueType::boolean
        && value != "true" && value != "false") {
        issues.push_back(error(address.leaf() + " is true/false (got " + quoted(value) + ")."));
    }
    // The parser also takes shorter forms than the sentence shows, such as 00:00:10 without the
    // PT.
    if ((op == ddx || op == stable || op == notStable) && !V1Duration::parse(value)) {
        issues.push_back(error(name + " needs a duration like PT00:00:10 (got " + quoted(value) + ")."));
    }
    if (op == in || op == notIn) {
        if (!V1TimeInterval::parse(value)) {
            issues.push_back(error(name + " needs a time range like T17:00:00/T07:00:00 (got " + quoted(value) + ")."));
        }
        // The clock and the range operators belong together, but the two mismatches differ in
        // weight: a range on another attribute is a warning, while another operator on the clock,
        // below, is an error.
        if (!isClock) {
            issues.push_back(warning("Time ranges only work on /config/localtime."));
        }
    }
    if (isClock && op != in && op != notIn) {
        issues.push_back(error("/config/localtime only supports “in” / “not in”."));
    }
    return issues;
}

std::vector<V1Issue> validate(const V1Action &action, const V1Snapshot *snapshot)
{
    const V1Address address = action.parsedAddress();
    // Returning here also protects the switch below, which dereferences the kind.
    if (!address.kind) {
        return { error("Unknown action address " + quoted(V1Describer::shownAddress(action.address)) + ".") };
    }
    std::vector<V1Issue> issues;
    if (address.isBroken()) {
        issues.push_back(error("Action address " + quoted(V1Describer::shownAddress(action.address)) + " points at a missing resource."));
    }
    // The comparison is case-sensitive, so “put” is an error.
    if (action.method != "PUT" && action.method != "POST" && action.method != "DELETE") {
        issues.push_back(error("Method must be PUT, POST or DELETE."));
    }
    if (snapshot && !address.isBroken() && address.id && !snapshot->exists(address)) {
        issues.push_back(warning(missingObject(address)));
    }
    // A target other than the usual one gives only a warning, and an empty attribute counts as
    // unusual too. Kinds not listed here have no expected attribute.
    switch (*address.kind) {
    case V1ResourceKind::sensors:
        if (address.attribute != "state" && address.attribute != "config") {
            issues.push_back(warning("Sensor actions target /sensors/<id>/state or /config."));
        }
        break;
    case V1ResourceKind::lights:
        if (address.attribute != "state") {
            issues.push_back(warning("Light actions normally target /lights/<id>/state."));
        }
        break;
    case V1ResourceKind::groups:
        if (address.attribute != "action") {
            issues.push_back(warning("Group actions normally target /groups/<id>/action."));
        }
        break;
    default:
        break;
    }
    const JSONValue &body = action.body;
    // A DELETE needs no body. Any other method, even one rejected above, has its body checked, so
    // one action can get both errors.
    if (action.method != "DELETE") {
        if (!body.asObject()) {
            issues.push_back(error("Action body must be a JSON object."));
        } else if (body.asObject()->empty()) {
            issues.push_back(warning("Action body is empty — it does nothing."));
        }
    }
    // The order of the tests guards the dereferences: the member must exist and be a string, and a
    // snapshot must be given, before the scene is looked up.
    const JSONValue *scene = body.find("scene");
    if (scene && scene->asString() && snapshot && !snapshot->scene(*scene->asString())) {
        issues.push_back(warning("Scene " + *scene->asString() + " doesn't exist."));
    }
    // Both ends are allowed: 1 and 254 pass, 0 and 255 are errors. Since only the whole part
    // counts, 254.9 passes as well.
    if (outside(body, "bri", 1, 254)) {
        issues.push_back(error("bri must be 1…254."));
    }
    if (outside(body, "bri_inc", -254, 254)) {
        issues.push_back(error("bri_inc must be −254…254."));
    }
    // A warning, unlike its neighbours, so a ct of 600 is pointed out without making hasErrors
    // true.
    if (outside(body, "ct", 153, 500)) {
        issues.push_back(warning("ct is usually 153…500 mirek."));
    }
    // The unit is a tenth of a second: 4 means 400 ms, and the highest value, 65535, is 6553.5 s
    // or about 109 minutes.
    if (outside(body, "transitiontime", 0, 65535)) {
        issues.push_back(error("transitiontime must be 0…65535 (×100 ms)."));
    }
    return issues;
}

}

}

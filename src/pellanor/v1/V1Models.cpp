/*
 * Turns the bridge's classic JSON records into typed values and builds JSON bodies back from some
 * of them. Each fromJSON refuses anything but an object, and the rule, schedule, sensor, link,
 * group, scene and light readers walk the members once, invent a name where none was given, and
 * finally move the whole tree into raw. Conditions and actions instead carry local ids drawn from
 * one process-wide counter. The body and json methods write from the typed fields and not from
 * raw, so edits to the fields reach the output while raw stays as it was read. Ordering helpers
 * for ids and a percent conversion close the set.
 */
#include "pellanor/v1/V1Models.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

#include <QString>

#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Time.h"

namespace pellanor
{

namespace
{

// Lenient member readers: a member of another JSON type counts as missing.
std::optional<std::string> text(const JSONValue &json, std::string_view key)
{
    const JSONValue *member = json.find(key);
    const std::string *value = member ? member->asString() : nullptr;
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<bool> boolMember(const JSONValue &json, std::string_view key)
{
    const JSONValue *member = json.find(key);
    return member ? member->boolValue() : std::nullopt;
}

std::optional<std::int64_t> integer(const JSONValue &json, std::string_view key)
{
    const JSONValue *member = json.find(key);
    return member ? member->intValue() : std::nullopt;
}

// The readers of whole records visit each member once, in stored order, rather than searching per attribute.
std::optional<std::string> textOf(const JSONValue &value)
{
    const std::string *text = value.asString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Leaves `into` as it was when the value is not a string.
bool readText(const JSONValue &value, std::string &into)
{
    const std::string *text = value.asString();
    if (text) {
        into = *text;
    }
    // Tells the record readers whether a string was stored, which is how they decide if a fallback
    // name or type is needed.
    return text;
}

// The same for texts kept shared with the tree.
bool readText(const JSONValue &value, V1Text &into)
{
    std::optional<V1Text> text = value.sharedString();
    if (text) {
        into = std::move(*text);
    }
    return text.has_value();
}

// Elements that are not strings are dropped, so positions in the result need not match positions
// in the JSON array. A value that is no array gives an empty list.
std::vector<std::string> textsOf(const JSONValue &value)
{
    std::vector<std::string> values;
    if (const JSONArray *elements = value.asArray()) {
        values.reserve(elements->size());
        for (const JSONValue &element : *elements) {
            if (const std::string *text = element.asString()) {
                values.push_back(*text);
            }
        }
    }
    return values;
}

// Shared by conditions and actions, so an id is not handed out to both. It starts at 1, and the
// local static is initialised on first use, safely even with several threads.
std::atomic<std::uint64_t> &localIDCounter()
{
    static std::atomic<std::uint64_t> next { 1 };
    return next;
}

std::vector<std::string> memberNames(const JSONValue &json)
{
    std::vector<std::string> names;
    if (const JSONObject *object = json.asObject()) {
        for (const auto &[name, value] : *object) {
            names.push_back(name);
        }
    }
    return names; // the object keeps its keys in byte order already
}

// The result depends on the order of calls: mixing a then b generally differs from b then a.
// Callers that must agree on a hash have to mix the same fields in the same sequence.
void combine(std::size_t &seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// A missing value gets a fixed number of its own rather than the hash of an empty string, so the
// two normally hash apart, just as they compare unequal.
std::size_t hashText(const std::optional<std::string> &value)
{
    return value ? std::hash<std::string>()(*value) : 0x51ed27;
}

// What there is to know about one operator: its text in JSON, its two display forms, the kind of
// value it takes and whether it counts as a trigger.
struct OperatorRow
{
    V1Operator op;
    std::string_view raw;
    std::string_view label;
    std::string_view symbol;
    V1ValueKind kind;
    bool trigger;
};

// Rows must stand in the order of the V1Operator enumerators, because row() uses the enumerator as
// the index. A new operator needs its row at the matching place, or the lookups after it shift.
constexpr OperatorRow operatorRows[] = {
    { V1Operator::eq, "eq", "equals", "=", V1ValueKind::scalar, false },
    { V1Operator::gt, "gt", "greater than", ">", V1ValueKind::scalar, false },
    { V1Operator::lt, "lt", "less than", "<", V1ValueKind::scalar, false },
    { V1Operator::dx, "dx", "changes", "Δ", V1ValueKind::none, true },
    { V1Operator::ddx, "ddx", "changed, delayed by", "Δ⏱", V1ValueKind::duration, true },
    { V1Operator::stable, "stable", "stable for", "≡⏱", V1ValueKind::duration, true },
    { V1Operator::notStable, "not stable", "not stable for", "≢⏱", V1ValueKind::duration, true },
    { V1Operator::in, "in", "in time range", "∈", V1ValueKind::timeRange, false },
    { V1Operator::notIn, "not in", "not in time range", "∉", V1ValueKind::timeRange, false },
};

// No bounds check here: op must be one of the enumerators that has a row in the table.
const OperatorRow &row(V1Operator op)
{
    return operatorRows[static_cast<int>(op)];
}

}

// A match at the start of the name is enough, and case counts.
bool V1Limits::isAppName(std::string_view name)
{
    return std::any_of(std::begin(appPrefixes), std::end(appPrefixes),
        [&](std::string_view prefix) { return name.starts_with(prefix); });
}

// Counts on the QString form, not on the bytes of the text, so a letter that takes several bytes
// is not counted byte by byte. v1FirstCharacters cuts on the same form.
std::size_t v1CharacterCount(std::string_view text)
{
    return characterCount(toQString(text));
}

std::string v1FirstCharacters(std::string_view text, std::size_t count)
{
    return toStdString(firstCharacters(toQString(text), count));
}

// The text must match exactly, including case and the space in "not stable". Unknown text gives
// nullopt, and the caller picks the fallback.
std::optional<V1Operator> v1OperatorFromRaw(std::string_view text)
{
    for (const OperatorRow &entry : operatorRows) {
        if (entry.raw == text) {
            return entry.op;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(V1Operator op)
{
    return row(op).raw;
}

std::string_view label(V1Operator op)
{
    return row(op).label;
}

std::string_view symbol(V1Operator op)
{
    return row(op).symbol;
}

V1ValueKind valueKind(V1Operator op)
{
    return row(op).kind;
}

bool isTrigger(V1Operator op)
{
    return row(op).trigger;
}

// Relaxed order is enough because only the uniqueness of the number matters; no other data is
// published through the counter.
std::uint64_t v1NextLocalID()
{
    return localIDCounter().fetch_add(1, std::memory_order_relaxed);
}

// Takes a whole block in one atomic step and returns its first id. With the counter at 10 and a
// count of 3 it returns 10, the caller uses 10, 11 and 12, and the next request starts at 13.
std::uint64_t v1NextLocalIDs(std::size_t count)
{
    return localIDCounter().fetch_add(count, std::memory_order_relaxed);
}

// The raw operator text is taken from the table, so a condition built in code starts with op and
// text in agreement.
V1Condition::V1Condition(std::string address, V1Operator op, std::optional<std::string> value)
    : address(std::move(address))
    , value(std::move(value))
    , m_op(op)
    , m_rawOperator(rawValue(op))
{
}

// The local id is drawn before the JSON is checked, so a refused condition still uses one up. Gaps
// in the ids are normal.
std::optional<V1Condition> V1Condition::fromJSON(const JSONValue &json)
{
    V1Condition condition(v1NextLocalID());
    if (!condition.readMembers(json)) {
        return std::nullopt;
    }
    return condition;
}

// Reads straight into the new last element to spare a move. If the JSON is refused, that element
// is removed again, so the list ends as it began and the given id goes unused.
bool V1Condition::appendFromJSON(std::vector<V1Condition> &list, const JSONValue &json, std::uint64_t localID)
{
    if (!list.emplace_back(localID).readMembers(json)) {
        list.pop_back();
        return false;
    }
    return true;
}

// Collects pointers into the JSON first and writes to the condition only once both address and
// operator are known to be strings. A refused condition is therefore left untouched, and the order
// of the members does not matter.
bool V1Condition::readMembers(const JSONValue &json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return false;
    }
    const JSONValue *readAddress = nullptr;
    const std::string *op = nullptr;
    const JSONValue *readValue = nullptr;
    for (const auto &[key, member] : *object) {
        const std::string_view name = key.view();
        if (name == "address") {
            readAddress = member.asString() ? &member : nullptr;
        } else if (name == "operator") {
            op = member.asString();
        } else if (name == "value") {
            readValue = &member;
        }
    }
    if (!readAddress || !op) {
        return false;
    }
    readText(*readAddress, address);
    // An operator without a table row falls back to eq in m_op, but its own text is kept on the
    // next line. Since json(), equality and hash all go by that text, an unknown operator survives
    // reading and writing and does not compare equal to "eq".
    m_op = v1OperatorFromRaw(*op).value_or(V1Operator::eq);
    m_rawOperator = *op;
    if (readValue) {
        // Values are held as text whatever their JSON type: true becomes "true" and 5 becomes "5".
        // A JSON null ends up as no value, the same as a missing member.
        value = stringify(*readValue);
    }
    return true;
}

// Sets both forms together, as json() writes the text and not m_op. The value is left alone: after
// a switch to dx it is merely hidden, and it shows again after a switch back.
void V1Condition::setOp(V1Operator op)
{
    m_op = op;
    m_rawOperator = std::string(rawValue(op));
}

JSONValue V1Condition::json() const
{
    JSONObject object { { "address", address.str() }, { "operator", m_rawOperator } };
    // A "dx" condition is written without a value even if one is still stored. The test is on the
    // raw text, in line with effectiveValue().
    if (value && m_rawOperator != "dx") {
        object.insert_or_assign("value", *value);
    }
    return object;
}

// The value that counts for comparing and hashing. A leftover value on a "dx" condition reads as
// none, so two such conditions with the same address are equal whatever they store.
std::optional<std::string> V1Condition::effectiveValue() const
{
    return m_rawOperator == "dx" ? std::nullopt : value;
}

std::optional<std::string> V1Condition::stringify(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::null:
        return std::nullopt;
    case JSONValue::Kind::boolean:
        return *value.boolValue() ? "true" : "false";
    case JSONValue::Kind::string:
        return *value.asString();
    case JSONValue::Kind::number: {
        const double number = *value.doubleValue();
        // Whole numbers are printed without a fraction, so 21.0 gives "21". The range is checked
        // before the cast because converting a double outside the int64 range is undefined. The
        // upper bound is strict: 2^63 is exact as a double but one above the largest int64.
        if (std::isfinite(number) && number == std::trunc(number) && number >= -9223372036854775808.0
            && number < 9223372036854775808.0) {
            return std::to_string(static_cast<std::int64_t>(number));
        }
        char buffer[64];
        // Gives the shortest text that reads back as the same double, independent of the locale,
        // so 21.5 stays "21.5". That form fits well within 64 characters, which is why the error
        // code is not looked at.
        const auto result = std::to_chars(std::begin(buffer), std::end(buffer), number);
        return std::string(buffer, result.ptr);
    }
    case JSONValue::Kind::array:
    case JSONValue::Kind::object:
        // Arrays and objects are kept as their compact JSON text, so json() later writes them as a
        // string and not as a nested value.
        return value.compactString();
    }
    return std::nullopt;
}

V1Address V1Condition::parsedAddress() const
{
    return V1Address(address);
}

// Compares what would be sent. The local id plays no part, so the same condition read twice is
// equal, and neither does m_op, which is eq for every unknown operator.
bool V1Condition::operator==(const V1Condition &other) const
{
    return address == other.address && m_rawOperator == other.m_rawOperator
        && effectiveValue() == other.effectiveValue();
}

// Mixes exactly the three things that operator== compares, so equal conditions hash alike. A field
// added to one must be added to the other.
std::size_t V1Condition::hash() const
{
    std::size_t seed = std::hash<std::string>()(address);
    combine(seed, std::hash<std::string>()(m_rawOperator));
    combine(seed, hashText(effectiveValue()));
    return seed;
}

V1Action V1Action::make(std::string address, std::string method, JSONValue body)
{
    V1Action action;
    action.address = std::move(address);
    action.method = std::move(method);
    action.body = std::move(body);
    return action;
}

std::optional<V1Action> V1Action::fromJSON(const JSONValue &json)
{
    V1Action action(v1NextLocalID());
    if (!action.readMembers(json)) {
        return std::nullopt;
    }
    return action;
}

// Works like the version for conditions: the action is built in place and removed again when
// refused, leaving the id it was given unused.
bool V1Action::appendFromJSON(std::vector<V1Action> &list, const JSONValue &json, std::uint64_t localID)
{
    if (!list.emplace_back(localID).readMembers(json)) {
        list.pop_back();
        return false;
    }
    return true;
}

// Only a string address is required, and nothing is written before that is settled. A missing
// method or body leaves the member's initial value, and a body is accepted whatever its JSON type.
bool V1Action::readMembers(const JSONValue &json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return false;
    }
    const JSONValue *readAddress = nullptr;
    const std::string *readMethod = nullptr;
    const JSONValue *readBody = nullptr;
    for (const auto &[key, member] : *object) {
        const std::string_view name = key.view();
        if (name == "address") {
            readAddress = member.asString() ? &member : nullptr;
        } else if (name == "body") {
            readBody = &member;
        } else if (name == "method") {
            readMethod = member.asString();
        }
    }
    if (!readAddress) {
        return false;
    }
    readText(*readAddress, address);
    if (readMethod) {
        method = *readMethod;
    }
    if (readBody) {
        body = *readBody;
    }
    return true;
}

JSONValue V1Action::json() const
{
    return JSONObject { { "address", address.str() }, { "method", method }, { "body", body } };
}

V1Address V1Action::parsedAddress() const
{
    return V1Address(address);
}

// The local id is left out, so two actions with the same address, method and body are equal
// wherever they came from. hash() covers the same three fields.
bool V1Action::operator==(const V1Action &other) const
{
    return address == other.address && method == other.method && body == other.body;
}

std::size_t V1Action::hash() const
{
    std::size_t seed = std::hash<std::string>()(address);
    combine(seed, std::hash<std::string>()(method));
    combine(seed, body.hash());
    return seed;
}

// For rules composed in code. Fields that only a read fills, such as owner, created, lastTriggered
// and raw, keep their initial values.
V1Rule V1Rule::make(std::string id, std::string name, std::string status, bool recycle,
    std::vector<V1Condition> conditions, std::vector<V1Action> actions)
{
    V1Rule rule;
    rule.id = std::move(id);
    rule.name = std::move(name);
    rule.status = std::move(status);
    rule.recycle = recycle;
    rule.conditions = std::move(conditions);
    rule.actions = std::move(actions);
    return rule;
}

// The JSON comes in by value so that it can be moved into raw at the end. Until then the loop
// works on references into it.
std::optional<V1Rule> V1Rule::fromJSON(const std::string &id, JSONValue json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    std::optional<V1Rule> rule(std::in_place);
    rule->id = id;
    bool named = false;
    for (const auto &[key, value] : *object) {
        const std::string_view name = key.view();
        if (name == "actions") {
            if (const JSONArray *elements = value.asArray()) {
                rule->actions.reserve(elements->size());
                // One block of ids for the whole array, so the shared counter is touched once. The
                // id advances for refused elements too: of three elements with ids 10, 11 and 12,
                // a refused second one leaves actions 10 and 12.
                std::uint64_t localID = v1NextLocalIDs(elements->size());
                for (const JSONValue &element : *elements) {
                    V1Action::appendFromJSON(rule->actions, element, localID++);
                }
            }
        } else if (name == "conditions") {
            if (const JSONArray *elements = value.asArray()) {
                rule->conditions.reserve(elements->size());
                std::uint64_t localID = v1NextLocalIDs(elements->size());
                for (const JSONValue &element : *elements) {
                    V1Condition::appendFromJSON(rule->conditions, element, localID++);
                }
            }
        } else if (name == "created") {
            rule->created = value.sharedString();
        } else if (name == "lasttriggered") {
            const std::string *stamp = value.asString();
            // A rule that has not fired may carry "none" or an empty text here; both leave
            // lastTriggered unset, so later code need not know these markers.
            if (stamp && !stamp->empty() && *stamp != "none") {
                rule->lastTriggered = value.sharedString();
            }
        } else if (name == "name") {
            named = readText(value, rule->name);
        } else if (name == "owner") {
            rule->owner = value.sharedString();
        } else if (name == "recycle") {
            rule->recycle = value.boolValue().value_or(false);
        } else if (name == "status") {
            readText(value, rule->status);
        } else if (name == "timestriggered") {
            rule->timesTriggered = value.intValue().value_or(0);
        }
    }
    // A missing name or one that is not a string gives a name made from the id, such as "Rule 7".
    // An empty string counts as a name and is kept.
    if (!named) {
        rule->name = "Rule " + id;
    }
    // Has to come after the loop: object, key and value refer into json and must not be used once
    // it has been moved.
    rule->raw = std::move(json);
    return rule;
}

// Builds the writable part of the rule from the typed fields. Conditions and actions keep their
// order, and the id, owner, times and counters are not included.
JSONValue V1Rule::body(bool includeStatus) const
{
    JSONArray conditionItems;
    for (const V1Condition &condition : conditions) {
        conditionItems.push_back(condition.json());
    }
    JSONArray actionItems;
    for (const V1Action &action : actions) {
        actionItems.push_back(action.json());
    }
    JSONObject object { { "name", name.str() }, { "conditions", std::move(conditionItems) },
        { "actions", std::move(actionItems) } };
    // Only these two states are written, even when the caller asks for the status. A rule in some
    // other state gets a body with no "status" member at all.
    if (includeStatus && (status == "enabled" || status == "disabled")) {
        object.insert_or_assign("status", status);
    }
    if (recycle) {
        object.insert_or_assign("recycle", true);
    }
    return object;
}

// The stamp stays as text and is parsed on each call, so code that needs the date repeatedly
// should keep the result.
std::optional<QDateTime> V1Rule::createdDate() const
{
    return created ? V1Time::parseUTC(*created) : std::nullopt;
}

std::optional<QDateTime> V1Rule::lastTriggeredDate() const
{
    return lastTriggered ? V1Time::parseUTC(*lastTriggered) : std::nullopt;
}

// Gathers from conditions and actions alike. Each id appears once, and the set sorts as text, so
// "10" comes before "2"; use v1IDLess where numeric order is wanted.
std::set<std::string> V1Rule::referencedSensorIDs() const
{
    std::set<std::string> ids;
    auto add = [&](const std::string &path) {
        const V1Address address(path);
        if (address.kind == V1ResourceKind::sensors && address.id) {
            ids.insert(*address.id);
        }
    };
    for (const V1Condition &condition : conditions) {
        add(condition.address);
    }
    for (const V1Action &action : actions) {
        add(action.address);
    }
    return ids;
}

// Conditions are compared as sets: each must occur on the other side, so order and repeats do not
// matter, and A, A, B matches B, A. Both directions are needed, or a rule with extra conditions
// would pass. Actions must be equal in number and order. Name, status and recycle are ignored.
bool V1Rule::hasSameLogic(const V1Rule &other) const
{
    auto covers = [](const std::vector<V1Condition> &a, const std::vector<V1Condition> &b) {
        return std::all_of(a.begin(), a.end(),
            [&](const V1Condition &condition) { return std::find(b.begin(), b.end(), condition) != b.end(); });
    };
    return covers(conditions, other.conditions) && covers(other.conditions, conditions) && actions == other.actions;
}

// Conditions are mixed in stored order, along with the name, status, trigger count and raw. Two
// rules that hasSameLogic() accepts can thus hash differently, so this hash is no key for finding
// rules with the same logic.
std::size_t V1Rule::hash() const
{
    std::size_t seed = std::hash<std::string>()(id);
    combine(seed, std::hash<std::string>()(name));
    combine(seed, std::hash<std::string>()(status));
    combine(seed, std::size_t(timesTriggered));
    for (const V1Condition &condition : conditions) {
        combine(seed, condition.hash());
    }
    for (const V1Action &action : actions) {
        combine(seed, action.hash());
    }
    combine(seed, raw.hash());
    return seed;
}

std::optional<V1Schedule> V1Schedule::fromJSON(const std::string &id, JSONValue json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    std::optional<V1Schedule> schedule(std::in_place);
    schedule->id = id;
    bool named = false;
    bool commanded = false;
    bool timed = false;
    // Points into json and is only remembered here, since whether it is needed is known after all
    // members were seen. It must be used before json is moved away.
    const JSONValue *time = nullptr;
    for (const auto &[key, value] : *object) {
        const std::string_view name = key.view();
        if (name == "autodelete") {
            schedule->autodelete = value.boolValue();
        } else if (name == "command") {
            // A command without a string address is refused by the action reader and treated as
            // missing.
            if (auto action = V1Action::fromJSON(value)) {
                schedule->command = std::move(*action);
                commanded = true;
            }
        } else if (name == "created") {
            schedule->created = value.sharedString();
        } else if (name == "description") {
            readText(value, schedule->description);
        } else if (name == "localtime") {
            timed = readText(value, schedule->localtime);
        } else if (name == "name") {
            named = readText(value, schedule->name);
        } else if (name == "recycle") {
            schedule->recycle = value.boolValue().value_or(false);
        } else if (name == "starttime") {
            schedule->starttime = value.sharedString();
        } else if (name == "status") {
            readText(value, schedule->status);
        } else if (name == "time") {
            time = value.asString() ? &value : nullptr;
        }
    }
    if (!named) {
        schedule->name = "Schedule " + id;
    }
    if (!commanded) {
        // Keeps command well formed for json() and body(): empty address, method PUT and an empty
        // object as the body.
        schedule->command = V1Action::make("", "PUT", JSONObject {});
    }
    // The older "time" only where there is no "localtime".
    if (!timed && time) {
        readText(*time, schedule->localtime);
    }
    schedule->raw = std::move(json);
    return schedule;
}

// Unlike a rule, a schedule has its status written each time, and anything other than "disabled"
// goes out as "enabled". autodelete is written whenever it is known, even as false, while recycle
// is written only when true. The time goes out as "localtime", also where it was read from the
// older "time".
JSONValue V1Schedule::body() const
{
    JSONObject object { { "name", name.str() }, { "description", description.str() }, { "command", command.json() },
        { "localtime", localtime.str() }, { "status", status == "disabled" ? "disabled" : "enabled" } };
    if (autodelete) {
        object.insert_or_assign("autodelete", *autodelete);
    }
    if (recycle) {
        object.insert_or_assign("recycle", true);
    }
    return object;
}

// Parsed from localtime on each call, so the result follows any edit of that text.
std::optional<V1TimePattern> V1Schedule::pattern() const
{
    return V1TimePattern::parse(localtime);
}

std::optional<V1Sensor> V1Sensor::fromJSON(const std::string &id, JSONValue json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    std::optional<V1Sensor> sensor(std::in_place);
    sensor->id = id;
    bool named = false;
    bool typed = false;
    for (const auto &[key, value] : *object) {
        const std::string_view name = key.view();
        if (name == "config") {
            // config and state are copied out of the tree because the accessors below read them,
            // not raw. A change to either is seen by the accessors at once, while raw keeps what
            // was read.
            sensor->config = value;
        } else if (name == "manufacturername") {
            sensor->manufacturer = value.sharedString();
        } else if (name == "modelid") {
            sensor->modelID = value.sharedString();
        } else if (name == "name") {
            named = readText(value, sensor->name);
        } else if (name == "productname") {
            sensor->productName = value.sharedString();
        } else if (name == "recycle") {
            sensor->recycle = value.boolValue();
        } else if (name == "state") {
            sensor->state = value;
        } else if (name == "swversion") {
            sensor->swVersion = value.sharedString();
        } else if (name == "type") {
            typed = readText(value, sensor->type);
        } else if (name == "uniqueid") {
            sensor->uniqueID = value.sharedString();
        }
    }
    if (!named) {
        sensor->name = "Sensor " + id;
    }
    // With a type always set, code that compares or shows it needs no case for a missing one;
    // kindLabel() then returns "Unknown".
    if (!typed) {
        sensor->type = "Unknown";
    }
    sensor->raw = std::move(json);
    return sensor;
}

bool V1Sensor::isSwitch() const
{
    return type == "ZLLSwitch" || type == "ZGPSwitch" || type == "ZLLRelativeRotary" || type == "ZHASwitch"
        || type == "CLIPSwitch";
}

// Empty when the state has no such member or when it is not an integer, so callers cannot tell the
// two apart.
std::optional<std::int64_t> V1Sensor::buttonEvent() const
{
    return integer(state, "buttonevent");
}

std::optional<std::int64_t> V1Sensor::status() const
{
    return integer(state, "status");
}

std::optional<bool> V1Sensor::flag() const
{
    return boolMember(state, "flag");
}

std::optional<std::string> V1Sensor::lastUpdated() const
{
    auto value = text(state, "lastupdated");
    // A missing stamp is not equal to "none" and so falls through to value, which is already
    // empty. Both cases end as nullopt.
    return value == "none" ? std::nullopt : value;
}

std::optional<std::int64_t> V1Sensor::battery() const
{
    return integer(config, "battery");
}

std::optional<bool> V1Sensor::isReachable() const
{
    return boolMember(config, "reachable");
}

// A sensor whose config does not mention "on" counts as on. Only an explicit false turns it off
// here.
bool V1Sensor::isOn() const
{
    return boolMember(config, "on").value_or(true);
}

std::vector<std::string> V1Sensor::stateAttributes() const
{
    return memberNames(state);
}

std::vector<std::string> V1Sensor::configAttributes() const
{
    return memberNames(config);
}

std::string V1Sensor::kindLabel() const
{
    static const std::pair<std::string_view, std::string_view> labels[]
        = { { "ZLLSwitch", "Switch" }, { "ZGPSwitch", "Tap switch" }, { "ZLLRelativeRotary", "Rotary" },
              { "ZLLPresence", "Motion" }, { "ZLLLightLevel", "Light level" }, { "ZLLTemperature", "Temperature" },
              { "Daylight", "Daylight" }, { "CLIPGenericStatus", "CLIP status" }, { "CLIPGenericFlag", "CLIP flag" },
              { "CLIPPresence", "CLIP presence" }, { "CLIPSwitch", "CLIP switch" }, { "Geofence", "Geofence" } };
    for (const auto &[known, shown] : labels) {
        if (type == known) {
            return std::string(shown);
        }
    }
    // A type without a label is shown under its own name, so new sensor types remain recognisable.
    return type;
}

namespace
{

// Shared frame for the sensors created in code; only the type and the starting state differ. The
// name is cut to the length limit here, so callers may pass a longer one. The ids, model and
// manufacturer are passed on uncut.
JSONObject clipBody(std::string_view name, std::string_view type, std::string_view uniqueID, std::string_view modelID,
    std::string_view manufacturer, JSONValue state)
{
    return JSONObject { { "name", v1FirstCharacters(name, V1Limits::maxNameLength) }, { "type", type },
        { "modelid", modelID }, { "manufacturername", manufacturer }, { "swversion", "1.0" }, { "uniqueid", uniqueID },
        { "recycle", false }, { "state", std::move(state) } };
}

}

JSONValue V1Sensor::clipStatusBody(std::string_view name, std::string_view uniqueID, std::string_view modelID,
    std::string_view manufacturer, std::int64_t status)
{
    return clipBody(name, "CLIPGenericStatus", uniqueID, modelID, manufacturer, JSONObject { { "status", status } });
}

// The flag starts as false. There is no parameter for it, unlike the status variant, whose first
// value the caller chooses.
JSONValue V1Sensor::clipFlagBody(
    std::string_view name, std::string_view uniqueID, std::string_view modelID, std::string_view manufacturer)
{
    return clipBody(name, "CLIPGenericFlag", uniqueID, modelID, manufacturer, JSONObject { { "flag", false } });
}

std::optional<V1ResourceLink> V1ResourceLink::fromJSON(const std::string &id, JSONValue json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    std::optional<V1ResourceLink> link(std::in_place);
    link->id = id;
    bool named = false;
    for (const auto &[key, value] : *object) {
        const std::string_view name = key.view();
        if (name == "classid") {
            link->classID = value.intValue();
        } else if (name == "description") {
            readText(value, link->description);
        } else if (name == "links") {
            // Read leniently: entries that are no strings vanish, and a member that is no array
            // gives an empty list.
            link->links = textsOf(value);
        } else if (name == "name") {
            named = readText(value, link->name);
        } else if (name == "owner") {
            link->owner = textOf(value);
        } else if (name == "recycle") {
            link->recycle = value.boolValue().value_or(false);
        } else if (name == "type") {
            readText(value, link->type);
        }
    }
    if (!named) {
        link->name = "Link " + id;
    }
    link->raw = std::move(json);
    return link;
}

// Compares whole paths, so "/rules/1" does not match "/rules/10", and a path without its leading
// slash is not found either.
bool V1ResourceLink::contains(std::string_view path) const
{
    return std::find(links.begin(), links.end(), path) != links.end();
}

std::optional<V1Group> V1Group::fromJSON(const std::string &id, JSONValue json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    std::optional<V1Group> group(std::in_place);
    group->id = id;
    bool named = false;
    for (const auto &[key, value] : *object) {
        const std::string_view name = key.view();
        if (name == "class") {
            group->roomClass = textOf(value);
        } else if (name == "lights") {
            group->lights = textsOf(value);
        } else if (name == "name") {
            named = readText(value, group->name);
        } else if (name == "sensors") {
            group->sensors = textsOf(value);
        } else if (name == "type") {
            readText(value, group->type);
        }
    }
    if (!named) {
        group->name = "Group " + id;
    }
    group->raw = std::move(json);
    return group;
}

// Read from raw, as the state of a group is not copied into a field. Nullopt means that the bridge
// gave no usable answer, which is not the same as false.
std::optional<bool> V1Group::anyOn() const
{
    const JSONValue *state = raw.find("state");
    return state ? boolMember(*state, "any_on") : std::nullopt;
}

std::optional<V1Scene> V1Scene::fromJSON(const std::string &id, JSONValue json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    std::optional<V1Scene> scene(std::in_place);
    scene->id = id;
    bool named = false;
    for (const auto &[key, value] : *object) {
        const std::string_view name = key.view();
        if (name == "group") {
            // A group that is missing or not a string leaves this empty, so callers must check it
            // before looking the group up.
            scene->group = textOf(value);
        } else if (name == "lights") {
            scene->lights = textsOf(value);
        } else if (name == "name") {
            named = readText(value, scene->name);
        } else if (name == "owner") {
            scene->owner = textOf(value);
        } else if (name == "recycle") {
            scene->recycle = value.boolValue().value_or(false);
        } else if (name == "type") {
            readText(value, scene->type);
        }
    }
    if (!named) {
        scene->name = "Scene " + id;
    }
    scene->raw = std::move(json);
    return scene;
}

// Only the name and type become fields. The rest is reached through raw, as stateAttributes()
// does.
std::optional<V1Light> V1Light::fromJSON(const std::string &id, JSONValue json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    std::optional<V1Light> light(std::in_place);
    light->id = id;
    bool named = false;
    for (const auto &[key, value] : *object) {
        const std::string_view name = key.view();
        if (name == "name") {
            named = readText(value, light->name);
        } else if (name == "type") {
            readText(value, light->type);
        }
    }
    if (!named) {
        light->name = "Light " + id;
    }
    light->raw = std::move(json);
    return light;
}

std::vector<std::string> V1Light::stateAttributes() const
{
    const JSONValue *state = raw.find("state");
    return state ? memberNames(*state) : std::vector<std::string> {};
}

// Reads by searching for each key, as there are just three and no raw copy is kept. An entry
// without a name shows its id instead.
std::optional<V1WhitelistEntry> V1WhitelistEntry::fromJSON(const std::string &id, const JSONValue &json)
{
    if (!json.asObject()) {
        return std::nullopt;
    }
    return V1WhitelistEntry { .id = id,
        .name = text(json, "name").value_or(id),
        .lastUse = text(json, "last use date"),
        .created = text(json, "create date") };
}

// Rewrites "app#phone" as "app (phone)". Leading '#' are skipped first, so "##app#phone" gives the
// same, and only the first '#' after them splits: "a#b#c" becomes "a (b#c)". A name of nothing but
// '#', one with no separator, or one that ends at the separator, such as "app#", is returned
// unchanged.
std::string V1WhitelistEntry::displayName() const
{
    const std::size_t start = name.find_first_not_of('#');
    if (start == std::string::npos) {
        return name;
    }
    const std::size_t hash = name.find('#', start);
    if (hash == std::string::npos || hash + 1 >= name.size()) {
        return name;
    }
    return name.substr(start, hash - start) + " (" + name.substr(hash + 1) + ")";
}

// Integers come first and sort by value, so "2" stands before "10", and both stand before "abc".
// Other ids follow in byte order.
bool v1IDLess(std::string_view a, std::string_view b)
{
    const auto x = v1ParseInteger(a);
    const auto y = v1ParseInteger(b);
    if (x && y) {
        if (*x != *y) {
            return *x < *y;
        }
        return a < b; // "1" and "+1": any fixed order keeps it strict
    }
    if (x || y) {
        // Exactly one of the two is an integer here, and that one goes first.
        return x.has_value();
    }
    return a < b;
}

// Returns pointers into members, so the object must outlive the result and must not be changed
// while it is in use. Keys "1", "10", "2" and "a" come back as "1", "2", "10", "a".
std::vector<const JSONObject::value_type *> v1MembersInIDOrder(const JSONObject &members)
{
    struct Keyed
    {
        std::int64_t number;
        bool isNumber;
        const JSONObject::value_type *member;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(members.size());
    bool anyNumber = false;
    for (const auto &member : members) {
        const auto number = v1ParseInteger(member.first.view());
        anyNumber = anyNumber || number;
        // The 0 stored for an id that is no integer is just a filler; the comparison looks at
        // isNumber first and does not read it.
        keyed.push_back({ number.value_or(0), number.has_value(), &member });
    }
    // The object keeps its keys in byte order, which is already the order of ids that are no integers.
    if (anyNumber) {
        // The order of v1IDLess, with each id read once.
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
            if (a.isNumber != b.isNumber) {
                return a.isNumber;
            }
            if (a.isNumber && a.number != b.number) {
                return a.number < b.number;
            }
            // Reached for two non-integers or for equal numbers written differently. The keys of
            // one object are distinct, so this settles every tie and the order does not depend on
            // std::sort being stable.
            return a.member->first < b.member->first;
        });
    }
    std::vector<const JSONObject::value_type *> ordered;
    ordered.reserve(keyed.size());
    for (const Keyed &entry : keyed) {
        ordered.push_back(entry.member);
    }
    return ordered;
}

// Rounds to the nearest whole percent, halves away from zero: 254 gives 100, 127 gives 50, and 1
// gives 0 because 0.39 rounds down. Nothing is clamped, so 300 gives 118.
std::int64_t v1PercentOfSteps(std::int64_t steps)
{
    return static_cast<std::int64_t>(std::round(double(steps) / 2.54));
}

}

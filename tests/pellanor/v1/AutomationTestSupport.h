/*
 * Gives tests short builders for rules, sensors, snapshots and switch bindings, and turns records
 * into plain strings that can be compared and read when a check fails. A test builds its input
 * from the small makers, runs the code under test, and flattens the result to text, names or ids.
 * For compiled output, `written` plays the bridge's part: it hands out ids and resolves
 * placeholders without a connection. Nothing here keeps state between calls.
 */
#pragma once

#include <string>
#include <vector>

#include <QUuid>

#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/SwitchPlan.h"
#include "pellanor/v1/V1Snapshot.h"
#include "pellanor/v1/V1TestSupport.h"

namespace automationtest
{

// A rule in one line: "name | address op value; … | address body; …".
inline std::string line(const pellanor::V1Rule &rule)
{
    // A rule with no conditions and no actions reads "name | |". PUT is left out as the usual
    // method, so a method shows up in the text just when it differs.
    std::string text = rule.name.str() + " |";
    for (std::size_t i = 0; i < rule.conditions.size(); ++i) {
        const pellanor::V1Condition &condition = rule.conditions[i];
        text += (i ? "; " : " ") + condition.address + " " + condition.rawOperator()
            + (condition.value ? " " + *condition.value : std::string());
    }
    text += " |";
    for (std::size_t i = 0; i < rule.actions.size(); ++i) {
        const pellanor::V1Action &action = rule.actions[i];
        text += (i ? "; " : " ") + action.address + (action.method == "PUT" ? "" : " " + action.method) + " "
            + action.body.compactString();
    }
    return text;
}

inline std::vector<std::string> lines(const std::vector<pellanor::V1Rule> &rules)
{
    std::vector<std::string> all;
    for (const pellanor::V1Rule &rule : rules) {
        all.push_back(line(rule));
    }
    return all;
}

inline std::vector<std::string> names(const std::vector<pellanor::V1Rule> &rules)
{
    std::vector<std::string> all;
    for (const pellanor::V1Rule &rule : rules) {
        all.push_back(rule.name);
    }
    return all;
}

// Works for records with an `id` that converts to a string, such as rules and sensors. Order is
// kept, so comparing two results also checks the order.
template <class T> std::vector<std::string> idsOf(const std::vector<T> &records)
{
    std::vector<std::string> all;
    for (const T &record : records) {
        all.push_back(record.id);
    }
    return all;
}

inline pellanor::V1Snapshot snapshot(std::vector<pellanor::V1Rule> rules, std::vector<pellanor::V1Sensor> sensors = {})
{
    pellanor::V1Snapshot made;
    made.rules = std::move(rules);
    made.sensors = std::move(sensors);
    return made;
}

// Each call draws a new random id, so two slots built from the same arguments do not share one.
// Without an interval text the slot has no time limit.
inline pellanor::SwitchTimeSlot slot(
    std::vector<pellanor::SwitchAction> actions, std::optional<std::string> interval = std::nullopt)
{
    return pellanor::SwitchTimeSlot { .id = QUuid::createUuid(),
        .interval = interval ? pellanor::V1TimeInterval::parse(*interval) : std::nullopt,
        .actions = std::move(actions) };
}

inline pellanor::SwitchBinding bind(
    std::int64_t button, pellanor::ButtonEventKind event, std::vector<pellanor::SwitchTimeSlot> timeSlots)
{
    return pellanor::SwitchBinding { .button = button, .event = event, .timeSlots = std::move(timeSlots) };
}

// Status comes last here, unlike in V1Rule::make, so that it can default to enabled.
inline pellanor::V1Rule rule(std::string id, std::string name, std::vector<pellanor::V1Condition> conditions,
    std::vector<pellanor::V1Action> actions, std::string status = "enabled")
{
    return pellanor::V1Rule::make(
        std::move(id), std::move(name), std::move(status), false, std::move(conditions), std::move(actions));
}

inline pellanor::V1Condition cond(
    std::string address, pellanor::V1Operator op, std::optional<std::string> value = std::nullopt)
{
    return pellanor::V1Condition(std::move(address), op, std::move(value));
}

inline pellanor::V1Action act(std::string address, std::string_view body, std::string method = "PUT")
{
    return pellanor::V1Action::make(std::move(address), std::move(method), v1test::json(body));
}

inline pellanor::V1Sensor sensor(std::string id, std::string name, std::string type = "CLIPGenericStatus")
{
    pellanor::V1Sensor made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.type = std::move(type);
    return made;
}

// The same UUID every time, so compiled sensors and read slots compare whole.
inline QUuid fixedUuid()
{
    return QUuid(QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}"));
}

// What a bridge holds once `compiled` is written to it: sensors from `firstSensor` on, rules from `firstRule` on,
// placeholders filled with the new sensor ids, added after what `before` holds.
inline pellanor::V1Snapshot written(const pellanor::CompiledObjects &compiled, pellanor::V1Snapshot before = {},
    int firstRule = 100, int firstSensor = 50)
{
    // Sensors must come first: their keys fill `ids`, which the rules' placeholders are resolved
    // from. Two sensors and one rule get the ids 50, 51 and 100 by default. Both dereferences need
    // a value, so sensor bodies must parse and rules must resolve. Ids already in `before` are not
    // checked for clashes.
    std::map<std::string, std::string> ids;
    for (std::size_t i = 0; i < compiled.sensors.size(); ++i) {
        const std::string id = std::to_string(firstSensor + int(i));
        ids[compiled.sensors[i].key] = id;
        before.sensors.push_back(*pellanor::V1Sensor::fromJSON(id, compiled.sensors[i].body));
    }
    for (std::size_t i = 0; i < compiled.rules.size(); ++i) {
        pellanor::V1Rule rule = *pellanor::SwitchPlan::resolve(compiled.rules[i], ids);
        rule.id = std::to_string(firstRule + int(i));
        before.rules.push_back(std::move(rule));
    }
    return before;
}

}

// Lets QVariant, and so QTest data columns, hold string lists. The macro has to stand outside the
// namespace.
Q_DECLARE_METATYPE(std::vector<std::string>)

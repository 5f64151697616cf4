/*
 * Turns the record of a switch take-over into JSON text and back, and each deleted rule into a
 * saved form it can be built from again. SavedRule::of() captures a rule and rule() rebuilds one;
 * json() lays out the keys, text() prints them, and decode() checks and reads them. The key names
 * are spelled out separately in json() and decode(), so a change in one needs the same change in
 * the other.
 */
#include "pellanor/v1/SwitchTakeoverRecord.h"

#include <cmath>

#include "pellanor/json/JSONValue.h"

namespace pellanor
{

// Named, not anonymous: the library is built in batches.
namespace takeoverrecord
{

// The conversion to UTC has to come first, because the Z is appended as plain text. Milliseconds
// are dropped: 12:30:45.678 becomes 12:30:45Z, so a decoded record can differ from the one written
// when compared with ==.
QString isoSeconds(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

std::optional<std::string> textAt(const JSONObject &object, std::string_view key)
{
    const JSONValue *value = object.find(key);
    return value ? value->stringValue() : std::nullopt;
}

}

using namespace takeoverrecord;

SwitchTakeoverRecord::SavedRule SwitchTakeoverRecord::SavedRule::of(const V1Rule &rule)
{
    return { .name = rule.name.str(), .status = rule.status, .body = rule.body(true).compactString() };
}

V1Rule SwitchTakeoverRecord::SavedRule::rule() const
{
    const JSONValue json = JSONValue::parse(body).value_or(JSONValue(JSONObject {}));
    // The saved name is used only when fromJSON() yields no rule; otherwise the name comes from
    // the body.
    V1Rule rule = V1Rule::fromJSON({}, json).value_or(V1Rule::make({}, name, "enabled", false, {}, {}));
    // Any status other than "disabled" becomes "enabled".
    rule.status = status == "disabled" ? "disabled" : "enabled";
    rule.id.clear();
    return rule;
}

JSONValue SwitchTakeoverRecord::json() const
{
    JSONArray numbers;
    for (const std::int64_t button : buttons) {
        numbers.push_back(JSONValue(button));
    }
    JSONArray saved;
    for (const SavedRule &rule : deleted) {
        saved.push_back(JSONObject { { "name", rule.name }, { "status", rule.status }, { "body", rule.body } });
    }
    return JSONObject {
        { "id", id.toString(QUuid::WithoutBraces).toUpper().toStdString() },
        { "date", isoSeconds(date).toStdString() },
        { "bridgeID", bridgeID },
        { "sensorID", sensorID },
        { "switchName", switchName },
        { "buttons", std::move(numbers) },
        { "deleted", std::move(saved) },
    };
}

std::string SwitchTakeoverRecord::text() const
{
    return json().prettyString();
}

// All or nothing: one missing key, bad button or incomplete deleted rule rejects the whole record,
// so a caller never gets a partial list.
std::optional<SwitchTakeoverRecord> SwitchTakeoverRecord::decode(std::string_view utf8)
{
    const std::optional<JSONValue> json = JSONValue::parse(utf8);
    const JSONObject *object = json ? json->asObject() : nullptr;
    if (!object) {
        return std::nullopt;
    }
    const auto id = textAt(*object, "id");
    const auto date = textAt(*object, "date");
    const auto bridgeID = textAt(*object, "bridgeID");
    const auto sensorID = textAt(*object, "sensorID");
    const auto switchName = textAt(*object, "switchName");
    const JSONValue *buttons = object->find("buttons");
    const JSONValue *deleted = object->find("deleted");
    if (!id || !date || !bridgeID || !sensorID || !switchName || !buttons || !buttons->asArray() || !deleted
        || !deleted->asArray()) {
        return std::nullopt;
    }
    SwitchTakeoverRecord record;
    record.id = QUuid::fromString(QString::fromStdString(*id));
    record.date = QDateTime::fromString(QString::fromStdString(*date), Qt::ISODate);
    // Qt reports unparsable text as a null id or an invalid date, not as an error, so both are
    // checked here.
    if (record.id.isNull() || !record.date.isValid()) {
        return std::nullopt;
    }
    record.date = record.date.toUTC();
    record.bridgeID = *bridgeID;
    record.sensorID = *sensorID;
    record.switchName = *switchName;
    for (const JSONValue &button : *buttons->asArray()) {
        // Whole numbers inside the integer range only; anything else would be undefined to convert.
        const std::optional<double> number = button.doubleValue();
        // The limit lies just under 2^53, where a double still holds each whole number exactly. 2
        // passes, 2.5 does not.
        if (!number || !std::isfinite(*number) || std::trunc(*number) != *number || std::abs(*number) > 9.0e15) {
            return std::nullopt;
        }
        record.buttons.push_back(static_cast<std::int64_t>(*number));
    }
    for (const JSONValue &item : *deleted->asArray()) {
        const JSONObject *rule = item.asObject();
        // An item that is not an object leaves all three values empty, so the one check below
        // covers it too.
        const auto name = rule ? textAt(*rule, "name") : std::nullopt;
        const auto status = rule ? textAt(*rule, "status") : std::nullopt;
        const auto body = rule ? textAt(*rule, "body") : std::nullopt;
        if (!name || !status || !body) {
            return std::nullopt;
        }
        record.deleted.push_back({ .name = *name, .status = *status, .body = *body });
    }
    return record;
}

QString SwitchTakeoverRecord::fileName() const
{
    return id.toString(QUuid::WithoutBraces).toUpper() + u".json";
}

}

/*
 * Turns one resource object from an event into a short line of text. describe picks the wording by
 * event kind and, for updates and additions, relies on detail, which lets evCollect append phrases
 * chosen by the object's type and joins them with commas. The path readers give nothing when a
 * field is missing, so a partial object yields only the phrases its fields support. The list
 * handed down is the only shared state, and the order of appending is the order shown. An update
 * that yields no phrase falls back to the names of its top-level keys. Naming the resource is a
 * separate path that asks the live store.
 */
#include "features/system/SysEventSummary.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "features/system/SysFormat.h"
#include "features/system/SysStatus.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

const JSONValue *evAt(const JSONValue &data, std::string_view path)
{
    return data.findPath(path);
}

// Absent when the path is missing or its value is not a string. An empty string still counts as
// present, so callers that must not show one test for it themselves.
std::optional<QString> evStringAt(const JSONValue &data, std::string_view path)
{
    const JSONValue *value = evAt(data, path);
    if (!value || !value->asString()) {
        return std::nullopt;
    }
    return QString::fromStdString(*value->asString());
}

// The result has three states: callers rely on telling an explicit false from a field that the
// object does not carry.
std::optional<bool> evBoolAt(const JSONValue &data, std::string_view path)
{
    const JSONValue *value = evAt(data, path);
    return value ? value->boolValue() : std::nullopt;
}

// Infinity and NaN count as absent, so callers can round, format or raise to a power without
// checking again.
std::optional<double> evNumberAt(const JSONValue &data, std::string_view path)
{
    const JSONValue *value = evAt(data, path);
    const auto number = value ? value->doubleValue() : std::nullopt;
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::int64_t> evIntAt(const JSONValue &data, std::string_view path)
{
    const JSONValue *value = evAt(data, path);
    return value ? value->intValue() : std::nullopt;
}

// humanize turns underscores into spaces and capitalises the start; lowering the result makes it
// fit inside a line: "long_press" becomes "Long press", then "long press".
QString evSpoken(const QString &value)
{
    return SysFormat::humanize(value).toLower();
}

// Whole numbers as text without going through a fixed-width integer, so any finite double reads.
QString evRounded(double value)
{
    return QString::number(std::round(value), 'f', 0);
}

QString evNamed(const QString &name)
{
    return u"named \u201C"_s + name + u'\u201D';
}

// Serves single and grouped lights alike. Each field is independent, so an object with on = true
// and a brightness of 49.6 gives "on" and "50%", while one with brightness alone gives just the
// percentage.
void evLightPhrases(const JSONValue &data, QStringList &out)
{
    if (const auto on = evBoolAt(data, "on.on")) {
        out << (*on ? u"on"_s : u"off"_s);
    }
    if (const auto brightness = evNumberAt(data, "dimming.brightness")) {
        out << evRounded(*brightness) + u'%';
    }
    bool kelvin = false;
    // Comparing the optional with false skips the colour temperature only when the flag is present
    // and false. When the flag is absent, the mirek value is still used.
    if (evBoolAt(data, "color_temperature.mirek_valid") != false) {
        if (const auto mirek = evIntAt(data, "color_temperature.mirek")) {
            // Mirek is a million divided by kelvin, so 250 reads as 4000 K. The lower bound of 1
            // prevents a division by zero.
            out << evRounded(1'000'000.0 / double(std::max<std::int64_t>(*mirek, 1))) + u" K"_s;
            kelvin = true;
        }
    }
    // The xy colour is given only when no kelvin phrase was written, so the line names one colour,
    // and only when both coordinates are there. An x of 0.3127 prints as 0.313.
    if (!kelvin) {
        const auto x = evNumberAt(data, "color.xy.x");
        const auto y = evNumberAt(data, "color.xy.y");
        if (x && y) {
            out << u"colour %1, %2"_s.arg(*x, 0, 'f', 3).arg(*y, 0, 'f', 3);
        }
    }
    if (const JSONValue *points = evAt(data, "gradient.points"); points && points->asArray()) {
        out << u"gradient (%1 points)"_s.arg(points->asArray()->size());
    }
    // effects_v2 wins; the plain effects status is read only when that path holds no string.
    auto effect = evStringAt(data, "effects_v2.status.effect");
    if (!effect) {
        effect = evStringAt(data, "effects.status");
    }
    if (effect) {
        // "no_effect" already says everything as "no effect"; with the prefix it would read
        // "effect no effect".
        out << (*effect == u"no_effect"_s ? evSpoken(*effect) : u"effect "_s + evSpoken(*effect));
    }
    if (const auto timed = evStringAt(data, "timed_effects.status")) {
        out << (*timed == u"no_effect"_s ? u"timed effect ended"_s : u"timed "_s + *timed);
    }
    // A status of "none" adds no phrase, which keeps the line to what is going on.
    if (const auto dynamics = evStringAt(data, "dynamics.status"); dynamics && *dynamics != u"none"_s) {
        out << evSpoken(*dynamics);
    }
    if (const auto mode = evStringAt(data, "mode")) {
        out << (*mode == u"streaming"_s ? *mode : u"mode "_s + *mode);
    }
    if (const auto signal = evStringAt(data, "signaling.status.signal")) {
        out << u"signal "_s + *signal;
    }
}

void evMotionPhrases(const JSONValue &data, QStringList &out)
{
    // The nested report is preferred, and the flat field is the fallback. An explicit false in the
    // report counts as found, so it is not overridden by the flat field.
    auto motion = evBoolAt(data, "motion.motion_report.motion");
    if (!motion) {
        motion = evBoolAt(data, "motion.motion");
    }
    if (motion) {
        out << (*motion ? u"motion detected"_s : u"no motion"_s);
    }
    if (const auto sensitivity = evIntAt(data, "sensitivity.sensitivity")) {
        out << u"sensitivity "_s + QString::number(*sensitivity);
    }
    // The algorithm is named only if neither motion nor sensitivity gave a phrase. This relies on
    // the list being empty on entry, as it is when detail starts the collection.
    if (out.isEmpty()) {
        if (const auto algorithm = evStringAt(data, "algorithm_mode")) {
            out << u"algorithm "_s + *algorithm;
        }
    }
}

// Builds a single phrase joined by spaces, so that the comma-joined line keeps one turn together:
// action "start", direction "clock_wise" and 30 steps give "start clock wise 30 steps".
void evRotaryPhrase(const JSONValue &data, QStringList &out)
{
    const JSONValue *report = evAt(data, "relative_rotary.rotary_report");
    if (!report) {
        report = evAt(data, "relative_rotary.last_event");
    }
    if (!report) {
        return;
    }
    QStringList parts;
    if (const auto action = evStringAt(*report, "action"); action && !action->isEmpty()) {
        parts << *action;
    }
    if (auto direction = evStringAt(*report, "rotation.direction")) {
        direction->replace(u'_', u' ');
        if (!direction->isEmpty()) {
            parts << *direction;
        }
    }
    if (const auto steps = evIntAt(*report, "rotation.steps")) {
        parts << QString::number(*steps) + u" steps"_s;
    }
    out << parts.join(u' ');
}

// Chooses the fields to read from the object's own "type" text. A type without a case appends
// nothing, which is what lets detail and describe apply their fallbacks.
void evCollect(const JSONValue &data, QStringList &out)
{
    const std::string *typeName = data.find("type") ? data.find("type")->asString() : nullptr;
    const ResourceType type = ResourceType::fromRawValue(typeName ? std::string_view(*typeName) : std::string_view());
    switch (type.value()) {
    case ResourceType::light:
    case ResourceType::groupedLight:
        evLightPhrases(data, out);
        break;
    case ResourceType::room:
    case ResourceType::zone:
        // The presence of the member list is enough for the phrase; its contents are not read.
        if (evAt(data, "children")) {
            out << u"members changed"_s;
        }
        if (const auto name = evStringAt(data, "metadata.name")) {
            out << evNamed(*name);
        }
        break;
    case ResourceType::scene:
        // The active status takes precedence, and last_recall is consulted only when there is no
        // such string. "static" reads "active (static)", while "inactive" stands alone because the
        // wrapper would contradict it.
        if (const auto active = evStringAt(data, "status.active")) {
            out << (*active == u"inactive"_s ? *active : u"active ("_s + evSpoken(*active) + u')');
        } else if (evAt(data, "status.last_recall")) {
            out << u"recalled"_s;
        }
        if (evAt(data, "actions")) {
            out << u"actions changed"_s;
        }
        if (const auto name = evStringAt(data, "metadata.name")) {
            out << evNamed(*name);
        }
        break;
    case ResourceType::smartScene:
        if (const auto state = evStringAt(data, "state")) {
            out << *state;
        }
        break;
    case ResourceType::device:
        if (const auto name = evStringAt(data, "metadata.name")) {
            out << evNamed(*name);
        }
        if (const auto product = evStringAt(data, "product_data.name")) {
            out << *product;
        }
        break;
    case ResourceType::devicePower:
        if (const auto level = evIntAt(data, "power_state.battery_level")) {
            out << u"battery "_s + QString::number(*level) + u'%';
        }
        // The battery state is mentioned only when it departs from "normal"; the percentage does
        // not depend on it.
        if (const auto state = evStringAt(data, "power_state.battery_state"); state && *state != u"normal"_s) {
            out << *state;
        }
        break;
    case ResourceType::zigbeeConnectivity:
    case ResourceType::zgpConnectivity:
        if (const auto status = evStringAt(data, "status")) {
            out << SysZigbeeStatusStyle::label(*status).toLower();
        }
        break;
    case ResourceType::zigbeeDeviceDiscovery:
        if (const auto status = evStringAt(data, "status")) {
            out << (*status == u"active"_s ? u"searching"_s : *status);
        }
        break;
    case ResourceType::deviceSoftwareUpdate:
        if (const auto state = evStringAt(data, "state")) {
            out << SysUpdateState::label(*state).toLower();
        }
        break;
    case ResourceType::motion:
    case ResourceType::cameraMotion:
    case ResourceType::groupedMotion:
    case ResourceType::convenienceAreaMotion:
    case ResourceType::securityAreaMotion:
        evMotionPhrases(data, out);
        break;
    case ResourceType::temperature: {
        auto celsius = evNumberAt(data, "temperature.temperature_report.temperature");
        if (!celsius) {
            celsius = evNumberAt(data, "temperature.temperature");
        }
        // The check matters because the formatter returns a dash for an absent value, and that
        // dash would count as a phrase and suppress the fallbacks.
        if (celsius) {
            out << SysFormat::temperature(celsius);
        }
        break;
    }
    case ResourceType::lightLevel:
    case ResourceType::groupedLightLevel: {
        auto level = evNumberAt(data, "light.light_level_report.light_level");
        if (!level) {
            level = evNumberAt(data, "light.light_level");
        }
        if (level) {
            // The level is logarithmic: 10,000 steps are a factor of ten, starting from 1 lx at
            // level 1. A level of 20,001 gives 10 to the power of 2, so 100 lx.
            out << SysFormat::lux(std::pow(10.0, (*level - 1.0) / 10'000.0));
        }
        break;
    }
    case ResourceType::button: {
        auto event = evStringAt(data, "button.button_report.event");
        if (!event) {
            event = evStringAt(data, "button.last_event");
        }
        if (event) {
            out << evSpoken(*event);
        }
        break;
    }
    case ResourceType::relativeRotary:
        evRotaryPhrase(data, out);
        break;
    case ResourceType::contact:
        if (const auto state = evStringAt(data, "contact_report.state")) {
            out << (*state == u"no_contact"_s ? u"open"_s : u"closed"_s);
        }
        break;
    case ResourceType::tamper:
        if (const JSONValue *reports = evAt(data, "tamper_reports"); reports && reports->asArray()) {
            const auto &list = *reports->asArray();
            // Only the last report in the list is read. The emptiness check must come first, since
            // back() on an empty list is undefined.
            if (!list.empty()) {
                const auto state = evStringAt(list.back(), "state");
                out << (state == u"tampered"_s ? u"tampered"_s : u"not tampered"_s);
            }
        }
        break;
    case ResourceType::entertainmentConfiguration:
        if (const auto status = evStringAt(data, "status")) {
            out << (*status == u"active"_s ? u"streaming started"_s : u"streaming "_s + *status);
        }
        break;
    case ResourceType::behaviorInstance:
        if (const auto enabled = evBoolAt(data, "enabled")) {
            out << (*enabled ? u"enabled"_s : u"disabled"_s);
        }
        if (const auto status = evStringAt(data, "status")) {
            out << *status;
        }
        break;
    case ResourceType::motionAreaConfiguration:
        if (const auto health = evStringAt(data, "health")) {
            out << u"health "_s + *health;
        }
        if (const auto enabled = evBoolAt(data, "enabled")) {
            out << (*enabled ? u"enabled"_s : u"disabled"_s);
        }
        break;
    default:
        break;
    }
}

// Last resort for an update: lists the top-level keys, leaving out those that identify the
// resource. An object with id, type, speed and mode gives "changed mode, speed"; one with nothing
// but skipped keys, or a value that is not an object, gives "updated".
QString evChangedKeys(const JSONValue &data)
{
    const pellanor::JSONObject *object = data.asObject();
    if (!object) {
        return u"updated"_s;
    }
    static const std::string_view skipped[] = { "id", "id_v1", "type", "owner", "service_id" };
    QStringList keys;
    for (const auto &[key, value] : *object) {
        if (std::find(std::begin(skipped), std::end(skipped), key.view()) == std::end(skipped)) {
            keys << QString::fromStdString(key.str());
        }
    }
    if (keys.isEmpty()) {
        return u"updated"_s;
    }
    // The object keeps its keys in byte order; UTF-16 order can differ only outside the BMP.
    std::sort(keys.begin(), keys.end());
    return u"changed "_s + keys.join(u", "_s);
}

}

std::optional<QString> SysEventSummary::detail(const JSONValue &data)
{
    QStringList phrases;
    evCollect(data, phrases);
    // An enabled flag is used for any type, but only when the type's own fields said nothing, so
    // it never lengthens an existing line.
    if (phrases.isEmpty()) {
        if (const auto enabled = evBoolAt(data, "enabled")) {
            phrases << (*enabled ? u"enabled"_s : u"disabled"_s);
        }
    }
    if (phrases.isEmpty()) {
        return std::nullopt;
    }
    return phrases.join(u", "_s);
}

QString SysEventSummary::describe(const JSONValue &data, pellanor::HueEvent::Kind kind)
{
    using Kind = pellanor::HueEvent::Kind;
    switch (kind) {
    case Kind::update:
        // The argument of value_or is evaluated even when detail returned text; evChangedKeys only
        // reads the data, so this costs time but changes nothing.
        return detail(data).value_or(evChangedKeys(data));
    case Kind::add: {
        const auto said = detail(data);
        return said ? u"added \u2014 "_s + *said : u"added"_s;
    }
    case Kind::delete_:
        return u"removed"_s;
    case Kind::error:
        if (const auto text = evStringAt(data, "error")) {
            return u"error: "_s + *text;
        }
        return u"error"_s;
    }
    // Reached only for a kind outside the enumerators handled above.
    return u"updated"_s;
}

QString SysEventSummary::name(const pellanor::ResourceRef &ref, pellanor::BridgeConnection &bridge)
{
    const QString base = QString::fromStdString(pellanor::resourceName(bridge, ref));
    if (ref.rtype == ResourceType::button) {
        if (const JSONValue *button = bridge.bucket(ref.rtype).find(ref.rid)) {
            const JSONValue *control = button->findPath("metadata.control_id");
            // The suffix needs a control id that reads both as a number and as an integer;
            // otherwise the plain name is returned. An id of 2 turns "Dimmer" into "Dimmer ·
            // Button 2".
            if (control && control->doubleValue()) {
                if (const auto id = control->intValue()) {
                    return base + u" \u00B7 Button "_s + QString::number(*id);
                }
            }
        }
        return base;
    }
    if (ref.rtype == ResourceType::bridgeHome) {
        return u"Home"_s;
    }
    return base;
}

}

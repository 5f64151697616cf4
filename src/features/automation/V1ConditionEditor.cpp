/*
 * Edits one condition, made of an address, an operator and an optional value, and shows just the
 * controls that suit it. The free functions keep the three parts consistent and supply the popup
 * entries; the widget holds the condition in m_condition. Handlers change m_condition, directly or
 * through chooseAddress() and setConditionOperator(), and end in edited(), which refreshes and
 * then emits conditionEdited. refresh() derives everything on screen from the condition and the
 * store's current snapshot, and also runs when the snapshot changes. m_raw is the one extra piece
 * of state: it keeps the raw address field open even when the address could be shown by a popup.
 */
#include "features/automation/V1ConditionEditor.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutomationTimeControls.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/ButtonEventPicker.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/Buttons.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Address;
using pellanor::V1Condition;
using pellanor::V1Duration;
using pellanor::V1Operator;
using pellanor::V1ResourceKind;
using pellanor::V1Snapshot;
using pellanor::V1TimeInterval;
namespace Catalog = pellanor::V1AttributeCatalog;

namespace vantrelisk
{

namespace
{

// These three compare with a value of the attribute's own type. The others take a duration, a time
// interval or nothing, so setConditionAddress checks the value against the type only for these.
bool isComparisonOperator(V1Operator op)
{
    return op == V1Operator::eq || op == V1Operator::gt || op == V1Operator::lt;
}

// The value a comparison starts from on that address.
std::string comparisonDefault(const V1Address &address)
{
    // Tested ahead of the type, since the plain integer default would be "0". setConditionAddress
    // uses the same "1002" and has to stay in step.
    if (address.leaf() == "buttonevent") {
        return "1002";
    }
    switch (Catalog::valueType(address)) {
    case Catalog::ValueType::boolean:
        return "true";
    case Catalog::ValueType::integer:
        return "0";
    case Catalog::ValueType::string:
        return {};
    }
    return {};
}

// Gives an empty type when there is no id or the snapshot does not hold the sensor; callers hand
// that on to the catalog as it is.
std::string conditionSensorType(const V1Snapshot &snapshot, const std::optional<std::string> &id)
{
    const pellanor::V1Sensor *sensor = id ? snapshot.sensor(*id) : nullptr;
    return sensor ? sensor->type.str() : std::string();
}

// A type for which the catalog lists nothing still needs an attribute for its address, hence the
// fixed fallback.
std::string conditionFirstAttribute(const std::string &type)
{
    const std::vector<std::string> attributes = Catalog::conditionAttributes(type);
    return attributes.empty() ? std::string("state/lastupdated") : attributes.front();
}

// The sensor popup uses this for one section and its negation for Other, so dropping a type from
// the list moves its sensors to another section and does not lose them.
bool isMotionOrLight(std::string_view type)
{
    return type == "ZLLPresence" || type == "ZLLLightLevel" || type == "ZLLTemperature" || type == "Daylight";
}

}

// The titles are also keys: the constructor puts them into the subject popup and
// conditionSubjectKindFromRaw compares against them. They must therefore differ from one another.
QString rawValue(AutoConditionSubjectKind kind)
{
    switch (kind) {
    case AutoConditionSubjectKind::sensor:
        return u"Sensor"_s;
    case AutoConditionSubjectKind::group:
        return u"Room / group"_s;
    case AutoConditionSubjectKind::light:
        return u"Light"_s;
    case AutoConditionSubjectKind::time:
        return u"Time of day"_s;
    case AutoConditionSubjectKind::schedule:
        return u"Schedule"_s;
    case AutoConditionSubjectKind::raw:
        return u"Raw address"_s;
    }
    return {};
}

// Goes through the same titles rawValue gives, so the two cannot drift apart; a text that is no
// title gives nullopt.
std::optional<AutoConditionSubjectKind> conditionSubjectKindFromRaw(const QString &title)
{
    for (const AutoConditionSubjectKind kind : allConditionSubjectKinds) {
        if (rawValue(kind) == title) {
            return kind;
        }
    }
    return std::nullopt;
}

AutoConditionSubjectKind conditionSubjectKind(const V1Address &address)
{
    if (!address.kind) {
        return AutoConditionSubjectKind::raw;
    }
    switch (*address.kind) {
    case V1ResourceKind::sensors:
        return AutoConditionSubjectKind::sensor;
    case V1ResourceKind::groups:
        return AutoConditionSubjectKind::group;
    case V1ResourceKind::lights:
        return AutoConditionSubjectKind::light;
    case V1ResourceKind::schedules:
        return AutoConditionSubjectKind::schedule;
    case V1ResourceKind::config:
        // The configuration counts as a time condition for its localtime alone. Any other
        // configuration address has no controls of its own and is shown as raw text.
        return address.leaf() == "localtime" ? AutoConditionSubjectKind::time : AutoConditionSubjectKind::raw;
    default:
        return AutoConditionSubjectKind::raw;
    }
}

// Moves the condition to another address and changes as little of the rest as possible. The
// address is stored first because setConditionOperator reads it to pick a default; the operator is
// settled next, since it decides whether the value has to match the attribute's type.
void setConditionAddress(V1Condition &condition, const V1Address &address)
{
    condition.address = address.path();
    const std::vector<V1Operator> allowed = Catalog::operators(address);
    // An operator the new address also allows is kept. Otherwise the first allowed one is taken,
    // or eq when the catalog allows none.
    if (std::ranges::find(allowed, condition.op()) == allowed.end()) {
        setConditionOperator(condition, allowed.empty() ? V1Operator::eq : allowed.front());
    }
    // Durations and intervals do not depend on the attribute: a ddx with "PT00:00:10" keeps its
    // value on the new address.
    if (!isComparisonOperator(condition.op())) {
        return;
    }
    switch (Catalog::valueType(address)) {
    case Catalog::ValueType::boolean:
        // An empty optional is unequal to any string, so a missing value also ends up as "true".
        // Moving eq "5" to a boolean attribute gives "true" as well.
        if (condition.value != "true" && condition.value != "false") {
            condition.value = "true";
        }
        break;
    case Catalog::ValueType::integer:
        // The value is tested for presence before it is dereferenced. Any text that parses as an
        // integer is kept, while "true" carried over from a boolean attribute becomes "1002" on a
        // button event and "0" elsewhere.
        if (!condition.value || !pellanor::v1ParseInteger(*condition.value)) {
            condition.value = address.leaf() == "buttonevent" ? "1002" : "0";
        }
        break;
    case Catalog::ValueType::string:
        break;
    }
}

// Sets the operator and replaces the value only when it has the wrong form for it. Switching
// between operators of one group, such as ddx and stable, keeps what the user entered.
void setConditionOperator(V1Condition &condition, V1Operator op)
{
    condition.setOp(op);
    const std::optional<std::string> &value = condition.value;
    switch (op) {
    case V1Operator::eq:
    case V1Operator::gt:
    case V1Operator::lt:
        // Only a missing value, a duration or an interval is replaced, so going from eq "5" to gt
        // keeps "5". Going from ddx "PT00:00:10" to eq on a boolean attribute gives "true".
        if (!value || V1Duration::parse(*value) || V1TimeInterval::parse(*value)) {
            condition.value = comparisonDefault(condition.parsedAddress());
        }
        break;
    case V1Operator::dx:
        // Emptied, not set to an empty string, so the condition carries no value at all.
        condition.value.reset();
        break;
    case V1Operator::ddx:
    case V1Operator::stable:
    case V1Operator::notStable:
        if (!value || !V1Duration::parse(*value)) {
            // Ten seconds, the same as refresh() shows for a value it cannot parse.
            condition.value = "PT00:00:10";
        }
        break;
    case V1Operator::in:
    case V1Operator::notIn:
        if (!value || !V1TimeInterval::parse(*value)) {
            // The same 7 to 22 o'clock that conditionShownInterval falls back to; changing one
            // calls for changing the other.
            condition.value = "T07:00:00/T22:00:00";
        }
        break;
    }
}

// Gives a starting address when the user picks a subject. An empty list still yields an address,
// with a fixed id, so the popups have something to show; conditionSensorEntries then marks such a
// sensor as missing.
std::optional<V1Address> defaultConditionAddress(const AutomationContext &ctx, AutoConditionSubjectKind kind)
{
    const V1Snapshot &snapshot = ctx.store->snapshot();
    switch (kind) {
    case AutoConditionSubjectKind::sensor: {
        const auto &sensors = snapshot.sensors;
        const auto sw = std::ranges::find_if(sensors, [](const pellanor::V1Sensor &s) { return s.isSwitch(); });
        // A switch is preferred, then the first sensor of any sort, then null, for which id "1"
        // and an empty type are used.
        const pellanor::V1Sensor *sensor = sw != sensors.end() ? &*sw : (sensors.empty() ? nullptr : &sensors.front());
        return V1Address(V1ResourceKind::sensors, sensor ? sensor->id : std::string("1"),
            conditionFirstAttribute(sensor ? sensor->type.str() : std::string()));
    }
    case AutoConditionSubjectKind::group: {
        const std::vector<pellanor::V1Group> groups = ctx.pickerGroups();
        return V1Address(V1ResourceKind::groups, groups.empty() ? std::string("0") : groups.front().id, "state/any_on");
    }
    case AutoConditionSubjectKind::light:
        return V1Address(V1ResourceKind::lights,
            snapshot.lights.empty() ? std::string("1") : snapshot.lights.front().id, "state/on");
    case AutoConditionSubjectKind::time:
        // The configuration is a single resource, so its address has no id.
        return V1Address(V1ResourceKind::config, std::nullopt, "localtime");
    case AutoConditionSubjectKind::schedule:
        return V1Address(V1ResourceKind::schedules,
            snapshot.schedules.empty() ? std::string("1") : snapshot.schedules.front().id, "localtime");
    case AutoConditionSubjectKind::raw:
        // Nullopt tells chooseKind() to leave the current address alone, so that the user goes on
        // from it as text.
        return std::nullopt;
    }
    return std::nullopt;
}

std::string conditionAttributeForSensor(
    const V1Snapshot &snapshot, const std::string &sensorID, const std::string &currentAttribute)
{
    const std::string type = conditionSensorType(snapshot, sensorID);
    const std::vector<std::string> attributes = Catalog::conditionAttributes(type);
    // Going from one motion sensor to another of the same type keeps the chosen attribute. Only
    // the catalog's list for the type counts here, not the state attributes the sensor itself
    // reports.
    if (std::ranges::find(attributes, currentAttribute) != attributes.end()) {
        return currentAttribute;
    }
    return conditionFirstAttribute(type);
}

std::vector<PopupEntry> conditionSensorEntries(const V1Snapshot &snapshot, const V1Address &address)
{
    std::vector<PopupEntry> entries;
    // The condition may name a sensor that is no longer there. An entry such as "Sensor 7
    // (missing)" keeps its id in the popup, so the popup does not seem to name another sensor.
    if (!address.id || !snapshot.sensor(*address.id)) {
        const QString id = address.id ? toQString(*address.id) : QString();
        entries.push_back(PopupEntry::choice(u"Sensor "_s + (address.id ? id : u"?"_s) + u" (missing)"_s, id));
    }
    const auto section = [&](const QString &title, auto test) {
        bool first = true;
        for (const pellanor::V1Sensor &sensor : snapshot.sensors) {
            if (!test(sensor)) {
                continue;
            }
            // The header is added along with the first match, so a section without sensors leaves
            // no header behind.
            if (first) {
                entries.push_back(PopupEntry::header(title));
                first = false;
            }
            entries.push_back(PopupEntry::choice(toQString(sensor.name), toQString(sensor.id)));
        }
    };
    section(u"Switches"_s, [](const pellanor::V1Sensor &s) { return s.isSwitch(); });
    section(u"Motion & light"_s, [](const pellanor::V1Sensor &s) { return isMotionOrLight(s.type); });
    section(u"CLIP sensors"_s, [](const pellanor::V1Sensor &s) { return s.isCLIP(); });
    // The exact complement of the three tests above, so that no sensor is left out. A new section
    // needs its test negated here too, or its sensors would be listed twice.
    section(u"Other"_s,
        [](const pellanor::V1Sensor &s) { return !s.isSwitch() && !isMotionOrLight(s.type) && !s.isCLIP(); });
    return entries;
}

std::vector<PopupEntry> conditionScheduleEntries(const V1Snapshot &snapshot, const V1Address &address)
{
    std::vector<PopupEntry> entries;
    for (const pellanor::V1Schedule &schedule : snapshot.schedules) {
        entries.push_back(PopupEntry::choice(toQString(schedule.name), toQString(schedule.id)));
    }
    // As with sensors, an id the snapshot does not know keeps an entry, here after the known ones.
    // Without an id the label reads "Schedule ?" and the value is empty.
    if (!snapshot.schedule(address.id.value_or(std::string()))) {
        const QString id = toQString(address.id.value_or(std::string()));
        entries.push_back(PopupEntry::choice(u"Schedule "_s + (address.id ? id : u"?"_s), id));
    }
    return entries;
}

std::vector<std::string> conditionAttributesOffered(
    const V1Snapshot &snapshot, AutoConditionSubjectKind kind, const V1Address &address)
{
    switch (kind) {
    case AutoConditionSubjectKind::sensor: {
        std::vector<std::string> attributes = Catalog::conditionAttributes(conditionSensorType(snapshot, address.id));
        if (const pellanor::V1Sensor *sensor = address.id ? snapshot.sensor(*address.id) : nullptr) {
            // The sensor's own state attributes follow the catalog's, with the prefix that
            // addresses use. The two lists may overlap; conditionAttributeEntries removes the
            // repeats.
            for (const std::string &key : sensor->stateAttributes()) {
                attributes.push_back("state/" + key);
            }
        }
        return attributes;
    }
    case AutoConditionSubjectKind::group:
        return Catalog::groupConditionAttributes;
    case AutoConditionSubjectKind::light:
        return Catalog::lightConditionAttributes;
    case AutoConditionSubjectKind::schedule:
        return Catalog::scheduleConditionAttributes;
    case AutoConditionSubjectKind::time:
    // These subjects have no attribute popup, so there is nothing to offer.
    case AutoConditionSubjectKind::raw:
        return {};
    }
    return {};
}

// Puts the current attribute first, so it can be shown even if it is not on offer, and lists each
// attribute once. With "state/on" as current and "state/on" and "state/bri" offered, the result is
// two entries.
std::vector<PopupEntry> conditionAttributeEntries(const std::string &current, const std::vector<std::string> &offered)
{
    std::vector<std::string> seen;
    std::vector<PopupEntry> entries;
    const auto add = [&](const std::string &attribute) {
        if (attribute.empty() || std::ranges::find(seen, attribute) != seen.end()) {
            return;
        }
        seen.push_back(attribute);
        const QString value = toQString(attribute);
        // The prefix is removed from a copy, for the label only: the user reads "presence" while
        // the entry's value stays "state/presence".
        entries.push_back(PopupEntry::choice(QString(value).remove(u"state/"_s), value));
    };
    add(current);
    std::ranges::for_each(offered, add);
    return entries;
}

std::vector<V1Operator> conditionOperatorRows(const V1Condition &condition)
{
    std::vector<V1Operator> rows = Catalog::operators(condition.parsedAddress());
    // An operator the catalog does not allow here is put in front and not dropped, so the popup
    // shows what the condition really holds.
    if (std::ranges::find(rows, condition.op()) == rows.end()) {
        rows.insert(rows.begin(), condition.op());
    }
    return rows;
}

ConditionValueEditor conditionValueEditor(const V1Condition &condition)
{
    const V1Address address = condition.parsedAddress();
    switch (condition.op()) {
    case V1Operator::eq:
        // Comes before the type test, and under eq only: with gt or lt a button event is compared
        // as a plain number, which takes the text field.
        if (address.leaf() == "buttonevent") {
            return ConditionValueEditor::buttonEvent;
        }
        if (Catalog::valueType(address) == Catalog::ValueType::boolean) {
            return ConditionValueEditor::boolean;
        }
        return ConditionValueEditor::text;
    case V1Operator::gt:
    case V1Operator::lt:
        return ConditionValueEditor::text;
    case V1Operator::dx:
        return ConditionValueEditor::none;
    case V1Operator::ddx:
    case V1Operator::stable:
    case V1Operator::notStable:
        return ConditionValueEditor::duration;
    case V1Operator::in:
    case V1Operator::notIn:
        return ConditionValueEditor::timeRange;
    }
    return ConditionValueEditor::none;
}

// What the range controls show, and the base for changing one part of it. A missing or unreadable
// value gives 07:00 to 22:00 without days; nothing is stored until the user edits.
V1TimeInterval conditionShownInterval(const std::optional<std::string> &value)
{
    if (value) {
        if (auto interval = V1TimeInterval::parse(*value)) {
            return *interval;
        }
    }
    return { .weekdays = std::nullopt, .from = { .hour = 7 }, .to = { .hour = 22 } };
}

bool conditionIntervalHasDays(const V1TimeInterval &interval)
{
    // All seven days count as no restriction. Switching on the last missing day therefore clears
    // the Days box and hides the toggles at the next refresh.
    return interval.weekdays && interval.weekdays->rawValue != pellanor::V1Weekdays::all;
}

// Creates the controls for every subject and operator once; refresh() only shows, hides and fills
// them. The time range's controls are children of m_range, so it must be constructed before them,
// and hiding it hides them all.
V1ConditionEditor::V1ConditionEditor(const AutomationContext &ctx, V1Condition condition, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_condition(std::move(condition))
    , m_subject(namedPopup(u"subject"_s, this))
    , m_sensor(namedPopup(u"sensor"_s, this, 240))
    , m_group(new V1GroupPicker(ctx, {}, true, this))
    , m_light(namedPopup(u"light"_s, this, 220))
    , m_time(new QLabel(u"Bridge local time"_s, this))
    , m_schedule(namedPopup(u"schedule"_s, this, 220))
    , m_rawAddress(new QLineEdit(this))
    , m_attribute(namedPopup(u"attribute"_s, this))
    , m_remove(new QToolButton(this))
    , m_operator(namedPopup(u"operator"_s, this))
    , m_buttonEvent(new ButtonEventPicker(this))
    , m_bool(new AutoSegmented({ { u"true"_s, u"true"_s }, { u"false"_s, u"false"_s } }, 130, this))
    , m_text(new QLineEdit(this))
    , m_duration(new AutoDurationField({}, this))
    , m_range(new QWidget(this))
    , m_from(new AutoTimeOfDayPicker({}, m_range))
    , m_to(new AutoTimeOfDayPicker({}, m_range))
    , m_days(new QCheckBox(u"Days"_s, m_range))
    , m_weekdays(new AutoWeekdayToggles(m_range))
    , m_phrase(new AutoPhraseText({}, textFont(TextStyle::caption), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto *subjectRow = new QHBoxLayout;
    subjectRow->setSpacing(8);
    // refresh() selects int(kind) as the index, so allConditionSubjectKinds must list the kinds in
    // the order of the enum, starting from 0.
    for (const AutoConditionSubjectKind kind : allConditionSubjectKinds) {
        m_subject->addItem(rawValue(kind));
    }
    m_subject->setAccessibleName(u"Subject"_s);
    m_group->setObjectName(u"group"_s);
    m_group->setMaximumWidth(220);
    setTextRole(m_time, Theme::secondaryLabel);
    m_rawAddress->setObjectName(u"rawAddress"_s);
    m_rawAddress->setPlaceholderText(u"/sensors/1/state/presence"_s);
    m_rawAddress->setFont(monospacedFont(13));
    m_rawAddress->setMinimumWidth(240);
    m_remove->setObjectName(u"remove"_s);
    m_remove->setIcon(symbolIcon(u"minus.circle.fill", Theme::color(Theme::red, palette())));
    m_remove->setAutoRaise(true);
    setSymbolHelp(m_remove, u"Remove condition"_s);
    // Hidden widgets take no room in the layout, so the subject controls can share one row and the
    // visible ones close up.
    for (QWidget *widget : std::initializer_list<QWidget *> {
             m_subject, m_sensor, m_group, m_light, m_time, m_schedule, m_rawAddress, m_attribute }) {
        subjectRow->addWidget(widget);
    }
    subjectRow->addStretch(1);
    subjectRow->addWidget(m_remove);
    column->addLayout(subjectRow);

    auto *operatorRow = new QHBoxLayout;
    operatorRow->setSpacing(8);
    m_operator->setAccessibleName(u"Operator"_s);
    m_text->setObjectName(u"value"_s);
    m_text->setPlaceholderText(u"value"_s);
    m_text->setFixedWidth(140);
    m_bool->setObjectName(u"boolValue"_s);
    m_duration->setObjectName(u"duration"_s);
    m_range->setObjectName(u"timeRange"_s);
    auto *rangeRow = new QHBoxLayout(m_range);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    rangeRow->setSpacing(8);
    rangeRow->addWidget(m_from);
    rangeRow->addWidget(new QLabel(u"to"_s, m_range));
    rangeRow->addWidget(m_to);
    rangeRow->addWidget(m_days);
    rangeRow->addWidget(m_weekdays);
    for (QWidget *widget :
        std::initializer_list<QWidget *> { m_operator, m_buttonEvent, m_bool, m_text, m_duration, m_range }) {
        operatorRow->addWidget(widget);
    }
    operatorRow->addStretch(1);
    column->addLayout(operatorRow);

    setTextRole(m_phrase, Theme::secondaryLabel);
    column->addWidget(m_phrase);

    // The popups are connected through activated, which reports the user's choice and not an index
    // set in code. refresh() can refill them without starting another edit.
    connect(m_subject, &QComboBox::activated, this, [this](int index) {
        if (const auto kind = conditionSubjectKindFromRaw(m_subject->itemText(index))) {
            chooseKind(*kind);
        }
    });
    connect(m_sensor, &QComboBox::activated, this, [this](int index) {
        const std::string id = pellanor::toStdString(popupValue(*m_sensor, index));
        // Sensors offer different attributes by type, so the current one has to be checked against
        // the new sensor. Groups, lights and schedules each share one list, and their handlers
        // below pass the attribute on unchanged.
        const std::string attribute
            = conditionAttributeForSensor(m_ctx.store->snapshot(), id, m_condition.parsedAddress().attribute);
        chooseAddress(V1Address(V1ResourceKind::sensors, id, attribute));
    });
    connect(m_group, &V1GroupPicker::selectionEdited, this, [this](const QString &id) {
        chooseAddress(
            V1Address(V1ResourceKind::groups, pellanor::toStdString(id), m_condition.parsedAddress().attribute));
    });
    connect(m_light, &QComboBox::activated, this, [this](int index) {
        chooseAddress(V1Address(V1ResourceKind::lights, pellanor::toStdString(popupValue(*m_light, index)),
            m_condition.parsedAddress().attribute));
    });
    connect(m_schedule, &QComboBox::activated, this, [this](int index) {
        chooseAddress(V1Address(V1ResourceKind::schedules, pellanor::toStdString(popupValue(*m_schedule, index)),
            m_condition.parsedAddress().attribute));
    });
    connect(m_attribute, &QComboBox::activated, this, [this](int index) {
        const V1Address current = m_condition.parsedAddress();
        // An address without a kind has nothing to attach an attribute to, and the optional must
        // not be dereferenced.
        if (current.kind) {
            chooseAddress(V1Address(*current.kind, current.id, pellanor::toStdString(popupValue(*m_attribute, index))));
        }
    });
    connect(m_rawAddress, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Written straight into the condition, without setConditionAddress. Half an address passes
        // by while the user types, and adjusting to it would throw away the operator and value.
        m_condition.address = pellanor::toStdString(text);
        edited();
    });
    connect(m_remove, &QToolButton::clicked, this, &V1ConditionEditor::removeRequested);
    connect(m_operator, &QComboBox::activated, this, [this](int index) {
        // The popup's value is the operator's raw text, which is parsed back here; a text that is
        // no operator is ignored.
        if (const auto op = pellanor::v1OperatorFromRaw(pellanor::toStdString(popupValue(*m_operator, index)))) {
            setConditionOperator(m_condition, *op);
            edited();
        }
    });
    connect(m_buttonEvent, &ButtonEventPicker::valueEdited, this, [this](const std::optional<std::string> &value) {
        m_condition.value = value;
        edited();
    });
    connect(m_bool, &AutoSegmented::valueChosen, this, [this](const QString &value) {
        m_condition.value = pellanor::toStdString(value);
        edited();
    });
    connect(m_text, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_condition.value = pellanor::toStdString(text);
        edited();
    });
    connect(m_duration, &AutoDurationField::durationEdited, this, [this](const V1Duration &duration) {
        m_condition.value = duration.v1();
        edited();
    });
    connect(m_from, &AutoTimeOfDayPicker::timeEdited, this, [this](const pellanor::V1TimeOfDay &time) {
        // Starts from the interval on screen, so changing the start keeps the end and the days. If
        // the value could not be read, this first edit stores the fallback together with the
        // change.
        V1TimeInterval interval = conditionShownInterval(m_condition.value);
        interval.from = time;
        writeInterval(interval);
    });
    connect(m_to, &AutoTimeOfDayPicker::timeEdited, this, [this](const pellanor::V1TimeOfDay &time) {
        V1TimeInterval interval = conditionShownInterval(m_condition.value);
        interval.to = time;
        writeInterval(interval);
    });
    connect(m_days, &QCheckBox::clicked, this, [this](bool on) {
        V1TimeInterval interval = conditionShownInterval(m_condition.value);
        // Ticking starts from the weekdays constant. Starting from all days would clear the box
        // again, since conditionIntervalHasDays takes that as no restriction.
        interval.weekdays = on ? std::optional(pellanor::V1Weekdays(pellanor::V1Weekdays::weekdays)) : std::nullopt;
        writeInterval(interval);
    });
    connect(m_weekdays, &AutoWeekdayToggles::daysEdited, this, [this](pellanor::V1Weekdays days) {
        V1TimeInterval interval = conditionShownInterval(m_condition.value);
        interval.weekdays = days;
        writeInterval(interval);
    });
    connect(m_ctx.store, &pellanor::V1Datastore::snapshotChanged, this, &V1ConditionEditor::refresh);
    refresh();
}

// Shows the caller's condition without emitting. m_raw is left as it is, so an editor switched to
// the raw address stays in that mode.
void V1ConditionEditor::setCondition(const V1Condition &condition)
{
    m_condition = condition;
    refresh();
}

AutoConditionSubjectKind V1ConditionEditor::shownKind() const
{
    // m_raw goes first because a typed address such as /sensors/1/state/presence parses as a
    // sensor, and the text field would give way to popups. Without m_raw, an address that fits no
    // other subject still shows as raw.
    return m_raw ? AutoConditionSubjectKind::raw : conditionSubjectKind(m_condition.parsedAddress());
}

void V1ConditionEditor::edited()
{
    // Refreshing comes before the signal, so a listener finds the controls already in line with
    // the condition.
    refresh();
    emit conditionEdited();
}

void V1ConditionEditor::chooseKind(AutoConditionSubjectKind kind)
{
    // Must be set before edited(), whose refresh asks shownKind(). For the raw subject the address
    // does not change, so this flag is all that opens the text field.
    m_raw = kind == AutoConditionSubjectKind::raw;
    if (const auto address = defaultConditionAddress(m_ctx, kind)) {
        setConditionAddress(m_condition, *address);
    }
    edited();
}

// The popups for sensor, group, light, schedule and attribute come through here, so the operator
// and value are adjusted to the new address before anyone hears of the edit.
void V1ConditionEditor::chooseAddress(const V1Address &address)
{
    setConditionAddress(m_condition, address);
    edited();
}

void V1ConditionEditor::writeInterval(const V1TimeInterval &interval)
{
    m_condition.value = interval.v1();
    edited();
}

// Derives the whole display from m_condition and the snapshot and never writes to the condition.
// Fallbacks shown for a missing value thus remain display only, and no setter used here may come
// back as an edit.
void V1ConditionEditor::refresh()
{
    const V1Snapshot &snapshot = m_ctx.store->snapshot();
    const V1Address address = m_condition.parsedAddress();
    const AutoConditionSubjectKind kind = shownKind();
    const QString id = toQString(address.id.value_or(std::string()));
    {
        // The inner braces end the blocker right after the index is set, so the popup's signals
        // work again for the rest of the method.
        const QSignalBlocker blocker(m_subject);
        m_subject->setCurrentIndex(int(kind));
    }
    m_sensor->setVisible(kind == AutoConditionSubjectKind::sensor);
    m_group->setVisible(kind == AutoConditionSubjectKind::group);
    m_light->setVisible(kind == AutoConditionSubjectKind::light);
    m_time->setVisible(kind == AutoConditionSubjectKind::time);
    m_schedule->setVisible(kind == AutoConditionSubjectKind::schedule);
    m_rawAddress->setVisible(kind == AutoConditionSubjectKind::raw);
    const bool hasAttribute = kind != AutoConditionSubjectKind::time && kind != AutoConditionSubjectKind::raw;
    m_attribute->setVisible(hasAttribute);
    switch (kind) {
    case AutoConditionSubjectKind::sensor:
        fillPopup(*m_sensor, conditionSensorEntries(snapshot, address), id);
        break;
    case AutoConditionSubjectKind::group:
        m_group->setSelection(id);
        break;
    case AutoConditionSubjectKind::light:
        fillPopup(*m_light, lightPopupEntries(snapshot), id);
        break;
    case AutoConditionSubjectKind::schedule:
        fillPopup(*m_schedule, conditionScheduleEntries(snapshot, address), id);
        break;
    case AutoConditionSubjectKind::raw:
        // This also runs after each typed character. setText would move the cursor to the end, so
        // it is called only when the text really differs; the value field below does the same.
        if (m_rawAddress->text() != toQString(m_condition.address)) {
            m_rawAddress->setText(toQString(m_condition.address));
        }
        break;
    case AutoConditionSubjectKind::time:
        break;
    }
    if (hasAttribute) {
        fillPopup(*m_attribute,
            conditionAttributeEntries(address.attribute, conditionAttributesOffered(snapshot, kind, address)),
            toQString(address.attribute));
    }

    std::vector<PopupEntry> operators;
    for (const V1Operator op : conditionOperatorRows(m_condition)) {
        // The label is for reading; the raw value is what the popup's handler parses back into an
        // operator.
        operators.push_back(PopupEntry::choice(toQString(pellanor::label(op)), toQString(pellanor::rawValue(op))));
    }
    fillPopup(*m_operator, operators, toQString(pellanor::rawValue(m_condition.op())));

    const ConditionValueEditor editor = conditionValueEditor(m_condition);
    m_buttonEvent->setVisible(editor == ConditionValueEditor::buttonEvent);
    m_bool->setVisible(editor == ConditionValueEditor::boolean);
    m_text->setVisible(editor == ConditionValueEditor::text);
    m_duration->setVisible(editor == ConditionValueEditor::duration);
    m_range->setVisible(editor == ConditionValueEditor::timeRange);
    const QString value = toQString(m_condition.value.value_or(std::string()));
    switch (editor) {
    case ConditionValueEditor::buttonEvent:
        m_buttonEvent->showCondition(m_ctx, m_condition);
        break;
    case ConditionValueEditor::boolean:
        // A missing value is shown as "true", the same default setConditionAddress would store.
        m_bool->setValue(m_condition.value ? value : u"true"_s);
        break;
    case ConditionValueEditor::text:
        if (m_text->text() != value) {
            m_text->setText(value);
        }
        break;
    case ConditionValueEditor::duration: {
        const auto duration = m_condition.value ? V1Duration::parse(*m_condition.value) : std::nullopt;
        m_duration->setDuration(duration.value_or(V1Duration { .seconds = 10 }));
        break;
    }
    case ConditionValueEditor::timeRange: {
        const V1TimeInterval interval = conditionShownInterval(m_condition.value);
        m_from->setTime(interval.from);
        m_to->setTime(interval.to);
        const bool days = conditionIntervalHasDays(interval);
        m_days->setChecked(days);
        m_weekdays->setVisible(days);
        // days is true only when weekdays holds a value, which is what permits the dereference
        // below.
        if (days) {
            m_weekdays->setDays(*interval.weekdays);
        }
        break;
    }
    case ConditionValueEditor::none:
        break;
    }
    // Comes last and spells out the whole condition in words, worded according to whether its
    // operator is a trigger.
    m_phrase->setPhrases(m_ctx.describer().describe(m_condition, pellanor::isTrigger(m_condition.op())));
}

void V1ConditionEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour is taken from the palette on each paint, so the card follows a change of theme.
    // At an alpha of 0.06 it is only a faint tint behind the controls, which the column's margins
    // of 10 keep clear of the rounded corners.
    painter.setBrush(withAlpha(Theme::color(Theme::secondaryLabel, palette()), 0.06));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

}

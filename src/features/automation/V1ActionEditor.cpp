/*
 * Edits one action, with m_action as the single state behind the widgets. A user's pick or typing
 * is written into m_action, then edited() calls refresh() and emits actionEdited. refresh() works
 * the other way, deriving the shown kind, pop-ups, caption and body page from m_action and the
 * store's snapshot; setAction and snapshot changes go straight to it. The free functions at the
 * top translate between stored addresses, target kinds and pop-up rows. Addresses are stored with
 * the API prefix, which is taken off for reading and put back on each write.
 */
#include "features/automation/V1ActionEditor.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/automation/AutoJSONEditor.h"
#include "features/automation/V1BodyBuilder.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Describer.h"
#include "shared/Separator.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Address;
using pellanor::V1ResourceKind;
using pellanor::V1Snapshot;

namespace vantrelisk
{

// The titles also serve as keys: actionTargetKindFromRaw compares against them to turn a pop-up
// row back into a kind, so they must stay distinct.
QString rawValue(AutoActionTargetKind kind)
{
    switch (kind) {
    case AutoActionTargetKind::group:
        return u"Room / group"_s;
    case AutoActionTargetKind::light:
        return u"Light"_s;
    case AutoActionTargetKind::sensor:
        return u"Sensor"_s;
    case AutoActionTargetKind::schedule:
        return u"Schedule"_s;
    case AutoActionTargetKind::rule:
        return u"Rule"_s;
    case AutoActionTargetKind::raw:
        return u"Raw address"_s;
    }
    return {};
}

std::optional<AutoActionTargetKind> actionTargetKindFromRaw(const QString &title)
{
    for (const AutoActionTargetKind kind : allActionTargetKinds) {
        if (rawValue(kind) == title) {
            return kind;
        }
    }
    return std::nullopt;
}

// Gives a kind only to addresses whose collection and attribute the pop-ups can express, and
// leaves the rest to the raw field. "/groups/1/action" is a group, while "/groups/1" without the
// attribute is raw. Schedules and rules work the other way round: they must have no attribute. The
// id is not checked.
AutoActionTargetKind actionTargetKind(const V1Address &address)
{
    const std::string &collection = address.collection;
    const std::string &attribute = address.attribute;
    if (collection == "sensors" && (attribute == "state" || attribute == "config")) {
        return AutoActionTargetKind::sensor;
    }
    if (collection == "groups" && attribute == "action") {
        return AutoActionTargetKind::group;
    }
    if (collection == "lights" && attribute == "state") {
        return AutoActionTargetKind::light;
    }
    if (collection == "schedules" && attribute.empty()) {
        return AutoActionTargetKind::schedule;
    }
    if (collection == "rules" && attribute.empty()) {
        return AutoActionTargetKind::rule;
    }
    return AutoActionTargetKind::raw;
}

std::string actionAddressWithoutPrefix(std::string_view stored, std::string_view apiPrefix)
{
    // The prefix only acts as a switch here. Its text is not compared with the stored address; the
    // describer does the stripping.
    return apiPrefix.empty() ? std::string(stored) : pellanor::V1Describer::stripAPIPrefix(stored);
}

V1Address parsedActionAddress(std::string_view stored, std::string_view apiPrefix)
{
    return V1Address(actionAddressWithoutPrefix(stored, apiPrefix));
}

QString actionCaption(const pellanor::V1Action &action, std::string_view apiPrefix)
{
    const QString address = apiPrefix.empty()
        ? toQString(action.address)
        : u"/api/<key>"_s + toQString(actionAddressWithoutPrefix(action.address, apiPrefix));
    return toQString(action.method) + u" "_s + address;
}

std::optional<std::string> defaultActionAddress(
    const AutomationContext &ctx, AutoActionTargetKind kind, std::string_view apiPrefix)
{
    // Each kind starts at the first resource of its collection, or at a fixed id when the snapshot
    // has none, so that picking a kind gives a complete address even before data has arrived.
    const V1Snapshot &snapshot = ctx.store->snapshot();
    std::optional<V1Address> address;
    switch (kind) {
    case AutoActionTargetKind::group: {
        const auto groups = ctx.pickerGroups();
        address = V1Address(V1ResourceKind::groups, groups.empty() ? std::string("0") : groups.front().id, "action");
        break;
    }
    case AutoActionTargetKind::light:
        address = V1Address(
            V1ResourceKind::lights, snapshot.lights.empty() ? std::string("1") : snapshot.lights.front().id, "state");
        break;
    case AutoActionTargetKind::sensor: {
        // The first CLIP sensor wins over earlier sensors of other types. With sensors 1 (not
        // CLIP) and 5 (CLIP) the result uses 5; without a CLIP sensor it uses 1.
        const auto clip = std::ranges::find_if(snapshot.sensors, [](const auto &s) { return s.isCLIP(); });
        const std::string id = clip != snapshot.sensors.end() ? clip->id
            : snapshot.sensors.empty()                        ? std::string("1")
                                                              : snapshot.sensors.front().id;
        address = V1Address(V1ResourceKind::sensors, id, "state");
        break;
    }
    case AutoActionTargetKind::schedule:
        address = V1Address(V1ResourceKind::schedules,
            snapshot.schedules.empty() ? std::string("1") : snapshot.schedules.front().id, {});
        break;
    case AutoActionTargetKind::rule:
        address = V1Address(
            V1ResourceKind::rules, snapshot.rules.empty() ? std::string("1") : snapshot.rules.front().id, {});
        break;
    case AutoActionTargetKind::raw:
        // With no default for raw, chooseKind keeps the current address as the starting point for
        // typing.
        return std::nullopt;
    }
    // Each case that gets this far has set the address, and raw has already returned. A new case
    // must set it too, or this reads an empty optional.
    return std::string(apiPrefix) + address->path();
}

std::vector<PopupEntry> actionSensorEntries(const V1Snapshot &snapshot)
{
    std::vector<PopupEntry> entries;
    // Two passes put the CLIP sensors first while keeping the snapshot's order within each group.
    // The header is added with the first match, so a group without sensors leaves no header
    // behind.
    for (const bool clip : { true, false }) {
        bool first = true;
        for (const pellanor::V1Sensor &sensor : snapshot.sensors) {
            if (sensor.isCLIP() != clip) {
                continue;
            }
            if (first) {
                entries.push_back(PopupEntry::header(clip ? u"CLIP sensors"_s : u"Other sensors"_s));
                first = false;
            }
            // The id in the title tells sensors with equal names apart; the id alone is the row's
            // value.
            entries.push_back(PopupEntry::choice(
                toQString(sensor.name) + u" ("_s + toQString(sensor.id) + u")"_s, toQString(sensor.id)));
        }
    }
    return entries;
}

std::vector<PopupEntry> actionScheduleEntries(const V1Snapshot &snapshot, const QString &currentID)
{
    std::vector<PopupEntry> entries;
    for (const pellanor::V1Schedule &schedule : snapshot.schedules) {
        entries.push_back(PopupEntry::choice(toQString(schedule.name), toQString(schedule.id)));
    }
    if (entries.empty()) {
        // The placeholder carries the id already in the address, so it matches the current
        // selection and picking it does not change the target.
        entries.push_back(PopupEntry::choice(u"No schedules"_s, currentID));
    }
    return entries;
}

std::vector<PopupEntry> actionRuleEntries(const V1Snapshot &snapshot)
{
    std::vector<PopupEntry> entries;
    for (const pellanor::V1Rule &rule : snapshot.rules) {
        entries.push_back(
            PopupEntry::choice(toQString(rule.name) + u" ("_s + toQString(rule.id) + u")"_s, toQString(rule.id)));
    }
    return entries;
}

// Members are initialised in the order the header declares them. m_body has to stay ahead of
// m_builder and m_json, which take it as their parent.
V1ActionEditor::V1ActionEditor(
    const AutomationContext &ctx, pellanor::V1Action action, std::string apiPrefix, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_action(std::move(action))
    , m_prefix(std::move(apiPrefix))
    , m_target(namedPopup(u"target"_s, this, 240))
    , m_group(new V1GroupPicker(ctx, {}, true, this))
    , m_light(namedPopup(u"light"_s, this))
    , m_sensor(namedPopup(u"sensor"_s, this))
    , m_attribute(namedPopup(u"attribute"_s, this))
    , m_schedule(namedPopup(u"schedule"_s, this))
    , m_rule(namedPopup(u"rule"_s, this))
    , m_method(namedPopup(u"method"_s, this))
    , m_address(new QLineEdit(this))
    , m_caption(new QLabel(this))
    , m_mode(new AutoSegmented({ { u"Builder"_s, u"builder"_s }, { u"JSON"_s, u"json"_s } }, 0, this))
    , m_body(new QStackedWidget(this))
    , m_builder(new V1BodyBuilder(ctx, m_body))
    , m_json(new AutoJSONEditor(90, m_body))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *targetRow = new QHBoxLayout;
    targetRow->setSpacing(8);
    targetRow->addWidget(new QLabel(u"Target"_s, this));
    // Rows follow the enum's order, from group at 0 to raw at 5, because refresh() uses the kind's
    // number as the row index.
    for (const AutoActionTargetKind kind : allActionTargetKinds) {
        m_target->addItem(rawValue(kind));
    }
    m_target->setAccessibleName(u"Target"_s);
    m_group->setObjectName(u"group"_s);
    for (const QString &method : { u"PUT"_s, u"POST"_s, u"DELETE"_s }) {
        m_method->addItem(method, method);
    }
    m_attribute->addItem(u"state"_s, u"state"_s);
    m_attribute->addItem(u"config"_s, u"config"_s);
    m_address->setObjectName(u"address"_s);
    m_address->setPlaceholderText(u"/groups/1/action"_s);
    m_address->setFont(monospacedFont(13));
    m_address->setMinimumWidth(240);
    // The widgets of all kinds share one row, and refresh() shows those that belong to the current
    // kind.
    for (QWidget *widget : std::initializer_list<QWidget *> {
             m_target, m_group, m_light, m_sensor, m_attribute, m_schedule, m_rule, m_method, m_address }) {
        targetRow->addWidget(widget);
    }
    targetRow->addStretch(1);
    column->addLayout(targetRow);

    m_caption->setObjectName(u"caption"_s);
    m_caption->setFont(monospacedFont(10));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(m_caption, Theme::tertiaryLabel);
    column->addWidget(m_caption);

    auto *divider = separatorLine(Qt::Horizontal, this);
    column->addWidget(divider);

    auto *header = new QHBoxLayout;
    auto *bodyTitle = new QLabel(u"Body"_s, this);
    bodyTitle->setFont(textFont(TextStyle::subheadline, QFont::Medium));
    header->addWidget(bodyTitle);
    header->addStretch(1);
    m_mode->setObjectName(u"mode"_s);
    header->addWidget(m_mode);
    column->addLayout(header);

    m_body->addWidget(m_builder);
    m_body->addWidget(m_json);
    column->addWidget(m_body);

    // QComboBox emits activated only for a user's choice, so the indexes set by refresh() do not
    // come back here as edits.
    connect(m_target, &QComboBox::activated, this, [this](int index) {
        if (const auto kind = actionTargetKindFromRaw(m_target->itemText(index))) {
            chooseKind(*kind);
        }
    });
    connect(m_group, &V1GroupPicker::selectionEdited, this, [this](const QString &id) {
        setAddress(V1Address(V1ResourceKind::groups, pellanor::toStdString(id), "action"));
    });
    connect(m_light, &QComboBox::activated, this, [this](int index) {
        setAddress(V1Address(V1ResourceKind::lights, pellanor::toStdString(popupValue(*m_light, index)), "state"));
    });
    connect(m_sensor, &QComboBox::activated, this, [this](int index) {
        // Changing the sensor keeps the part being written: "/sensors/2/config" becomes
        // "/sensors/7/config". An empty attribute falls back to "state".
        const std::string attribute = parsedActionAddress(m_action.address, m_prefix).attribute;
        setAddress(V1Address(V1ResourceKind::sensors, pellanor::toStdString(popupValue(*m_sensor, index)),
            attribute.empty() ? std::string("state") : attribute));
    });
    connect(m_attribute, &QComboBox::activated, this, [this](int index) {
        setAddress(V1Address(V1ResourceKind::sensors, parsedActionAddress(m_action.address, m_prefix).id,
            pellanor::toStdString(popupValue(*m_attribute, index))));
    });
    connect(m_schedule, &QComboBox::activated, this, [this](int index) {
        setAddress(V1Address(V1ResourceKind::schedules, pellanor::toStdString(popupValue(*m_schedule, index)), {}));
    });
    connect(m_rule, &QComboBox::activated, this, [this](int index) {
        setAddress(V1Address(V1ResourceKind::rules, pellanor::toStdString(popupValue(*m_rule, index)), {}));
    });
    connect(m_method, &QComboBox::activated, this, [this](int index) {
        m_action.method = pellanor::toStdString(popupValue(*m_method, index));
        edited();
    });
    // textEdited, unlike textChanged, stays silent when refresh() calls setText. The field shows
    // the address without its prefix, so the prefix goes back in front here.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_action.address = m_prefix + pellanor::toStdString(text);
        edited();
    });
    connect(m_mode, &AutoSegmented::valueChosen, this, [this](const QString &mode) { setJSONMode(mode == u"json"_s); });
    connect(m_builder, &V1BodyBuilder::bodyEdited, this, [this] {
        m_action.body = m_builder->body();
        edited();
    });
    connect(m_json, &AutoJSONEditor::textEdited, this, &V1ActionEditor::applyText);
    // New data changes names and lists, not the action, so this refreshes without emitting
    // actionEdited.
    connect(m_ctx.store, &pellanor::V1Datastore::snapshotChanged, this, &V1ActionEditor::refresh);
    // Fills the pop-ups and hides the widgets of the other kinds, which all the code above leaves
    // undone.
    refresh();
}

void V1ActionEditor::setAction(const pellanor::V1Action &action)
{
    m_action = action;
    refresh();
}

// The forced flag wins over the address. If the user picks the raw kind while "/lights/2/state" is
// set, the address alone would turn the pop-up straight back to Light.
AutoActionTargetKind V1ActionEditor::shownKind() const
{
    return m_forceRawAddress ? AutoActionTargetKind::raw
                             : actionTargetKind(parsedActionAddress(m_action.address, m_prefix));
}

void V1ActionEditor::setJSONMode(bool json)
{
    // The text is written only on entering JSON mode, so a repeated call with true does not
    // overwrite what is being typed.
    if (json && !m_rawMode) {
        // Set before applyText, which may run edited() and so refresh(), where this flag selects
        // the page.
        m_rawMode = true;
        const QString text = toQString(m_action.body.prettyString());
        m_json->setText(text);
        applyText(text);
    } else if (!json) {
        m_rawMode = false;
    }
    refresh();
}

// Text that does not parse, as happens halfway through typing, leaves the body at its last valid
// value and emits nothing. Text that parses to an equal value, for example after adding spaces, is
// not an edit either.
void V1ActionEditor::applyText(const QString &text)
{
    if (auto value = pellanor::JSONValue::parse(pellanor::toStdString(text))) {
        if (!(*value == m_action.body)) {
            m_action.body = std::move(*value);
            edited();
        }
    }
}

void V1ActionEditor::edited()
{
    // Refreshing first means that a listener to actionEdited finds the widgets already matching
    // the action.
    refresh();
    emit actionEdited();
}

void V1ActionEditor::chooseKind(AutoActionTargetKind kind)
{
    // Set before edited(), because refresh() reads it through shownKind(). Picking another kind
    // clears it again.
    m_forceRawAddress = kind == AutoActionTargetKind::raw;
    if (const auto address = defaultActionAddress(m_ctx, kind, m_prefix)) {
        m_action.address = *address;
    }
    // Applies to each kind, raw included: an action with DELETE goes back to PUT when a kind is
    // picked. The body is left as it is.
    m_action.method = "PUT";
    edited();
}

void V1ActionEditor::setAddress(const V1Address &address)
{
    // path() carries no prefix, so it is added here. The method and the body stay unchanged.
    m_action.address = m_prefix + address.path();
    edited();
}

// Brings the widgets in line with m_action without emitting actionEdited, so it can be called at
// any time after construction.
void V1ActionEditor::refresh()
{
    const V1Snapshot &snapshot = m_ctx.store->snapshot();
    const V1Address address = parsedActionAddress(m_action.address, m_prefix);
    const AutoActionTargetKind kind = shownKind();
    const QString id = toQString(address.id.value_or(std::string()));
    {
        // The pop-ups can be reached through the accessors, and the blocker keeps this change
        // silent for anything connected to them as well.
        const QSignalBlocker blocker(m_target);
        m_target->setCurrentIndex(int(kind));
    }
    m_group->setVisible(kind == AutoActionTargetKind::group);
    m_light->setVisible(kind == AutoActionTargetKind::light);
    m_sensor->setVisible(kind == AutoActionTargetKind::sensor);
    m_attribute->setVisible(kind == AutoActionTargetKind::sensor);
    m_schedule->setVisible(kind == AutoActionTargetKind::schedule);
    m_rule->setVisible(kind == AutoActionTargetKind::rule);
    m_method->setVisible(kind == AutoActionTargetKind::raw);
    m_address->setVisible(kind == AutoActionTargetKind::raw);
    // Only the lists of the shown kind are filled. The others may be out of date while hidden, and
    // are filled when their kind is chosen, since that ends here too.
    switch (kind) {
    case AutoActionTargetKind::group:
        m_group->setSelection(id);
        break;
    case AutoActionTargetKind::light:
        fillPopup(*m_light, lightPopupEntries(snapshot), id);
        break;
    case AutoActionTargetKind::sensor: {
        fillPopup(*m_sensor, actionSensorEntries(snapshot), id);
        const QSignalBlocker blocker(m_attribute);
        // This always finds a row, because an address counts as a sensor only when its attribute
        // is "state" or "config".
        m_attribute->setCurrentIndex(m_attribute->findData(toQString(address.attribute)));
        break;
    }
    case AutoActionTargetKind::schedule:
        fillPopup(*m_schedule, actionScheduleEntries(snapshot, id), id);
        break;
    case AutoActionTargetKind::rule:
        fillPopup(*m_rule, actionRuleEntries(snapshot), id);
        break;
    case AutoActionTargetKind::raw: {
        const QSignalBlocker blocker(m_method);
        // A method outside PUT, POST and DELETE is not found, and the index of -1 leaves the
        // pop-up blank while m_action keeps the method.
        m_method->setCurrentIndex(m_method->findData(toQString(m_action.method)));
        // What is being typed stays as typed ("/lights/" would read back as "/lights" once stripped).
        if (m_prefix + pellanor::toStdString(m_address->text()) != m_action.address.str()) {
            // setText also moves the cursor to the end, another reason to skip it while the field
            // already matches.
            m_address->setText(toQString(actionAddressWithoutPrefix(m_action.address, m_prefix)));
        }
        break;
    }
    }
    // For a raw target the method and address fields already show what the caption would say.
    m_caption->setVisible(kind != AutoActionTargetKind::raw);
    m_caption->setText(actionCaption(m_action, m_prefix));
    m_mode->setValue(m_rawMode ? u"json"_s : u"builder"_s);
    // The two pages have unrelated pointer types, so one side is cast to QWidget to give the
    // conditional a common type.
    QWidget *shownBody = m_rawMode ? static_cast<QWidget *>(m_json) : m_builder;
    QWidget *hiddenBody = m_rawMode ? static_cast<QWidget *>(m_builder) : m_json;
    // The stack takes the height of the page shown, not of the taller one.
    hiddenBody->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    shownBody->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_body->setCurrentWidget(shownBody);
    // Leaving JSON mode ends here, which carries a body edited as text into the form rows. In JSON
    // mode the text is left alone, so a refresh after each keystroke does not reformat it under
    // the cursor.
    if (!m_rawMode) {
        m_builder->setTarget(address);
        m_builder->setBody(m_action.body);
    }
}

}

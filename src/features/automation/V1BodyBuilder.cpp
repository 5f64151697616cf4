/*
 * Turns a JSON action body into a form of tickable rows and carries edits back into it. The free
 * functions choose the rows for a target and read or write single members. The widget keeps the
 * body in m_body and treats it as the one source the controls are drawn from. A control's handler
 * copies m_body, changes one member and passes the copy to write(), which stores it, refreshes and
 * then emits bodyEdited. refresh() works out the rows again, rebuilds the widgets only when the
 * set of rows has changed, and then runs each row's sync to show the body. setTarget() and
 * setBody() refresh without emitting.
 */
#include "features/automation/V1BodyBuilder.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutomationViews.h"
#include "features/automation/V1Pickers.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Describer.h"
#include "shared/ColorTemperatureSlider.h"
#include "shared/HueColorWheel.h"
#include "shared/Theme.h"
#include "symbols/ColorDot.h"
#include "symbols/LightSwatch.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::V1Address;
using pellanor::V1ResourceKind;
using pellanor::XY;

namespace vantrelisk
{

namespace
{

// Positions are the member's value times this: 1 to 254 becomes 10 to 2540. Position 1275 divides
// back to 127.5, which setBodyNumber stores as 128.
constexpr double sliderScale = 10; // the brightness slider moves in tenths, so it reads as continuous

QLabel *bodyReadout(QWidget *parent, int width = 44)
{
    auto *label = new QLabel(parent);
    label->setFont(figureFont(TextStyle::callout));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(width);
    return label;
}

void showBodyText(QLabel *label, const QString &text)
{
    // Every row's sync runs after each edit and each snapshot change, so the text is often the
    // same as before; comparing first leaves such a label untouched.
    if (label->text() != text) {
        label->setText(text);
    }
}

// Two small arrows that step a value by one within a range.
QWidget *bodyStepper(QWidget *parent, const QString &name, std::function<void(int)> step)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const bool up : { true, false }) {
        auto *button = new QToolButton(box);
        button->setObjectName(up ? u"up"_s : u"down"_s);
        button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRaise(true);
        button->setFixedSize(16, 11);
        button->setAccessibleName(name + (up ? u" up"_s : u" down"_s));
        // The buttons report just a direction, +1 or -1; keeping the value within its range is
        // left to the callback. Each lambda holds its own copy of step, and box as the context
        // object ends the connection when the box is destroyed.
        QObject::connect(button, &QToolButton::clicked, box, [step, up] { step(up ? 1 : -1); });
        column->addWidget(button);
    }
    return box;
}

}

// bodyRows dereferences target.kind on the strength of this test, so a target without a kind must
// give false. A kind added here also needs a case in bodyRows; otherwise the note would be hidden
// and no row would take its place.
bool bodyHasRows(const V1Address &target)
{
    if (!target.kind) {
        return false;
    }
    switch (*target.kind) {
    case V1ResourceKind::groups:
    case V1ResourceKind::lights:
    case V1ResourceKind::sensors:
    case V1ResourceKind::schedules:
    case V1ResourceKind::rules:
        return true;
    default:
        return false;
    }
}

// The order of the push_backs is the order on screen. Keys must be unique within one target,
// because the click handler made in rebuild() finds its row by key. The body itself matters only
// for sensors, where it can decide which row is offered.
std::vector<BodyRow> bodyRows(const AutomationContext &ctx, const V1Address &target, const JSONValue &body)
{
    if (!bodyHasRows(target)) {
        return {};
    }
    std::vector<BodyRow> rows;
    switch (*target.kind) {
    case V1ResourceKind::groups:
    case V1ResourceKind::lights: {
        if (*target.kind == V1ResourceKind::groups) {
            const V1ScenesForGroup scenes = ctx.scenes(target.id);
            // The first entry of scenes.in is the default, or an empty id when there is none. It
            // depends on the snapshot, which is why refresh() copies new definitions into rows it
            // keeps.
            rows.push_back({ u"Scene"_s, "scene", JSONValue(scenes.in.empty() ? std::string() : scenes.in.front().id),
                BodyRowControl::scene });
        }
        rows.push_back({ u"On / off"_s, "on", JSONValue(true), BodyRowControl::onOff });
        rows.push_back({ u"Brightness"_s, "bri", JSONValue(254), BodyRowControl::brightness });
        rows.push_back({ u"Brightness change"_s, "bri_inc", JSONValue(56), BodyRowControl::brightnessChange });
        // The same 366 that bodyMirek falls back to, so ticking the row leaves the bar where it
        // already stood.
        rows.push_back({ u"Colour temperature"_s, "ct", JSONValue(366), BodyRowControl::colorTemperature });
        rows.push_back({ u"Colour"_s, "xy", JSONValue::array({ 0.4573, 0.41 }), BodyRowControl::color });
        rows.push_back({ u"Transition"_s, "transitiontime", JSONValue(4), BodyRowControl::transition });
        rows.push_back({ u"Alert"_s, "alert", JSONValue("select"), BodyRowControl::alert });
        rows.push_back({ u"Effect"_s, "effect", JSONValue("colorloop"), BodyRowControl::effect });
        break;
    }
    case V1ResourceKind::sensors: {
        // Stays null when the target has no id or the snapshot does not know it; the tests below
        // then go by the body alone.
        const pellanor::V1Sensor *sensor = target.id ? ctx.store->snapshot().sensor(*target.id) : nullptr;
        // The first match wins. With an unknown sensor, a body of {"flag": false} gets the Flag
        // row, and unticking that row removes the key, so the next refresh offers Status instead.
        // A click on a row can therefore replace that very row.
        if (target.attribute == "config") {
            rows.push_back({ u"Enabled"_s, "on", JSONValue(true), BodyRowControl::toggle });
        } else if ((sensor && sensor->type == "CLIPGenericFlag") || bodyRowPresent(body, "flag")) {
            rows.push_back({ u"Flag"_s, "flag", JSONValue(true), BodyRowControl::toggle });
        } else if ((sensor && sensor->type == "CLIPPresence") || bodyRowPresent(body, "presence")) {
            rows.push_back({ u"Presence"_s, "presence", JSONValue(true), BodyRowControl::toggle });
        } else {
            rows.push_back({ u"Status"_s, "status", JSONValue(0), BodyRowControl::sensorStatus });
        }
        break;
    }
    case V1ResourceKind::schedules:
    case V1ResourceKind::rules:
        rows.push_back({ u"Status"_s, "status", JSONValue("enabled"), BodyRowControl::ruleStatus });
        break;
    default:
        break;
    }
    return rows;
}

bool bodyRowPresent(const JSONValue &body, const std::string &key)
{
    return body.find(key) != nullptr;
}

JSONValue bodyWithRow(JSONValue body, const BodyRow &row, bool ticked)
{
    // The member is set before the object test, and that order gives the behaviour the header
    // promises. With a body of 5, the first tick has nowhere to put the key and ends as {}; the
    // second gives {"on": true}. Swapping the steps would add the member on the first click.
    body.set(row.key, ticked ? std::optional(row.defaultValue) : std::nullopt);
    if (!body.asObject()) {
        body = pellanor::JSONObject {};
    }
    return body;
}

std::string bodyString(const JSONValue &body, const std::string &key)
{
    const JSONValue *member = body.find(key);
    const std::string *text = member ? member->asString() : nullptr;
    return text ? *text : std::string();
}

bool bodyBool(const JSONValue &body, const std::string &key)
{
    const JSONValue *member = body.find(key);
    return member && member->boolValue().value_or(false);
}

// A 0 can be a real zero, a missing member or one that is not a usable number. Callers that must
// tell these apart also ask bodyRowPresent, as the stepper does.
std::int64_t bodyInteger(const JSONValue &body, const std::string &key)
{
    const JSONValue *member = body.find(key);
    return member ? member->intValue().value_or(0) : 0;
}

// Callers pass the low end of their range as the fallback, so a missing bri puts the brightness
// slider at 1.
double bodyNumber(const JSONValue &body, const std::string &key, double lower)
{
    const JSONValue *member = body.find(key);
    return member ? member->doubleValue().value_or(lower) : lower;
}

// std::clamp needs lower to be no greater than upper; the callers pass fixed pairs that keep to
// this.
void setBodyInteger(JSONValue &body, const std::string &key, std::int64_t value, std::int64_t lower, std::int64_t upper)
{
    body.set(key, JSONValue(std::clamp(value, lower, upper)));
}

void setBodyNumber(JSONValue &body, const std::string &key, double value, double lower, double upper)
{
    // Clamping comes before rounding, and with whole bounds the rounded result cannot leave the
    // range again: 300 becomes 254, 0.4 becomes 1 and 127.5 becomes 128.
    body.set(key, JSONValue(std::round(std::clamp(value, lower, upper))));
}

void setBodyMember(JSONValue &body, const std::string &key, JSONValue value)
{
    body.set(key, std::move(value));
}

QString bodyBrightnessText(const JSONValue &body)
{
    return QString::number(pellanor::v1PercentOfSteps(bodyInteger(body, "bri"))) + u"%"_s;
}

QString bodyBrightnessChangeText(const JSONValue &body)
{
    const std::int64_t steps = bodyInteger(body, "bri_inc");
    // QString::number brings its own minus sign, so only the plus has to be added: -30 gives
    // "-30", and 0 gives "+0".
    return (steps < 0 ? QString() : u"+"_s) + QString::number(steps);
}

XY bodyColorPoint(const JSONValue &body)
{
    const JSONValue *xy = body.find("xy");
    // The two coordinates fall back separately: a body with "xy": [0.3] gives x 0.3 and y 0.41.
    const auto coordinate = [xy](std::int64_t index, double fallback) {
        const JSONValue *element = xy ? xy->findIndex(index) : nullptr;
        return element ? element->doubleValue().value_or(fallback) : fallback;
    };
    return { .x = coordinate(0, 0.45), .y = coordinate(1, 0.41) };
}

QString bodyColorText(const JSONValue &body)
{
    const XY xy = bodyColorPoint(body);
    // asprintf formats in the C locale, so the decimal mark is a dot whatever language the user
    // has set.
    return QString::asprintf("x %.3f  y %.3f", xy.x, xy.y);
}

XY roundedColorPoint(const XY &xy)
{
    // Shifts four decimals in front of the point, rounds and shifts back: 0.45731 becomes 4573.1,
    // then 4573, then 0.4573.
    return { .x = std::round(xy.x * 10000) / 10000, .y = std::round(xy.y * 10000) / 10000 };
}

QString bodyTransitionText(const JSONValue &body)
{
    return pellanor::toQString(pellanor::V1Describer::deciseconds(bodyInteger(body, "transitiontime")));
}

// Does not use bodyInteger, whose fallback of 0 would lie outside the 153 to 500 of the bar this
// feeds. Anything but a number, and a number that intValue cannot give, reads as 366.
std::int64_t bodyMirek(const JSONValue &body)
{
    const JSONValue *member = body.find("ct");
    if (!member || member->kind() != JSONValue::Kind::number) {
        return 366;
    }
    return member->intValue().value_or(366);
}

V1BodyBuilder::V1BodyBuilder(const AutomationContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_column(new QVBoxLayout(this))
    , m_note(new QLabel(u"Use the JSON tab for this target."_s, this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    m_note->setObjectName(u"jsonOnly"_s);
    m_note->setFont(textFont(TextStyle::callout));
    setTextRole(m_note, Theme::secondaryLabel);
    // The note is the column's first item and stays there for the widget's lifetime; rebuild()
    // appends its lines below it, and refresh() only shows or hides it.
    m_column->addWidget(m_note);
    // A new snapshot can change the default scene, a sensor's type or the scene colours. Going to
    // refresh() and not write() keeps this from being reported as a user's edit.
    connect(m_ctx.store, &pellanor::V1Datastore::snapshotChanged, this, &V1BodyBuilder::refresh);
    refresh();
}

// The body is kept when the target changes, so members the new target has no row for stay in it
// unseen. Since setBody() also runs the full refresh, the rows fit both values whichever of the
// two is called last.
void V1BodyBuilder::setTarget(const V1Address &target)
{
    if (!(target == m_target)) {
        m_target = target;
        refresh();
    }
}

void V1BodyBuilder::setBody(const JSONValue &body)
{
    m_body = body;
    refresh();
}

QStringList V1BodyBuilder::rowLabels() const
{
    QStringList labels;
    for (const Row &row : m_rows) {
        labels.append(row.definition.label);
    }
    return labels;
}

// Null when no shown row has that label. The pointer should not be kept: the next rebuild()
// schedules the box for deletion.
QCheckBox *V1BodyBuilder::rowBox(const QString &label) const
{
    const auto found = std::ranges::find_if(m_rows, [&](const Row &row) { return row.definition.label == label; });
    return found != m_rows.end() ? found->box : nullptr;
}

// Null for an unknown label, and short-lived like the box. The widget is disabled while its row is
// unticked.
QWidget *V1BodyBuilder::rowContent(const QString &label) const
{
    const auto found = std::ranges::find_if(m_rows, [&](const Row &row) { return row.definition.label == label; });
    return found != m_rows.end() ? found->content : nullptr;
}

// m_body is set first because refresh() and the syncs read it. The signal comes last, so a
// listener calling body() or rowBox() finds the new value and rows that match it.
void V1BodyBuilder::write(JSONValue body)
{
    m_body = std::move(body);
    refresh();
    emit bodyEdited();
}

void V1BodyBuilder::refresh()
{
    std::vector<BodyRow> definitions = bodyRows(m_ctx, m_target, m_body);
    // defaultValue is left out of the comparison on purpose: a different default scene alone must
    // not replace widgets the user may be working in. The control has to be compared, because a
    // sensor's Status row and a rule's share both label and key, yet one is a number field and the
    // other a pair of segments.
    const bool same = definitions.size() == m_rows.size()
        && std::ranges::equal(definitions, m_rows, [](const BodyRow &definition, const Row &row) {
               return definition.label == row.definition.label && definition.key == row.definition.key
                   && definition.control == row.definition.control;
           });
    if (!same) {
        rebuild(std::move(definitions));
    } else {
        for (std::size_t i = 0; i < definitions.size(); ++i) {
            m_rows[i].definition = std::move(definitions[i]); // the scene row's default follows the snapshot
        }
    }
    m_note->setVisible(!bodyHasRows(m_target));
    for (Row &row : m_rows) {
        const bool present = bodyRowPresent(m_body, row.definition.key);
        // The handler listens to clicked, which setChecked does not emit, so showing the state
        // cannot start another write.
        row.box->setChecked(present);
        row.content->setEnabled(present);
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row.content->graphicsEffect())) {
            effect->setOpacity(present ? 1.0 : 0.35);
        }
        // Runs for unticked rows too, whose controls then show their fallbacks. A sync must not
        // lead to write(): that would enter refresh() again and could clear m_rows while this loop
        // is still walking it.
        row.sync();
    }
}

void V1BodyBuilder::rebuild(std::vector<BodyRow> definitions)
{
    for (Row &row : m_rows) {
        // A row's own box may be the one whose click changed the rows.
        QWidget *line = row.box->parentWidget();
        // deleteLater waits for the event loop, so without hiding them first the old lines would
        // stand among the new ones until then.
        line->hide();
        line->deleteLater();
    }
    // Drops the old syncs together with the rows, so none can be called once the widgets they
    // point to are gone.
    m_rows.clear();
    for (BodyRow &definition : definitions) {
        auto *line = new QWidget(this);
        line->setObjectName(definition.label);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // definition is moved from here, so the lines below read row.definition, and the object
        // name had to be taken earlier. The empty lambda keeps sync callable, as calling an empty
        // std::function throws.
        Row row { .definition = std::move(definition), .box = new QCheckBox(line), .content = nullptr, .sync = [] {} };
        row.box->setText(row.definition.label);
        const std::string key = row.definition.key;
        connect(row.box, &QCheckBox::clicked, this, [this, key](bool ticked) {
            // Looks the row up by key at the time of the click. A captured reference would dangle
            // once the vector grows or is rebuilt, and the lookup also picks up a default that
            // refresh() has replaced since.
            const auto found = std::ranges::find_if(m_rows, [&](const Row &r) { return r.definition.key == key; });
            if (found != m_rows.end()) {
                write(bodyWithRow(m_body, found->definition, ticked));
            }
        });
        // row.sync is filled through the reference and then moves into m_rows with the row. That
        // works because the lambdas capture widgets and values, not the row.
        row.content = makeContent(row.definition, row.sync);
        row.content->setParent(line);
        // The content takes ownership of the effect; refresh() fetches it back through
        // graphicsEffect() to dim the row.
        row.content->setGraphicsEffect(new QGraphicsOpacityEffect(row.content));
        layout->addWidget(row.box);
        layout->addWidget(row.content);
        layout->addStretch(1);
        m_column->addWidget(line);
        m_rows.push_back(std::move(row));
    }
    // The labels share one column, at least 130 wide and as wide as the longest in this font.
    int width = 130;
    for (const Row &row : m_rows) {
        width = std::max(width, row.box->sizeHint().width());
    }
    for (const Row &row : m_rows) {
        row.box->setFixedWidth(width);
    }
}

// Returns a widget without a parent, which the caller must adopt, and puts into sync the function
// that shows m_body in it. The lambdas copy what they need from definition, since the reference is
// not valid for as long as they live.
QWidget *V1BodyBuilder::makeContent(const BodyRow &definition, std::function<void()> &sync)
{
    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const std::string key = definition.key;
    switch (definition.control) {
    case BodyRowControl::scene: {
        auto *picker = new V1ScenePicker(m_ctx, {}, content);
        auto *dots = new AutoPaletteDots({}, content);
        layout->addWidget(picker);
        layout->addWidget(dots);
        connect(picker, &V1ScenePicker::selectionEdited, this, [this](const QString &id) {
            JSONValue body = m_body;
            setBodyMember(body, "scene", JSONValue(pellanor::toStdString(id)));
            write(std::move(body));
        });
        // A missing scene is passed on as an empty id, to the picker and to the colour lookup
        // alike.
        sync = [this, picker, dots] {
            picker->setGroup(m_target.id);
            const std::string scene = bodyString(m_body, "scene");
            picker->setSelection(pellanor::toQString(scene));
            dots->setColors(m_ctx.sceneColors(scene));
        };
        break;
    }
    case BodyRowControl::onOff:
    case BodyRowControl::ruleStatus: {
        const bool onOff = definition.control == BodyRowControl::onOff;
        auto *segments = onOff
            ? new AutoSegmented({ { u"On"_s, u"true"_s }, { u"Off"_s, u"false"_s } }, 120, content)
            : new AutoSegmented({ { u"Enable"_s, u"enabled"_s }, { u"Disable"_s, u"disabled"_s } }, 160, content);
        layout->addWidget(segments);
        connect(segments, &AutoSegmented::valueChosen, this, [this, key, onOff](const QString &value) {
            JSONValue body = m_body;
            // The segments deal in strings, but "on" has to be a JSON boolean: choosing Off stores
            // false, not "false". A rule's status is stored as the string itself.
            setBodyMember(body, key, onOff ? JSONValue(value == u"true"_s) : JSONValue(pellanor::toStdString(value)));
            write(std::move(body));
        });
        sync = [this, segments, key, onOff] {
            segments->setValue(onOff ? (bodyBool(m_body, key) ? u"true"_s : u"false"_s)
                                     : pellanor::toQString(bodyString(m_body, key)));
        };
        break;
    }
    case BodyRowControl::brightness:
    case BodyRowControl::brightnessChange: {
        const bool change = definition.control == BodyRowControl::brightnessChange;
        const double lower = change ? -254 : 1;
        const double upper = 254;
        auto *slider = new QSlider(Qt::Horizontal, content);
        slider->setObjectName(u"slider"_s);
        slider->setAccessibleName(definition.label);
        slider->setMinimumWidth(160);
        // The change row moves in whole steps from -254 to 254; only the brightness row uses the
        // finer positions.
        const double scale = change ? 1 : sliderScale;
        slider->setRange(int(lower * scale), int(upper * scale));
        if (!change) {
            // Three steps of the bridge a key (a Page key a tenth of the range): the percent shown moves at every
            // press, where a tenth of a step would round back to the same value.
            slider->setSingleStep(int(3 * scale));
            // 254 positions, or 25.4 steps: from 127 (position 1270) a Page key leads to 1524,
            // which is stored as 152.
            slider->setPageStep(int(upper * scale / 10));
        }
        auto *text = bodyReadout(content);
        layout->addWidget(slider);
        layout->addWidget(text);
        connect(slider, &QSlider::valueChanged, this, [this, key, lower, upper, scale](int position) {
            JSONValue body = m_body;
            setBodyNumber(body, key, position / scale, lower, upper);
            // Moving from 1270 to 1273 still rounds to 127. Such a move writes nothing, and as no
            // refresh follows, the handle stays where the user put it.
            if (!(body == m_body)) {
                write(std::move(body));
            }
        });
        sync = [this, slider, text, key, lower, upper, scale, change] {
            // setValue emits valueChanged, which the handler above takes for an edit. Without the
            // blocker, showing a body that has no bri would write bri 1 into it, and a bri of 300
            // would be changed to 254 just by being displayed.
            const QSignalBlocker blocker(slider);
            // The clamp comes before the conversion, so a huge number in the body cannot overflow
            // the int.
            slider->setValue(int(std::clamp(bodyNumber(m_body, key, lower), lower, upper) * scale));
            showBodyText(text, change ? bodyBrightnessChangeText(m_body) : bodyBrightnessText(m_body));
        };
        break;
    }
    case BodyRowControl::colorTemperature: {
        auto *bar = new ColorTemperatureSlider(content);
        bar->setRange(153, 500);
        bar->setFixedSize(180, 22);
        layout->addWidget(bar);
        connect(bar, &ColorTemperatureSlider::mirekEdited, this, [this](int mirek) {
            JSONValue body = m_body;
            setBodyMember(body, "ct", JSONValue(mirek));
            write(std::move(body));
        });
        // Clamps to what an int can hold, not to the bar's range, so that narrowing from 64 bits
        // cannot wrap: 4294967296 would otherwise arrive as 0.
        sync = [this, bar] { bar->setMirek(int(std::clamp<std::int64_t>(bodyMirek(m_body), INT32_MIN, INT32_MAX))); };
        break;
    }
    case BodyRowControl::color: {
        auto *wheel = new HueColorWheel(content);
        wheel->setGamut(pellanor::HueColor::gamutC);
        wheel->setFixedSize(90, 90);
        auto *dot = new ColorDot(Qt::white, 18, content);
        auto *text = new QLabel(content);
        text->setFont(monospacedFont(10));
        setTextRole(text, Theme::secondaryLabel);
        layout->addWidget(wheel);
        layout->addWidget(dot);
        layout->addWidget(text);
        connect(wheel, &HueColorWheel::xyEdited, this, [this](const XY &xy) {
            // Rounded before it is stored, and the sync then moves the wheel to the rounded point,
            // so wheel and body agree. The readout shows one decimal fewer than the body holds.
            const XY point = roundedColorPoint(xy);
            JSONValue body = m_body;
            setBodyMember(body, "xy", JSONValue::array({ point.x, point.y }));
            write(std::move(body));
        });
        sync = [this, wheel, dot, text] {
            const XY point = bodyColorPoint(m_body);
            wheel->setXY(point);
            dot->setColor(colorFromRGB(pellanor::HueColor::rgb(point, 1, true)));
            showBodyText(text, bodyColorText(m_body));
        };
        break;
    }
    case BodyRowControl::transition:
    case BodyRowControl::sensorStatus: {
        const bool transition = definition.control == BodyRowControl::transition;
        const std::int64_t lower = transition ? 0 : -1'000'000;
        // Transitions count tenths of a second, so 6000 is ten minutes.
        const std::int64_t upper = transition ? 6000 : 1'000'000;
        // Exactly one of the two is created: the label for a transition, the field for a sensor
        // status. The sync tests both pointers for that reason.
        QLineEdit *field = nullptr;
        QLabel *text = nullptr;
        if (transition) {
            // The stepper's label, the duration, stands before its arrows.
            text = bodyReadout(content, 60);
            text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            layout->addWidget(text);
        } else {
            field = new QLineEdit(content);
            field->setObjectName(u"status"_s);
            field->setAccessibleName(definition.label);
            field->setFixedWidth(90);
            layout->addWidget(field);
            connect(field, &QLineEdit::editingFinished, this, [this, field, key, lower, upper] {
                bool ok = false;
                // Parsed with the same default locale the sync prints with, so digit grouping
                // shown in the field is accepted when it comes back.
                const qlonglong typed = QLocale().toLongLong(field->text().trimmed(), &ok);
                if (!ok) {
                    // Out of a 64-bit range still means "as far as it goes"; anything else is put back.
                    const double wide = QLocale().toDouble(field->text().trimmed(), &ok);
                    if (!ok || !std::isfinite(wide)) {
                        refresh();
                        return;
                    }
                    JSONValue body = m_body;
                    setBodyInteger(body, key, wide < 0 ? lower : upper, lower, upper);
                    write(std::move(body));
                    return;
                }
                JSONValue body = m_body;
                setBodyInteger(body, key, typed, lower, upper);
                write(std::move(body));
            });
        }
        layout->addWidget(bodyStepper(content, definition.label, [this, key, lower, upper](int by) {
            // Steps from the clamped value: a transitiontime of 9000 counts as 6000, so the down
            // arrow gives 5999.
            const std::int64_t current = std::clamp(bodyInteger(m_body, key), lower, upper);
            const std::int64_t next = std::clamp<std::int64_t>(current + by, lower, upper);
            // At the end of the range nothing changes and no edit is reported. A missing member
            // reads as 0, so the presence test is what lets a step that ends at 0 still write it.
            if (next != bodyInteger(m_body, key) || !bodyRowPresent(m_body, key)) {
                JSONValue body = m_body;
                setBodyInteger(body, key, next, lower, upper);
                write(std::move(body));
            }
        }));
        sync = [this, field, text, key] {
            if (text) {
                showBodyText(text, bodyTransitionText(m_body));
            }
            // A snapshot can arrive while the user is typing; the field is left alone until it
            // loses focus.
            if (field && !field->hasFocus()) {
                field->setText(QLocale().toString(qlonglong(bodyInteger(m_body, key))));
            }
        };
        break;
    }
    case BodyRowControl::alert:
    case BodyRowControl::effect: {
        auto *menu = new QComboBox(content);
        menu->setObjectName(u"menu"_s);
        menu->setAccessibleName(definition.label);
        menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        const std::vector<PopupEntry> entries = definition.control == BodyRowControl::alert
            ? std::vector<PopupEntry> { PopupEntry::choice(u"Blink once"_s, u"select"_s),
                  PopupEntry::choice(u"Blink 15 s"_s, u"lselect"_s), PopupEntry::choice(u"None"_s, u"none"_s) }
            : std::vector<PopupEntry> { PopupEntry::choice(u"Colour loop"_s, u"colorloop"_s),
                  PopupEntry::choice(u"None"_s, u"none"_s) };
        layout->addWidget(menu);
        // activated comes from the user's choice and not from index changes made in code, so
        // refilling the menu in the sync writes nothing.
        connect(menu, &QComboBox::activated, this, [this, menu, key](int index) {
            JSONValue body = m_body;
            setBodyMember(body, key, JSONValue(pellanor::toStdString(popupValue(*menu, index))));
            write(std::move(body));
        });
        // entries is captured by value because the local vector ends with this call, while the
        // menu is filled again on each sync.
        sync = [this, menu, entries, key] { fillPopup(*menu, entries, pellanor::toQString(bodyString(m_body, key))); };
        break;
    }
    case BodyRowControl::toggle: {
        auto *toggle = new QCheckBox(content);
        toggle->setObjectName(u"toggle"_s);
        toggle->setAccessibleName(definition.label);
        layout->addWidget(toggle);
        // Two boxes stand in this row. Clearing this one stores false, whereas clearing the row's
        // own box removes the member.
        connect(toggle, &QCheckBox::clicked, this, [this, key](bool on) {
            JSONValue body = m_body;
            setBodyMember(body, key, JSONValue(on));
            write(std::move(body));
        });
        sync = [this, toggle, key] { toggle->setChecked(bodyBool(m_body, key)); };
        break;
    }
    }
    return content;
}

}

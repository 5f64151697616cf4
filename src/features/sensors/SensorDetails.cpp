// The detail pages of the Sensors screen: one sensor device, one MotionAware area, the whole home.

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/sensors/SensorCharts.h"
#include "features/sensors/SensorOverviewModel.h"
#include "features/sensors/SensorUnits.h"
#include "features/sensors/SensorWidgets.h"
#include "features/sensors/history/SensorHistoryRecorder.h"
#include "features/system/SysBadges.h"
#include "features/system/SysConnectionQueries.h"
#include "features/system/SysDeviceCategory.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/Relations.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/MoreMenu.h"
#include "shared/PowerToggle.h"
#include "shared/Separator.h"
#include "shell/AppModel.h"
#include "shell/SystemNavigator.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

using namespace SensorUI;
using Kind = SysHistorySample::Kind;
using pellanor::JSONValue;
using pellanor::ResourceType;

// An absent value becomes an empty string, so the difference between "missing" and "empty" is lost
// here. Code that must keep it tests the optional first, as the battery tile and the Zigbee status
// do.
QString qs(const std::optional<std::string> &value)
{
    return value ? pellanor::toQString(*value) : QString();
}

// Absent parts are skipped before joining, so no separator is left dangling: a missing room with
// product "X" gives "X", and "A" with "B" gives "A · B". A part that is present but empty is kept
// and still gets its separator.
QString joined(const std::vector<std::optional<std::string>> &parts)
{
    QStringList kept;
    for (const auto &part : parts) {
        if (part) {
            kept << pellanor::toQString(*part);
        }
    }
    return kept.join(u" \u00B7 "_s);
}

// Installs the layout on the widget, which then owns it. Call it on a widget that has no layout
// yet, since Qt refuses to install a second one. Margins are zero, so the spacing around the
// content is up to whatever holds the widget.
QVBoxLayout *column(QWidget *widget, int spacing)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The application's switch for one "enabled" flag; the write goes through the store, which shows it at once.
HueSwitch *enabledSwitch(const QString &title, const QString &name, bool on, pellanor::BridgeConnection &connection,
    ResourceType type, std::string id, QWidget *parent)
{
    auto *toggle = new HueSwitch(title, parent);
    toggle->setObjectName(name);
    // The state is set before the signal is connected, so building a page cannot write to the
    // bridge, whatever setOn emits.
    toggle->setOn(on);
    pellanor::BridgeConnection *bridge = &connection;
    // The lambda outlives this call, so it holds the connection's address and its own copy of the
    // id. With the parent as context object, the link ends when the parent is destroyed; the
    // connection itself must live at least that long.
    QObject::connect(toggle, &HueSwitch::toggled, parent, [bridge, type, id](bool checked) {
        bridge->update(type, id, JSONValue::object({ { "enabled", checked } }));
    });
    return toggle;
}

// The level sits in an object of the same name, because the write carries the nested shape of the
// resource. A negative level is raised to 0, so -1 gives {"sensitivity":{"sensitivity":0}}; there
// is no upper limit here, and callers offer levels up to the sensor's maximum.
JSONValue sensitivityPatch(std::int64_t level)
{
    return JSONValue::object({ { "sensitivity", JSONValue::object({ { "sensitivity", std::max<std::int64_t>(level, 0) } }) } });
}

// A fixed fraction of the range, passed to SysChartData::spans wherever a timeline is filled: a
// range of 86400 seconds gives 216 seconds. Building a page and refreshing it must use the same
// rule, or bars would change when the first update arrives.
double shortestSpan(SysHistoryRange range)
{
    return SysHistoryRanges::seconds(range) / 400;
}

// A trigger's time of day on a faint orange capsule.
class TriggerChip final : public QLabel
{
public:
    TriggerChip(const QString &time, QWidget *parent)
        : QLabel(time, parent)
    {
        setFont(figureFont(TextStyle::caption));
        setAlignment(Qt::AlignCenter);
        // The margins are part of the label's size hint, so the capsule's padding is counted when
        // FlowRow measures what fits.
        setContentsMargins(6, 2, 6, 2);
        setTextRole(this, Theme::label);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::color(Theme::orange, palette()), 0.12));
        // The half-pixel inset keeps the antialiased edge inside the widget. The radius of half
        // the height below turns both ends into semicircles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // The painter has to be finished before the base class paints, because QLabel opens its
        // own painter on this widget and two cannot be active on it at once. The capsule comes
        // first so that the text lands on top of it.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// One row that shows all its items when they fit, else the first five, else the first three; it never wraps.
class FlowRow final : public QWidget
{
public:
    explicit FlowRow(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"recent-triggers"_s);
        // Ignored makes the row take whatever width the layout gives it instead of asking for room
        // for all items. With the minimum width of 0 below, many chips cannot keep the page from
        // becoming narrower.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    // The row becomes the item's parent and so deletes it with itself. Nothing is positioned here:
    // that happens in place() on the next show or resize, so items are meant to be added before
    // the row is laid out.
    void add(QWidget *item)
    {
        item->setParent(this);
        m_items.push_back(item);
    }

    // The count from the last place(), and 0 until the row has been shown or resized for the first
    // time.
    int shown() const { return m_shown; }

    QSize sizeHint() const override { return { widthOf(m_items.size()), rowHeight() }; }
    QSize minimumSizeHint() const override { return { 0, rowHeight() }; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void showEvent(QShowEvent *) override { place(); }

private:
    static constexpr int gap = 4;

    int rowHeight() const
    {
        int high = 0;
        for (QWidget *item : m_items) {
            high = std::max(high, item->sizeHint().height());
        }
        return high;
    }

    // Width of the first `count` items with a gap between neighbours but none after the last:
    // three items 40 wide take 40 + 44 + 44 = 128. A count beyond the number of items is cut to
    // that number.
    int widthOf(std::size_t count) const
    {
        int wide = 0;
        for (std::size_t i = 0; i < std::min(count, m_items.size()); ++i) {
            wide += m_items[i]->sizeHint().width() + (i > 0 ? gap : 0);
        }
        return wide;
    }

    // Takes the first candidate that fits, from the most items to the fewest. Eight items 40 wide
    // need 348, five need 216 and three need 128: a width of 400 shows eight, 300 shows five and
    // 200 shows three. Three is the fallback without a test, so at 100 the third is clipped by the
    // row's edge.
    void place()
    {
        std::size_t count = std::min<std::size_t>(3, m_items.size());
        for (const std::size_t candidate : { m_items.size(), std::size_t(5) }) {
            // The size test skips the candidate five when there are fewer items. Four items that
            // do not fit together therefore drop straight to three.
            if (candidate <= m_items.size() && widthOf(candidate) <= width()) {
                count = candidate;
                break;
            }
        }
        int x = 0;
        const int high = rowHeight();
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            // Hidden items get a geometry too, beyond the visible ones. They come after the
            // visible ones in the list, so the shown items stay packed from the left.
            QWidget *item = m_items[i];
            item->setVisible(i < count);
            const QSize size = item->sizeHint();
            item->setGeometry(x, (high - size.height()) / 2, size.width(), size.height());
            x += size.width() + gap;
        }
        m_shown = static_cast<int>(count);
    }

    std::vector<QWidget *> m_items;
    int m_shown = 0;
};

// Lowest and highest of a series; hidden for fewer than two samples.
void showMinMax(QLabel *label, std::span<const SysHistoryPoint> samples, const std::function<QString(double)> &format)
{
    // Used both when the label is made and on later updates, so a series that gains its second
    // sample makes the label appear. While hidden, the label keeps its old text, which is replaced
    // before it matters again.
    label->setVisible(samples.size() >= 2);
    if (samples.size() < 2) {
        return;
    }
    // Both results are iterators into the samples and are read without a check; the early return
    // above guarantees that they point at real elements.
    const auto [low, high] = std::minmax_element(
        samples.begin(), samples.end(), [](const auto &a, const auto &b) { return a.v < b.v; });
    label->setText(u"min "_s + format(low->v) + u" \u00B7 max "_s + format(high->v));
}

// The label is made even when there is too little to show, because the pages hand it to a card
// once and later only update it through showMinMax.
QLabel *minMax(std::span<const SysHistoryPoint> samples, const std::function<QString(double)> &format)
{
    QLabel *label = accessoryText(QString());
    label->setObjectName(u"min-max"_s);
    showMinMax(label, samples, format);
    return label;
}

// The last eight motion triggers, newest first; the chips are made again only when the triggers change, and their
// relative times age with the clock.
class RecentTriggers final : public QWidget
{
public:
    explicit RecentTriggers(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"recent"_s);
        QVBoxLayout *layout = column(this, 2);
        layout->addWidget(text(u"Recent triggers"_s, TextStyle::caption, Theme::secondaryLabel, this, QFont::Bold));
    }

    // Safe to call repeatedly with the latest history: it hides the whole block when there is no
    // trigger, rebuilds the chips only on a change and refreshes their tooltips on each call.
    // `now` is in seconds since the epoch, like the sample times.
    void show(std::span<const SysHistoryPoint> samples, double now)
    {
        std::vector<double> starts;
        // Walks backwards and stops at eight, so the samples must be in ascending time order for
        // the result to be the newest ones first. Values of 0 mark the end of motion and are
        // passed over without using up one of the eight places.
        for (auto it = samples.rbegin(); it != samples.rend() && starts.size() < 8; ++it) {
            if (it->v > 0) {
                starts.push_back(it->t);
            }
        }
        setVisible(!starts.empty());
        // Past midnight, yesterday's triggers take their date.
        const QDate today = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now * 1000)).toLocalTime().date();
        // The chip text depends on the trigger times and on the local date, so a change of either
        // calls for new chips. Without the date, a chip made at 23:50 would still read as today's
        // after midnight.
        if (starts != m_starts || today != m_madeOn) {
            m_starts = std::move(starts);
            m_madeOn = today;
            // Deleting the row deletes its chips and takes it out of the layout. The pointers in
            // m_chips dangle from here until the clear below, so nothing may read them in between.
            // The first time round m_flow is null, which delete accepts.
            delete m_flow;
            m_flow = new FlowRow(this);
            m_chips.clear();
            for (const double start : m_starts) {
                auto *chip = new TriggerChip(SensorUI::triggerTime(start, now), m_flow);
                m_flow->add(chip);
                m_chips.push_back(chip);
            }
            layout()->addWidget(m_flow);
        }
        // Runs even when the chips were kept, because "how long ago" changes with `now` alone.
        // m_chips and m_starts are filled together, so the same index means the same trigger in
        // both.
        for (std::size_t i = 0; i < m_chips.size(); ++i) {
            m_chips[i]->setToolTip(SysFormat::relative(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(m_starts[i] * 1000)),
                QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now * 1000))));
        }
    }

private:
    // The trigger times the present chips were made from, newest first; compared with each new set
    // to decide whether to rebuild.
    std::vector<double> m_starts;
    // The local date the chips were made on; null at first, so it differs from a real date.
    QDate m_madeOn;
    FlowRow *m_flow = nullptr;
    // Borrowed pointers in the order of m_starts; the chips belong to m_flow.
    std::vector<QWidget *> m_chips;
};

// Levels 0…max as one segmented control; choosing one writes it.
QWidget *sensitivitySegments(const pellanor::MotionSensor &motion, pellanor::BridgeConnection &connection, QWidget *parent)
{
    // Both optionals are read without a check. The caller must have made sure that the sensitivity
    // and its maximum are present, as settingsCard does.
    const std::int64_t maximum = *motion.sensitivity->sensitivityMax;
    const std::int64_t current = motion.sensitivity->sensitivity.value_or(0);
    auto *row = new QWidget(parent);
    row->setObjectName(u"sensitivity"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *group = new QButtonGroup(row);
    group->setExclusive(true);
    // The maximum is itself a level, so a maximum of 4 makes five buttons, 0 to 4. The button's id
    // in the group is the level, which lets the click handler use the id directly. A stored level
    // outside the list leaves every button unchecked.
    for (std::int64_t level = 0; level <= maximum; ++level) {
        auto *button = new QToolButton(row);
        button->setText(SysSensorText::sensitivity(level, maximum));
        button->setCheckable(true);
        button->setChecked(level == current);
        button->setObjectName(u"sensitivity-"_s + QString::number(level));
        group->addButton(button, static_cast<int>(level));
        layout->addWidget(button);
    }
    // Address, type and id are copied out because the handler runs long after the references
    // passed in may have gone.
    pellanor::BridgeConnection *bridge = &connection;
    const ResourceType type = motion.type;
    const std::string id = motion.id;
    // idClicked reports clicks and not setChecked, so marking the current level above does not
    // send a write.
    QObject::connect(group, &QButtonGroup::idClicked, row,
        [bridge, type, id](int level) { bridge->update(type, id, sensitivityPatch(level)); });
    return row;
}

// What the bridge lets the user change on a motion sensor.
QWidget *settingsCard(const SensorPageInputs &in, const SysSensorUnit &unit, const pellanor::MotionSensor &motion,
    QWidget *parent)
{
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 10);
    auto *form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    // The third column takes the spare width, so that the label and the segments stay together at
    // the left and the busy indicator sits right beside them.
    form->setColumnStretch(2, 1);
    int row = 0;
    // Switches span all three columns and move the row counter on by themselves. The sensitivity
    // line fills its columns one by one and has to advance the counter itself.
    const auto addSwitch = [&](HueSwitch *toggle) { form->addWidget(toggle, row++, 0, 1, 3, Qt::AlignLeft); };
    HueSwitch *detection = enabledSwitch(u"Motion detection"_s, u"motion-enabled"_s, motion.enabled.value_or(true),
        in.connection, motion.type, motion.id, content);
    detection->setToolTip(u"When off, the sensor stops reporting motion and automations using it won't trigger."_s);
    addSwitch(detection);
    // A maximum of 0 or none leaves nothing to choose, so the line is dropped. The test also
    // covers the unchecked reads in sensitivitySegments and must stay in front of that call.
    if (motion.sensitivity && motion.sensitivity->sensitivityMax.value_or(0) > 0) {
        form->addWidget(text(u"Sensitivity"_s, TextStyle::body, Theme::label, content), row, 0);
        form->addWidget(sensitivitySegments(motion, in.connection, content), row, 1);
        // The bridge has accepted a level that the sensor has not applied yet; until then the
        // indicator stands in the third column of the same row.
        if (motion.sensitivity->status == "changing") {
            auto *busy = new BusyIndicator(14, content);
            busy->setObjectName(u"sensitivity-changing"_s);
            setSymbolHelp(busy, u"Waiting for the sensor to wake up and apply"_s);
            busy->setRevealed(true, false);
            form->addWidget(busy, row, 2, Qt::AlignLeft | Qt::AlignVCenter);
        }
        ++row;
    }
    // Temperature and light are services of their own with their own ids, so these switches write
    // to those and not to the motion service. A missing flag counts as on, as it does for motion.
    if (unit.temperature) {
        addSwitch(enabledSwitch(u"Temperature reporting"_s, u"temperature-enabled"_s,
            unit.temperature->enabled.value_or(true), in.connection, ResourceType::temperature, unit.temperature->id,
            content));
    }
    if (unit.light) {
        addSwitch(enabledSwitch(u"Light level reporting"_s, u"light-enabled"_s, unit.light->enabled.value_or(true),
            in.connection, ResourceType::lightLevel, unit.light->id, content));
    }
    layout->addLayout(form);
    QLabel *note = text(u"Battery sensors apply setting changes the next time they wake up, which can take a few seconds."_s,
        TextStyle::caption, Theme::secondaryLabel, content);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *card = new SysCard(u"Settings"_s, u"slider.horizontal.3"_s, content, nullptr, parent);
    card->setObjectName(u"settings-card"_s);
    return card;
}

// The live readings as figure tiles, in a fixed order; one per tamper service.
std::vector<SysStatFigure> liveFigures(const SensorPageInputs &in, const SysSensorUnit &unit)
{
    // Called once to build the tiles and again on each update, so it reads everything afresh and
    // keeps no state. Both calls must give the tiles in the same order for an update to land on
    // the right tile.
    std::vector<SysStatFigure> live;
    const auto changed = [&](const std::optional<std::string> &stamp) -> QString {
        return u"changed "_s + relativeStamp(stamp, in.now);
    };
    if (const auto &motion = unit.motion) {
        const auto &state = motion->motion;
        // Only an explicit false makes the reading invalid: a missing state or a missing flag
        // counts as valid.
        const bool valid = !state || state->motionValid != false;
        // The order decides which text wins. A disabled sensor reads "Off" even when its data is
        // also invalid, although the detail line then still speaks of invalid data. A sensor
        // without a state reads "Clear", and validity is tested before motion so that an invalid
        // report is not shown as a detection.
        const QString value = motion->enabled == false ? u"Off"_s
            : !state                                   ? u"Clear"_s
            : !valid                                   ? u"Unavailable"_s
            : motion->isMotion()                       ? u"Detected"_s
                                                       : u"Clear"_s;
        const std::optional<std::string> stamp = state && state->motionReport ? state->motionReport->changed : std::nullopt;
        live.push_back({ .title = u"Motion"_s,
            .value = value,
            .detail = valid ? changed(stamp) : u"sensor isn't reporting valid data"_s,
            .symbol = u"figure.walk.motion"_s,
            .highlight = state && motion->isMotion() ? std::optional(Theme::orange) : std::nullopt });
    }
    if (const auto &contact = unit.contact) {
        live.push_back({ .title = u"Contact"_s,
            .value = contact->isOpen() ? u"Open"_s : u"Closed"_s,
            .detail = changed(contact->contactReport ? contact->contactReport->changed : std::nullopt),
            .symbol = u"door.left.hand.open"_s,
            .highlight = contact->isOpen() ? std::optional(Theme::orange) : std::nullopt });
    }
    if (const auto &temperature = unit.temperature) {
        const auto &state = temperature->temperature;
        live.push_back({ .title = u"Temperature"_s,
            .value = SysFormat::temperature(temperature->celsius()),
            .detail = u"reported "_s
                + relativeStamp(state && state->temperatureReport ? state->temperatureReport->changed : std::nullopt, in.now),
            .symbol = u"thermometer.medium"_s,
            .highlight = std::nullopt });
    }
    if (const auto &light = unit.light) {
        // A lux value that is infinite or not a number is treated as missing before it is
        // formatted. The detail line depends on the raw level alone and is left out when there is
        // none, time stamp included.
        const auto lux = light->lux();
        const auto raw = light->rawLevel();
        const auto &state = light->light;
        live.push_back({ .title = u"Light level"_s,
            .value = SysFormat::lux(lux && std::isfinite(*lux) ? lux : std::nullopt),
            .detail = raw ? std::optional(u"raw "_s + QString::number(*raw) + u" \u00B7 "_s
                                + relativeStamp(state && state->lightLevelReport ? state->lightLevelReport->changed
                                                                                 : std::nullopt,
                                    in.now))
                          : std::nullopt,
            .symbol = u"sun.max"_s,
            .highlight = std::nullopt });
    }
    // A power service without a state gets no tile. With one, a missing percentage shows a dash,
    // and a battery state other than "normal", a missing one included, is highlighted in red.
    if (unit.power && unit.power->powerState) {
        const auto &state = *unit.power->powerState;
        live.push_back({ .title = u"Battery"_s,
            .value = state.batteryLevel ? QString::number(*state.batteryLevel) + u"%"_s : SysFormat::dash,
            .detail = SysFormat::humanize(state.batteryState ? std::optional(qs(state.batteryState)) : std::nullopt),
            .symbol = u"battery.75percent"_s,
            .highlight = state.batteryState == "normal" ? std::nullopt : std::optional(Theme::red) });
    }
    // Tamper services are read as raw JSON, so each step can fail: an unknown id, no report list
    // or an empty one all leave the tile at "OK".
    for (const std::string &id : unit.tamperIDs) {
        bool tampered = false;
        if (const JSONValue *tamper = in.connection.bucket(ResourceType::tamper).find(id)) {
            const JSONValue *reports = tamper->find("tamper_reports");
            const auto list = reports ? reports->arrayValue() : std::nullopt;
            if (list && !list->empty()) {
                // The last entry of the list decides, so a list whose earlier entry says
                // "tampered" and whose last says otherwise reads "OK".
                const JSONValue *state = list->back().find("state");
                tampered = state && state->stringValue() == "tampered";
            }
        }
        live.push_back({ .title = u"Tamper"_s,
            .value = tampered ? u"Tampered"_s : u"OK"_s,
            .detail = std::nullopt,
            .symbol = u"exclamationmark.shield"_s,
            .highlight = tampered ? std::optional(Theme::red) : std::nullopt });
    }
    return live;
}

// A row whose value takes the column's width, so that a short value never wraps.
void addRow(QGridLayout &grid, const SysInfoRow &row)
{
    const SysInfoRow::Cells cells = row.addTo(grid);
    // The alignment names no horizontal side, which makes the grid stretch the value over the full
    // column instead of shrinking it to its size hint.
    grid.setAlignment(cells.value, Qt::AlignTop);
}

QWidget *deviceCard(const SysSensorUnit &unit, QWidget *parent)
{
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    const auto &product = unit.device.productData;
    addRow(*grid, SysInfoRow { .label = u"Model"_s,
        .value = product ? joined({ product->productName, product->modelId }) : QString(),
        .monospaced = false,
        .copyable = true });
    addRow(*grid, SysInfoRow { .label = u"Firmware"_s,
        .value = product && product->softwareVersion ? qs(product->softwareVersion) : SysFormat::dash,
        .monospaced = true,
        .copyable = true });
    // Rows are appended, so the count is the index of the next free one. It is stored because the
    // label and the value must use the same number, and adding the label raises the count.
    const int zigbeeRow = grid->rowCount();
    grid->addWidget(text(u"Zigbee"_s, TextStyle::body, Theme::secondaryLabel, content), zigbeeRow, 0, Qt::AlignRight);
    auto *zigbee = new QHBoxLayout;
    zigbee->setSpacing(8); // the grid's two spacings differ, so a row inside it would inherit none
    // Stays empty both without a Zigbee service and without a status in it, leaving it to
    // SysZigbeeStatus to present the unknown case.
    const auto status = unit.zigbee && unit.zigbee->status ? std::optional(qs(unit.zigbee->status)) : std::nullopt;
    zigbee->addWidget(new SysZigbeeStatus(status, false, false, content));
    QLabel *mac = text(unit.zigbee ? qs(unit.zigbee->macAddress) : QString(), TextStyle::body, Theme::secondaryLabel, content);
    mac->setFont(monospacedFont(textFont(TextStyle::body).pixelSize()));
    mac->setObjectName(u"mac"_s);
    zigbee->addWidget(mac);
    // Takes the spare width so that the address stays next to the status.
    zigbee->addStretch();
    grid->addLayout(zigbee, zigbeeRow, 1);
    if (unit.motion) {
        addRow(*grid, SysInfoRow { .label = u"Motion service"_s, .value = qs(unit.motion->id), .monospaced = true,
                          .copyable = true });
    }
    if (unit.device.idV1) {
        addRow(*grid, SysInfoRow { .label = u"v1 id"_s, .value = qs(unit.device.idV1), .monospaced = true, .copyable = true });
    }
    auto *card = new SysCard(u"Device"_s, u"cpu"_s, content, nullptr, parent);
    card->setObjectName(u"device-card"_s);
    return card;
}

// A header: the live badge, a name with a line under it, then the caller's controls.
QHBoxLayout *header(SysMotionDot *dot, const QString &name, QWidget *under, QWidget *page)
{
    // The row is returned without a parent: the caller adds its buttons and then puts it into the
    // page's layout, which adopts it. The stretch given to the names pushes those buttons to the
    // right edge.
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(dot);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel *title = text(name, TextStyle::title2, Theme::label, page, QFont::Bold);
    title->setObjectName(u"title"_s);
    names->addWidget(title);
    names->addWidget(under);
    row->addLayout(names, 1);
    return row;
}

QWidget *card(const QString &title, const QString &symbol, QWidget *content, QWidget *accessory, const QString &name,
    QWidget *parent)
{
    auto *made = new SysCard(title, symbol, content, accessory, parent);
    made->setObjectName(name);
    return made;
}

// A pill is made for one state and not changed afterwards. When the state flips, the update
// callbacks make a new one and swap it in with replaceWidget.
QWidget *statePill(bool moving)
{
    auto *pill = new SysPill(moving ? u"Motion"_s : u"Clear"_s, moving ? Theme::orange : Theme::secondaryLabel);
    pill->setObjectName(u"state"_s);
    return pill;
}

// Only a count of 1 takes the singular: 0 gives "0 triggers in …" and 1 gives "1 trigger in …".
QString triggers(int count, SysHistoryRange range)
{
    return QString::number(count) + u" trigger"_s + (count == 1 ? u""_s : u"s"_s) + u" in "_s
        + SysHistoryRanges::label(range).toString();
}

// Two known modes get their own wording; a mode not listed here is still shown, through the
// general humanizer. This is for display only, and the raw mode is what gets written back.
QString algorithmLabel(const QString &mode)
{
    if (mode == u"mimic_pir"_s) {
        return u"Classic (PIR-like)"_s;
    }
    if (mode == u"mimic_radar"_s) {
        return u"Sensitive (radar-like)"_s;
    }
    return SysFormat::humanize(mode);
}

// Infinite or not-a-number readings are passed on as missing, the same rule as for the light tile.
QString luxValue(std::optional<double> lux)
{
    return SysFormat::lux(lux && std::isfinite(*lux) ? lux : std::nullopt);
}

}

// Builds a card for each service the unit has and registers a callback with in.follow beside it.
// The callbacks feed new data into the widgets already there, so open tooltips and the layout
// survive an update. They capture ids and widget pointers, not `unit` or `in`, which belong to
// this call.
QWidget *sensorDevicePage(const SensorPageInputs &in, const SysSensorUnit &unit, const QString &label, QWidget *parent)
{
    const double from = in.from();
    QWidget *result = page(parent);
    // The cast is unchecked and relies on page() giving its widget a QVBoxLayout. Change the two
    // together.
    auto *layout = static_cast<QVBoxLayout *>(result->layout());

    const bool active = (unit.motion && unit.motion->isMotion()) || (unit.contact && unit.contact->isOpen());
    // Only a motion service that is explicitly disabled counts as not sensing. A unit without one,
    // such as a contact sensor, counts as sensing. The callback below repeats both conditions and
    // has to be kept in step.
    const bool sensing = !unit.motion || unit.motion->enabled != false;
    QLabel *place = text(joined({ unit.room ? std::optional(unit.room->name()) : std::nullopt,
                             unit.device.productData ? unit.device.productData->productName : std::nullopt }),
        TextStyle::body, Theme::secondaryLabel, result);
    place->setObjectName(u"place"_s);
    auto *dot = new SysMotionDot(active, sensing, unit.symbol(), 44, result);
    QHBoxLayout *top = header(dot, label, place, result);
    auto *identify = new QPushButton(symbolIcon(u"wave.3.right"_s), u"Identify"_s, result);
    identify->setObjectName(u"identify"_s);
    identify->setToolTip(u"Blink the sensor's LED"_s);
    pellanor::BridgeConnection *connection = &in.connection;
    const std::string id = unit.device.id;
    QObject::connect(identify, &QPushButton::clicked, result, [connection, id] { pellanor::identify(*connection, id); });
    top->addWidget(identify);
    auto *more = new MoreMenu(u"More"_s, result);
    more->setObjectName(u"more"_s);
    AppModel *model = &in.model;
    // The selection is set before the section is switched, so the device is already chosen when
    // the Devices screen comes up.
    QObject::connect(more->content()->addAction(u"Show in Devices"_s), &QAction::triggered, more, [model, id] {
        model->systemNavigator().setDevicesSelection(id);
        model->setSelectedSection(AppSection::devices);
    });
    QObject::connect(more->content()->addAction(u"Show in API Explorer"_s), &QAction::triggered, more, [model, id] {
        model->systemNavigator().reveal(pellanor::ResourceRef { .rid = id, .rtype = ResourceType::device }, *model);
    });
    top->addWidget(more);
    layout->addLayout(top);
    QWidget *tiles = statStrip(liveFigures(in, unit), result);
    tiles->setObjectName(u"live-tiles"_s);
    layout->addWidget(tiles);
    // The unit is looked up again by id on each update, because the one passed to this function
    // may be out of date. When it is no longer found, the header and the tiles keep their last
    // state.
    in.follow([dot, tiles, id](const SensorPageInputs &now) {
        if (const SysSensorUnit *unit = now.unit(id)) {
            dot->setState((unit->motion && unit->motion->isMotion()) || (unit->contact && unit->contact->isOpen()),
                !unit->motion || unit->motion->enabled != false);
            updateStatStrip(tiles, liveFigures(now, *unit));
        }
    });

    // One name means one series, so the line charts on this page draw no legend.
    const std::vector<QString> names { label };
    if (unit.motion) {
        layout->addWidget(settingsCard(in, unit, *unit.motion, result));
        const auto samples = in.history(unit.motion->id, Kind::motion);
        auto *content = new QWidget;
        QVBoxLayout *inner = column(content, 8);
        auto *timeline = new SysMotionTimeline(
            SysChartData::spans(samples, 0, from, in.now, shortestSpan(in.range)), { u"Motion"_s }, from, in.now, Theme::orange);
        inner->addWidget(timeline);
        auto *recent = new RecentTriggers(content);
        recent->show(samples, in.now);
        inner->addWidget(recent);
        // The count covers the triggers since the start of the window, while the chips above come
        // from the newest samples of the whole list. The two numbers need not agree.
        QLabel *count = accessoryText(triggers(SysChartData::motionCount(samples, from), in.range));
        layout->addWidget(card(u"Motion"_s, u"figure.walk.motion"_s, content, count, u"motion-card"_s, result));
        // One callback for the timeline, the chips and the count, so that all three come from the
        // same samples and the same `now`.
        in.follow([timeline, recent, count, motionID = unit.motion->id](const SensorPageInputs &now) {
            const auto samples = now.history(motionID, Kind::motion);
            timeline->setData(SysChartData::spans(samples, 0, now.from(), now.now, shortestSpan(now.range)), now.from(), now.now);
            recent->show(samples, now.now);
            count->setText(triggers(SysChartData::motionCount(samples, now.from()), now.range));
        });
    }
    if (unit.temperature) {
        const auto samples = in.history(unit.temperature->id, Kind::temperature);
        // The same samples take two routes. The min-max label formats the stored values with this
        // function, while the chart gets points already passed through displayTemperature and
        // labels them with temperatureAxis. Keep each formatter with its own kind of value.
        const auto format = [](double c) { return SysFormat::temperature(c); };
        auto *chart = new SysLineChart(SysChartData::points(samples, 0, from, in.now, SysSensorOverview::displayTemperature),
            names, from, in.now, false, 200, temperatureAxis);
        QLabel *range = minMax(samples, format);
        layout->addWidget(card(u"Temperature"_s, u"thermometer.medium"_s, chart, range, u"temperature-card"_s, result));
        in.follow([chart, range, format, seriesID = unit.temperature->id](const SensorPageInputs &now) {
            const auto samples = now.history(seriesID, Kind::temperature);
            chart->setData(SysChartData::points(samples, 0, now.from(), now.now, SysSensorOverview::displayTemperature),
                now.from(), now.now);
            showMinMax(range, samples, format);
        });
    }
    if (unit.light) {
        const auto samples = in.history(unit.light->id, Kind::lux);
        const auto format = [](double v) { return luxValue(v); };
        // The chart has a logarithmic axis, where 0 has no position because its logarithm is minus
        // infinity. Darkness is therefore drawn at 0.1. The min-max label uses the samples
        // themselves and still shows the true lowest value.
        const auto floor = [](double v) { return std::max(v, 0.1); };
        auto *chart = new SysLineChart(SysChartData::points(samples, 0, from, in.now, floor), names, from, in.now, true, 200,
            SysSensorOverview::luxAxisText);
        QLabel *range = minMax(samples, format);
        layout->addWidget(card(u"Light Level"_s, u"sun.max"_s, chart, range, u"light-card"_s, result));
        in.follow([chart, range, format, floor, seriesID = unit.light->id](const SensorPageInputs &now) {
            const auto samples = now.history(seriesID, Kind::lux);
            chart->setData(SysChartData::points(samples, 0, now.from(), now.now, floor), now.from(), now.now);
            showMinMax(range, samples, format);
        });
    }
    if (unit.power) {
        // Two points are one sample carried to now: a line needs a change to say anything.
        std::vector<SysChartPoint> battery = SysChartData::points(in.history(unit.power->id, Kind::battery), 0, from, in.now);
        // The size is taken before the points are moved into the chart. The card is built even
        // when it stays hidden, so that the callback can reveal it once the battery level has
        // changed.
        const bool shown = battery.size() >= 3;
        // The percentage is cut and not rounded, so 99.9 reads "99%" and "100%" appears only at a
        // full 100.
        auto *chart = new SysLineChart(std::move(battery), { u"Battery"_s }, from, in.now, false, 120,
            [](double v) -> QString { return QString::number(static_cast<long long>(std::trunc(v))) + u"%"_s; });
        QWidget *batteryCard = card(u"Battery"_s, u"battery.75percent"_s, chart, nullptr, u"battery-card"_s, result);
        batteryCard->setVisible(shown);
        layout->addWidget(batteryCard);
        in.follow([chart, batteryCard, seriesID = unit.power->id](const SensorPageInputs &now) {
            std::vector<SysChartPoint> points = SysChartData::points(now.history(seriesID, Kind::battery), 0, now.from(), now.now);
            // Must come before the next line, which moves the points away.
            batteryCard->setVisible(points.size() >= 3);
            chart->setData(std::move(points), now.from(), now.now);
        });
    }
    layout->addWidget(deviceCard(unit, result));
    // Takes up the spare height so that the cards keep theirs and stay at the top of the page.
    layout->addStretch(1);
    return result;
}

namespace
{

// What serviceCard needs to treat the convenience and the security service alike. It borrows from
// a SysMotionArea and is valid only while the page is being built; callbacks copy the area's id
// and look the area up again.
struct AreaService
{
    std::string areaID;
    QString title;
    QString key; // object names
    ResourceType type;
    const pellanor::MotionSensor *sensor;
    // Points to an optional that may itself be empty, so there are two levels to go through. The
    // pointer is dereferenced without a check and must not be null.
    const std::optional<JSONValue> *raw;
};

QWidget *serviceCard(const SensorPageInputs &in, const AreaService &service, QWidget *parent)
{
    const pellanor::MotionSensor &sensor = *service.sensor;
    auto *content = new QWidget;
    auto *form = new QGridLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->setColumnStretch(1, 1);
    form->addWidget(enabledSwitch(u"Enabled"_s, service.key + u"-enabled"_s, sensor.enabled.value_or(true), in.connection,
                        service.type, sensor.id, content),
        0, 0, 1, 2, Qt::AlignLeft);
    pellanor::BridgeConnection *bridge = &in.connection;
    const ResourceType type = service.type;
    const std::string id = sensor.id;
    // Without at least the levels 0 and 1 there is nothing to choose, so the row is left out.
    if (sensor.sensitivity && sensor.sensitivity->sensitivityMax.value_or(0) >= 1) {
        const std::int64_t maximum = *sensor.sensitivity->sensitivityMax;
        auto *picker = new QComboBox(content);
        picker->setObjectName(service.key + u"-sensitivity"_s);
        for (std::int64_t level = 0; level <= maximum; ++level) {
            picker->addItem(SysSensorText::sensitivity(level, maximum), QVariant::fromValue(level));
        }
        // A stored level outside the list is shown as the nearest one: with a maximum of 4, a 7
        // selects 4. Levels start at 0, so the index equals the level.
        picker->setCurrentIndex(static_cast<int>(std::clamp<std::int64_t>(sensor.sensitivity->sensitivity.value_or(0), 0, maximum)));
        // `activated` reports choices by the user and not setCurrentIndex, so preselecting the
        // level writes nothing. The level is read from the item's data, which keeps the handler
        // right even if the index and the level should ever differ.
        QObject::connect(picker, &QComboBox::activated, content, [bridge, type, id, picker](int index) {
            bridge->update(type, id, sensitivityPatch(picker->itemData(index).toLongLong()));
        });
        const int row = form->rowCount();
        form->addWidget(text(u"Sensitivity"_s, TextStyle::body, Theme::label, content), row, 0);
        form->addWidget(picker, row, 1, Qt::AlignLeft);
    }
    QStringList modes;
    std::optional<QString> current;
    // The algorithm modes are read from the service's raw JSON. Entries that are not strings are
    // skipped, and a value that is not an array counts as an empty list, so malformed data costs
    // the picker but not the card.
    if (*service.raw) {
        if (const JSONValue *values = (*service.raw)->find("algorithm_mode_values")) {
            for (const JSONValue &each : values->arrayValue().value_or(pellanor::JSONArray {})) {
                if (const auto mode = each.stringValue()) {
                    modes << pellanor::toQString(*mode);
                }
            }
        }
        if (const JSONValue *mode = (*service.raw)->find("algorithm_mode"); mode && mode->stringValue()) {
            current = pellanor::toQString(*mode->stringValue());
        }
    }
    // The picker needs both the choices and the present mode; with one of them missing the row is
    // left out.
    if (!modes.isEmpty() && current) {
        auto *picker = new QComboBox(content);
        picker->setObjectName(service.key + u"-algorithm"_s);
        for (const QString &mode : modes) {
            picker->addItem(algorithmLabel(mode), mode);
        }
        // A present mode that is not among the choices gives -1, which leaves the box without a
        // selection instead of showing a mode that is not set.
        picker->setCurrentIndex(static_cast<int>(modes.indexOf(*current)));
        // Sends the raw mode kept as the item's data, not the friendly label shown in the list.
        QObject::connect(picker, &QComboBox::activated, content, [bridge, type, id, picker](int index) {
            bridge->update(type, id, JSONValue::object({ { "algorithm_mode", picker->itemData(index).toString().toStdString() } }));
        });
        const int row = form->rowCount();
        form->addWidget(text(u"Algorithm"_s, TextStyle::body, Theme::label, content), row, 0);
        form->addWidget(picker, row, 1, Qt::AlignLeft);
    }
    // The rows above are optional, so the position is taken from the grid: the line moves up when
    // a picker is left out.
    const int row = form->rowCount();
    form->addWidget(text(u"Last change"_s, TextStyle::body, Theme::label, content), row, 0);
    const auto &state = sensor.motion;
    QLabel *last = text(relativeStamp(state && state->motionReport ? state->motionReport->changed : std::nullopt, in.now),
        TextStyle::body, Theme::secondaryLabel, content);
    last->setObjectName(service.key + u"-last-change"_s);
    form->addWidget(last, row, 1);
    QWidget *pill = statePill(sensor.isMotion());
    // `moving` lives inside the callback and remembers the state the pill shows, which is why the
    // lambda is mutable. The flag `security` picks which of the area's two services this card
    // follows.
    in.follow([last, pill, moving = sensor.isMotion(), areaID = service.areaID, security = service.type == ResourceType::securityAreaMotion](
                  const SensorPageInputs &now) mutable {
        const SysMotionArea *area = now.area(areaID);
        // The nullopt branch makes this a copy of the optional, not a reference into the area.
        // Binding it to a const reference keeps the copy alive to the end of the callback, so
        // `state` below stays valid.
        const auto &sensor = area ? (security ? area->security : area->convenience) : std::nullopt;
        if (!sensor) {
            return;
        }
        const auto &state = sensor->motion;
        last->setText(relativeStamp(state && state->motionReport ? state->motionReport->changed : std::nullopt, now.now));
        // The pill is swapped only when the state flips, whereas the time text above is renewed
        // each time because it ages with the clock.
        if (sensor->isMotion() != moving) {
            moving = sensor->isMotion();
            replaceWidget(pill, statePill(moving));
        }
    });
    return card(service.title, service.type == ResourceType::securityAreaMotion ? u"lock.shield"_s : u"figure.walk.motion"_s,
        content, pill, service.key + u"-card"_s, parent);
}

QWidget *participantsCard(const SensorPageInputs &in, const SysMotionArea &area, QWidget *parent)
{
    // A missing list is treated as an empty one: the card still appears, with a count of 0.
    const auto participants = area.config.participants.value_or(std::vector<pellanor::MotionAreaConfiguration::Participant> {});
    auto *content = new QWidget;
    QVBoxLayout *list = column(content, 0);
    pellanor::BridgeConnection *connection = &in.connection;
    for (std::size_t i = 0; i < participants.size(); ++i) {
        const auto &participant = participants[i];
        // A participant names a service, and the row describes the device that owns it. If no
        // owner is found, the row falls back to a light bulb and "Unknown device" and has no
        // Identify button, since there is no device id to send it to.
        const auto device = in.connection.owner(participant.resource.rid, participant.resource.rtype);
        auto *row = new QWidget(content);
        row->setObjectName(u"participant"_s);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(8);
        line->addWidget(symbol(device ? sysSymbol(*device) : u"lightbulb"_s, Theme::secondaryLabel, 20, row));
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(text(device ? pellanor::toQString(device->name()) : u"Unknown device"_s, TextStyle::body,
            Theme::label, row));
        QString under;
        if (device) {
            const auto room = sysRoom(in.connection, *device);
            under = joined({ room ? std::optional(room->name()) : std::nullopt,
                device->productData ? device->productData->productName : std::nullopt });
        }
        names->addWidget(text(under, TextStyle::caption, Theme::secondaryLabel, row));
        line->addLayout(names, 1);
        const auto health = SysSensorText::health(participant.status ? participant.status->health : std::nullopt);
        line->addWidget(new SysPill(health.text, health.tint, std::nullopt, row));
        if (device) {
            auto *identify = new QToolButton(row);
            identify->setObjectName(u"identify"_s);
            identify->setAutoRaise(true);
            identify->setIcon(symbolIcon(u"wave.3.right"_s));
            setSymbolHelp(identify, u"Identify"_s);
            const std::string id = device->id;
            QObject::connect(identify, &QToolButton::clicked, row, [connection, id] { pellanor::identify(*connection, id); });
            line->addWidget(identify);
        }
        list->addWidget(row);
        // Dividers go between rows, so three participants get two and a single one gets none.
        // Written as i + 1 because size() - 1 would wrap around for an empty list.
        if (i + 1 < participants.size()) {
            auto *divider = separatorLine(Qt::Horizontal, content);
            divider->setObjectName(u"divider"_s);
            list->addWidget(divider);
        }
    }
    QLabel *count = accessoryText(QString::number(participants.size()));
    count->setObjectName(u"participant-count"_s);
    return card(u"Participants"_s, u"lightbulb.2"_s, content, count, u"participants-card"_s, parent);
}

}

// Lays out the header, one card per service, a shared timeline and the participants. The header's
// dot and the timeline are refreshed by one callback here, and each service card registers its
// own.
QWidget *motionAreaPage(const SensorPageInputs &in, const SysMotionArea &area, QWidget *parent)
{
    const double from = in.from();
    QWidget *result = page(parent);
    auto *layout = static_cast<QVBoxLayout *>(result->layout());
    // Either service is enough to light the dot. The callback below uses the same condition and
    // has to change with it.
    const bool active = (area.convenience && area.convenience->isMotion()) || (area.security && area.security->isMotion());
    const bool enabled = area.config.enabled.value_or(true);

    auto *under = new QWidget(result);
    auto *underRow = new QHBoxLayout(under);
    underRow->setContentsMargins(0, 0, 0, 0);
    underRow->setSpacing(6);
    if (area.config.group) {
        QLabel *group = text(pellanor::toQString(pellanor::resourceName(in.connection, *area.config.group)), TextStyle::body,
            Theme::secondaryLabel, under);
        group->setObjectName(u"group"_s);
        underRow->addWidget(group);
    }
    // Health is read from the area's raw JSON; a missing or non-text value is passed on as
    // nullopt, for which SysSensorText::health must have an answer.
    const JSONValue *healthValue = area.raw.find("health");
    const auto health = SysSensorText::health(healthValue ? healthValue->stringValue() : std::nullopt);
    auto *pill = new SysPill(health.text, health.tint, u"heart.fill"_s, under);
    pill->setObjectName(u"health"_s);
    underRow->addWidget(pill);
    underRow->addStretch();
    auto *dot = new SysMotionDot(active, enabled, u"dot.radiowaves.left.and.right"_s, 44, result);
    QHBoxLayout *top = header(dot,
        area.config.name ? pellanor::toQString(*area.config.name) : u"Motion area"_s, under, result);
    top->addWidget(enabledSwitch(u"Enabled"_s, u"area-enabled"_s, enabled, in.connection,
        ResourceType::motionAreaConfiguration, area.config.id, result));
    auto *reveal = new QToolButton(result);
    reveal->setObjectName(u"reveal"_s);
    reveal->setIcon(symbolIcon(u"curlybraces"_s));
    setSymbolHelp(reveal, u"Show in API Explorer"_s);
    AppModel *model = &in.model;
    const std::string id = area.config.id;
    QObject::connect(reveal, &QToolButton::clicked, result, [model, id] {
        model->systemNavigator().reveal(pellanor::ResourceRef { .rid = id, .rtype = ResourceType::motionAreaConfiguration },
            *model);
    });
    top->addWidget(reveal);
    layout->addLayout(top);
    QLabel *about = text(u"MotionAware turns compatible Hue lights into motion sensors by analysing Zigbee radio signals "
                         u"between them. Convenience motion drives automations; security motion feeds the Hue Secure alarm."_s,
        TextStyle::callout, Theme::secondaryLabel, result);
    about->setWordWrap(true);
    layout->addWidget(about);

    // Convenience comes before security, and this order sets both the cards from left to right and
    // the lanes of the timeline from top to bottom. The pointers lead into `area`, so the list
    // must not outlive it.
    std::vector<AreaService> services;
    if (area.convenience) {
        services.push_back({ area.config.id, u"Convenience"_s, u"convenience"_s, ResourceType::convenienceAreaMotion, &*area.convenience,
            &area.convenienceRaw });
    }
    if (area.security) {
        services.push_back(
            { area.config.id, u"Security"_s, u"security"_s, ResourceType::securityAreaMotion, &*area.security, &area.securityRaw });
    }
    if (!services.empty()) {
        auto *cards = new QHBoxLayout;
        cards->setSpacing(12);
        for (const AreaService &service : services) {
            // Equal stretch gives the cards the same width. Top alignment lets a card with fewer
            // rows keep its own height.
            cards->addWidget(serviceCard(in, service, result), 1, Qt::AlignTop);
        }
        layout->addLayout(cards);
    }
    std::vector<SysMotionSpan> spans;
    std::vector<QString> rows;
    for (const AreaService &service : services) {
        // The lane is the number of titles collected so far, so this must run before the title is
        // added below: the first service gets lane 0 and the second lane 1. A missing service
        // leaves no empty lane.
        const auto found = SysChartData::spans(in.history(service.sensor->id, Kind::motion),
            static_cast<int>(rows.size()), from, in.now, shortestSpan(in.range));
        spans.insert(spans.end(), found.begin(), found.end());
        rows.push_back(service.title);
    }
    auto *timeline = new SysMotionTimeline(spans, rows, from, in.now, Theme::orange);
    layout->addWidget(card(u"Motion"_s, u"figure.walk.motion"_s, timeline, nullptr, u"motion-card"_s, result));
    in.follow([dot, timeline, areaID = area.config.id](const SensorPageInputs &now) {
        const SysMotionArea *area = now.area(areaID);
        if (!area) {
            return;
        }
        dot->setState((area->convenience && area->convenience->isMotion()) || (area->security && area->security->isMotion()),
            area->config.enabled.value_or(true));
        std::vector<SysMotionSpan> spans;
        int row = 0;
        // Same order as when the page was built, with the row counted on only for services that
        // are present, so each span meets its own label. This relies on the area still having the
        // same services, because setData takes no new row names.
        for (const auto *sensor : { &area->convenience, &area->security }) {
            if (*sensor) {
                const auto found = SysChartData::spans(now.history((*sensor)->id, Kind::motion), row++, now.from(), now.now,
                    shortestSpan(now.range));
                spans.insert(spans.end(), found.begin(), found.end());
            }
        }
        timeline->setData(std::move(spans), now.from(), now.now);
    });
    layout->addWidget(participantsCard(in, area, result));
    layout->addStretch(1);
    return result;
}

namespace
{

// Names the group a combined service belongs to. An incomplete owner reference and the bridge's
// own home both give "Home"; otherwise the owner, such as a room, is looked up by name.
QString ownerName(pellanor::BridgeConnection &connection, const JSONValue &service)
{
    const JSONValue *owner = service.find("owner");
    const JSONValue *rid = owner ? owner->find("rid") : nullptr;
    const JSONValue *rtype = owner ? owner->find("rtype") : nullptr;
    const auto id = rid ? rid->stringValue() : std::nullopt;
    const auto type = rtype ? rtype->stringValue() : std::nullopt;
    if (!id || !type) {
        return u"Home"_s;
    }
    const ResourceType kind = ResourceType::fromRawValue(*type);
    if (kind == ResourceType::bridgeHome) {
        return u"Home"_s;
    }
    return pellanor::toQString(pellanor::resourceName(connection, pellanor::ResourceRef { .rid = *id, .rtype = kind }));
}

// Undoes the logarithmic scale of the bridge, lux = 10^((level - 1) / 10000): level 1 gives 1 lux,
// 10001 gives 10 and 20001 gives 100. A missing service, path or number gives nullopt and not 0,
// so "no reading" stays distinct from a dark home.
std::optional<double> groupedLux(pellanor::BridgeConnection &connection, const std::string &id)
{
    const JSONValue *service = connection.bucket(ResourceType::groupedLightLevel).find(id);
    const JSONValue *level = service ? service->findPath("light.light_level_report.light_level") : nullptr;
    const auto raw = level ? level->doubleValue() : std::nullopt;
    return raw ? std::optional(std::pow(10.0, (*raw - 1) / 10000)) : std::nullopt;
}

std::vector<std::pair<std::string, JSONValue>> grouped(pellanor::BridgeConnection &connection, ResourceType type)
{
    // Returns copies, so the page can loop over them while it builds widgets without holding
    // references into the store's bucket.
    std::vector<std::pair<std::string, JSONValue>> found;
    for (const auto &[id, value] : connection.bucket(type).raw()) { // ids in byte order
        found.emplace_back(id, value);
    }
    return found;
}

}

// Makes one card for each grouped motion service and then one for each grouped light level
// service. The set of cards is fixed when the page is built, and the callbacks refresh only what
// is on them.
QWidget *homeSensorPage(const SensorPageInputs &in, QWidget *parent)
{
    const double from = in.from();
    QWidget *result = page(parent);
    auto *layout = static_cast<QVBoxLayout *>(result->layout());
    layout->addWidget(text(u"Whole Home"_s, TextStyle::title2, Theme::label, result, QFont::Bold));
    QLabel *about = text(u"The bridge combines every motion and light-level sensor into home-wide aggregates. Motion is "
                         u"reported if any sensor detects it; light level is the combined reading."_s,
        TextStyle::callout, Theme::secondaryLabel, result);
    about->setWordWrap(true);
    layout->addWidget(about);
    const std::vector<QString> home { u"Home"_s };
    for (const auto &[id, service] : grouped(in.connection, ResourceType::groupedMotion)) {
        const JSONValue *reported = service.findPath("motion.motion_report.motion");
        // Motion counts only if the report holds a true boolean; a missing path or another type
        // reads as "Clear". A missing "enabled" flag, in contrast, counts as on.
        const bool moving = reported && reported->boolValue() == true;
        const JSONValue *enabled = service.find("enabled");
        auto *content = new QWidget;
        QVBoxLayout *inner = column(content, 8);
        inner->addWidget(enabledSwitch(u"Enabled"_s, u"enabled-"_s + pellanor::toQString(id),
                             !enabled || enabled->boolValue().value_or(true), in.connection, ResourceType::groupedMotion, id,
                             content),
            0, Qt::AlignLeft);
        auto *timeline = new SysMotionTimeline(
            SysChartData::spans(in.history(id, Kind::motion), 0, from, in.now, shortestSpan(in.range)), home, from, in.now, Theme::orange);
        inner->addWidget(timeline);
        QWidget *pill = statePill(moving);
        // The capture makes a changeable copy of the state the pill shows, along with a copy of
        // the id, since the loop's variables are gone when the callback runs.
        in.follow([timeline, pill, moving = bool(moving), id](const SensorPageInputs &now) mutable {
            timeline->setData(SysChartData::spans(now.history(id, Kind::motion), 0, now.from(), now.now, shortestSpan(now.range)),
                now.from(), now.now);
            // The timeline is drawn from the recorded history, but the pill follows the present
            // report in the store. If the service has vanished, there is no report and the pill
            // turns to "Clear".
            const JSONValue *service = now.connection.bucket(ResourceType::groupedMotion).find(id);
            const JSONValue *reported = service ? service->findPath("motion.motion_report.motion") : nullptr;
            if (const bool moves = reported && reported->boolValue() == true; moves != moving) {
                moving = moves;
                replaceWidget(pill, statePill(moving));
            }
        });
        layout->addWidget(card(u"Grouped motion \u2014 "_s + ownerName(in.connection, service), u"figure.walk.motion"_s,
            content, pill, u"grouped-"_s + pellanor::toQString(id), result));
    }
    for (const auto &[id, service] : grouped(in.connection, ResourceType::groupedLightLevel)) {
        const auto lux = groupedLux(in.connection, id);
        const JSONValue *enabled = service.find("enabled");
        auto *content = new QWidget;
        QVBoxLayout *inner = column(content, 8);
        inner->addWidget(enabledSwitch(u"Enabled"_s, u"enabled-"_s + pellanor::toQString(id),
                             !enabled || enabled->boolValue().value_or(true), in.connection,
                             ResourceType::groupedLightLevel, id, content),
            0, Qt::AlignLeft);
        // The axis is logarithmic here too, so 0 lux is drawn at 0.1. Building the chart and
        // refreshing it share this one function, so both treat darkness alike.
        const auto floor = [](double v) { return std::max(v, 0.1); };
        auto *chart = new SysLineChart(SysChartData::points(in.history(id, Kind::lux), 0, from, in.now, floor), home, from,
            in.now, true, 200, SysSensorOverview::luxAxisText);
        inner->addWidget(chart);
        // Shows the latest value from the store without the floor, so it can be lower than the 0.1
        // at which the chart's line stops.
        QLabel *reading = accessoryText(luxValue(lux));
        reading->setObjectName(u"reading"_s);
        // Chart and number are renewed together, the first from the history and the second from
        // the store; without a present level the number falls back to how luxValue shows a missing
        // one.
        in.follow([chart, reading, floor, id](const SensorPageInputs &now) {
            chart->setData(SysChartData::points(now.history(id, Kind::lux), 0, now.from(), now.now, floor), now.from(), now.now);
            reading->setText(luxValue(groupedLux(now.connection, id)));
        });
        layout->addWidget(card(u"Grouped light level \u2014 "_s + ownerName(in.connection, service), u"sun.max"_s, content,
            reading, u"grouped-"_s + pellanor::toQString(id), result));
    }
    layout->addStretch(1);
    return result;
}

}

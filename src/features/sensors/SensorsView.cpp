#include "features/sensors/SensorsView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "features/sensors/SensorCharts.h"
#include "features/sensors/SensorOverviewModel.h"
#include "features/sensors/SensorSidebar.h"
#include "features/sensors/SensorUnits.h"
#include "features/sensors/SensorWidgets.h"
#include "features/sensors/history/SensorHistoryRecorder.h"
#include "features/system/SysBadges.h"
#include "features/system/SysFormat.h"
#include "features/system/SysStatus.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/AtomicFile.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/DeviceCommands.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/Buttons.h"
#include "shared/ElidedLabel.h"
#include "shared/EmptyState.h"
#include "shared/KeptPlace.h"
#include "shared/MasterDetailSplit.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"
#include "shell/SensorHistoryService.h"
#include "shell/SysScreenTime.h"
#include "shell/SystemNavigator.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

using namespace SensorUI;
using Kind = SysHistorySample::Kind;

const QString rangeKey = u"sys.sensors.range"_s;

// A unit's card in the overview's grid: its live readings, motion in the range and its temperature line. What
// the readings and the history change is set in place.
QWidget *sensorTile(const SensorPageInputs &in, const SysSensorUnit &unit, const QString &label, Theme::Role tint, QWidget *parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *dot = new SysMotionDot(false, true, unit.symbol(), 30, content);
    top->addWidget(dot);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    // A narrow tile cuts the name and the place with an ellipsis, beside the battery that keeps its width.
    const auto line = [content](const QString &value, TextStyle style, Theme::Role role, QFont::Weight weight) {
        auto *shown = new ElidedLabel(content);
        shown->setText(value);
        shown->setFont(textFont(style, weight));
        setTextRole(shown, role);
        return shown;
    };
    ElidedLabel *name = line(label, TextStyle::headline, Theme::label, QFont::DemiBold);
    name->setObjectName(u"name"_s);
    names->addWidget(name);
    ElidedLabel *place = line(SysSensorTileText::place(unit), TextStyle::caption, Theme::secondaryLabel, QFont::Normal);
    place->setObjectName(u"place"_s);
    names->addWidget(place);
    top->addLayout(names, 1);
    if (unit.power && unit.power->powerState) {
        const auto &state = *unit.power->powerState;
        top->addWidget(new SysBattery(state.batteryLevel ? std::optional(static_cast<int>(*state.batteryLevel)) : std::nullopt,
            state.batteryState ? std::optional(pellanor::toQString(*state.batteryState)) : std::nullopt, true, content));
    }
    column->addLayout(top);
    auto *readings = new QHBoxLayout;
    readings->setSpacing(14);
    QLabel *temperature = nullptr;
    if (unit.temperature) {
        temperature = text(QString(), TextStyle::title3, Theme::label, content, QFont::Medium);
        temperature->setObjectName(u"temperature"_s);
        temperature->setFont(figureFont(TextStyle::title3, QFont::Medium));
        readings->addWidget(temperature);
    }
    QWidget *lux = nullptr;
    QLabel *luxText = nullptr;
    if (unit.light) {
        lux = new QWidget(content);
        auto *line = new QHBoxLayout(lux);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(3);
        line->addWidget(symbol(u"sun.max"_s, Theme::secondaryLabel, 13, lux));
        luxText = text(QString(), TextStyle::callout, Theme::secondaryLabel, lux);
        luxText->setObjectName(u"lux"_s);
        luxText->setFont(figureFont(TextStyle::callout));
        line->addWidget(luxText);
        readings->addWidget(lux);
    }
    readings->addStretch();
    column->addLayout(readings);
    QWidget *warning = nullptr;
    QLabel *motion = nullptr;
    QLabel *count = nullptr;
    if (unit.motion) {
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        warning = symbol(u"exclamationmark.triangle"_s, Theme::red, 12, content);
        warning->setObjectName(u"motion-warning"_s);
        row->addWidget(warning);
        motion = text(QString(), TextStyle::caption, Theme::secondaryLabel, content);
        motion->setObjectName(u"motion"_s);
        row->addWidget(motion);
        row->addStretch();
        count = text(QString(), TextStyle::caption, Theme::tertiaryLabel, content);
        count->setObjectName(u"motion-count"_s);
        count->setFont(figureFont(TextStyle::caption));
        row->addWidget(count);
        column->addLayout(row);
    }
    SysSparkline *sparkline = nullptr;
    if (unit.temperature) {
        sparkline = new SysSparkline({}, tint, content);
        column->addWidget(sparkline);
    }
    const std::string id = unit.device.id;
    const auto update = [=](const SensorPageInputs &now) {
        const SysSensorUnit *current = now.unit(id);
        if (!current) {
            return;
        }
        const SysSensorUnit &unit = *current;
        const double from = now.from();
        dot->setState((unit.motion && unit.motion->isMotion()) || (unit.contact && unit.contact->isOpen()),
            !unit.motion || unit.motion->enabled != false);
        if (temperature) {
            const auto celsius = unit.temperature ? unit.temperature->celsius() : std::nullopt;
            temperature->setVisible(celsius.has_value());
            if (celsius) {
                temperature->setText(SysFormat::temperature(celsius));
            }
        }
        if (lux) {
            const auto value = unit.light ? unit.light->lux() : std::nullopt;
            lux->setVisible(value && std::isfinite(*value));
            if (value && std::isfinite(*value)) {
                luxText->setText(SysFormat::lux(value));
            }
        }
        if (motion && unit.motion) {
            const auto status = SysSensorTileText::motion(*unit.motion, now.now);
            motion->setText(status.text);
            showRole(motion, status.role);
            if (motion->font().bold() != status.bold) {
                motion->setFont(textFont(TextStyle::caption, status.bold ? QFont::Bold : QFont::Normal));
            }
            warning->setVisible(status.warning);
            const QString counted = SysSensorTileText::count(
                SysChartData::motionCount(now.history(unit.motion->id, Kind::motion), from));
            count->setText(counted);
            count->setVisible(!counted.isEmpty());
        }
        if (sparkline && unit.temperature) {
            sparkline->setPoints(SysChartData::points(now.history(unit.temperature->id, Kind::temperature), 0, from, now.now));
        }
    };
    update(in);
    in.follow(update);
    // The card is a button without chrome: the keyboard reaches and presses it, assistive tools read its name.
    auto *card = new ChromelessButton(new SysCard(std::nullopt, std::nullopt, content, nullptr), parent, 12);
    card->setObjectName(u"tile-"_s + pellanor::toQString(id));
    card->setAccessibleName(label);
    QObject::connect(card, &QAbstractButton::clicked, card, [card, select = in.select, id] {
        QTimer::singleShot(0, card, [select, id] { select(SysSensorSelection::device(id)); }); // it rebuilds the page
    });
    return card;
}

QWidget *overviewPage(const SensorPageInputs &in, const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas,
    QWidget *parent)
{
    const SysSensorOverviewData data = SysSensorOverview::data(units, areas, in.recorder, in.range, in.now);
    const double from = in.now - SysHistoryRanges::seconds(in.range);
    QWidget *result = page(parent);
    auto *column = static_cast<QVBoxLayout *>(result->layout());
    QWidget *strip = statStrip(data.summary, result);
    column->addWidget(strip);
    auto *grid = new QWidget(result);
    auto *tiles = new AdaptiveGridLayout(230, 360, 12, grid);
    for (std::size_t i = 0; i < units.size(); ++i) {
        tiles->addWidget(sensorTile(in, units[i], data.labels[i], SysChartPalette::role(static_cast<int>(i)), grid));
    }
    column->addWidget(grid);
    auto *timeline = new SysMotionTimeline(data.spans, data.motionRows, from, in.now, Theme::orange);
    QLabel *periods = accessoryText(SysSensorOverview::motionPeriods(in.range, data.spans.size()));
    auto *motion = new SysCard(u"Motion"_s, u"figure.walk.motion"_s, timeline, periods, result);
    motion->setObjectName(u"motion-card"_s);
    column->addWidget(motion);
    auto *temperatures = new SysLineChart(data.temperatures, data.labels, from, in.now, false, 200, temperatureAxis);
    column->addWidget(new SysCard(u"Temperature"_s, u"thermometer.medium"_s, temperatures,
        accessoryText(SysSensorOverview::temperatureUnitSymbol()), result));
    auto *light = new SysLineChart(data.light, data.labels, from, in.now, true, 200, SysSensorOverview::luxAxisText);
    column->addWidget(new SysCard(u"Light Level"_s, u"sun.max"_s, light, accessoryText(u"lux, log scale"_s), result));
    column->addWidget(historyFooter(in, result));
    column->addStretch();
    in.follow([=](const SensorPageInputs &now) {
        // The line charts' points only when they draw them: the charts rest between redraws.
        const bool lines = temperatures->wantsData() || light->wantsData();
        const SysSensorOverviewData fresh
            = SysSensorOverview::data(*now.units, *now.areas, now.recorder, now.range, now.now, lines);
        updateStatStrip(strip, fresh.summary);
        timeline->setData(fresh.spans, now.from(), now.now);
        periods->setText(SysSensorOverview::motionPeriods(now.range, fresh.spans.size()));
        if (lines) {
            temperatures->setData(fresh.temperatures, now.from(), now.now);
            light->setData(fresh.light, now.from(), now.now);
        }
    });
    return result;
}

}

namespace
{

const std::vector<pellanor::ResourceType> &watchedTypes()
{
    static const std::vector<pellanor::ResourceType> types = [] {
        std::vector<pellanor::ResourceType> made;
        for (const char *type : { "device", "motion", "camera_motion", "temperature", "light_level", "contact", "tamper",
                 "device_power", "motion_area_configuration", "convenience_area_motion", "security_area_motion", "room",
                 "grouped_motion", "grouped_light_level", "zigbee_connectivity" }) {
            made.push_back(pellanor::ResourceType::fromRawValue(type));
        }
        return made;
    }();
    return types;
}

// What the readings change, which the pages set in place: a resource's state member of that name.
bool isReading(std::string_view member)
{
    return member == "motion" || member == "temperature" || member == "light" || member == "contact_report"
        || member == "tamper_reports";
}

void mix(std::uint64_t &hash, std::string_view bytes)
{
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    hash = (hash ^ 0xff) * 1099511628211ULL; // ends the piece: "ab","c" differs from "a","bc"
}

void mix(std::uint64_t &hash, const pellanor::JSONValue &value, bool top)
{
    using pellanor::JSONValue;
    switch (value.kind()) {
    case JSONValue::Kind::object:
        mix(hash, "{");
        for (const auto &[key, member] : *value.asObject()) {
            if (top && isReading(key.view())) {
                continue;
            }
            mix(hash, key.view());
            mix(hash, member, false);
        }
        break;
    case JSONValue::Kind::array:
        mix(hash, "[");
        for (const JSONValue &element : *value.asArray()) {
            mix(hash, element, false);
        }
        break;
    case JSONValue::Kind::string:
        mix(hash, *value.asString());
        break;
    case JSONValue::Kind::number: {
        const double number = *value.doubleValue();
        mix(hash, std::string_view(reinterpret_cast<const char *>(&number), sizeof number));
        break;
    }
    case JSONValue::Kind::boolean:
        mix(hash, *value.boolValue() ? "t" : "f");
        break;
    default:
        mix(hash, "n");
    }
}

}

std::uint64_t SensorsView::madeOf() const
{
    std::uint64_t hash = 14695981039346656037ULL;
    mix(hash, m_connection.lastFullSync() ? "synced" : "waiting");
    for (const pellanor::ResourceType &type : watchedTypes()) {
        mix(hash, type.rawValue());
        for (const auto &[id, value] : m_connection.bucket(type).raw()) {
            mix(hash, id);
            mix(hash, value, true);
        }
    }
    return hash;
}

namespace sensorsview
{

QScrollArea *makeScrollArea(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setAccessibleName(u"Sensors"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

}

using sensorsview::makeScrollArea;

SensorsView::SensorsView(const ScreenContext &context, SensorHistoryService &history, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_connection(context.connection)
    , m_watcher(new pellanor::ConnectionWatcher(context.connection, watchedTypes(),
          pellanor::ConnectionWatcher::Aspect::lastFullSync, this))
    , m_coalesce(new QTimer(this))
    , m_time(new SysScreenTime(context.clock, this))
{
    setObjectName(u"sensors-view"_s);
    history.ensureRecorder(m_connection);
    m_recorder = history.recorder(m_connection.id());
    m_range = SysHistoryRanges::fromStored(context.settings.value(rangeKey, u"24H"_s).toString()).value_or(SysHistoryRange::day);

    // The screen's title and its range over the whole of it, the empty page included.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 10, 20, 6);
    m_title = text(u"Sensors"_s, TextStyle::headline, Theme::label, this, QFont::DemiBold);
    m_title->setObjectName(u"sensorsTitle"_s);
    bar->addWidget(m_title, 1);
    m_picker = new SysRangePicker(m_range, this);
    bar->addWidget(m_picker);
    m_sidebar = new SysSensorSidebar;
    m_scroll = makeScrollArea(nullptr);
    m_pages = new QStackedWidget(this);
    m_split = new MasterDetailSplit(context.model.splitSettings(), u"sensors"_s, m_sidebar, m_scroll,
        MasterDetailBounds { .minWidth = 240, .idealWidth = 270, .maxWidth = 360, .minDetailWidth = 480 });
    m_pages->addWidget(m_split);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_pages, 1);

    connect(m_picker, &SysRangePicker::rangeChanged, this, &SensorsView::setRange);
    connect(m_sidebar, &SysSensorSidebar::picked, this, [this](SysSensorSelection selection) {
        // Let the list's own selection handling finish first.
        QTimer::singleShot(0, this, [this, selection] { select(selection); });
    });
    // Readings and samples come in storms: the page follows them at most about three times a second.
    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(300);
    connect(m_coalesce, &QTimer::timeout, this, &SensorsView::refresh);
    if (m_recorder) {
        connect(m_recorder, &SensorHistoryRecorder::historyChanged, this, &SensorsView::scheduleRefresh);
    }
    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, &SensorsView::scheduleRefresh);
    SystemNavigator &navigator = context.model.systemNavigator();
    const auto takeOver = [this, &navigator] {
        if (auto asked = navigator.takeSensorsSelection()) {
            select(asked);
        }
    };
    connect(&navigator, &SystemNavigator::sensorsSelectionChanged, this, takeOver);
    m_selection = navigator.takeSensorsSelection();
    tick();
    remake();
}

SensorsView::~SensorsView()
{
    m_live.clear(); // before the page's widgets go
}

QWidget *SensorsView::page() const
{
    return m_emptyPage && m_pages->currentWidget() == m_emptyPage ? m_emptyPage->widget() : m_scroll->widget();
}

void SensorsView::select(std::optional<SysSensorSelection> selection)
{
    if (m_selection == selection) {
        return;
    }
    m_selection = std::move(selection);
    remake();
    m_scroll->verticalScrollBar()->setValue(0);
}

void SensorsView::setRange(SysHistoryRange range)
{
    m_range = range;
    m_picker->setRange(range);
    m_context.settings.setValue(rangeKey, SysHistoryRanges::label(range).toString());
    remake();
}

void SensorsView::scheduleRefresh()
{
    if (!m_coalesce->isActive()) {
        m_coalesce->start();
    }
}

void SensorsView::tick()
{
    // The relative times age and the window moves on with the screen's clock.
    m_context.clock.callAt(m_context.clock.now() + std::chrono::seconds(10), this, [this] {
        refresh();
        tick();
    });
}

QWidget *SensorsView::heldPopup() const
{
    QWidget *popup = QApplication::activePopupWidget();
    for (QWidget *at = popup; at; at = at->parentWidget()) {
        if (at == this) {
            return popup;
        }
    }
    // A reading under the pointer shows on a chart until it leaves.
    if (QWidget *shown = m_scroll->widget()) {
        for (QLabel *label : shown->findChildren<QLabel *>(u"chart-tooltip"_s)) {
            if (label->isVisible()) {
                return label;
            }
        }
    }
    return nullptr;
}

void SensorsView::refresh()
{
    m_coalesce->stop();
    if (madeOf() != m_madeOf || m_remakeWaiting) {
        if (QWidget *held = heldPopup()) {
            // Made again once the user lets go of it; until then the page follows in place.
            m_remakeWaiting = true;
            if (held != m_heldPopup) {
                m_heldPopup = held;
                held->installEventFilter(this);
            }
        } else {
            remake();
            return;
        }
    }
    const std::vector<SysSensorUnit> units = sysSensorUnits(m_connection);
    const std::vector<SysMotionArea> areas = sysMotionAreas(m_connection);
    if (!m_remakeWaiting) {
        m_sidebar->update(units, areas);
    }
    const SensorPageInputs in = inputs(units, areas);
    m_live.run(in);
}

bool SensorsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_heldPopup && event->type() == QEvent::Hide) {
        watched->removeEventFilter(this);
        m_heldPopup = nullptr;
        QTimer::singleShot(0, this, &SensorsView::refresh); // after the pop-up's own choice has run
    }
    return QWidget::eventFilter(watched, event);
}

SensorPageInputs SensorsView::inputs(const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas)
{
    const double now = m_recorder ? m_recorder->now() : static_cast<double>(m_time->now().toMSecsSinceEpoch()) / 1000;
    return SensorPageInputs { .connection = m_connection,
        .model = m_context.model,
        .recorder = m_recorder.data(),
        .range = m_range,
        .now = now,
        .select = [this](SysSensorSelection selection) { select(selection); },
        .units = &units,
        .areas = &areas,
        .live = &m_live };
}

void SensorsView::remake()
{
    const KeptPlace kept(*this);
    m_coalesce->stop();
    m_remakeWaiting = false;
    m_madeOf = madeOf();
    const std::vector<SysSensorUnit> units = sysSensorUnits(m_connection);
    const std::vector<SysMotionArea> areas = sysMotionAreas(m_connection);
    const bool wholeHome = m_connection.bucket(pellanor::ResourceType::groupedMotion).count()
            + m_connection.bucket(pellanor::ResourceType::groupedLightLevel).count()
        > 0;
    m_sidebar->fill(units, sysUnitLabels(units), areas, wholeHome);
    m_sidebar->highlight(m_selection);
    m_live.clear();
    const SensorPageInputs in = inputs(units, areas);
    QWidget *shown = nullptr;
    // Without a sensor or an area the empty page stands in for the whole split.
    const bool nothing = units.empty() && areas.empty() && m_connection.lastFullSync();
    if (nothing) {
        AppModel *model = &m_context.model;
        shown = new EmptyState(u"No sensors yet"_s, u"sensor"_s,
            u"Add a Hue motion or contact sensor to see motion, temperature and light level here, with a history "
            u"Vantrelisk keeps on this computer."_s,
            EmptyState::Style::page,
            EmptyStateAction { .title = u"Add Sensors\u2026"_s, .help = QString(), .isEnabled = true, .action = [model] {
                                  model->setAddDevicesRoomID(std::nullopt);
                                  model->setAddingDevices(true);
                              } });
        shown->setObjectName(u"no-sensors"_s);
    } else if (m_selection && std::holds_alternative<SysSensorSelection::Device>(m_selection->value)) {
        const std::string &id = std::get<SysSensorSelection::Device>(m_selection->value).id;
        const auto found = std::find_if(units.begin(), units.end(), [&](const auto &unit) { return unit.device.id == id; });
        if (found != units.end()) {
            shown = sensorDevicePage(
                in, *found, sysUnitLabels(units)[static_cast<std::size_t>(found - units.begin())], nullptr);
        } else {
            shown = new EmptyState(u"Sensor not found"_s, u"sensor"_s, QString(), EmptyState::Style::placeholder);
        }
    } else if (m_selection && std::holds_alternative<SysSensorSelection::Area>(m_selection->value)) {
        const std::string &id = std::get<SysSensorSelection::Area>(m_selection->value).id;
        const auto found = std::find_if(areas.begin(), areas.end(), [&](const auto &one) { return one.config.id == id; });
        if (found != areas.end()) {
            shown = motionAreaPage(in, *found, nullptr);
        } else {
            shown = new EmptyState(u"Area not found"_s, u"dot.radiowaves.left.and.right"_s, QString(),
                EmptyState::Style::placeholder);
        }
    } else if (m_selection == SysSensorSelection::home()) {
        shown = homeSensorPage(in, nullptr);
    } else {
        shown = overviewPage(in, units, areas, nullptr);
    }
    if (nothing && !m_emptyPage) {
        m_emptyPage = makeScrollArea(m_pages); // made when first needed: most bridges never show it
        m_pages->addWidget(m_emptyPage);
    }
    QScrollArea *target = nothing ? m_emptyPage : m_scroll;
    if (QScrollArea *other = nothing ? m_scroll : m_emptyPage) {
        delete other->takeWidget();
    }
    m_pages->setCurrentWidget(nothing ? static_cast<QWidget *>(m_emptyPage) : m_split);
    QScrollBar *bar = target->verticalScrollBar();
    const int scrolled = bar->value();
    delete target->takeWidget();
    target->setWidget(shown);
    if (shown->layout()) {
        shown->layout()->activate();
    }
    bar->setValue(scrolled);
    ++m_remakes;
}

void registerSensorScreens(ScreenRegistry &registry, SensorHistoryService &history)
{
    registry.addScreen(AppSection::sensors, [&history](const ScreenContext &context) {
        return new SensorsView(context, history);
    });
}

}

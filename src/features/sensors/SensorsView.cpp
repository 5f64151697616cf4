#include "features/sensors/SensorsView.h"

#include <algorithm>
#include <cmath>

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
#include "pellanor/store/DeviceCommands.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/EmptyState.h"
#include "shared/MasterDetailSplit.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"
#include "shell/SensorHistoryService.h"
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

// A card that runs an action when clicked.
class ClickableCard final : public QWidget
{
public:
    ClickableCard(QWidget *content, std::function<void()> action, QWidget *parent)
        : QWidget(parent)
        , m_action(std::move(action))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SysCard(std::nullopt, std::nullopt, content, nullptr, this));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action) {
            QTimer::singleShot(0, this, m_action); // the action rebuilds the page this card is on
        }
    }

private:
    std::function<void()> m_action;
};

// A unit's card in the overview's grid: its live readings, motion in the range and its temperature line.
QWidget *sensorTile(const SensorPageInputs &in, const SysSensorUnit &unit, const QString &label, QColor color, QWidget *parent)
{
    const double from = in.now - SysHistoryRanges::seconds(in.range);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(new SysMotionDot((unit.motion && unit.motion->isMotion()) || (unit.contact && unit.contact->isOpen()), !unit.motion || unit.motion->enabled != false, unit.symbol(), 30, content));
    auto *name = text(label, TextStyle::headline, Theme::label, content, QFont::DemiBold);
    name->setObjectName(u"name"_s);
    top->addWidget(name, 1);
    if (unit.power && unit.power->powerState && unit.power->powerState->batteryLevel) {
        const auto &state = *unit.power->powerState;
        top->addWidget(new SysBattery(static_cast<int>(*state.batteryLevel),
            state.batteryState ? std::optional(pellanor::toQString(*state.batteryState)) : std::nullopt, true, content));
    }
    column->addLayout(top);
    column->addWidget(text(unit.room ? pellanor::toQString(unit.room->name()) : u"No room"_s, TextStyle::caption,
        Theme::secondaryLabel, content));
    auto *readings = new QHBoxLayout;
    readings->setSpacing(12);
    if (unit.temperature) {
        readings->addWidget(text(SysFormat::temperature(unit.temperature->celsius()), TextStyle::title3, Theme::label, content));
    }
    if (unit.light) {
        const auto lux = unit.light->lux();
        readings->addWidget(text(SysFormat::lux(lux && std::isfinite(*lux) ? lux : std::nullopt), TextStyle::title3,
            Theme::label, content));
    }
    readings->addStretch();
    column->addLayout(readings);
    if (unit.motion) {
        const int count = SysChartData::motionCount(in.history(unit.motion->id, Kind::motion), from);
        const QString state = unit.motion->enabled == false ? u"Detection off"_s
            : unit.motion->isMotion()                       ? u"Motion"_s
                                                            : u"No motion"_s;
        auto *motion = text(state + u" \u00B7 "_s + QString::number(count) + u" in "_s + SysHistoryRanges::label(in.range),
            TextStyle::caption, unit.motion->isMotion() ? Theme::orange : Theme::secondaryLabel, content);
        motion->setObjectName(u"motion"_s);
        column->addWidget(motion);
    }
    std::vector<SysChartPoint> line;
    if (unit.temperature) {
        SysChartData::points(in.history(unit.temperature->id, Kind::temperature), 0, from, in.now, line,
            SysSensorOverview::displayTemperature);
    }
    column->addWidget(new SysSparkline(std::move(line), color, content));
    const std::string id = unit.device.id;
    auto *card = new ClickableCard(content, [select = in.select, id] { select(SysSensorSelection::device(id)); }, parent);
    card->setObjectName(u"tile-"_s + pellanor::toQString(id));
    return card;
}

QWidget *overviewPage(const SensorPageInputs &in, const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas,
    QWidget *parent)
{
    const SysSensorOverviewData data = SysSensorOverview::data(units, areas, in.recorder, in.range, in.now);
    const double from = in.now - SysHistoryRanges::seconds(in.range);
    QWidget *result = page(parent);
    auto *column = static_cast<QVBoxLayout *>(result->layout());
    column->addWidget(statStrip(data.summary, result));
    auto *grid = new QWidget(result);
    auto *tiles = new AdaptiveGridLayout(230, 360, 12, grid);
    for (std::size_t i = 0; i < units.size(); ++i) {
        tiles->addWidget(sensorTile(in, units[i], data.labels[i], SysChartPalette::color(static_cast<int>(i)), grid));
    }
    column->addWidget(grid);
    auto *motion = new SysCard(u"Motion"_s, u"figure.walk.motion"_s,
        new SysMotionTimeline(data.spans, data.motionRows, from, in.now),
        accessoryText(SysHistoryRanges::label(in.range).toString() + u" \u00B7 "_s + QString::number(data.spans.size())
            + u" periods of motion"_s),
        result);
    motion->setObjectName(u"motion-card"_s);
    column->addWidget(motion);
    column->addWidget(new SysCard(u"Temperature"_s, u"thermometer.medium"_s,
        new SysLineChart(data.temperatures, data.labels, from, in.now, false, 200, temperatureAxis),
        accessoryText(SysSensorOverview::temperatureUnitSymbol()), result));
    column->addWidget(new SysCard(u"Light Level"_s, u"sun.max"_s,
        new SysLineChart(data.light, data.labels, from, in.now, true, 200, SysSensorOverview::luxAxisText),
        accessoryText(u"lux, log scale"_s), result));
    column->addWidget(historyFooter(in.recorder, result));
    column->addStretch();
    return result;
}

}

SensorsView::SensorsView(const ScreenContext &context, SensorHistoryService &history, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_connection(context.connection)
    , m_coalesce(new QTimer(this))
{
    setObjectName(u"sensors-view"_s);
    history.ensureRecorder(m_connection);
    m_recorder = history.recorder(m_connection.id());
    m_range = SysHistoryRanges::fromStored(context.settings.value(rangeKey, u"24H"_s).toString()).value_or(SysHistoryRange::day);

    m_sidebar = new SysSensorSidebar;
    auto *detail = new QWidget;
    auto *detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 10, 20, 6);
    m_title = text(QString(), TextStyle::headline, Theme::label, detail, QFont::DemiBold);
    bar->addWidget(m_title, 1);
    m_picker = new SysRangePicker(m_range, detail);
    bar->addWidget(m_picker);
    detailColumn->addLayout(bar);
    m_scroll = new QScrollArea(detail);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailColumn->addWidget(m_scroll, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MasterDetailSplit(context.model.splitSettings(), u"sensors"_s, m_sidebar, detail,
        MasterDetailBounds { .minWidth = 240, .idealWidth = 270, .maxWidth = 360, .minDetailWidth = 480 }));

    connect(m_picker, &SysRangePicker::rangeChanged, this, &SensorsView::setRange);
    connect(m_sidebar, &SysSensorSidebar::picked, this, [this](SysSensorSelection selection) {
        // The list is rebuilt with the page; let its own selection handling finish first.
        QTimer::singleShot(0, this, [this, selection] { select(selection); });
    });
    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(300);
    connect(m_coalesce, &QTimer::timeout, this, &SensorsView::refresh);
    if (m_recorder) {
        connect(m_recorder, &SensorHistoryRecorder::historyChanged, this, &SensorsView::scheduleRefresh);
    }
    for (const char *type : { "device", "motion", "camera_motion", "temperature", "light_level", "contact", "tamper",
             "device_power", "motion_area_configuration", "convenience_area_motion", "security_area_motion", "room", "grouped_motion",
             "grouped_light_level", "zigbee_connectivity" }) {
        connect(&m_connection.bucket(pellanor::ResourceType::fromRawValue(type)), &pellanor::ResourceBucket::rawChanged,
            this, &SensorsView::scheduleRefresh);
    }
    SystemNavigator &navigator = context.model.systemNavigator();
    const auto takeOver = [this, &navigator] {
        if (auto asked = navigator.takeSensorsSelection()) {
            select(asked);
        }
    };
    connect(&navigator, &SystemNavigator::sensorsSelectionChanged, this, takeOver);
    m_selection = navigator.takeSensorsSelection();
    tick();
    refresh();
}

SensorsView::~SensorsView() = default;

QWidget *SensorsView::page() const
{
    return m_scroll->widget();
}

void SensorsView::select(std::optional<SysSensorSelection> selection)
{
    if (m_selection == selection) {
        return;
    }
    m_selection = std::move(selection);
    m_scroll->verticalScrollBar()->setValue(0);
    refresh();
}

void SensorsView::setRange(SysHistoryRange range)
{
    m_range = range;
    m_picker->setRange(range);
    m_context.settings.setValue(rangeKey, SysHistoryRanges::label(range).toString());
    refresh();
}

void SensorsView::scheduleRefresh()
{
    if (!m_coalesce->isActive()) {
        m_coalesce->start();
    }
}

void SensorsView::tick()
{
    m_context.clock.callAt(m_context.clock.now() + std::chrono::seconds(10), this, [this] {
        refresh();
        tick();
    });
}

void SensorsView::rebuildSidebar(const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas)
{
    const bool wholeHome = m_connection.bucket(pellanor::ResourceType::groupedMotion).count()
            + m_connection.bucket(pellanor::ResourceType::groupedLightLevel).count()
        > 0;
    m_sidebar->fill(units, sysUnitLabels(units), areas, wholeHome);
    m_sidebar->highlight(m_selection);
}

void SensorsView::refresh()
{
    m_coalesce->stop();
    const std::vector<SysSensorUnit> units = sysSensorUnits(m_connection);
    const std::vector<SysMotionArea> areas = sysMotionAreas(m_connection);
    rebuildSidebar(units, areas);
    const double now = m_recorder ? m_recorder->now() : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
    const SensorPageInputs in { .connection = m_connection,
        .model = m_context.model,
        .recorder = m_recorder.data(),
        .range = m_range,
        .now = now,
        .select = [this](SysSensorSelection selection) { select(selection); } };
    QWidget *shown = nullptr;
    QString title = u"Overview"_s;
    if (units.empty() && areas.empty() && m_connection.lastFullSync()) {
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
        title = u"Sensors"_s;
    } else if (m_selection && std::holds_alternative<SysSensorSelection::Device>(m_selection->value)) {
        const std::string &id = std::get<SysSensorSelection::Device>(m_selection->value).id;
        const auto found = std::find_if(units.begin(), units.end(), [&](const auto &unit) { return unit.device.id == id; });
        if (found != units.end()) {
            title = sysUnitLabels(units)[static_cast<std::size_t>(found - units.begin())];
            shown = sensorDevicePage(in, *found, title, nullptr);
        } else {
            title = u"Sensors"_s;
            shown = new EmptyState(u"Sensor not found"_s, u"sensor"_s, QString(), EmptyState::Style::placeholder);
        }
    } else if (m_selection && std::holds_alternative<SysSensorSelection::Area>(m_selection->value)) {
        const std::string &id = std::get<SysSensorSelection::Area>(m_selection->value).id;
        const auto found = std::find_if(areas.begin(), areas.end(), [&](const auto &one) { return one.config.id == id; });
        if (found != areas.end()) {
            title = found->label();
            shown = motionAreaPage(in, *found, nullptr);
        } else {
            title = u"Sensors"_s;
            shown = new EmptyState(u"Area not found"_s, u"dot.radiowaves.left.and.right"_s, QString(),
                EmptyState::Style::placeholder);
        }
    } else if (m_selection == SysSensorSelection::home()) {
        title = u"Whole Home"_s;
        shown = homeSensorPage(in, nullptr);
    } else {
        shown = overviewPage(in, units, areas, nullptr);
    }
    m_title->setText(title);
    const int scrolled = m_scroll->verticalScrollBar()->value();
    delete m_scroll->takeWidget();
    m_scroll->setWidget(shown);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

void registerSensorScreens(ScreenRegistry &registry, SensorHistoryService &history)
{
    registry.addScreen(AppSection::sensors, [&history](const ScreenContext &context) {
        return new SensorsView(context, history);
    });
}

}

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
#include "features/sensors/SensorUnits.h"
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

using Kind = SysHistorySample::Kind;

const QString rangeKey = u"sys.sensors.range"_s;

QLabel *text(const QString &value, TextStyle style, Theme::Role role, QWidget *parent, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(value, parent);
    label->setFont(textFont(style, weight));
    setTextRole(label, role);
    return label;
}

QWidget *symbol(const QString &name, Theme::Role role, int size, QWidget *parent)
{
    return new SysSymbolView(name, role, size, parent);
}

// A motion start's time of day on a faint orange chip.
class TriggerChip final : public QLabel
{
public:
    TriggerChip(const QString &time, QWidget *parent)
        : QLabel(time, parent)
    {
        setFont(textFont(TextStyle::caption));
        setAlignment(Qt::AlignCenter);
        setContentsMargins(6, 2, 6, 2);
        setTextRole(this, Theme::label);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::color(Theme::orange, palette()), 0.18));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.end();
        QLabel::paintEvent(event);
    }
};

// A round badge of the live state: orange while in motion, green when quiet, grey without a motion service or
// when it is switched off.
class SysMotionDot final : public QWidget
{
public:
    SysMotionDot(const std::optional<pellanor::MotionSensor> &motion, QWidget *parent)
        : QWidget(parent)
        , m_role(!motion || motion->enabled == false ? Theme::gray : motion->isMotion() ? Theme::orange : Theme::green)
    {
        setFixedSize(10, 10);
        setToolTip(!motion ? QString() : motion->enabled == false ? u"Disabled"_s : motion->isMotion() ? u"Motion"_s : u"No motion"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(m_role, palette()));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    Theme::Role m_role;
};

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

QWidget *statTile(const SysStatFigure &figure, QWidget *parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(symbol(figure.symbol, Theme::secondaryLabel, 12, content));
    heading->addWidget(text(figure.title, TextStyle::caption, Theme::secondaryLabel, content));
    heading->addStretch();
    column->addLayout(heading);
    auto *value = text(figure.value, TextStyle::title2, figure.highlight.value_or(Theme::label), content, QFont::DemiBold);
    value->setObjectName(u"value"_s);
    column->addWidget(value);
    auto *detail = text(figure.detail.value_or(u" "_s), TextStyle::caption, Theme::secondaryLabel, content);
    detail->setObjectName(u"detail"_s);
    column->addWidget(detail);
    auto *card = new SysCard(std::nullopt, std::nullopt, content, nullptr, parent);
    card->setObjectName(u"stat-"_s + figure.title);
    card->setMinimumWidth(150);
    return card;
}

// The figures wrap onto more rows when the pane is narrow, so they never widen the page past its scroll area.
QWidget *statStrip(const std::vector<SysStatFigure> &figures, QWidget *parent)
{
    auto *strip = new QWidget(parent);
    auto *grid = new AdaptiveGridLayout(150, 100000, 12, strip);
    grid->setContentsMargins(0, 0, 0, 0);
    for (const SysStatFigure &figure : figures) {
        grid->addWidget(statTile(figure, strip));
    }
    return strip;
}

QWidget *accessoryText(const QString &value)
{
    auto *label = new QLabel(value);
    label->setFont(textFont(TextStyle::caption));
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

QString temperatureAxis(double value)
{
    return QString::number(value, 'f', 1) + u"\u00B0"_s;
}

QString formattedTime(double seconds)
{
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000)).time(), QLocale::LongFormat)
        .section(u' ', 0, 0);
}

// The sensor history's line at the foot of a page: how much is kept here, and the ways to see, take or drop it.
QWidget *historyFooter(SensorHistoryRecorder *recorder, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"history-footer"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(symbol(u"externaldrive"_s, Theme::tertiaryLabel, 14, row));
    const qint64 count = recorder ? recorder->totalSamples() : 0;
    auto *label = text(QLocale().toString(count) + u" samples recorded locally (kept 30 days)"_s, TextStyle::caption,
        Theme::secondaryLabel, row);
    label->setObjectName(u"history-count"_s);
    layout->addWidget(label);
    layout->addStretch();
    auto *show = new QPushButton(u"Show in File Manager"_s, row);
    auto *exporting = new QPushButton(u"Export\u2026"_s, row);
    auto *clear = new QPushButton(u"Clear\u2026"_s, row);
    for (QPushButton *button : { show, exporting, clear }) {
        button->setFont(textFont(TextStyle::callout));
        layout->addWidget(button);
    }
    show->setObjectName(u"show"_s);
    exporting->setObjectName(u"export"_s);
    clear->setObjectName(u"clear"_s);
    setTextRole(clear, Theme::red);
    QPointer<SensorHistoryRecorder> held(recorder);
    QObject::connect(show, &QPushButton::clicked, row, [held] {
        if (!held) {
            return;
        }
        const QString path = held->filePath();
        // The desktop's file manager shows the file itself; without one, the folder opens.
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
            u"/org/freedesktop/FileManager1"_s, u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
        call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path] {
            if (watcher->isError()) {
                QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
            }
            watcher->deleteLater();
        });
    });
    QObject::connect(exporting, &QPushButton::clicked, row, [held, row] {
        if (!held) {
            return;
        }
        const QByteArray data = held->exportJSONLines(); // what is recorded while the dialog is open stays out
        auto *dialog = new QFileDialog(row->window(), u"Export Sensor History"_s);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilter(u"JSON Lines (*.jsonl)"_s);
        dialog->setDefaultSuffix(u"jsonl"_s);
        dialog->selectFile(u"Sensor history "_s + QDateTime::currentDateTime().toString(u"yyyy-MM-dd HHmm"_s) + u".jsonl"_s);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [dialog, data](const QString &file) {
            if (const auto failure = pellanor::writeFileAtomically(file, data)) {
                auto *alert = new QMessageBox(QMessageBox::Warning, u"The history could not be exported."_s, *failure,
                    QMessageBox::Ok, dialog->parentWidget());
                alert->setAttribute(Qt::WA_DeleteOnClose);
                alert->open();
            }
        });
        dialog->open();
    });
    QObject::connect(clear, &QPushButton::clicked, row, [held, row] {
        auto *confirm = new QMessageBox(QMessageBox::Warning, u"Clear History"_s,
            u"Clear all recorded sensor history for this bridge?"_s, QMessageBox::Cancel, row->window());
        confirm->setInformativeText(u"This only deletes the history stored on this computer. Nothing on the bridge changes."_s);
        confirm->setObjectName(u"confirm-clear"_s);
        confirm->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton *destroy = confirm->addButton(u"Clear History"_s, QMessageBox::DestructiveRole);
        QObject::connect(destroy, &QPushButton::clicked, confirm, [held] {
            if (held) {
                held->clearHistory();
            }
        });
        confirm->open();
    });
    return row;
}

QWidget *page(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    return page;
}

struct PageInputs
{
    pellanor::BridgeConnection &connection;
    AppModel &model;
    SensorHistoryRecorder *recorder;
    SysHistoryRange range;
    double now;
    std::function<void(SysSensorSelection)> select;
};

std::span<const SysHistoryPoint> history(const PageInputs &in, const std::string &id, Kind kind, double from)
{
    return in.recorder ? in.recorder->samples(id, kind, from) : std::span<const SysHistoryPoint> {};
}

// A unit's card in the overview's grid: its live readings, motion in the range and its temperature line.
QWidget *sensorTile(const PageInputs &in, const SysSensorUnit &unit, const QString &label, QColor color, QWidget *parent)
{
    const double from = in.now - SysHistoryRanges::seconds(in.range);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(new SysMotionDot(unit.motion, content));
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
        const int count = SysChartData::motionCount(history(in, unit.motion->id, Kind::motion, from), from);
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
        SysChartData::points(history(in, unit.temperature->id, Kind::temperature, from), 0, from, in.now, line,
            SysSensorOverview::displayTemperature);
    }
    column->addWidget(new SysSparkline(std::move(line), color, content));
    const std::string id = unit.device.id;
    auto *card = new ClickableCard(content, [select = in.select, id] { select(SysSensorSelection::device(id)); }, parent);
    card->setObjectName(u"tile-"_s + pellanor::toQString(id));
    return card;
}

QWidget *overviewPage(const PageInputs &in, const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas,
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

// Lowest and highest of what a chart shows.
QWidget *minMax(std::span<const SysHistoryPoint> samples, const std::function<QString(double)> &format)
{
    if (samples.size() < 2) {
        return nullptr;
    }
    const auto [low, high] = std::minmax_element(
        samples.begin(), samples.end(), [](const auto &a, const auto &b) { return a.v < b.v; });
    return accessoryText(u"min "_s + format(low->v) + u" \u00B7 max "_s + format(high->v));
}

// The newest motion starts as chips of their time of day.
QWidget *recentTriggers(std::span<const SysHistoryPoint> samples, double now, QWidget *parent)
{
    std::vector<double> starts;
    for (auto it = samples.rbegin(); it != samples.rend() && starts.size() < 8; ++it) {
        if (it->v > 0) {
            starts.push_back(it->t);
        }
    }
    if (starts.empty()) {
        return nullptr;
    }
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(text(u"Recent triggers"_s, TextStyle::caption, Theme::secondaryLabel, box, QFont::Bold));
    auto *chips = new QWidget(box);
    auto *flow = new AdaptiveGridLayout(70, 100, 6, chips);
    for (const double start : starts) {
        auto *chip = new TriggerChip(formattedTime(start), chips);
        chip->setToolTip(SysFormat::relative(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(start * 1000)),
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now * 1000))));
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    return box;
}

// The switches the bridge offers for a sensor: motion detection and sensitivity, temperature and light reporting.
QWidget *settingsCard(const PageInputs &in, const SysSensorUnit &unit, QWidget *parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    pellanor::BridgeConnection *connection = &in.connection;
    const auto toggle = [&](const QString &title, const QString &name, bool on, pellanor::ResourceType type, std::string id) {
        auto *box = new QCheckBox(title, content);
        box->setObjectName(name);
        box->setChecked(on);
        QObject::connect(box, &QCheckBox::toggled, content, [connection, type, id](bool checked) {
            connection->update(type, id, pellanor::JSONValue::object({ { "enabled", checked } }));
        });
        column->addWidget(box);
    };
    if (unit.motion) {
        toggle(u"Motion detection"_s, u"motion-enabled"_s, unit.motion->enabled.value_or(true), unit.motion->type,
            unit.motion->id);
        if (const auto &sensitivity = unit.motion->sensitivity; sensitivity && sensitivity->sensitivityMax) {
            auto *row = new QHBoxLayout;
            row->addWidget(text(u"Sensitivity"_s, TextStyle::body, Theme::label, content));
            auto *choice = new QComboBox(content);
            choice->setObjectName(u"sensitivity"_s);
            for (std::int64_t level = 0; level <= *sensitivity->sensitivityMax; ++level) {
                choice->addItem(SysSensorText::sensitivity(level, *sensitivity->sensitivityMax), QVariant::fromValue(level));
            }
            choice->setCurrentIndex(static_cast<int>(sensitivity->sensitivity.value_or(0)));
            choice->setEnabled(unit.motion->enabled.value_or(true));
            const pellanor::ResourceType type = unit.motion->type;
            const std::string id = unit.motion->id;
            QObject::connect(choice, &QComboBox::activated, content, [connection, type, id](int index) {
                connection->update(type, id,
                    pellanor::JSONValue::object(
                        { { "sensitivity", pellanor::JSONValue::object({ { "sensitivity", index } }) } }));
            });
            row->addWidget(choice);
            if (sensitivity->status == "changing") {
                auto *busy = text(u"Applying\u2026"_s, TextStyle::caption, Theme::secondaryLabel, content);
                busy->setObjectName(u"sensitivity-changing"_s);
                row->addWidget(busy);
            }
            row->addStretch();
            column->addLayout(row);
        }
    }
    if (unit.temperature) {
        toggle(u"Temperature reporting"_s, u"temperature-enabled"_s, unit.temperature->enabled.value_or(true),
            pellanor::ResourceType::temperature, unit.temperature->id);
    }
    if (unit.light) {
        toggle(u"Light level reporting"_s, u"light-enabled"_s, unit.light->enabled.value_or(true),
            pellanor::ResourceType::lightLevel, unit.light->id);
    }
    auto *card = new SysCard(u"Settings"_s, u"gearshape"_s, content, nullptr, parent);
    card->setObjectName(u"settings-card"_s);
    return card;
}

QWidget *devicePage(const PageInputs &in, const SysSensorUnit &unit, const QString &label, QWidget *parent)
{
    const double from = in.now - SysHistoryRanges::seconds(in.range);
    QWidget *result = page(parent);
    auto *column = static_cast<QVBoxLayout *>(result->layout());
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(symbol(unit.symbol(), Theme::accent, 28, result));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(text(label, TextStyle::title2, Theme::label, result, QFont::DemiBold));
    QString place = unit.room ? pellanor::toQString(unit.room->name()) : u"No room"_s;
    if (unit.device.productData && unit.device.productData->productName) {
        place += u" \u00B7 "_s + pellanor::toQString(*unit.device.productData->productName);
    }
    names->addWidget(text(place, TextStyle::caption, Theme::secondaryLabel, result));
    header->addLayout(names, 1);
    auto *identify = new QPushButton(u"Identify"_s, result);
    identify->setObjectName(u"identify"_s);
    identify->setToolTip(u"Blink the sensor's LED"_s);
    pellanor::BridgeConnection *connection = &in.connection;
    const std::string id = unit.device.id;
    QObject::connect(identify, &QPushButton::clicked, result, [connection, id] { pellanor::identify(*connection, id); });
    header->addWidget(identify);
    auto *more = new QToolButton(result);
    more->setObjectName(u"more"_s);
    more->setText(u"\u2026"_s);
    more->setToolTip(u"More"_s);
    more->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(more);
    AppModel *model = &in.model;
    QObject::connect(menu->addAction(u"Show in Devices"_s), &QAction::triggered, more, [model, id] {
        model->systemNavigator().setDevicesSelection(id);
        model->setSelectedSection(AppSection::devices);
    });
    QObject::connect(menu->addAction(u"Show in API Explorer"_s), &QAction::triggered, more, [model, id] {
        model->systemNavigator().reveal(pellanor::ResourceRef { .rid = id, .rtype = pellanor::ResourceType::device }, *model);
    });
    more->setMenu(menu);
    header->addWidget(more);
    column->addLayout(header);

    std::vector<SysStatFigure> live;
    if (unit.motion) {
        live.push_back({ .title = u"Motion"_s,
            .value = unit.motion->enabled == false ? u"Off"_s : unit.motion->isMotion() ? u"Motion"_s : u"Clear"_s,
            .detail = u"%1 in %2"_s.arg(SysChartData::motionCount(history(in, unit.motion->id, Kind::motion, from), from))
                          .arg(SysHistoryRanges::label(in.range)),
            .symbol = u"figure.walk.motion"_s,
            .highlight = unit.motion->isMotion() ? std::optional(Theme::orange) : std::nullopt });
    }
    if (unit.temperature) {
        live.push_back({ .title = u"Temperature"_s, .value = SysFormat::temperature(unit.temperature->celsius()),
            .detail = std::nullopt, .symbol = u"thermometer.medium"_s, .highlight = std::nullopt });
    }
    if (unit.light) {
        const auto lux = unit.light->lux();
        live.push_back({ .title = u"Light Level"_s, .value = SysFormat::lux(lux && std::isfinite(*lux) ? lux : std::nullopt),
            .detail = std::nullopt, .symbol = u"sun.max"_s, .highlight = std::nullopt });
    }
    if (unit.power && unit.power->powerState && unit.power->powerState->batteryLevel) {
        live.push_back({ .title = u"Battery"_s,
            .value = QString::number(*unit.power->powerState->batteryLevel) + u"%"_s,
            .detail = unit.power->powerState->batteryState
                ? std::optional(SysFormat::humanize(pellanor::toQString(*unit.power->powerState->batteryState)))
                : std::nullopt,
            .symbol = u"battery.75percent"_s,
            .highlight = unit.lowBattery() ? std::optional(Theme::red) : std::nullopt });
    }
    column->addWidget(statStrip(live, result));

    const std::vector<QString> names_ { label };
    if (unit.motion) {
        const auto samples = history(in, unit.motion->id, Kind::motion, from);
        auto *content = new QWidget;
        auto *inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(new SysMotionTimeline(
            SysChartData::spans(samples, 0, from, in.now, SysHistoryRanges::seconds(in.range) / 400), names_, from, in.now));
        if (QWidget *triggers = recentTriggers(samples, in.now, content)) {
            inner->addWidget(triggers);
        }
        column->addWidget(new SysCard(u"Motion"_s, u"figure.walk.motion"_s, content, nullptr, result));
    }
    if (unit.temperature) {
        const auto samples = history(in, unit.temperature->id, Kind::temperature, from);
        column->addWidget(new SysCard(u"Temperature"_s, u"thermometer.medium"_s,
            new SysLineChart(SysChartData::points(samples, 0, from, in.now, SysSensorOverview::displayTemperature), names_,
                from, in.now, false, 180, temperatureAxis),
            minMax(samples, [](double c) { return SysFormat::temperature(c); }), result));
    }
    if (unit.light) {
        const auto samples = history(in, unit.light->id, Kind::lux, from);
        column->addWidget(new SysCard(u"Light Level"_s, u"sun.max"_s,
            new SysLineChart(SysChartData::points(samples, 0, from, in.now, [](double v) { return std::max(v, 0.1); }),
                names_, from, in.now, true, 180, SysSensorOverview::luxAxisText),
            minMax(samples, [](double v) { return SysFormat::lux(v); }), result));
    }
    column->addWidget(settingsCard(in, unit, result));
    column->addWidget(historyFooter(in.recorder, result));
    column->addStretch();
    return result;
}

// A MotionAware area: its services' state, its motion over the range and its lights.
QWidget *areaPage(const PageInputs &in, const SysMotionArea &area, QWidget *parent)
{
    const double from = in.now - SysHistoryRanges::seconds(in.range);
    QWidget *result = page(parent);
    auto *column = static_cast<QVBoxLayout *>(result->layout());
    column->addWidget(text(area.label(), TextStyle::title2, Theme::label, result, QFont::DemiBold));
    std::vector<SysMotionSpan> spans;
    if (area.convenience) {
        spans = SysChartData::spans(history(in, area.convenience->id, Kind::motion, from), 0, from, in.now,
            SysHistoryRanges::seconds(in.range) / 400);
    }
    column->addWidget(new SysCard(u"Motion"_s, u"figure.walk.motion"_s,
        new SysMotionTimeline(spans, { area.label() }, from, in.now), nullptr, result));
    auto *lights = new QWidget;
    auto *list = new QVBoxLayout(lights);
    list->setContentsMargins(0, 0, 0, 0);
    for (const auto &participant : area.config.participants.value_or(std::vector<pellanor::MotionAreaConfiguration::Participant> {})) {
        auto *row = new QHBoxLayout;
        const auto owner = in.connection.owner(participant.resource.rid, participant.resource.rtype);
        row->addWidget(text(owner ? pellanor::toQString(owner->name()) : u"Light"_s, TextStyle::body, Theme::label, lights));
        row->addStretch();
        const auto health = SysSensorText::health(participant.status ? participant.status->health : std::nullopt);
        row->addWidget(text(health.text, TextStyle::caption, health.tint, lights));
        list->addLayout(row);
    }
    column->addWidget(new SysCard(u"Lights"_s, u"lightbulb"_s, lights, nullptr, result));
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

    m_sidebar = new QListWidget;
    m_sidebar->setObjectName(u"sensors-sidebar"_s);
    m_sidebar->setFrameShape(QFrame::NoFrame);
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
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_fillingSidebar || row < 0) {
            return;
        }
        const QVariant data = m_sidebar->item(row)->data(Qt::UserRole);
        const QString key = data.toString();
        if (key == u"overview"_s) {
            select(SysSensorSelection::overview());
        } else if (key.startsWith(u"device:"_s)) {
            select(SysSensorSelection::device(key.mid(7).toStdString()));
        } else if (key.startsWith(u"area:"_s)) {
            select(SysSensorSelection::area(key.mid(5).toStdString()));
        }
    });
    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(300);
    connect(m_coalesce, &QTimer::timeout, this, &SensorsView::refresh);
    if (m_recorder) {
        connect(m_recorder, &SensorHistoryRecorder::historyChanged, this, &SensorsView::scheduleRefresh);
    }
    for (const char *type : { "device", "motion", "camera_motion", "temperature", "light_level", "contact", "tamper",
             "device_power", "motion_area_configuration", "convenience_area_motion", "security_area_motion", "room" }) {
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

void SensorsView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && m_sidebar) {
        for (int i = 0; i < m_sidebar->count(); ++i) {
            QListWidgetItem *item = m_sidebar->item(i);
            const QString name = item->data(Qt::UserRole + 1).toString();
            if (!name.isEmpty()) {
                item->setIcon(symbolIcon(
                    name, Theme::color(static_cast<Theme::Role>(item->data(Qt::UserRole + 2).toInt()), palette())));
            }
        }
    }
    QWidget::changeEvent(event);
}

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
    m_fillingSidebar = true;
    m_sidebar->clear();
    const auto header = [this](const QString &title) {
        auto *item = new QListWidgetItem(title, m_sidebar);
        item->setFlags(Qt::NoItemFlags);
        item->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    };
    const auto row = [this](const QString &title, const QString &symbolName, const QString &key, Theme::Role tint) {
        auto *item = new QListWidgetItem(symbolIcon(symbolName, Theme::color(tint, m_sidebar->palette())), title, m_sidebar);
        item->setData(Qt::UserRole, key);
        item->setData(Qt::UserRole + 1, symbolName);
        item->setData(Qt::UserRole + 2, static_cast<int>(tint));
        return item;
    };
    QString current = u"overview"_s;
    if (m_selection) {
        if (const auto *device = std::get_if<SysSensorSelection::Device>(&m_selection->value)) {
            current = u"device:"_s + pellanor::toQString(device->id);
        } else if (const auto *area = std::get_if<SysSensorSelection::Area>(&m_selection->value)) {
            current = u"area:"_s + pellanor::toQString(area->id);
        }
    }
    row(u"Overview"_s, u"square.grid.2x2"_s, u"overview"_s, Theme::secondaryLabel);
    const std::vector<QString> labels = sysUnitLabels(units);
    if (!units.empty()) {
        header(u"Sensors"_s);
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto &motion = units[i].motion;
        const Theme::Role tint = !motion || motion->enabled == false ? Theme::secondaryLabel
            : motion->isMotion()                                   ? Theme::orange
                                                                   : Theme::green;
        row(labels[i], units[i].symbol(), u"device:"_s + pellanor::toQString(units[i].device.id), tint);
    }
    if (!areas.empty()) {
        header(u"MotionAware"_s);
    }
    for (const SysMotionArea &area : areas) {
        const bool moving = area.convenience && area.convenience->isMotion();
        row(area.config.name ? pellanor::toQString(*area.config.name) : u"Motion area"_s, u"sensor"_s,
            u"area:"_s + pellanor::toQString(area.config.id), moving ? Theme::orange : Theme::secondaryLabel);
    }
    for (int i = 0; i < m_sidebar->count(); ++i) {
        if (m_sidebar->item(i)->data(Qt::UserRole).toString() == current) {
            m_sidebar->setCurrentRow(i);
        }
    }
    m_fillingSidebar = false;
}

void SensorsView::refresh()
{
    m_coalesce->stop();
    const std::vector<SysSensorUnit> units = sysSensorUnits(m_connection);
    const std::vector<SysMotionArea> areas = sysMotionAreas(m_connection);
    rebuildSidebar(units, areas);
    const double now = m_recorder ? m_recorder->now() : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
    const PageInputs in { .connection = m_connection,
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
            shown = devicePage(in, *found, title, nullptr);
        } else {
            title = u"Sensors"_s;
            shown = new EmptyState(u"Sensor not found"_s, u"sensor"_s, QString(), EmptyState::Style::placeholder);
        }
    } else if (m_selection && std::holds_alternative<SysSensorSelection::Area>(m_selection->value)) {
        const std::string &id = std::get<SysSensorSelection::Area>(m_selection->value).id;
        const auto found = std::find_if(areas.begin(), areas.end(), [&](const auto &one) { return one.config.id == id; });
        if (found != areas.end()) {
            title = found->label();
            shown = areaPage(in, *found, nullptr);
        } else {
            title = u"Sensors"_s;
            shown = new EmptyState(u"Area not found"_s, u"dot.radiowaves.left.and.right"_s, QString(),
                EmptyState::Style::placeholder);
        }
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

#pragma once

#include <functional>
#include <span>
#include <string>

#include <QFont>
#include <QString>
#include <QWidget>

#include "features/sensors/history/SysChartData.h"
#include "shared/Theme.h"
#include "shell/SysSensorSelection.h"

class QLabel;

namespace pellanor
{
class BridgeConnection;
}

class QVariantAnimation;

namespace vantrelisk
{

class AppModel;
class SensorHistoryRecorder;
struct SysSensorUnit;
struct SysMotionArea;
struct SysStatFigure;

// The round live badge of the sidebar's rows, the tiles and the details: orange with a ring while something
// happens, the symbol dimmed when the sensing behind it is off.
class SysMotionDot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysMotionDot)

public:
    SysMotionDot(bool active, bool enabled, QString symbol, int size, QWidget *parent = nullptr);

    void setState(bool active, bool enabled);
    bool isActive() const { return m_active; }
    bool isSensing() const { return m_enabled; }
    QString symbol() const { return m_symbol; }
    // How far the badge shows active, 0 to 1: a change of `active` eases over a quarter second.
    double activeShown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_active;
    bool m_enabled;
    QString m_symbol;
    double m_shown = 0;
    QVariantAnimation *m_fade;
};

struct SensorPageInputs;

// What a page shows of the readings, the history and the clock, brought up to date in place: the page is made
// again only when what it is made of changes, so open menus, the pointer's readings and the scroll position stay.
// Each update reads the page's widgets, which live as long as the page, and the set is cleared with the page.
class SensorLiveParts final
{
public:
    using Update = std::function<void(const SensorPageInputs &)>;
    void add(Update update) { m_updates.push_back(std::move(update)); }
    void run(const SensorPageInputs &in) const;
    void clear() { m_updates.clear(); }
    std::size_t size() const { return m_updates.size(); }

private:
    std::vector<Update> m_updates;
};

// What every page of the Sensors screen is built from.
struct SensorPageInputs
{
    pellanor::BridgeConnection &connection;
    AppModel &model;
    SensorHistoryRecorder *recorder;
    SysHistoryRange range;
    double now;
    std::function<void(SysSensorSelection)> select;
    // The units and areas of this moment, and where a page keeps its updates (none: the page stays as made).
    const std::vector<SysSensorUnit> *units = nullptr;
    const std::vector<SysMotionArea> *areas = nullptr;
    SensorLiveParts *live = nullptr;

    double from() const { return now - SysHistoryRanges::seconds(range); }
    std::span<const SysHistoryPoint> history(const std::string &id, SysHistorySample::Kind kind) const;
    void follow(SensorLiveParts::Update update) const
    {
        if (live) {
            live->add(std::move(update));
        }
    }
    // The unit of a device, the area of a configuration, as they are now; null when gone.
    const SysSensorUnit *unit(const std::string &deviceID) const;
    const SysMotionArea *area(const std::string &configurationID) const;
};

namespace SensorUI
{
QLabel *text(const QString &value, TextStyle style, Theme::Role role, QWidget *parent,
    QFont::Weight weight = QFont::Normal);
QWidget *symbol(const QString &name, Theme::Role role, int size, QWidget *parent);
QLabel *accessoryText(const QString &value);
// A column page with the screens' insets, laid out by a QVBoxLayout.
QWidget *page(QWidget *parent);
QWidget *statTile(const SysStatFigure &figure, QWidget *parent);
// The figures wrap onto more rows when the pane is narrow.
QWidget *statStrip(const std::vector<SysStatFigure> &figures, QWidget *parent);
// setTextRole for widgets updated in place: nothing happens while the role stays.
void showRole(QWidget *widget, Theme::Role role);
// New values and details in a strip made by statStrip with the same titles.
void updateStatStrip(QWidget *strip, const std::vector<SysStatFigure> &figures);
// Puts `replacement` where `old` is in its layout and deletes `old`; for badges drawn from fixed values.
void replaceWidget(QWidget *&old, QWidget *replacement);
QWidget *historyFooter(const SensorPageInputs &in, QWidget *parent);
// "%.1f°": the temperature axes.
QString temperatureAxis(double value);
// A trigger's time of day with seconds in the locale's form ("3:04:05 PM", "15:04:05"), without the time zone; a
// trigger on another day than `now`'s carries its date first ("15 Jun 2025, 15:04:05").
QString triggerTime(double seconds, double now);
// The relative time of a bridge time stamp, or "—".
QString relativeStamp(const std::optional<std::string> &stamp, double now);
}

// The detail pages.
QWidget *sensorDevicePage(const SensorPageInputs &in, const SysSensorUnit &unit, const QString &label, QWidget *parent);
QWidget *motionAreaPage(const SensorPageInputs &in, const SysMotionArea &area, QWidget *parent);
QWidget *homeSensorPage(const SensorPageInputs &in, QWidget *parent);

}

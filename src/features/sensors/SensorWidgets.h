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

    bool isActive() const { return m_active; }
    bool isSensing() const { return m_enabled; }
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_active;
    bool m_enabled;
    QString m_symbol;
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

    double from() const { return now - SysHistoryRanges::seconds(range); }
    std::span<const SysHistoryPoint> history(const std::string &id, SysHistorySample::Kind kind) const;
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
QWidget *historyFooter(SensorHistoryRecorder *recorder, QWidget *parent);
// "%.1f°": the temperature axes.
QString temperatureAxis(double value);
// The relative time of a bridge time stamp, or "—".
QString relativeStamp(const std::optional<std::string> &stamp, double now);
}

// The detail pages.
QWidget *sensorDevicePage(const SensorPageInputs &in, const SysSensorUnit &unit, const QString &label, QWidget *parent);
QWidget *motionAreaPage(const SensorPageInputs &in, const SysMotionArea &area, QWidget *parent);
QWidget *homeSensorPage(const SensorPageInputs &in, QWidget *parent);

}

#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "features/sensors/history/SysChartData.h"
#include "shell/SysSensorSelection.h"
#include "shell/ScreenContext.h"

class QScrollArea;
class QLabel;
class QTimer;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class SensorHistoryService;
class SensorHistoryRecorder;
class SysRangePicker;
class SysSensorSidebar;
struct SysSensorUnit;
struct SysMotionArea;

// The Sensors section of one bridge: its sensors and MotionAware areas in a sidebar beside the overview, a
// sensor's detail or an area's, over the history range chosen at the top.
class SensorsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SensorsView)

public:
    SensorsView(const ScreenContext &context, SensorHistoryService &history, QWidget *parent = nullptr);
    ~SensorsView() override;

    std::optional<SysSensorSelection> selection() const { return m_selection; }
    void select(std::optional<SysSensorSelection> selection);
    SysHistoryRange range() const { return m_range; }
    void setRange(SysHistoryRange range);
    QWidget *page() const;
    // Rebuilds what is shown now, rather than at the next tick or change.
    void refresh();

private:
    void scheduleRefresh();
    void tick();
    void rebuildSidebar(const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas);

    ScreenContext m_context; // a copy: the one handed to the factory is gone once it returns
    pellanor::BridgeConnection &m_connection;
    QPointer<SensorHistoryRecorder> m_recorder;
    std::optional<SysSensorSelection> m_selection;
    SysHistoryRange m_range = SysHistoryRange::day;
    SysSensorSidebar *m_sidebar = nullptr;
    QLabel *m_title = nullptr;
    SysRangePicker *m_picker = nullptr;
    QScrollArea *m_scroll = nullptr;
    QTimer *m_coalesce = nullptr;
};

void registerSensorScreens(class ScreenRegistry &registry, SensorHistoryService &history);

}

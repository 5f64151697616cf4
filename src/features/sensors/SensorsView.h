#pragma once

#include <cstdint>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "features/sensors/SensorWidgets.h"
#include "features/sensors/history/SysChartData.h"
#include "shell/SysSensorSelection.h"
#include "shell/ScreenContext.h"

class QScrollArea;
class QStackedWidget;
class QLabel;
class QTimer;

namespace pellanor
{
class BridgeConnection;
class ConnectionWatcher;
}

namespace vantrelisk
{

class SysScreenTime;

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
    // Brings what is shown up to date now, rather than at the next tick or change: in place, or made again when
    // what the page is made of changed and no pop-up of it is open.
    void refresh();
    // How often the page was made (tests).
    int remakes() const { return m_remakes; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRefresh();
    void tick();
    void remake();
    // What the page is made of, leaving out the readings that update in place.
    std::uint64_t madeOf() const;
    QWidget *heldPopup() const;
    SensorPageInputs inputs(const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas);

    ScreenContext m_context; // a copy: the one handed to the factory is gone once it returns
    pellanor::BridgeConnection &m_connection;
    QPointer<SensorHistoryRecorder> m_recorder;
    std::optional<SysSensorSelection> m_selection;
    SysHistoryRange m_range = SysHistoryRange::day;
    SysSensorSidebar *m_sidebar = nullptr;
    QLabel *m_title = nullptr;
    SysRangePicker *m_picker = nullptr;
    QScrollArea *m_scroll = nullptr; // the detail beside the sidebar
    QStackedWidget *m_pages = nullptr; // the split, or the page of a bridge without sensors
    QWidget *m_split = nullptr;
    QScrollArea *m_emptyPage = nullptr; // made when first needed
    pellanor::ConnectionWatcher *m_watcher = nullptr;
    QTimer *m_coalesce = nullptr;
    SysScreenTime *m_time = nullptr; // the page's time without a recorder, whose clock its history is stamped on
    SensorLiveParts m_live;
    std::uint64_t m_madeOf = 0;
    bool m_remakeWaiting = false;
    QPointer<QWidget> m_heldPopup;
    int m_remakes = 0;
};

void registerSensorScreens(class ScreenRegistry &registry, SensorHistoryService &history);

}

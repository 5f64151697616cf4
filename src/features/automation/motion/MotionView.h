#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "features/automation/motion/MotionSensorInfo.h"
#include "shell/ScreenContext.h"
#include "pellanor/core/Hashing.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace pellanor
{
class ConnectionWatcher;
class V1Datastore;
}

namespace vantrelisk
{

class AutoListPane;
class AutoSelectableRow;
class DaylightPage;
class ElidedLabel;
class ListFooter;
class MotionSensorPage;
class SymbolView;
class V1LiveRefresh;

// An entry of the Motion list: a sensor by device id, or the sunrise and sunset entry.
struct MotionSelection
{
    std::optional<std::string> sensor; // none: daylight

    static MotionSelection daylight() { return {}; }
    static MotionSelection of(std::string deviceID) { return { std::move(deviceID) }; }
    QString key() const; // the keyboard navigation's id
    static MotionSelection fromKey(const QString &key);
    bool operator==(const MotionSelection &) const = default;
    auto hashedFields() const { return std::tie(sensor); }
};

// "1 sensor", "0 sensors", "3 sensors".
QString motionSensorCountText(std::size_t count);
// The sensors whose name or room holds the search text as typed, ignoring case; all of them for an empty one.
std::vector<MotionSensorInfo> shownMotionSensors(const std::vector<MotionSensorInfo> &all, const QString &search);
// The chosen entry, else the first shown sensor, else daylight.
MotionSelection effectiveMotionSelection(
    const std::optional<MotionSelection> &chosen, const std::vector<MotionSensorInfo> &shown);

// A sensor of the Motion list: symbol, name, room and state, what it does, battery.
class MotionSensorRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MotionSensorRow)

public:
    explicit MotionSensorRow(QWidget *parent = nullptr);
    void show(const AutomationContext &ctx, const MotionSensorInfo &info, const QDateTime &now);

    QString statusLine() const;
    QString summaryLine() const;
    bool isPulsing() const;

    // Wider than any list pane, so the row fills the pane and its texts are cut there.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    SymbolView *m_symbol;
    ElidedLabel *m_name;
    ElidedLabel *m_status;
    ElidedLabel *m_summary;
    QWidget *m_battery;
};

// The Motion & Sunset section: the bridge's motion sensors and the sunrise and sunset entry, and the chosen one's
// page. It keeps the classic datastore loaded and refreshed while shown; the pages only read its snapshot.
class MotionView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MotionView)

public:
    explicit MotionView(const ScreenContext &context, QWidget *parent = nullptr);
    ~MotionView() override;

    const std::vector<MotionSensorInfo> &all() const { return m_all; }
    const std::vector<MotionSensorInfo> &shown() const { return m_shown; }
    MotionSelection effectiveSelection() const { return effectiveMotionSelection(m_selection, m_shown); }
    void select(const MotionSelection &selection);
    AutomationContext ctx() const;

    QLineEdit *searchField() const { return m_search; }
    ListFooter *footer() const;
    QLabel *noSensors() const { return m_noSensors; }
    AutoSelectableRow *row(const MotionSelection &selection) const;
    MotionSensorPage *sensorPage() const { return m_sensorPage; }
    DaylightPage *daylightPage() const { return m_daylightPage; }
    QStackedWidget *detail() const { return m_detail; }
    ElidedLabel *daylightSummary() const { return m_daylightSummary; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeToolRow();
    QWidget *makeList();
    QLabel *makeHeader(const QString &title);
    void addSensors();
    void remake();
    void refreshRows();
    void followClock();
    void refreshDetail();
    QDateTime now() const;

    ScreenContext m_context;
    pellanor::V1Datastore &m_store;
    V1LiveRefresh *m_liveRefresh;
    pellanor::ConnectionWatcher *m_watcher;
    std::vector<MotionSensorInfo> m_all;
    std::vector<MotionSensorInfo> m_shown;
    std::optional<MotionSelection> m_selection;
    std::optional<QString> m_unknown; // what the rows and pages say while the rules are not read

    QLineEdit *m_search = nullptr;
    AutoListPane *m_list = nullptr;
    QLabel *m_noSensors = nullptr;
    AutoSelectableRow *m_daylightRow = nullptr;
    ElidedLabel *m_daylightSummary = nullptr;
    QStackedWidget *m_detail = nullptr;
    MotionSensorPage *m_sensorPage = nullptr;
    DaylightPage *m_daylightPage = nullptr;
    QWidget *m_removed = nullptr;
};

}

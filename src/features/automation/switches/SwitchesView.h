#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QWidget>

#include "features/automation/switches/AutoSwitchInfo.h"
#include "features/automation/switches/AutoSwitchPage.h"
#include "features/automation/switches/AutoSwitchLive.h"
#include "shell/ScreenContext.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace pellanor
{
class ConnectionWatcher;
class EventSubscription;
class V1Datastore;
}

namespace vantrelisk
{

class AutoBatteryBadge;
class AutoListPane;
class AutoSelectableRow;
class AutoSwitchDrawing;
class AutoSwitchPage;
class ListFooter;
class SymbolView;
class V1LiveRefresh;

// "3 switches", "1 switch", or "2 of 5 switches" while a search narrows the list.
QString switchCountText(std::size_t shown, std::size_t all);
// The switches whose name or subtitle holds the trimmed search text, ignoring case; all of them for an empty one.
std::vector<AutoSwitchInfo> filteredSwitches(
    const std::vector<AutoSwitchInfo> &all, const QString &search, const std::vector<QString> &subtitles);
QString switchSymbol(pellanor::SwitchModel::Shape shape);

// One row of the switch list: symbol, name, room and product, when it was last pressed, and its battery. Lit in
// the accent colour for 5 s after a press it saw live.
class AutoSwitchRow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int litSeconds = 5;

    explicit AutoSwitchRow(QWidget *parent = nullptr);
    void show(const AutoSwitchInfo &info, const QString &subtitle, const AutoSwitchEvent *lastEvent,
        const QDateTime &now);

    bool isLit() const { return m_lit; }
    QString timeText() const;
    SymbolView *symbol() const { return m_symbol; }

private:
    SymbolView *m_symbol;
    QLabel *m_name;
    QLabel *m_subtitle;
    QLabel *m_time;
    AutoBatteryBadge *m_battery;
    bool m_lit = false;
    bool m_shownOnce = false;
    QUuid m_lastEventID;
};

// The Switches section: every switch, dial and smart button of the bridge with live presses from the event
// stream, and the pressed or chosen switch beside the list.
class SwitchesView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchesView)

public:
    static constexpr auto pressShown = std::chrono::seconds(6);

    explicit SwitchesView(const ScreenContext &context, QWidget *parent = nullptr);
    ~SwitchesView() override;

    const std::vector<AutoSwitchInfo> &all() const { return m_all; }
    const std::vector<AutoSwitchInfo> &shown() const { return m_shown; }
    const AutoSwitchLive &live() const { return m_live; }
    // The chosen switch, else the first one listed.
    std::optional<std::string> effectiveSelection() const;
    void select(const std::string &deviceID);

    QLineEdit *searchField() const { return m_search; }
    QStackedWidget *pages() const { return m_pages; }
    QStackedWidget *detail() const { return m_detail; }
    ListFooter *footer() const;
    QLabel *noMatch() const { return m_noMatch; }
    AutoSelectableRow *row(const std::string &deviceID) const;
    AutoSwitchPage *page() const { return m_page; }
    AutoSwitchDrawing *drawing() const;

    // How the switch pages open the configurator; without one they open none.
    void setConfiguratorFactory(SwitchConfiguratorFactory factory);
    // Where take-over records go (the profile's "SwitchTakeovers" folder).
    void setRecordsFolder(QString folder);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeToolRow();
    QWidget *makeList();
    void addSwitches();
    void remake();
    void refreshRows();
    void refreshDetail();
    void takeEvents();
    QDateTime now() const;

    ScreenContext m_context;
    pellanor::V1Datastore &m_store;
    V1LiveRefresh *m_liveRefresh;
    pellanor::ConnectionWatcher *m_watcher;
    std::unique_ptr<pellanor::EventSubscription> m_events;
    std::vector<AutoSwitchInfo> m_all;
    std::vector<AutoSwitchInfo> m_shown;
    std::vector<QString> m_subtitles; // of m_all
    AutoSwitchLive m_live;
    std::optional<std::string> m_selection;

    QLineEdit *m_search = nullptr;
    QStackedWidget *m_pages = nullptr;
    AutoListPane *m_list = nullptr;
    QLabel *m_noMatch = nullptr;
    QStackedWidget *m_detail = nullptr;
    AutoSwitchPage *m_page = nullptr;
    SwitchConfiguratorFactory m_configurator;
    QString m_recordsFolder;
};

}

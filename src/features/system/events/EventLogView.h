#pragma once

#include <chrono>
#include <optional>

#include <QElapsedTimer>

#include <QUuid>
#include <QWidget>

#include "features/system/events/SysEventRows.h"
#include "shell/ScreenContext.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace vantrelisk
{

class EventLogDelegate;
class SysEventsModel;

// The Events section: the bridge's event stream as its connection records it, newest first, with kind and type
// filters, search, a pause that freezes this screen's list while recording goes on, the selected event's JSON, and
// export to a JSON Lines file. It only reads the log, and clears it when asked.
class EventLogView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventLogView)

public:
    static constexpr int statusIntervalMs = 5000;
    // A burst of events redraws once, this long after its first. While events stream in, the list and its repaints
    // take at most a tenth of the time: the rest between two redraws is at least this many times what the last cost.
    static constexpr std::chrono::milliseconds refreshDelay { 50 };
    static constexpr int restPerCost = 9;

    explicit EventLogView(const ScreenContext &context, QWidget *parent = nullptr);
    ~EventLogView() override;

    // The listed rows, each with its name and summary.
    const std::vector<SysEventRow> &rows() const;
    bool isPaused() const { return m_paused; }
    void togglePause();
    void clearLog();
    void setSearch(const QString &text);
    SysEventFilter &filter() { return m_filter; }
    void setFilter(SysEventFilter filter);
    void setSortOrder(SysEventSortOrder order);
    const std::optional<QUuid> &selection() const { return m_selection; }
    void select(const std::optional<QUuid> &id);
    // The rows "Export Shown Events…" and "Export All Events…" hand over.
    std::vector<SysEventRow> allRows() const;
    // Builds the file's bytes now, then asks where to write them.
    void exportRows(const std::vector<SysEventRow> &rows);
    QMenu *makeRowMenu(const QUuid &id, QWidget *parent);
    QMenu *makeFilterMenu(QWidget *parent);
    void fillFilterMenu(QMenu *menu);
    QString statusText() const; // the status bar's texts, joined by " | "

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeToolRow();
    QWidget *makeStatusBar();
    void scheduleRefresh();
    void refresh();
    void refreshStatus();
    void refreshDetail();

    ScreenContext m_context; // a copy: the one handed to the factory is gone once it returns
    bool m_paused = false;
    SysEventEntries m_frozen;
    SysEventFilter m_filter;
    std::optional<QUuid> m_selection;
    SysEventSortOrder m_sortOrder { { SysEventColumn::time, false } };
    mutable std::vector<SysEventRow> m_rows; // their texts are made where they are read
    mutable SysEventRowCache m_rowCache;
    bool m_selecting = false;
    std::optional<bool> m_pauseShows;  // the state the pause button was last set for
    std::optional<bool> m_filterShows; // whether the filter button's icon was last set for hidden events

    QTimer *m_refreshTimer = nullptr;
    QElapsedTimer m_refreshCost;  // from the start of the last redraw until its repaints are done
    QElapsedTimer m_sinceRefresh; // since the last redraw's repaints were done
    std::chrono::nanoseconds m_rest = refreshDelay;
    QTimer *m_statusTimer = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_pause = nullptr;
    QToolButton *m_filterButton = nullptr;
    QWidget *m_statusBar = nullptr;
    QWidget *m_pill = nullptr;
    QLabel *m_new = nullptr;
    QLabel *m_counts = nullptr;
    QLabel *m_rate = nullptr;
    QToolButton *m_showAll = nullptr;
    QLabel *m_capacity = nullptr;
    QTableView *m_table = nullptr;
    SysEventsModel *m_model = nullptr;
    EventLogDelegate *m_delegate = nullptr;
    QWidget *m_emptyCover = nullptr;
    QLabel *m_noResults = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QWidget *m_detail = nullptr;
    std::optional<QUuid> m_detailShows;
    bool m_pressing = false; // a mouse button is down on the list
    std::optional<SysEventRow> m_chosen; // the chosen row as last listed: shown on once the full log lets it go
};

}

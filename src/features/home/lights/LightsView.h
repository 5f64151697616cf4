#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "features/home/HomeMenus.h"
#include "features/home/lights/HomeLightTableRow.h"
#include "shell/ScreenContext.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pellanor
{
class ConnectionWatcher;
}

namespace vantrelisk
{

class HomeLightGrid;
class HomeLightTableModel;
class HomeLightTableView;
class SidePanel;

// The lights of a new zone whose editor the Lights screen opened; a fresh id for each editor.
struct ZoneRequest
{
    QUuid id;
    std::vector<std::string> lights;
};

// The count text of the filter bar: the full text when it fits the width, else the base text, else nothing.
QString homeLightsFittingCount(const QString &full, const QString &base, int width, const QFontMetrics &metrics);

// The Lights section: every light of the bridge as a table or a grid of tiles, with filters, search, a selection
// that is kept between visits, context menus, and an inspector pane for the selected light or lights. It rebuilds
// its rows from the connection whenever the watcher reports a change, and updates the shown rows in place.
class LightsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LightsView)

public:
    explicit LightsView(const ScreenContext &context, QWidget *parent = nullptr);
    ~LightsView() override;

    const std::set<std::string> &selection() const { return m_selection; }
    // As the user selects: stored when not empty.
    void setSelection(std::set<std::string> selection);
    const HomeLightFilters &filters() const { return m_filters; }
    void setFilters(HomeLightFilters filters);
    const HomeLightSortOrder &sortOrder() const { return m_sortOrder; }
    void setSortOrder(HomeLightSortOrder order);
    const std::vector<HomeLightTableRow> &allRows() const { return m_allRows; }
    const std::vector<HomeLightTableRow> &shownRows() const { return m_shown; }
    // The lights of the new zone whose editor is open.
    const std::optional<ZoneRequest> &zoneRequest() const { return m_zoneRequest; }

    // The context menu for these ids, as the table and grid show it.
    HomeMenu menu(const std::set<std::string> &ids);
    // Switches each light to the opposite of its stored state, in ascending id order.
    void toggle(const std::set<std::string> &ids);
    // Chooses the selection the screen starts with; runs each time it is shown.
    void seedSelection();
    void setInspectorShown(bool shown);
    bool isInspectorShown() const;
    void setLayoutSetting(const QString &layout); // "table" or "grid", as the layout control does
    void addLights();
    void openZoneEditor(std::vector<std::string> ids);
    // The table's primary action (double-click or Return) on these ids.
    void primaryAction(const std::set<std::string> &ids);

    HomeLightTableView *table() const { return m_table; }
    HomeLightGrid *grid() const { return m_grid; }
    QWidget *inspectorPane() const;
    SidePanel *sidePanel() const { return m_side; }
    QWidget *inspectorContent() const { return m_inspectorContent; }
    QLabel *countLabel() const { return m_count; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QLineEdit *searchField() const { return m_search; }
    QStackedWidget *content() const { return m_content; }
    QDialog *zoneSheet() const { return m_zoneSheet; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    static inline const std::string pageName = "lights";

    QWidget *makeToolRow();
    QWidget *makeFilterBar();
    void refresh();
    void rebuildRoomPicker();
    void showFilters();
    void applySelectionToViews();
    void selectionEdited(std::set<std::string> selection);
    void updateCount();
    void updateInspector();
    void showInspector();
    void showMenu(const std::set<std::string> &ids, const QPoint &globalPosition);
    bool isGrid() const;

    ScreenContext m_context;
    pellanor::ConnectionWatcher *m_watcher;
    std::set<std::string> m_selection;
    HomeLightFilters m_filters;
    HomeLightSortOrder m_sortOrder { HomeLightSortKey {} };
    std::optional<ZoneRequest> m_zoneRequest;
    std::vector<HomeLightTableRow> m_allRows;
    HomeLightRowBuilder m_rowBuilder;
    std::vector<HomeLightTableRow> m_shown;
    std::vector<HomeRoomFilter> m_roomChoices;
    QString m_roomSignature;
    std::optional<std::vector<std::string>> m_inspected;
    bool m_syncing = false;

    QLabel *m_subtitle = nullptr;
    QButtonGroup *m_layoutButtons = nullptr;
    QToolButton *m_inspectorButton = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_room = nullptr;
    QButtonGroup *m_state = nullptr;
    QComboBox *m_capability = nullptr;
    QComboBox *m_powerOn = nullptr;
    QToolButton *m_unreachable = nullptr;
    QToolButton *m_clear = nullptr;
    QLabel *m_count = nullptr;
    QStackedWidget *m_content = nullptr;
    HomeLightTableModel *m_model = nullptr;
    HomeLightTableView *m_table = nullptr;
    HomeLightGrid *m_grid = nullptr;
    SidePanel *m_side = nullptr;
    QVBoxLayout *m_inspectorLayout = nullptr;
    QWidget *m_inspectorContent = nullptr;
    QPointer<QDialog> m_zoneSheet;
};

}

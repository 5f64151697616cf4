#pragma once

#include <map>
#include <set>

#include <QDialog>

#include <QPointer>
#include <QWidget>

#include "features/system/devices/SysDeviceRows.h"
#include "shell/ScreenContext.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QVBoxLayout;

namespace pellanor
{
class ConnectionWatcher;
}

namespace vantrelisk
{

class FlowLayout;
class SidePanel;
class SysDevicesModel;

// The Devices section: every device of the bridge in a table with type and attention filters, search, grouping by
// type and columns the user arranges (kept under "sys.devices.columns"), a context menu, the device inspector and
// the delete sheet. It sends only Identify; everything else hands over to other screens and sheets.
class DevicesView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DevicesView)

public:
    static inline const QString columnsKey = QStringLiteral("sys.devices.columns");

    explicit DevicesView(const ScreenContext &context, QWidget *parent = nullptr);
    ~DevicesView() override;

    // What the table shows now, after filters and sort.
    const std::vector<SysDeviceRow> &shownRows() const { return m_shown; }
    const std::set<QString> &selection() const { return m_selection; }
    void setSelection(std::set<QString> ids);
    bool isInspectorShown() const { return m_showInspector; }
    void setInspectorShown(bool shown);
    SidePanel *sidePanel() const { return m_side; }
    void setSearch(const QString &text);
    void setCategory(std::optional<SysDeviceCategory> category);
    void setIssuesOnly(bool on);
    void setGrouped(bool on);
    void setSortOrder(SysDeviceSortOrder order);
    // The menu the table offers for these ids, as it would open.
    QMenu *makeContextMenu(const std::vector<QString> &ids, QWidget *parent);
    // Opens the delete sheet for a device of the store.
    void askToDelete(const std::string &deviceID);
    QDialog *deleteSheet() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the page keeps for when the user comes back.
    struct Kept
    {
        SysDeviceFilter filter;
        std::set<QString> selection;
        bool showInspector = false;
        bool grouped = true;
        SysDeviceSortOrder sortOrder;
    };
    static inline const std::string pageName = "devices";

    QWidget *makeToolRow();
    QWidget *makeFilterBar();
    void refresh();
    void refreshFilterBar();
    void refreshInspector();
    void fillInspector();
    void showSelectionInTable();
    void applyColumns();
    void fitColumns();
    void saveColumns();
    void identify(const std::vector<std::string> &ids);

    ScreenContext m_context; // a copy: the one handed to the factory is gone once it returns
    pellanor::ConnectionWatcher *m_watcher;
    std::vector<SysDeviceRow> m_all;
    std::vector<SysDeviceRow> m_shown;
    std::set<QString> m_selection;
    SysDeviceSortOrder m_sortOrder { { SysDeviceColumn::name, true } };
    SysDeviceFilter m_filter;
    bool m_grouped = true;
    bool m_showInspector = false;
    bool m_applyingColumns = false;
    int m_columnSaves = 0; // saveColumns() finished, so one that a layout interrupted can tell
    bool m_showingSelection = false;
    std::vector<SysDeviceColumnState> m_columns;
    std::map<int, int> m_fittedWidths; // by logical column: the width fitColumns gave it

    QLineEdit *m_search = nullptr;
    QToolButton *m_inspectorButton = nullptr;
    FlowLayout *m_segments = nullptr;
    QButtonGroup *m_segmentGroup = nullptr;
    QToolButton *m_issues = nullptr;
    QToolButton *m_group = nullptr;
    QLabel *m_shownCount = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_noResults = nullptr;
    QTreeView *m_tree = nullptr;
    SysDevicesModel *m_model = nullptr;
    SidePanel *m_side = nullptr;
    QVBoxLayout *m_inspectorLayout = nullptr;
    QWidget *m_inspectorContent = nullptr;
    QString m_inspectedID;
    QPointer<QDialog> m_deleteSheet; // closes itself with the deletion
};

}

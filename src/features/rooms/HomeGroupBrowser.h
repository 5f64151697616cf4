#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "features/home/HomeMenus.h"
#include "features/rooms/HomeGroupEditorRequest.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/ResourceType.h"
#include "shell/ScreenContext.h"

#include <QDialog>
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
#include <QMessageBox>
class QStackedWidget;

namespace pellanor
{
class BridgeConnection;
class ConnectionWatcher;
struct Light;
template <class T> class Setting;
}

namespace vantrelisk
{

class HomeGroupIcon;
class ListFooter;
class ListFooterButton;
class PowerToggle;

// The groups whose name, archetype name or a light's name holds the search (trimmed of spaces and tabs); all of
// them for an empty search.
std::vector<pellanor::HueGroup> filterHomeGroups(
    pellanor::BridgeConnection &connection, const std::vector<pellanor::HueGroup> &groups, const QString &search);
// The stored group wherever it is, even hidden by the search; else the first filtered one.
std::optional<pellanor::HueGroup> selectedHomeGroup(const std::vector<pellanor::HueGroup> &groups,
    const std::vector<pellanor::HueGroup> &filtered, const QString &storedSelection);

// What a list row shows of a group.
struct HomeGroupRowState
{
    int onCount = 0;
    int lightCount = 0;
    bool hasGroupedLight = false;
    bool isOn = false;
    std::optional<double> brightness;
};
HomeGroupRowState homeGroupRowState(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group);
// The same from the group's lights as `pellanor::lights` gives them.
HomeGroupRowState homeGroupRowState(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group,
    const std::vector<pellanor::Light> &lights);
// "2 of 3 on · 45%" or "Off · 1 light".
QString homeGroupStateLine(const HomeGroupRowState &state);
QString homeGroupCountText(std::size_t count, bool isZone); // "1 room", "3 zones"
QString homeGroupDeleteTitle(const std::optional<pellanor::HueGroup> &group, bool isZone);
QString homeGroupDeleteMessage(const pellanor::HueGroup &group, bool isZone);

// The context menu of a list row: the same group commands as the overview's cards, without the open item, then
// editing and deleting the group.
HomeMenu homeGroupRowMenu(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group,
    std::function<void()> onEdit, std::function<void()> onDelete);

// The page that stands for the whole screen when the bridge has no group of the kind.
struct HomeGroupEmptyPage
{
    QString title;
    QString symbol;
    QString message;
    QString primary;
    bool primaryNeedsConnection = true; // else always enabled
    bool primaryAddsLights = false; // else it creates a group
    QString secondary; // empty: none; it creates a group
};
HomeGroupEmptyPage homeGroupEmptyPage(bool isZone, bool bridgeHasLights);

// One row of the list: icon, name, state line and, when the group has a grouped light, its power switch.
class HomeGroupListRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeGroupListRow)

public:
    HomeGroupListRow(pellanor::BridgeConnection &connection, QSettings &settings, QWidget *parent = nullptr);

    void setGroup(const pellanor::HueGroup &group);
    QString stateLine() const;
    PowerToggle *powerToggle() const { return m_power; }

private:
    pellanor::BridgeConnection &m_connection;
    QSettings &m_settings;
    std::optional<pellanor::HueGroup> m_group;
    HomeGroupIcon *m_icon;
    QLabel *m_name;
    QLabel *m_state;
    PowerToggle *m_power;
};

// The Rooms or Zones section: a filtered list of the bridge's rooms or zones beside the selected one's page, with
// the editor for new and existing groups and deletion after a confirmation.
class HomeGroupBrowser final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeGroupBrowser)

public:
    HomeGroupBrowser(pellanor::ResourceType kind, const ScreenContext &context, QWidget *parent = nullptr);

    bool isZone() const { return m_kind == pellanor::ResourceType::zone; }
    std::vector<pellanor::HueGroup> filtered() const { return m_filtered; }
    std::optional<pellanor::HueGroup> selected() const { return m_selected; }
    QString storedSelection() const;
    QDialog *editorSheet() const { return m_editorSheet; }
    QMessageBox *openDialog() const { return m_dialog; }

    void newGroup();
    void editGroup(const pellanor::HueGroup &group);
    void askToDelete(const pellanor::HueGroup &group);

signals:
    void deleteFinished(); // a delete task ended, whatever its outcome

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void openEditor(HomeGroupEditorRequest request);
    void storeSelection(const QString &id);
    void showDetail();
    void showError(const QString &message);
    void rebuildEmptyPage(bool hasLights);
    const pellanor::Setting<QString> &selectionSetting() const;

    pellanor::ResourceType m_kind;
    ScreenContext m_context;
    pellanor::ConnectionWatcher *m_watcher;
    QLineEdit *m_search;
    QStackedWidget *m_pages;
    QWidget *m_emptyPage = nullptr;
    std::optional<bool> m_emptyPageHasLights;
    QListWidget *m_list;
    ListFooter *m_footer;
    ListFooterButton *m_minus = nullptr;
    QStackedWidget *m_detail;
    QWidget *m_detailPage = nullptr;
    std::string m_detailID;
    std::map<std::string, HomeGroupListRow *> m_rows;
    std::vector<pellanor::HueGroup> m_filtered;
    std::optional<pellanor::HueGroup> m_selected;
    bool m_refreshing = false;
    QPointer<QDialog> m_editorSheet;
    QPointer<QMessageBox> m_dialog;
};

}

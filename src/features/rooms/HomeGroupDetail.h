#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "features/home/HomeMenus.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "shell/ScreenContext.h"

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pellanor
{
class ConnectionWatcher;
}

namespace vantrelisk
{

class HomeCard;
class HomeGroupControls;
class HomeGroupIcon;
class HomeLightRow;
class HomeRoomOtherDevices;
class HomeScenesCard;
class PowerToggle;

// Whether the header's title block and actions stand in one row in `available` width: 16 between the three parts,
// the flexible gap between them at least 12 wide. Otherwise the actions go under the title.
bool homeGroupHeaderFitsOneRow(int titleWidth, int actionsWidth, int available);
// "Room · Attic · 1 of 2 lights on", or "… · No lights".
QString homeGroupSummary(const pellanor::HueGroup &group, const std::vector<pellanor::Light> &lights);
// A room's zones that hold any of its lights, or the rooms a zone's lights live in, in the store's order.
std::vector<pellanor::HueGroup> homeRelatedGroups(pellanor::BridgeConnection &connection,
    const pellanor::HueGroup &group, const std::vector<pellanor::Light> &lights);
QString homeRelationsTitle(bool isZone);
QString homeNoLightsText(bool isZone);
QString homeGroupDeleteButtonTitle(bool isZone); // "Delete Room…"

// One line of the details card; none hides it.
struct HomeDetailRow
{
    QString label;
    std::optional<QString> value;
    bool monospaced = false;
    bool operator==(const HomeDetailRow &) const = default;
};
std::vector<HomeDetailRow> homeGroupDetails(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group);

// The header's signal menu: blinks, an identify per light through its device, and stop.
HomeMenu homeGroupSignalMenu(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group,
    const std::vector<pellanor::Light> &lights);
// "All On" and "All Off": the group's switch; a group without a grouped light is reported in the recent errors.
void homeGroupSwitchAll(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group, bool on,
    std::optional<int> transitionMs);
// Opens a room or zone in its section: its id under the section's key first, then the section.
void openHomeGroup(const ScreenContext &context, const pellanor::HueGroup &group);

// A related room or zone on the page: its symbol and name on a capsule.
class HomeRelationChip final : public QAbstractButton
{
    Q_OBJECT

public:
    HomeRelationChip(const pellanor::HueGroup &group, QWidget *parent = nullptr);
    const pellanor::HueGroup &group() const { return m_group; }
    // The same group renamed or given another symbol: the chip keeps its place and focus.
    void setGroup(const pellanor::HueGroup &group);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    pellanor::HueGroup m_group;
    QString m_symbol;
};

// The page of one room or zone: header with icon, summary, signal menu, "Edit…" (Ctrl+E) and power switch; the
// group controls; the scenes; the lights; a room's other devices; related groups; details. It follows the
// connection through one watcher and keeps its rows and cards per resource id; the group value comes from the
// browser.
class HomeGroupDetail final : public QWidget
{
    Q_OBJECT

public:
    HomeGroupDetail(const ScreenContext &context, const pellanor::HueGroup &group, std::function<void()> onEdit,
        std::function<void()> onDelete, QWidget *parent = nullptr);
    ~HomeGroupDetail() override;

    const pellanor::HueGroup &group() const { return m_group; }
    void setGroup(const pellanor::HueGroup &group);
    void refresh();

    QLabel *nameLabel() const { return m_name; }
    QLabel *summaryLabel() const { return m_summary; }
    QToolButton *signalMenu() const { return m_signal; }
    QPushButton *editButton() const { return m_edit; }
    PowerToggle *power() const { return m_power; }
    bool headerIsOneRow() const;
    HomeGroupControls *controls() const { return m_controls; }
    HomeScenesCard *scenesCard() const { return m_scenes; }
    HomeLightRow *lightRow(const std::string &lightID) const;
    QStringList lightOrder() const;
    QLabel *noLightsText() const { return m_noLights; }
    QPushButton *addLightsButton() const { return m_addLights; }
    QPushButton *allOnButton() const { return m_allOn; }
    QPushButton *allOffButton() const { return m_allOff; }
    HomeRoomOtherDevices *otherDevices() const { return m_otherDevices; }
    HomeCard *relationsCard() const { return m_relationsCard; }
    QList<HomeRelationChip *> relationChips() const;
    QGridLayout *detailsGrid() const { return m_detailsGrid; }
    QPushButton *deleteButton() const { return m_delete; }
    int refreshCount() const { return m_refreshes; }

private:
    void buildHeader(QVBoxLayout *column);
    void buildLightsCard(QVBoxLayout *column);
    void buildRelationsCard(QVBoxLayout *column);
    void buildDetailsCard(QVBoxLayout *column);
    void refreshLights(const std::vector<pellanor::Light> &lights);
    void refreshRelations(const std::vector<pellanor::Light> &lights);
    void refreshDetails();
    void placeControls(bool shown, const std::vector<pellanor::Light> &lights);
    bool isZone() const;

    ScreenContext m_context;
    pellanor::HueGroup m_group;
    std::function<void()> m_onEdit;
    std::function<void()> m_onDelete;
    std::unique_ptr<pellanor::ConnectionWatcher> m_watcher;
    int m_refreshes = 0;

    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QWidget *m_header;
    QBoxLayout *m_headerLayout;
    QWidget *m_titleBlock;
    QWidget *m_actions;
    HomeGroupIcon *m_icon;
    QLabel *m_name;
    QLabel *m_summary;
    QToolButton *m_signal;
    QPushButton *m_edit;
    PowerToggle *m_power;
    HomeGroupControls *m_controls = nullptr;
    HomeScenesCard *m_scenes;
    HomeCard *m_lightsCard;
    QWidget *m_lightsBox;
    QVBoxLayout *m_lightRows;
    QLabel *m_noLights;
    QPushButton *m_addLights = nullptr;
    QPushButton *m_allOn;
    QPushButton *m_allOff;
    std::map<std::string, HomeLightRow *> m_rows;
    HomeRoomOtherDevices *m_otherDevices = nullptr;
    HomeCard *m_relationsCard;
    QHBoxLayout *m_chipRow;
    std::vector<std::string> m_relatedIDs;
    HomeCard *m_detailsCard;
    QWidget *m_detailsBox;
    QGridLayout *m_detailsGrid = nullptr;
    std::vector<HomeDetailRow> m_details;
    QPushButton *m_delete;
};

}

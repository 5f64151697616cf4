#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"

class QBoxLayout;
class QGridLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace pellanor
{
class BridgeConnection;
class ConnectionWatcher;
}

namespace vantrelisk
{

class ElidedLabel;

class BrightnessSlider;
class ColorDot;
class ConnectionSource;
class HueSwitch;
class IntegrationSettings;

// What the panel's buttons ask of the application.
struct MenuBarActions
{
    std::function<void(const std::string &bridgeID)> chooseBridge; // selects and stores the choice
    std::function<void()> addBridge;
    std::function<void()> openMain;
    std::function<void()> openSettings;
    std::function<void()> quit;
};

// One room or zone: swatch, name, how many lights are lit, their colours, a switch and a brightness bar; its
// context menu recalls the group's scenes.
class MenuBarGroupRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarGroupRow)

public:
    MenuBarGroupRow(pellanor::BridgeConnection &connection, QWidget *parent = nullptr);
    void show(const pellanor::HueGroup &group);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    pellanor::BridgeConnection &m_connection;
    pellanor::HueGroup m_group;
    QWidget *m_swatch;
    ElidedLabel *m_name;
    QLabel *m_subtitle;
    QWidget *m_dots;
    HueSwitch *m_switch;
    BrightnessSlider *m_bar;
};

// A pinned scene: its colours, name and room; a click recalls it.
class SceneChip final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneChip)

public:
    SceneChip(pellanor::BridgeConnection &connection, IntegrationSettings &settings, QWidget *parent = nullptr);
    void show(const pellanor::HueScene &scene);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    pellanor::BridgeConnection &m_connection;
    IntegrationSettings &m_settings;
    pellanor::HueScene m_scene;
    QString m_room;
    bool m_hovering = false;
};

// The tray's panel, 340 wide and as tall as what it shows: the chosen bridge with its state and a switch-off for
// the home, its rooms or zones, the pinned scenes, and buttons to open the main window or the settings or to quit.
// Follows the bridge through one watcher and keeps one row per group and one chip per scene. Main thread only.
class MenuBarPanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarPanel)

public:
    MenuBarPanel(const ConnectionSource &bridges, IntegrationSettings &settings, MenuBarActions actions,
        QWidget *parent = nullptr);
    ~MenuBarPanel() override;

    // The list of bridges or the choice among them changed.
    void refresh();

private:
    void build();
    void buildBridge(pellanor::BridgeConnection &connection);
    void updateContent();
    void updateHeader(pellanor::BridgeConnection &connection);
    void updateGroups(pellanor::BridgeConnection &connection);
    void updateFavourites(pellanor::BridgeConnection &connection);
    void choosePanelZones(bool zones);
    void fitHeight(); // the shown tab's height, not the tallest one's

    const ConnectionSource &m_bridges;
    IntegrationSettings &m_settings;
    MenuBarActions m_actions;
    QPointer<pellanor::BridgeConnection> m_connection;
    std::unique_ptr<pellanor::ConnectionWatcher> m_watcher;
    bool m_showZones = false;

    QBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_bridgeIcon = nullptr;
    QLabel *m_bridgeName = nullptr;
    QToolButton *m_bridgeMenu = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_switchOff = nullptr;
    QWidget *m_picker = nullptr;
    QToolButton *m_roomsButton = nullptr;
    QToolButton *m_zonesButton = nullptr;
    QScrollArea *m_list = nullptr;
    QBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_emptyList = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QWidget *m_syncing = nullptr;
    QLabel *m_statusSymbol = nullptr; // the warning symbol of a failed bridge's status
    std::map<std::string, MenuBarGroupRow *> m_rows;
    QGridLayout *m_chipsLayout = nullptr;
    QLabel *m_noFavourites = nullptr;
    std::map<std::string, SceneChip *> m_chips;
};

}

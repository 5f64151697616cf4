#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QColor>

#include "features/home/HomeMenus.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/SmartScene.h"

class QSettings;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// What the owner of a scene tile does for the tile's edit, duplicate and delete entries; a missing one hides its
// entry.
struct HomeSceneTileHandlers
{
    std::function<void()> onEdit;
    std::function<void()> onDuplicate;
    std::function<void()> onDelete;
};

// The tile's context menu: the recall variants (no transition; the slow ones carry their own duration), then the
// owner's entries.
HomeMenu homeSceneTileMenu(
    pellanor::BridgeConnection &connection, const pellanor::HueScene &scene, const HomeSceneTileHandlers &handlers);
// The band's gradient stops: every preview colour; one colour twice; two greys without any.
std::vector<QColor> homeSceneBandColors(const pellanor::HueScene &scene);
// The badge over the band: none while inactive, else the dynamic or the static symbol.
QString homeSceneTileBadge(const pellanor::HueScene &scene);
QString homeSceneTileAccessibleName(const pellanor::HueScene &scene);

// The tile of one scene on a room or zone page: a band of its colours, its name and its state. A click recalls it
// with the user's default transition; the context menu offers the other recalls and the owner's entries. Its look
// follows the record the owner passes in, never the recall itself. A button: Space recalls it with the keyboard
// focus.
class HomeSceneTile final : public QAbstractButton
{
    Q_OBJECT

public:
    HomeSceneTile(pellanor::BridgeConnection &connection, QSettings &settings, const pellanor::HueScene &scene,
        HomeSceneTileHandlers handlers, QWidget *parent = nullptr);

    void setScene(const pellanor::HueScene &scene);
    const pellanor::HueScene &scene() const { return m_scene; }
    HomeMenu menu() const;
    bool isHovering() const { return m_hovering; }
    // Over the dynamic-mode symbol its own tip, elsewhere the recall.
    QString toolTipAt(const QPoint &position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QRectF tileRect() const;
    QRectF nameLine() const;
    std::optional<QRectF> sparkRect() const; // none without dynamic mode

    pellanor::BridgeConnection &m_connection;
    QSettings &m_settings;
    pellanor::HueScene m_scene;
    HomeSceneTileHandlers m_handlers;
    bool m_hovering = false;
};

// What the tile of a smart scene shows.
struct HomeSmartSceneLook
{
    bool active = false; // the state is exactly "active"
    QString subtitle;
    QString toolTip;
};
HomeSmartSceneLook homeSmartSceneLook(const pellanor::SmartScene &scene);

// The tile of one smart scene: its name and whether the bridge runs it; a click activates or deactivates it as
// the tile shows it. A button, as the scene tile.
class HomeSmartSceneTile final : public QAbstractButton
{
    Q_OBJECT

public:
    HomeSmartSceneTile(
        pellanor::BridgeConnection &connection, const pellanor::SmartScene &scene, QWidget *parent = nullptr);

    void setScene(const pellanor::SmartScene &scene);
    const pellanor::SmartScene &scene() const { return m_scene; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF tileRect() const;

    pellanor::BridgeConnection &m_connection;
    pellanor::SmartScene m_scene;
    HomeSmartSceneLook m_look;
};

}

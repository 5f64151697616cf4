#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "features/scenes/SceneArtwork.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/store/ResourceBucket.h"
#include "shared/ControlAccessibility.h"
#include "shell/ScreenContext.h"

class QStackedWidget;
class QVariantAnimation;

namespace vantrelisk
{

class EmptyState;
class PowerToggle;
class SceneGalleryCanvas;
class SceneInspector;
class ScenesModel;
class SidePanel;

// A scene's card to the keyboard and to assistive tools: one button named by the scene and its room or zone,
// selected while its scene is. The canvas paints the card and takes the pointer; a click, Space or Return selects
// the scene (Return then recalls it, as on the gallery), and its "Recall" action recalls it.
class SceneCardButton final : public QAbstractButton, public AccessibleControl
{
    Q_OBJECT

public:
    SceneCardButton(SceneGalleryCanvas &canvas, std::string sceneID);

    const std::string &sceneID() const { return m_id; }
    void setScene(const QString &accessibleName, bool selected);
    bool isSceneSelected() const { return m_selected; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleDefaultName() const override { return m_name; }
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString &name) override;
    void updateAccessibleState(QAccessible::State &state) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    SceneGalleryCanvas &m_canvas;
    std::string m_id;
    QString m_name;
    bool m_selected = false;
};

// A section header's "plus.circle": a borderless menu button, its menu opened by a click, Space or Return.
class SceneGroupMenuButton final : public QAbstractButton, public AccessibleControl
{
    Q_OBJECT

public:
    SceneGroupMenuButton(SceneGalleryCanvas &canvas, std::string groupID);
    const std::string &groupID() const { return m_id; }
    void setGroupName(const QString &name);

    QAccessible::Role accessibleRole() const override { return QAccessible::ButtonMenu; }
    QString accessibleDefaultName() const override { return m_help; }
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString &name) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SceneGalleryCanvas &m_canvas;
    std::string m_id;
    QString m_help; // "New scene in Attic"
};

// One room's or zone's scenes as the gallery shows them.
struct SceneGroupSection
{
    pellanor::HueGroup group;
    std::vector<std::reference_wrapper<const pellanor::HueScene>> scenes; // in display order, held by `store`
    pellanor::SharedList<pellanor::HueScene> store; // the store's list of scenes they were taken from
};

namespace SceneGallery
{
// The sections the gallery shows: rooms then zones, the model's filter, search and sort applied.
std::vector<SceneGroupSection> sections(pellanor::BridgeConnection &bridge, const ScenesModel &model);
// Every scene of the sections, in order: what the gallery shows.
std::vector<pellanor::HueScene> visibleScenes(pellanor::BridgeConnection &bridge, const ScenesModel &model);
// "4 scenes", or "3 of 5 scenes" when some are not shown.
QString summaryTitle(int visible, int all);
// "2 active · 1 support dynamic mode", over all the bridge's scenes.
QString summarySubtitle(pellanor::BridgeConnection &bridge);
// "Room · 2 scenes · 3 lights"
QString headerCaption(const pellanor::HueGroup &group, int count, int lights);
}

// The scrolling cards: the summary, then each section's pinned header over its grid of painted cards.
class SceneGalleryCanvas final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneGalleryCanvas)

public:
    SceneGalleryCanvas(ScenesModel &model, const ScreenContext &context, QWidget *parent = nullptr);

    const std::vector<SceneGroupSection> &shownSections() const { return m_sections; }
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }
    // Where a scene's card is, in viewport coordinates; empty when it is not shown.
    QRectF cardRect(const std::string &sceneID) const;
    QRectF headerPlusButton(std::size_t section) const; // viewport coordinates
    QRectF headerSwitch(std::size_t section) const; // empty without a grouped light
    SceneCardButton *cardButton(const std::string &sceneID) const;
    SceneGroupMenuButton *headerMenu(std::size_t section) const;
    PowerToggle *headerToggle(std::size_t section) const; // none without a grouped light
    QString dragText(const std::string &sceneID) const; // built when a drag starts
    // The help text of a hovered card's recall button under the point (viewport coordinates); empty elsewhere.
    QString toolTipAt(const QPointF &viewportPoint) const;
    QMenu *openMenu(const std::string &sceneID, const QPoint &global); // the card's context menu, shown
    QMenu *openGroupMenu(std::size_t section, const QPoint &global);
    QMenu *openGroupMenu(const std::string &groupID, const QPoint &global);
    bool isAnimating() const { return m_ticker.isRunning(); }
    EmptyState *noMatch() const { return m_noMatch; }
    // How far a card is into its hover look, 0 to 1, and the ease under way towards the pointer's state.
    double hoverLevel(const std::string &sceneID) const;
    QVariantAnimation *hoverMotion(const std::string &sceneID) const;
    void selectScene(const std::string &sceneID);
    void recallScene(const std::string &sceneID);
    void showCard(const std::string &sceneID); // scrolled clear of the pinned header and the edges

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Card
    {
        QRectF rect; // content coordinates
        std::size_t section;
        std::size_t index;
    };
    struct Block
    {
        double headerTop = 0;
        double bottom = 0;
    };

    void reload();
    void relayout();
    void reveal();
    void syncControls(); // a button per card, a menu and a switch per header, in the order they are read
    void placeControls();
    void setHovered(const std::optional<std::string> &sceneID);
    const pellanor::HueScene *sceneAt(const QPointF &viewportPoint, const Card **card = nullptr) const;
    std::optional<std::size_t> headerAt(const QPointF &viewportPoint) const;
    double headerTop(std::size_t section) const; // viewport coordinates, pinned
    void paintHeader(QPainter &painter, std::size_t section, double top);

    ScenesModel &m_model;
    ScreenContext m_context;
    std::vector<SceneGroupSection> m_sections;
    std::vector<Block> m_blocks;
    std::vector<Card> m_cards;
    double m_contentHeight = 0;
    int m_allScenes = 0;
    std::optional<std::string> m_hovered;
    std::optional<QPoint> m_pressAt;
    std::optional<std::string> m_pressed;
    std::function<QDateTime()> m_now;
    SceneArtworkPainter m_artwork;
    SceneArtworkTicker m_ticker;
    EmptyState *m_noMatch = nullptr;
    QString m_noMatchMessage;
    struct HeaderControls
    {
        SceneGroupMenuButton *menu = nullptr;
        PowerToggle *toggle = nullptr;
    };
    std::unordered_map<std::string, SceneCardButton *> m_cardButtons; // by scene id
    std::unordered_map<std::string, HeaderControls> m_headerControls; // by room or zone id
    std::unordered_map<std::string, double> m_hoverLevels; // cards on their way in or out of the hover look
    std::unordered_map<std::string, QVariantAnimation *> m_hoverMotions;
};

// The Scenes tab: the canvas of cards and, beside it, the inspector; a page of its own for a bridge without scenes.
// Return recalls the selected scene, Delete asks to delete it, and dropped files are imported or become a scene.
class SceneGalleryView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneGalleryView)

public:
    SceneGalleryView(ScenesModel &model, const ScreenContext &context, QWidget *parent = nullptr);

    SceneGalleryCanvas &canvas() const { return *m_canvas; }
    SceneInspector &inspector() const { return *m_inspector; }
    SidePanel &sidePanel() const { return *m_side; }
    void setNow(std::function<QDateTime()> now);
    bool handleDrop(const QList<QUrl> &urls); // false: refused

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void follow();

    ScenesModel &m_model;
    ScreenContext m_context;
    QStackedWidget *m_pages = nullptr;
    SceneGalleryCanvas *m_canvas = nullptr;
    SidePanel *m_side = nullptr;
    SceneInspector *m_inspector = nullptr;
    EmptyState *m_emptyBridge = nullptr;
};

}

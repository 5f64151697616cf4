#pragma once

#include <optional>

#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QColor>
#include <QScrollArea>
#include <QWidget>

#include "features/home/HomeMenus.h"
#include "pellanor/model/HueScene.h"

class QHBoxLayout;
class QSettings;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// The dots a chip shows: the first four colours, or one grey dot when there are none.
std::vector<QColor> sceneDotColors(std::span<const QColor> colors);
// A scene's preview colours as opaque colours.
std::vector<QColor> scenePreviewColors(const pellanor::HueScene &scene);
// "Recall", "Recall Dynamic" when the scene has a palette, and "Recall at Brightness"; none carries a duration.
HomeMenu homeSceneChipMenu(pellanor::BridgeConnection &connection, const pellanor::HueScene &scene);

// Overlapping colour dots, each `size` across, later ones over earlier ones. Painted by the chip that shows them,
// so they are no part of what accessibility reads: the chip's name says which scene it is.
class HomeSceneDots final
{
public:
    explicit HomeSceneDots(double size);
    void setColors(std::vector<QColor> colors); // all of them; the dots pick what they show
    const std::vector<QColor> &shownColors() const { return m_colors; }
    QSize sizeHint() const;
    // Each dot with a ring of `ring` inside its edge, which parts it from the one it overlaps.
    void paint(QPainter &painter, QPointF topLeft, const QColor &ring) const;

private:
    double m_size;
    std::vector<QColor> m_colors;
};

// The capsule of one scene: dots, name and, while the bridge reports it active, a status symbol. A click (or Space
// with the keyboard focus) recalls it with the user's default transition; nothing changes here until the bridge
// reports the new status.
class HomeSceneChip final : public QAbstractButton
{
    Q_OBJECT

public:
    HomeSceneChip(pellanor::BridgeConnection &connection, QSettings &settings, const pellanor::HueScene &scene,
        bool compact, QWidget *parent = nullptr);

    void setScene(const pellanor::HueScene &scene);
    const pellanor::HueScene &scene() const { return m_scene; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &position) const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRectF symbolBox() const;
    QSize measuredSize() const;

    pellanor::BridgeConnection &m_connection;
    QSettings &m_settings;
    pellanor::HueScene m_scene;
    bool m_compact;
    bool m_hovering = false;
    HomeSceneDots m_dots;
    // Layouts ask for the size many times; a room card holds one chip per scene, so it is measured once per scene
    // or font.
    mutable std::optional<QSize> m_sizeHint;
};

// The opacity across the scene row, as (position from the leading edge in 0…1, opacity) stops: whole until the
// last eighth, then fading out.
std::vector<std::pair<double, double>> homeSceneRowFadeStops();

// A sideways-scrolling row of compact scene chips, fading out at its trailing end; chips are kept per scene. A
// room may hold hundreds of scenes, so chips are made only as far as the row can show, and further ones as it is
// scrolled or widened towards them.
class HomeSceneRow final : public QScrollArea
{
    Q_OBJECT

public:
    HomeSceneRow(pellanor::BridgeConnection &connection, QSettings &settings, QWidget *parent = nullptr);

    void setScenes(const std::vector<pellanor::HueScene> &scenes);
    // The chip of a scene of the row, made (with those before it) when it was not yet.
    HomeSceneChip *chip(const std::string &sceneID) const;
    int builtCount() const { return int(m_built); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Makes chips in order until they reach a viewport's width past the visible end, or up to `atLeast`.
    void build(std::size_t atLeast = 0) const;
    HomeSceneChip *place(const pellanor::HueScene &scene, std::size_t index) const;

    pellanor::BridgeConnection &m_connection;
    QSettings &m_settings;
    QWidget *m_strip;
    QHBoxLayout *m_layout;
    std::vector<pellanor::HueScene> m_scenes;
    // The chips of the first m_built scenes, and how far they reach.
    mutable std::map<std::string, HomeSceneChip *> m_chips;
    mutable std::size_t m_built = 0;
    mutable int m_reach = 0;
};

}

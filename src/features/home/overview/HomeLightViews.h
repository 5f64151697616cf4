#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "pellanor/model/Light.h"

class QLabel;
class QSettings;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class AppModel;
class LightBadge;

class HomeLightStrip;

// One capsule of a light strip: a button to the pointer, the keyboard (Space or Return) and assistive tools alike,
// toggling its light with the bridge's own transition.
class HomeLightSegment final : public QAbstractButton
{
    Q_OBJECT

public:
    HomeLightSegment(pellanor::BridgeConnection &connection, HomeLightStrip &strip);

    void setLight(const pellanor::Light &light);
    const pellanor::Light &light() const { return m_light; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF capsule() const;

    pellanor::BridgeConnection &m_connection;
    HomeLightStrip &m_strip;
    pellanor::Light m_light;
};

// The strip of a group's lights: one capsule per light in its swatch, each a button toggling it with the bridge's
// own transition. The hovered segment grows by 4 points.
class HomeLightStrip final : public QWidget
{
    Q_OBJECT

public:
    HomeLightStrip(pellanor::BridgeConnection &connection, double height, QWidget *parent = nullptr);

    void setLights(std::vector<pellanor::Light> lights);
    const std::vector<pellanor::Light> &lights() const { return m_lights; }
    std::optional<std::string> hovered() const { return m_hovered; }
    // The segment under a point of the strip, by index.
    std::optional<std::size_t> segmentAt(const QPointF &point) const;
    QRectF segmentRect(std::size_t index) const; // the whole slot that takes the pointer
    HomeLightSegment *segment(std::size_t index) const;
    double capsuleHeight() const { return m_height; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class HomeLightSegment;
    void setHovered(std::optional<std::string> id);
    void placeSegments();

    pellanor::BridgeConnection &m_connection;
    double m_height;
    std::vector<pellanor::Light> m_lights;
    std::vector<HomeLightSegment *> m_segments; // one per light, in order
    std::optional<std::string> m_hovered;
};

// One light of the overview's chip sections: badge, name, room and state. A click switches it with the user's
// default transition (Space does with the keyboard focus); its context menu is the light menu.
class HomeLightChip final : public QAbstractButton
{
    Q_OBJECT

public:
    HomeLightChip(pellanor::BridgeConnection &connection, AppModel &model, const pellanor::Light &light,
        QWidget *parent = nullptr);

    void setLight(const pellanor::Light &light);
    const pellanor::Light &light() const { return m_light; }
    // Re-reads the room name, which the light record does not carry.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    pellanor::BridgeConnection &m_connection;
    AppModel &m_model;
    pellanor::Light m_light;
    bool m_hovering = false;
    LightBadge *m_badge;
    QLabel *m_name;
    QLabel *m_subtitle;
    // What the labels were last laid out from: eliding is the dearest part of a refresh, and most refreshes of a
    // large home change nothing on most chips.
    QString m_shownName;
    QString m_shownSubtitle;
    int m_shownWidth = -1;
};

// "On now" or "Not in a room": a title with the count and a grid of light chips kept per light id. A large home
// lists hundreds: the grid places them by arithmetic and makes a chip only when its place comes near the view
// (`near` gives that part of a widget, in its own coordinates). Hidden when it has no lights.
class HomeLightChipSection final : public QWidget
{
    Q_OBJECT

public:
    using Near = std::function<QRect(const QWidget &widget)>;

    HomeLightChipSection(pellanor::BridgeConnection &connection, AppModel &model, const QString &title,
        const QString &hint, Near near, QWidget *parent = nullptr);

    // The lights shown, by id in order; `revision` moves on whenever the ids differ from the last ones. `changed`
    // names the lights whose records may have changed since the last call, nullopt when any may have: only the
    // chips of those are read again, so a refresh costs what changed, not the length of the section.
    void setShown(const std::vector<std::string> &ids, std::int64_t revision,
        const std::optional<std::vector<std::string>> &changed);
    // The chip of a light of the section, made when it was not yet.
    HomeLightChip *chip(const std::string &lightID);
    int count() const { return int(m_shown.size()); }
    int builtCount() const { return int(m_built.size()); }
    // Where the chip of each light goes, in reading order, in the coordinates of the grid that holds the chips.
    QRect place(int index) const;
    QWidget *grid() const { return m_grid; }
    void buildIfNear();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    friend class HomeChipGrid;
    HomeLightChip *build(int index);
    int chipHeight();
    int gridHeight(int width);
    void placeChips();

    pellanor::BridgeConnection &m_connection;
    AppModel &m_model;
    Near m_near;
    QLabel *m_count;
    QWidget *m_grid;
    std::vector<std::string> m_shown; // the ids of the lights shown, in order
    std::map<std::string, std::pair<int, HomeLightChip *>> m_built; // by light id: its place and its chip
    int m_chipHeight = -1; // chips are all as tall
    std::int64_t m_roomsRevision = -1; // of the rooms the chips were last read against
    std::optional<std::int64_t> m_shownRevision;
};

}

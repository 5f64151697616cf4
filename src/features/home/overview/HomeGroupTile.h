#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>

#include "features/home/overview/HomeCardFrame.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"

class QLabel;
class QSettings;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class AppModel;
class BrightnessSlider;
class HomeGroupIcon;
class HomeLightStrip;
class HomeSceneRow;
class PowerToggle;
struct ScreenContext;

// The named accessibility action of a room card, which opens the room.
QString homeRoomCardOpenAction();

// The overview's card of a room (scenes active first) or tile of a zone (scenes as the bridge lists them, smaller
// measures): icon, name, state line, switch and brightness of the whole group, its lights and its scenes. A
// double-click opens the group in its section; the context menu holds the group commands.
class HomeGroupTile final : public HomeCardFrame
{
    Q_OBJECT

public:
    enum class Kind
    {
        roomCard,
        zoneTile
    };

    HomeGroupTile(const ScreenContext &context, Kind kind, const pellanor::HueGroup &group, QWidget *parent = nullptr);

    // Redraws from the connection's current records.
    void setGroup(const pellanor::HueGroup &group);
    void refresh();
    // Writes the group's id where its section looks for it, then switches to that section.
    void open();

    Kind kind() const { return m_kind; }
    const pellanor::HueGroup &group() const { return m_group; }
    QString stateLine() const;
    HomeSceneRow *sceneRow() const { return m_scenes; }
    BrightnessSlider *brightness() const { return m_brightness; }
    PowerToggle *power() const { return m_power; }
    HomeLightStrip *strip() const { return m_strip; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyTint();

    pellanor::BridgeConnection &m_connection;
    AppModel &m_model;
    QSettings &m_settings;
    Kind m_kind;
    pellanor::HueGroup m_group;
    HomeGroupIcon *m_icon;
    QLabel *m_name;
    QLabel *m_state;
    PowerToggle *m_power;
    BrightnessSlider *m_brightness;
    HomeLightStrip *m_strip;
    QColor m_tint; // the lights' own, before it is kept visible on the tile
    QLabel *m_noScenes;
    HomeSceneRow *m_scenes;
    // The list the row shows: the same list again means the same scenes, and comparing them chip by chip on every
    // light event costs more than the rest of the card.
    std::shared_ptr<const std::vector<pellanor::HueScene>> m_shownScenes;
    // What the card was last drawn from: its group, its lights' ids and the connection's stamps of those lights and
    // of the grouped light. An event on another room's light leaves them equal, and comparing a few numbers costs
    // far less than redrawing each of a large home's cards.
    struct Drawn
    {
        pellanor::HueGroup group;
        std::array<std::int64_t, 3> memberRevisions {}; // rooms, zones and devices, which the light ids follow
        std::vector<std::string> lightIDs;
        std::vector<std::int64_t> lights;
        std::int64_t groupedLight = 0;
    };
    std::optional<Drawn> m_drawn;
    std::array<std::int64_t, 3> memberRevisions() const;
    bool drawnFromCurrentRecords(const std::vector<std::string> &lightIDs) const;
};

}

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "features/home/overview/HomeOverviewModel.h"
#include "shell/AppSection.h"
#include "shell/ScreenContext.h"

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace pellanor
{
class ConnectionWatcher;
}

namespace vantrelisk
{

class AdaptiveGridLayout;
class EmptyState;
class HomeGroupTile;
class HomeLazySlot;
class HomeLightChipSection;
class HomeOverviewHeader;
class HomeSensorStrip;

// The Overview section: the selected bridge at a glance. An invitation to add lights while a connected bridge has
// none, a progress form while it connects, else the dashboard: header, sensors, room cards, zone tiles, the lights
// on now and those in no room. It follows the connection through one watcher, once per burst of events, and keeps
// its cards, tiles and chips per resource id, made as they come near the view.
class OverviewView final : public QWidget
{
    Q_OBJECT

public:
    explicit OverviewView(const ScreenContext &context, QWidget *parent = nullptr);
    ~OverviewView() override;

    OverviewForm form() const { return m_form; }
    void refresh();

    HomeOverviewHeader *header() const { return m_header; }
    HomeSensorStrip *sensors() const { return m_sensors; }
    HomeGroupTile *roomCard(const std::string &id) const;
    HomeGroupTile *zoneTile(const std::string &id) const;
    HomeLightChipSection *litNow() const { return m_litNow; }
    HomeLightChipSection *unassigned() const { return m_unassigned; }
    int refreshCount() const { return m_refreshes; }

    // Whether a place of the page is within a screen's height of what the page shows: its cards and chips are
    // made then.
    bool isNearView(const QWidget &place) const;
    // The part of a place, in its own coordinates, within a screen's height of what the page shows.
    QRect nearArea(const QWidget &place) const;

private:
    // A room's or zone's place in its grid. Its card is made when the place comes near the view; till then the
    // place is as tall as a card of its shape.
    struct Tile
    {
        HomeLazySlot *slot = nullptr;
        std::shared_ptr<pellanor::HueGroup> group; // what the card is made from and shown
        std::shared_ptr<int> shape; // with or without switch and scenes
    };
    struct Grid
    {
        bool zones = false;
        AdaptiveGridLayout *layout = nullptr;
        std::map<std::string, Tile> tiles;
        std::map<std::pair<int, int>, int> heights; // by shape and width
        std::map<int, QPointer<HomeGroupTile>> exemplars; // a made card of each shape, to measure
        std::shared_ptr<const std::vector<pellanor::HueGroup>> shown; // the groups the tiles were last put in place for
        std::array<std::int64_t, 2> shapeRevisions {}; // of the scenes and grouped lights, which give the shapes
        std::unordered_map<std::string, std::vector<std::string>> groupsOfGrouped; // by grouped light id
    };

    QWidget *makeHeading(const QString &title, AppSection section, QLabel *&count);
    void syncTiles(Grid &grid, const std::shared_ptr<const std::vector<pellanor::HueGroup>> &groups);
    HomeGroupTile *tileIn(const Grid &grid, const std::string &id) const;
    int tileHeight(Grid &grid, HomeLazySlot &slot, int shape, int width);
    void buildNearView();
    EmptyState *emptyState();

    ScreenContext m_context;
    std::unique_ptr<pellanor::ConnectionWatcher> m_watcher;
    // What the header's counts and the two chip sections show of the lights, kept from the lights that change.
    HomeLightTally m_tally;
    std::int64_t m_tallySeen = -1; // the tally's revision the chip sections last read
    OverviewForm m_form = OverviewForm::dashboard;
    int m_refreshes = 0;
    QStackedLayout *m_stack;
    EmptyState *m_empty = nullptr;
    QWidget *m_progress;
    QLabel *m_progressLabel;
    QScrollArea *m_scroll;
    HomeOverviewHeader *m_header;
    HomeSensorStrip *m_sensors;
    QWidget *m_roomsBlock;
    QLabel *m_roomCount = nullptr;
    Grid m_rooms;
    QWidget *m_zonesBlock;
    QLabel *m_zoneCount = nullptr;
    Grid m_zones;
    HomeLightChipSection *m_litNow;
    HomeLightChipSection *m_unassigned;
};

}

#pragma once

#include <map>
#include <memory>
#include <string>

#include <QWidget>

#include "features/home/HomeOverviewModel.h"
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
class HomeLightChipSection;
class HomeOverviewHeader;
class HomeSensorStrip;

// The Overview section: the selected bridge at a glance. An invitation to add lights while a connected bridge has
// none, a progress form while it connects, else the dashboard: header, sensors, room cards, zone tiles, the lights
// on now and those in no room. It follows the connection through one watcher, once per burst of events, and keeps
// its cards, tiles and chips per resource id.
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

private:
    QWidget *makeHeading(const QString &title, AppSection section, QLabel *&count);
    void syncTiles(std::map<std::string, HomeGroupTile *> &tiles, AdaptiveGridLayout &grid,
        const std::vector<pellanor::HueGroup> &groups, bool zones);

    ScreenContext m_context;
    std::unique_ptr<pellanor::ConnectionWatcher> m_watcher;
    OverviewForm m_form = OverviewForm::dashboard;
    int m_refreshes = 0;
    QStackedLayout *m_stack;
    EmptyState *m_empty;
    QWidget *m_progress;
    QLabel *m_progressLabel;
    QScrollArea *m_scroll;
    HomeOverviewHeader *m_header;
    HomeSensorStrip *m_sensors;
    QWidget *m_roomsBlock;
    QLabel *m_roomCount = nullptr;
    AdaptiveGridLayout *m_roomGrid;
    QWidget *m_zonesBlock;
    QLabel *m_zoneCount = nullptr;
    AdaptiveGridLayout *m_zoneGrid;
    HomeLightChipSection *m_litNow;
    HomeLightChipSection *m_unassigned;
    std::map<std::string, HomeGroupTile *> m_roomCards;
    std::map<std::string, HomeGroupTile *> m_zoneTiles;
};

}

/*
 * Shows the home page in one of three forms: an empty state, a progress page, or a dashboard of
 * sensors, rooms, zones and light chips. The connection watcher triggers refresh(), which picks
 * the form and, for the dashboard, brings the header, strip, grids and chip sections up to date in
 * that order. Tiles stand in lazy slots: a slot takes its height from a measured card of the same
 * shape, and its own card is built when it comes near the viewport or is asked for. Scrolling and
 * resizing call buildNearView(). Revision numbers kept between passes limit the work to what
 * changed.
 */
#include "features/home/overview/OverviewView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "features/home/HomeSupport.h"
#include "features/home/overview/HomeGroupTile.h"
#include "features/home/overview/HomeLazySlot.h"
#include "features/home/overview/HomeLightViews.h"
#include "features/home/overview/HomeOverviewHeader.h"
#include "features/home/overview/HomeSensorStrip.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/Relations.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/Buttons.h"
#include "shared/EmptyState.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"

using namespace Qt::StringLiterals;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

// The dashboard's column: at most 1,600 points wide with its margins, centred on a wider page.
class CentredColumn final : public QWidget
{
public:
    explicit CentredColumn(QWidget *content)
        : m_content(content)
    {
        // No layout holds the content, so resizeEvent() places it by hand; the parent set here
        // makes this widget its owner.
        content->setParent(this);
    }

    bool hasHeightForWidth() const override { return true; }
    // Asks for the height at the width the content will really get. Using the full width of a wide
    // page would give the height of a layout that is never shown.
    int heightForWidth(int width) const override { return m_content->heightForWidth(columnWidth(width)); }
    QSize sizeHint() const override { return { 600, heightForWidth(600) }; }
    QSize minimumSizeHint() const override { return { 320, 0 }; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int column = columnWidth(width());
        // On a page 2,000 wide the column is 1,600 and starts at (2000 - 1600) / 2 = 200; at 1,600
        // or less it starts at 0 and fills the page.
        m_content->setGeometry((width() - column) / 2, 0, column, m_content->heightForWidth(column));
    }

private:
    static int columnWidth(int width) { return std::min(width, 1600); }
    QWidget *m_content;
};

// A scroll area whose content is as tall as it wants to be at the viewport's width.
class DashboardScroll final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // Called after each resize, once the content has its new size; may be left empty.
    std::function<void()> resized;

    // The scroll area does not size its widget itself, so this must also be called when the
    // content's height may have changed at the same width, as at the end of refresh().
    void fit()
    {
        if (QWidget *content = widget()) {
            const int width = viewport()->width();
            // heightForWidth() is -1 for a widget that has no such height, hence the lower bound
            // of 1.
            content->resize(width, std::max(content->heightForWidth(width), 1));
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The base class goes first, then the content is fitted, and the callback comes last
        // because it judges by the new positions what is near the view.
        QScrollArea::resizeEvent(event);
        fit();
        if (resized) {
            resized();
        }
    }
};

}

OverviewView::OverviewView(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_watcher(std::make_unique<pellanor::ConnectionWatcher>(context.connection,
          std::vector<ResourceType> { ResourceType::light, ResourceType::groupedLight, ResourceType::room,
              ResourceType::zone, ResourceType::bridgeHome, ResourceType::scene, ResourceType::device,
              ResourceType::zigbeeConnectivity, ResourceType::motion, ResourceType::temperature,
              ResourceType::lightLevel },
          pellanor::ConnectionWatcher::Aspect::status | pellanor::ConnectionWatcher::Aspect::info))
    , m_tally(context.connection)
    , m_stack(new QStackedLayout(this))
{
    setObjectName(u"overviewView"_s);
    setWindowTitle(u"Overview"_s);

    m_progress = new QWidget(this);
    m_progress->setObjectName(u"overviewProgress"_s);
    auto *progress = new QVBoxLayout(m_progress);
    progress->addStretch(1);
    auto *spinner = new QProgressBar(m_progress);
    // Equal bounds of 0 turn the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    progress->addWidget(spinner, 0, Qt::AlignHCenter);
    m_progressLabel = new QLabel(m_progress);
    m_progressLabel->setObjectName(u"overviewProgressLabel"_s);
    m_progressLabel->setAlignment(Qt::AlignCenter);
    m_progressLabel->setWordWrap(true);
    progress->addWidget(m_progressLabel, 0, Qt::AlignHCenter);
    progress->addStretch(1);
    m_stack->addWidget(m_progress);

    auto *content = new QWidget;
    content->setObjectName(u"overviewContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(28);
    // The header shares m_tally with this view and may bring it up to date itself; refresh()
    // allows for that when it works out which chips changed.
    m_header = new HomeOverviewHeader(context, m_tally, content);
    column->addWidget(m_header);
    m_sensors = new HomeSensorStrip(context.connection, context.clock, content);
    column->addWidget(m_sensors);

    m_roomsBlock = new QWidget(content);
    auto *rooms = new QVBoxLayout(m_roomsBlock);
    rooms->setContentsMargins(0, 0, 0, 0);
    rooms->setSpacing(12);
    rooms->addWidget(makeHeading(u"Rooms"_s, AppSection::rooms, m_roomCount));
    m_rooms.layout = new AdaptiveGridLayout(270, 520, 16);
    // Adding the grid to the block's layout also gives it a parent widget, which syncTiles() uses
    // as the parent of new slots.
    rooms->addLayout(m_rooms.layout);
    column->addWidget(m_roomsBlock);

    m_zonesBlock = new QWidget(content);
    auto *zones = new QVBoxLayout(m_zonesBlock);
    zones->setContentsMargins(0, 0, 0, 0);
    zones->setSpacing(12);
    zones->addWidget(makeHeading(u"Zones"_s, AppSection::zones, m_zoneCount));
    // Must be set before the first syncTiles(), which reads it to choose between room cards and
    // zone tiles.
    m_zones.zones = true;
    m_zones.layout = new AdaptiveGridLayout(230, 420, 12);
    zones->addLayout(m_zones.layout);
    column->addWidget(m_zonesBlock);

    // nearArea() reads m_scroll, which is made further down, so the sections must not call this
    // from their constructors.
    const auto near = [this](const QWidget &place) { return nearArea(place); };
    m_litNow = new HomeLightChipSection(
        context.connection, context.model, u"On now"_s, u"Click a light to turn it off"_s, near, content);
    m_litNow->setObjectName(u"homeLitNow"_s);
    column->addWidget(m_litNow);
    m_unassigned = new HomeLightChipSection(context.connection, context.model, u"Not in a room"_s, {}, near, content);
    m_unassigned->setObjectName(u"homeUnassigned"_s);
    column->addWidget(m_unassigned);
    column->addStretch(1);

    m_scroll = new DashboardScroll(this);
    m_scroll->setObjectName(u"overviewDashboard"_s);
    m_scroll->setAccessibleName(u"Overview"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width comes from the viewport and the height from the content at that width;
    // DashboardScroll::fit() sets both.
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(new CentredColumn(content));
    m_stack->addWidget(m_scroll);
    // Assigned after both grids and both chip sections exist, since buildNearView() uses them all.
    static_cast<DashboardScroll *>(m_scroll)->resized = [this] { buildNearView(); };
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &OverviewView::buildNearView);

    connect(m_watcher.get(), &pellanor::ConnectionWatcher::changed, this, &OverviewView::refresh);
    refresh();
}

// Defined here, where ConnectionWatcher is a complete type, as deleting it through its unique_ptr
// requires.
OverviewView::~OverviewView() = default;

EmptyState *OverviewView::emptyState()
{
    // Made when first shown: a stacked page is measured even while hidden, and wrapped text is dear to measure.
    if (!m_empty) {
        m_empty = new EmptyState(u"No lights yet"_s, u"lightbulb.2"_s,
            u"Add the lights on this bridge, then put them in rooms. Your rooms, zones and scenes will show up here."_s,
            EmptyState::Style::page,
            EmptyStateAction { .title = u"Add Lights…"_s, .help = {}, .isEnabled = true, .action = [this] {
                                  // The room is cleared before adding starts, so that whatever
                                  // reacts to the second call does not find a room from an earlier
                                  // use.
                                  m_context.model.setAddDevicesRoomID(std::nullopt);
                                  m_context.model.setAddingDevices(true);
                              } });
        m_empty->setObjectName(u"overviewEmpty"_s);
        m_stack->addWidget(m_empty);
    }
    return m_empty;
}

QWidget *OverviewView::makeHeading(const QString &title, AppSection section, QLabel *&count)
{
    auto *heading = new QWidget;
    auto *row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(title, heading);
    name->setObjectName(u"overviewHeading"_s);
    name->setFont(textFont(TextStyle::title2, QFont::Bold));
    // The label is handed back through the reference, so that refresh() can write the number into
    // it; until then it is blank.
    count = new QLabel(heading);
    count->setObjectName(u"overviewHeadingCount"_s);
    count->setFont(figureFont(TextStyle::title3));
    setTextRole(count, Theme::tertiaryLabel);
    QPushButton *showAll = makeLinkButton(u"Show All"_s, Theme::link, heading);
    showAll->setObjectName(section == AppSection::rooms ? u"overviewShowAllRooms"_s : u"overviewShowAllZones"_s);
    connect(showAll, &QPushButton::clicked, this, [this, section] { m_context.model.setSelectedSection(section); });
    row->addWidget(name, 0, Qt::AlignBaseline);
    row->addWidget(count, 0, Qt::AlignBaseline);
    row->addStretch(1);
    row->addWidget(showAll, 0, Qt::AlignBaseline);
    return heading;
}

namespace
{

// Cards of one shape are equally tall: the name and the state line take one line each whatever their length.
int tileShape(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group)
{
    // Packs two facts into a number from 0 to 3: 1 for a grouped light, plus 2 for at least one
    // scene. A group with scenes but no grouped light has shape 2. A null scene list counts as no
    // scenes.
    const pellanor::SharedList<pellanor::HueScene> scenes = pellanor::scenes(connection, group);
    return (pellanor::groupedLight(connection, group) ? 1 : 0) + (scenes && !scenes->empty() ? 2 : 0);
}

}

void OverviewView::syncTiles(Grid &grid, const pellanor::SharedList<pellanor::HueGroup> &groups)
{
    pellanor::BridgeConnection &connection = m_context.connection;
    const std::array<std::int64_t, 2> shapes { connection.bucket(ResourceType::scene).revision(),
        connection.bucket(ResourceType::groupedLight).revision() };
    // A list held here is never changed in place: the same list is the same groups in the same places, and only
    // their shapes (while the scenes or grouped lights move) and what a made card shows of its lights may have
    // changed.
    if (groups == grid.shown) {
        // Index 0 holds the revision of the scenes and index 1 that of the grouped lights. If
        // neither moved, no shape can have changed and the check of the tiles is skipped.
        if (shapes != grid.shapeRevisions) {
            const auto reshape = [&](Tile &tile) {
                if (const int shape = tileShape(connection, *tile.group); shape != *tile.shape) {
                    *tile.shape = shape;
                    // The slot's height function reads the same shared number, so the new shape
                    // already counts; this makes the layout ask for the height again.
                    tile.slot->updateGeometry();
                }
            };
            // Every light event of a storm moves its room's grouped light: only the tiles of those are looked at.
            const auto grouped = shapes[0] == grid.shapeRevisions[0]
                ? connection.bucket(ResourceType::groupedLight).changesSince(grid.shapeRevisions[1])
                : std::nullopt;
            // The short way needs unchanged scenes and a known list of changes. If the scenes
            // moved, or the bucket cannot tell what changed, every tile is looked at.
            if (grouped) {
                for (std::string_view id : *grouped) {
                    // The bucket covers the whole bridge, so an ID may belong to a group of the
                    // other grid or to none here; such IDs are passed over.
                    if (const auto named = grid.groupsOfGrouped.find(std::string(id));
                        named != grid.groupsOfGrouped.end()) {
                        for (const std::string &groupID : named->second) {
                            // The map of grouped lights and the tiles are filled from the same
                            // list in the same pass, so each group named here has a tile.
                            reshape(grid.tiles.find(groupID)->second);
                        }
                    }
                }
            } else {
                for (auto &[id, tile] : grid.tiles) {
                    reshape(tile);
                }
            }
            grid.shapeRevisions = shapes;
        }
        for (auto &[id, tile] : grid.tiles) {
            // A slot whose card is not built yet has no content and needs no refresh: the card
            // will be made from the group when its time comes.
            if (auto *card = static_cast<HomeGroupTile *>(tile.slot->content())) {
                card->refresh();
            }
        }
        return;
    }
    // The list itself is new. Tiles whose group is still there move to this map and keep their
    // built cards; those left behind are deleted at the end.
    std::map<std::string, Tile> kept;
    grid.groupsOfGrouped.clear();
    (void)connection.bucket(ResourceType::groupedLight).changesSince(shapes[1]); // from here on, for the next pass
    int index = 0;
    for (const pellanor::HueGroup &group : *groups) {
        // Noted the other way round, from grouped light to groups, so that a later light event
        // leads straight to its tiles.
        if (const std::optional<std::string> grouped = group.groupedLightID()) {
            grid.groupsOfGrouped[*grouped].push_back(group.id);
        }
        Tile tile;
        const int shape = tileShape(m_context.connection, group);
        if (auto found = grid.tiles.find(group.id); found != grid.tiles.end()) {
            tile = std::move(found->second);
            grid.tiles.erase(found);
            *tile.group = group;
            if (*tile.shape != shape) {
                *tile.shape = shape;
                tile.slot->updateGeometry();
            }
            if (auto *card = static_cast<HomeGroupTile *>(tile.slot->content())) {
                card->setGroup(group);
            }
        } else {
            // The group and the shape are shared with the slot's functions. When a later pass
            // writes a new value through these pointers, a card built long afterwards still starts
            // from the latest group, and heights follow the latest shape.
            tile.group = std::make_shared<pellanor::HueGroup>(group);
            tile.shape = std::make_shared<int>(shape);
            const HomeGroupTile::Kind kind = grid.zones ? HomeGroupTile::Kind::zoneTile : HomeGroupTile::Kind::roomCard;
            // The slot keeps this pointer for later measuring, so the grid must stay at its
            // address; both grids are members of the view.
            Grid *owner = &grid;
            tile.slot
                = new HomeLazySlot([this, kind, group = tile.group](
                                       QWidget *parent) { return new HomeGroupTile(m_context, kind, *group, parent); },
                    [this, owner, shape = tile.shape](
                        HomeLazySlot &slot, int width) { return tileHeight(*owner, slot, *shape, width); },
                    [this](const QWidget &place) { return isNearView(place); }, grid.layout->parentWidget());
            grid.layout->addWidget(tile.slot);
        }
        // If the layout holds A, B and the list is now B, A, tile B moves to place 0, and A is
        // then already right at 1.
        if (QLayoutItem *item = grid.layout->itemAt(index); !item || item->widget() != tile.slot) {
            grid.layout->moveWidget(tile.slot, index); // a scan, so only when out of place
        }
        ++index;
        kept.emplace(group.id, std::move(tile));
    }
    // Done after the loop, when all tiles still in use have been moved out of the old map.
    for (auto &[id, tile] : grid.tiles) {
        delete tile.slot;
    }
    grid.tiles = std::move(kept);
    grid.shown = groups;
    grid.shapeRevisions = shapes;
}

int OverviewView::tileHeight(Grid &grid, HomeLazySlot &slot, int shape, int width)
{
    // The cards of one shape are equally tall at the same width, so ten rooms of shape 3 at width
    // 300 need a single card built and measured. The other slots get their height from the cache
    // and can stay unbuilt.
    const std::pair key(shape, width);
    if (const auto found = grid.heights.find(key); found != grid.heights.end()) {
        return found->second;
    }
    QPointer<HomeGroupTile> &exemplar = grid.exemplars[shape];
    // The pointer is a QPointer and becomes null when its card is deleted; the slot now asking
    // then builds the next one.
    if (!exemplar) {
        exemplar = static_cast<HomeGroupTile *>(slot.build()); // the first of its shape is made to be measured
    }
    const int height = exemplar->heightForWidth(width);
    grid.heights.emplace(key, height);
    return height;
}

// Builds the card if that has not happened yet, so a caller gets one even for a tile far outside
// the view. An unknown ID gives null.
HomeGroupTile *OverviewView::tileIn(const Grid &grid, const std::string &id) const
{
    const auto found = grid.tiles.find(id);
    return found == grid.tiles.end() ? nullptr : static_cast<HomeGroupTile *>(found->second.slot->build());
}

QRect OverviewView::nearArea(const QWidget &place) const
{
    const QWidget *viewport = m_scroll->viewport();
    // Nothing counts as near while the dashboard is hidden, which keeps its cards from being built
    // for nothing. The second test is needed because mapTo() requires the viewport to be an
    // ancestor.
    if (!viewport->isVisible() || !viewport->isAncestorOf(&place)) {
        return {};
    }
    // The viewport plus one height above and one below, then moved into the place's own
    // coordinates. With a viewport 800 high the band runs from -800 to 1600; a place 300 high
    // whose top is at 1500 has its upper 100 points in it.
    const QRect shown = viewport->rect().adjusted(0, -viewport->height(), 0, viewport->height());
    return shown.translated(-place.mapTo(viewport, QPoint())).intersected(place.rect());
}

bool OverviewView::isNearView(const QWidget &place) const
{
    return !nearArea(place).isEmpty();
}

void OverviewView::buildNearView()
{
    for (Grid *grid : { &m_rooms, &m_zones }) {
        for (auto &[id, tile] : grid->tiles) {
            tile.slot->buildIfNear();
        }
    }
    // The chip sections decide for themselves, using the near function they were given.
    m_litNow->buildIfNear();
    m_unassigned->buildIfNear();
}

void OverviewView::refresh()
{
    ++m_refreshes;
    pellanor::BridgeConnection &connection = m_context.connection;
    const pellanor::SharedList<pellanor::HueGroup> rooms = connection.rooms();
    const pellanor::SharedList<pellanor::HueGroup> zones = connection.zones();
    const bool hasLights = !connection.lights()->empty(); // the list is remembered, so asking twice is cheap
    m_form = overviewForm(!rooms->empty(), !zones->empty(), hasLights, connection.status().isConnected());
    // The two early returns leave the tiles and m_tallySeen untouched, so the next dashboard pass
    // catches up on everything since the last one.
    switch (m_form) {
    case OverviewForm::empty:
        m_stack->setCurrentWidget(emptyState());
        return;
    case OverviewForm::progress:
        m_progressLabel->setText(connection.status().label());
        m_stack->setCurrentWidget(m_progress);
        return;
    case OverviewForm::dashboard:
        break;
    }
    m_header->refresh();
    m_sensors->refresh();
    // The grid is synced even for an empty list, as that is what deletes the tiles of groups that
    // are gone; hiding the block takes its heading away too.
    m_roomsBlock->setVisible(!rooms->empty());
    m_roomCount->setText(QString::number(rooms->size()));
    syncTiles(m_rooms, rooms);
    m_zonesBlock->setVisible(!zones->empty());
    m_zoneCount->setText(QString::number(zones->size()));
    syncTiles(m_zones, zones);
    // Must come before the lists and revisions of the tally are read below.
    m_tally.update();
    // The header may have brought the tally up to date since the sections last read it; updates the sections did
    // not see make them read every chip.
    static const std::optional<std::vector<std::string>> nothing = std::vector<std::string> {};
    // An empty optional stands for unknown changes, unlike the empty list above, which says that
    // no light changed.
    static const std::optional<std::vector<std::string>> anything;
    // If the last pass saw revision 7, then 7 now means no changes, 8 means that lastChanged()
    // covers the whole difference, and 9 or more means an update was missed and all chips are
    // read.
    const std::int64_t seen = std::exchange(m_tallySeen, m_tally.revision());
    const std::optional<std::vector<std::string>> *changed = &anything;
    if (m_tally.revision() == seen) {
        changed = &nothing;
    } else if (m_tally.revision() == seen + 1) {
        changed = &m_tally.lastChanged();
    }
    m_litNow->setShown(m_tally.litIDs(), m_tally.litRevision(), *changed);
    m_unassigned->setShown(m_tally.unassignedIDs(), m_tally.unassignedRevision(), *changed);
    // The page is switched once its parts are up to date, and fitted last because tiles and chips
    // may have changed its height.
    m_stack->setCurrentWidget(m_scroll);
    static_cast<DashboardScroll *>(m_scroll)->fit();
}

// Knows the rooms of the last dashboard pass; one added since then is found after the next
// refresh().
HomeGroupTile *OverviewView::roomCard(const std::string &id) const
{
    return tileIn(m_rooms, id);
}

// Searches the zones alone, so the ID of a room gives null here.
HomeGroupTile *OverviewView::zoneTile(const std::string &id) const
{
    return tileIn(m_zones, id);
}

}

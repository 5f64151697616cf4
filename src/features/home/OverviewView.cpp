/*
 * Builds the three pages of the view once, then picks and fills one on each refresh. A change
 * reported by the watcher calls refresh, which reads the connection, chooses the form and, for the
 * dashboard, passes the current records to the header, strip, tiles and chips. Tiles are matched
 * to groups by id, so those still listed are updated in place. The page's height is set by hand:
 * the scroll area asks the column for its height at the viewport's width, and the column asks its
 * content. Any change to the dashboard's contents must therefore end with a new fit.
 */
#include "features/home/OverviewView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "features/home/HomeGroupTile.h"
#include "features/home/HomeLightViews.h"
#include "features/home/HomeOverviewHeader.h"
#include "features/home/HomeSensorStrip.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/AdaptiveGridLayout.h"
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
    // Takes ownership of the content through Qt parenting; it must not be null, since the size
    // functions use it unchecked.
    explicit CentredColumn(QWidget *content)
        : m_content(content)
    {
        content->setParent(this);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_content->heightForWidth(columnWidth(width)); }
    QSize sizeHint() const override { return { 600, heightForWidth(600) }; }
    QSize minimumSizeHint() const override { return { 320, 0 }; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // A width of 2000 gives a column of 1600 placed at x = 200; a width of 1000 gives a column
        // of 1000 at x = 0. The height is asked for the column's width, not the widget's, because
        // wrapping depends on the narrower one.
        const int column = columnWidth(width());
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

    // Needed after the contents change as well as after a resize: new tiles can alter the height
    // while the viewport stays the same size, and then no resize event arrives.
    void fit()
    {
        if (QWidget *content = widget()) {
            const int width = viewport()->width();
            // The floor of 1 covers a height of 0, and the -1 that QWidget returns when its layout
            // has no height for width.
            content->resize(width, std::max(content->heightForWidth(width), 1));
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        fit();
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
    , m_stack(new QStackedLayout(this))
{
    setObjectName(u"overviewView"_s);
    setWindowTitle(u"Overview"_s);

    m_empty = new EmptyState(u"No lights yet"_s, u"lightbulb.2"_s,
        u"Add the lights on this bridge, then put them in rooms. Your rooms, zones and scenes will show up here."_s,
        EmptyState::Style::page,
        EmptyStateAction { .title = u"Add Lights…"_s, .help = {}, .isEnabled = true, .action = [this] {
                              // The room id is cleared before the flag is raised, so whatever
                              // reacts to the flag finds no room left from an earlier choice.
                              m_context.model.setAddDevicesRoomID(std::nullopt);
                              m_context.model.setAddingDevices(true);
                          } });
    m_empty->setObjectName(u"overviewEmpty"_s);
    m_stack->addWidget(m_empty);

    m_progress = new QWidget(this);
    m_progress->setObjectName(u"overviewProgress"_s);
    auto *progress = new QVBoxLayout(m_progress);
    progress->addStretch(1);
    auto *spinner = new QProgressBar(m_progress);
    // Equal bounds of 0 turn the bar into a busy indicator with no percentage.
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

    // Created without a parent; CentredColumn adopts it below, and the scroll area in turn owns
    // that column.
    auto *content = new QWidget;
    content->setObjectName(u"overviewContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(28);
    m_header = new HomeOverviewHeader(context, content);
    column->addWidget(m_header);
    m_sensors = new HomeSensorStrip(context.connection, content);
    column->addWidget(m_sensors);

    m_roomsBlock = new QWidget(content);
    auto *rooms = new QVBoxLayout(m_roomsBlock);
    rooms->setContentsMargins(0, 0, 0, 0);
    rooms->setSpacing(12);
    // makeHeading also sets m_roomCount through its reference parameter, so refresh can write the
    // number later.
    rooms->addWidget(makeHeading(u"Rooms"_s, AppSection::rooms, m_roomCount));
    m_roomGrid = new AdaptiveGridLayout(270, 520, 16);
    // The grid has to sit in the block's layout before the first syncTiles, which takes the parent
    // of new tiles from grid.parentWidget().
    rooms->addLayout(m_roomGrid);
    column->addWidget(m_roomsBlock);

    m_zonesBlock = new QWidget(content);
    auto *zones = new QVBoxLayout(m_zonesBlock);
    zones->setContentsMargins(0, 0, 0, 0);
    zones->setSpacing(12);
    zones->addWidget(makeHeading(u"Zones"_s, AppSection::zones, m_zoneCount));
    m_zoneGrid = new AdaptiveGridLayout(230, 420, 12);
    zones->addLayout(m_zoneGrid);
    column->addWidget(m_zonesBlock);

    m_litNow = new HomeLightChipSection(
        context.connection, context.model, u"On now"_s, u"Click a light to turn it off"_s, content);
    m_litNow->setObjectName(u"homeLitNow"_s);
    column->addWidget(m_litNow);
    m_unassigned = new HomeLightChipSection(context.connection, context.model, u"Not in a room"_s, {}, content);
    m_unassigned->setObjectName(u"homeUnassigned"_s);
    column->addWidget(m_unassigned);
    column->addStretch(1);

    m_scroll = new DashboardScroll(this);
    m_scroll->setObjectName(u"overviewDashboard"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt must not size the widget itself here, as DashboardScroll::fit sets both its width and its
    // height.
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(new CentredColumn(content));
    m_stack->addWidget(m_scroll);

    connect(m_watcher.get(), &pellanor::ConnectionWatcher::changed, this, &OverviewView::refresh);
    // Fills the view from the current records at once, without waiting for the first change.
    refresh();
}

// Defined here, where ConnectionWatcher is complete; the header only declares it, and the
// unique_ptr needs the full type to delete it.
OverviewView::~OverviewView() = default;

// Returns the row without a parent, so the caller must add it to a layout. `count` receives the
// number label, which stays blank until refresh sets its text.
QWidget *OverviewView::makeHeading(const QString &title, AppSection section, QLabel *&count)
{
    auto *heading = new QWidget;
    auto *row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(title, heading);
    name->setObjectName(u"overviewHeading"_s);
    name->setFont(textFont(TextStyle::title2, QFont::Bold));
    count = new QLabel(heading);
    count->setObjectName(u"overviewHeadingCount"_s);
    count->setFont(textFont(TextStyle::title3));
    setTextRole(count, Theme::tertiaryLabel);
    auto *showAll = new QPushButton(u"Show All"_s, heading);
    showAll->setObjectName(section == AppSection::rooms ? u"overviewShowAllRooms"_s : u"overviewShowAllZones"_s);
    showAll->setFlat(true);
    showAll->setCursor(Qt::PointingHandCursor);
    setTextRole(showAll, Theme::link); // follows the desktop's palette, and reads on it
    connect(showAll, &QPushButton::clicked, this, [this, section] { m_context.model.setSelectedSection(section); });
    row->addWidget(name, 0, Qt::AlignBaseline);
    row->addWidget(count, 0, Qt::AlignBaseline);
    row->addStretch(1);
    row->addWidget(showAll, 0, Qt::AlignBaseline);
    return heading;
}

// Reconciles the tiles with the list. With tiles a and b and groups c, a: c is created and moved
// to 0, a is updated and moved to 1, and b is deleted. Ids must be unique within the list, since
// each tile is tracked under its group's id.
void OverviewView::syncTiles(std::map<std::string, HomeGroupTile *> &tiles, AdaptiveGridLayout &grid,
    const std::vector<pellanor::HueGroup> &groups, bool zones)
{
    std::map<std::string, HomeGroupTile *> kept;
    int index = 0;
    for (const pellanor::HueGroup &group : groups) {
        HomeGroupTile *tile = nullptr;
        if (auto found = tiles.find(group.id); found != tiles.end()) {
            tile = found->second;
            // Taking the match out of the old map leaves there just the tiles whose groups are
            // gone, which the last loop deletes.
            tiles.erase(found);
            tile->setGroup(group);
        } else {
            tile = new HomeGroupTile(m_context, zones ? HomeGroupTile::Kind::zoneTile : HomeGroupTile::Kind::roomCard,
                group, grid.parentWidget());
            grid.addWidget(tile);
        }
        // Run for kept and new tiles alike, so the grid follows the order of the list even when
        // groups are only rearranged.
        grid.moveWidget(tile, index++);
        kept.emplace(group.id, tile);
    }
    for (auto &[id, tile] : tiles) {
        delete tile;
    }
    // Replacing the map also drops the pointers to the tiles just deleted.
    tiles = std::move(kept);
}

void OverviewView::refresh()
{
    // Counted before the early returns, so refreshes that show the empty or progress form are
    // included.
    ++m_refreshes;
    pellanor::BridgeConnection &connection = m_context.connection;
    // Each list is read once, so the chosen form, the number in the heading and the tiles all come
    // from the same one.
    const pellanor::SharedList<pellanor::HueGroup> rooms = connection.rooms();
    const pellanor::SharedList<pellanor::HueGroup> zones = connection.zones();
    const bool hasLights = !connection.lights()->empty();
    m_form = overviewForm(!rooms->empty(), !zones->empty(), hasLights, connection.status().isConnected());
    switch (m_form) {
    case OverviewForm::empty:
        m_stack->setCurrentWidget(m_empty);
        // The dashboard's tiles stay as they were while another form shows; the next dashboard
        // refresh reconciles them.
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
    m_roomsBlock->setVisible(!rooms->empty());
    m_roomCount->setText(QString::number(rooms->size()));
    // Runs for an empty list too, so the tiles of removed rooms are deleted although their block
    // is hidden.
    syncTiles(m_roomCards, *m_roomGrid, *rooms, false);
    m_zonesBlock->setVisible(!zones->empty());
    m_zoneCount->setText(QString::number(zones->size()));
    syncTiles(m_zoneTiles, *m_zoneGrid, *zones, true);
    m_litNow->setLights(litNowLights(connection));
    m_unassigned->setLights(unassignedLights(connection));
    m_stack->setCurrentWidget(m_scroll);
    // Comes last, when everything that affects the height is in place. The cast holds because the
    // constructor assigns m_scroll a DashboardScroll, a type known only in this source file, and
    // nothing reassigns it.
    static_cast<DashboardScroll *>(m_scroll)->fit();
}

// Null for an id without a card. The view keeps ownership, and the pointer is good until a refresh
// finds the room gone.
HomeGroupTile *OverviewView::roomCard(const std::string &id) const
{
    const auto found = m_roomCards.find(id);
    return found == m_roomCards.end() ? nullptr : found->second;
}

HomeGroupTile *OverviewView::zoneTile(const std::string &id) const
{
    const auto found = m_zoneTiles.find(id);
    return found == m_zoneTiles.end() ? nullptr : found->second;
}

}

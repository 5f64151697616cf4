/*
 * Lays light tiles out in a scrolling grid and creates each tile widget only when its place first
 * comes into view. setRows() stores the rows and the selection, drops the tiles of lights that are
 * gone and calls place(), which also runs on resize, show and scroll. place() works out the
 * positions from the rows alone, then builds, moves and refills tiles. Clicks go the other way: a
 * tile reports its id, click() derives the new selection and selectionEdited() announces it.
 */
#include "features/home/lights/HomeLightGrid.h"

#include <algorithm>
#include <cmath>

#include <QResizeEvent>
#include <QScrollBar>

#include "features/home/lights/HomeLightTile.h"
#include "features/home/lights/HomeLightsSelection.h"
#include "pellanor/core/Text.h"
#include "shared/BrightnessSlider.h"
#include "shared/Buttons.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr double gridMinimumColumn = 190;
constexpr double gridMaximumColumn = 280;
constexpr double gridGap = 10;
constexpr double gridMargin = 12;

}

// A number n of columns needs 190n + 10(n - 1) points, which is why one gap is added before
// dividing by 200. A width of 800 leaves 776, so 3 columns of 252 starting at 12. A width of 400
// leaves 376: one column, held at 280, with the spare 96 split so that it starts at 60. A very
// narrow grid still gets one column of 190.
HomeLightGridMetrics homeLightGridMetrics(int width)
{
    const double available = std::max(gridMinimumColumn, width - 2 * gridMargin);
    const int columns = std::max(1, int(std::floor((available + gridGap) / (gridMinimumColumn + gridGap))));
    const double columnWidth = std::clamp((available - (columns - 1) * gridGap) / columns, gridMinimumColumn, gridMaximumColumn);
    const double used = columns * columnWidth + (columns - 1) * gridGap;
    return { .columns = columns, .columnWidth = columnWidth, .left = gridMargin + std::max(0.0, (available - used) / 2) };
}

HomeLightGrid::HomeLightGrid(pellanor::BridgeConnection &connection, QSettings &settings, QWidget *parent)
    : QScrollArea(parent)
    , m_connection(connection)
    , m_settings(settings)
    , m_canvas(new QWidget)
{
    setObjectName(u"lightsGrid"_s);
    setAccessibleName(u"Lights"_s);
    setFrameShape(QFrame::NoFrame);
    // place() sizes the canvas itself, so the scroll area must not stretch it to the viewport.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_canvas->setObjectName(u"lightsGridCanvas"_s);
    setWidget(m_canvas);
}

void HomeLightGrid::setRows(const std::vector<HomeLightTableRow> &rows, const std::set<std::string> &selection)
{
    m_rows = rows;
    m_selection = selection;
    // Even with the same tiles, a new sort changes the order Tab should follow.
    m_tabOrderStale = true;
    std::set<std::string> present;
    for (const HomeLightTableRow &row : m_rows) {
        present.insert(row.id());
    }
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (present.contains(it->first)) {
            ++it;
        } else {
            delete it->second;
            it = m_tiles.erase(it);
        }
    }
    place();
}

HomeLightTile *HomeLightGrid::tile(const std::string &lightID) const
{
    const auto found = m_tiles.find(lightID);
    return found == m_tiles.end() ? nullptr : found->second;
}

void HomeLightGrid::click(const std::string &lightID, Qt::KeyboardModifiers modifiers)
{
    std::vector<std::string> order;
    order.reserve(m_rows.size());
    for (const HomeLightTableRow &row : m_rows) {
        order.push_back(row.id());
    }
    // The old anchor is passed in before it moves. Shift leaves it in place, so several Shift
    // clicks in a row all start from the same tile; a Ctrl click does move it.
    const std::set<std::string> next = homeGridClick(m_selection, order, lightID, modifiers, m_anchor);
    if (!(modifiers & Qt::ShiftModifier)) {
        m_anchor = lightID;
    }
    m_selection = next;
    emit selectionEdited(next);
}

void HomeLightGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    place();
}

void HomeLightGrid::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // place() builds no tiles while the grid is hidden, so showing it has to run it again.
    place();
}

void HomeLightGrid::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    place();
}

void HomeLightGrid::place()
{
    const int width = viewport()->width();
    const HomeLightGridMetrics metrics = homeLightGridMetrics(width);
    // Each grid row is as tall as its tallest tile, known from the lights without building a tile.
    std::vector<double> tops;
    double y = gridMargin;
    for (std::size_t first = 0; first < m_rows.size(); first += std::size_t(metrics.columns)) {
        int tallest = 0;
        for (std::size_t i = first; i < std::min(m_rows.size(), first + std::size_t(metrics.columns)); ++i) {
            tallest = std::max(tallest, homeLightTileHeight(*m_rows[i].light));
        }
        tops.push_back(y);
        y += tallest + gridGap;
    }
    tops.push_back(y);
    const int height = int(std::ceil(m_rows.empty() ? 0 : y - gridGap + gridMargin));
    m_canvas->resize(width, height);

    if (!isVisible()) {
        return; // the tiles wait for the grid's real size
    }
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const std::size_t line = i / std::size_t(metrics.columns);
        const std::size_t column = i % std::size_t(metrics.columns);
        const QRect box(int(metrics.left + column * (metrics.columnWidth + gridGap)), int(tops[line]),
            int(metrics.columnWidth), int(tops[line + 1] - tops[line] - gridGap));
        HomeLightTile *tile = this->tile(m_rows[i].id());
        // Only missing tiles are skipped: one that was already built still gets its new geometry
        // and light when it is scrolled out of view.
        if (!tile && (box.bottom() < top || box.top() > bottom)) {
            continue; // built once it scrolls into view
        }
        if (!tile) {
            tile = new HomeLightTile(m_connection, m_settings, m_canvas);
            connect(tile, &HomeLightTile::clicked, this,
                [this](const QString &id, Qt::KeyboardModifiers modifiers) { click(pellanor::toStdString(id), modifiers); });
            connect(tile, &HomeLightTile::menuRequested, this, [this](const QString &id, const QPoint &at) {
                emit menuRequested(pellanor::toStdString(id), at);
            });
            m_tiles.emplace(m_rows[i].id(), tile);
            m_tabOrderStale = true;
        }
        tile->setGeometry(box);
        const HomeLightTableRow &row = m_rows[i];
        tile->setLight(*row.light, row.room, m_selection.contains(row.id()), row.reachableRank == 1);
        tile->show();
    }
    if (m_tabOrderStale) {
        // Tiles are built as they scroll into view and kept across sorts, so their making is not the rows' order:
        // Tab goes through each tile's power button and bar in the order the tiles are shown.
        m_tabOrderStale = false;
        // The controls form one chain: power button A, bar A, power button B, bar B. Rows without
        // a tile are passed over; building their tile later marks the order stale again, so the
        // chain is redone with them in it.
        QWidget *previous = nullptr;
        for (const HomeLightTableRow &row : m_rows) {
            if (HomeLightTile *tile = this->tile(row.id())) {
                for (QWidget *control :
                    { static_cast<QWidget *>(tile->powerButton()), static_cast<QWidget *>(tile->brightness()) }) {
                    if (previous) {
                        setTabOrder(previous, control);
                    }
                    previous = control;
                }
            }
        }
    }
}

}

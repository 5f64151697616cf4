#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QScrollArea>

#include "features/home/lights/HomeLightTableRow.h"

class QSettings;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class HomeLightTile;

// Columns of 190 to 280 points with 10 between them, centred, 12 points from every edge.
struct HomeLightGridMetrics
{
    int columns = 1;
    double columnWidth = 190;
    double left = 12; // of the first column
};
HomeLightGridMetrics homeLightGridMetrics(int width);

// The Lights grid: a tile per row in the rows' order, built only when it first scrolls into view and kept per
// light id after that. Clicks select (Ctrl toggles, Shift adds a run from the last tile clicked without Shift).
class HomeLightGrid final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLightGrid)

public:
    HomeLightGrid(pellanor::BridgeConnection &connection, QSettings &settings, QWidget *parent = nullptr);

    void setRows(const std::vector<HomeLightTableRow> &rows, const std::set<std::string> &selection);
    HomeLightTile *tile(const std::string &lightID) const; // null until built
    int builtTiles() const { return int(m_tiles.size()); }
    const std::optional<std::string> &anchor() const { return m_anchor; }

    // A click on the tile of that light, as the tile reports it.
    void click(const std::string &lightID, Qt::KeyboardModifiers modifiers);

signals:
    void selectionEdited(const std::set<std::string> &selection);
    void menuRequested(const std::string &lightID, const QPoint &globalPosition);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();

    pellanor::BridgeConnection &m_connection;
    QSettings &m_settings;
    QWidget *m_canvas;
    std::vector<HomeLightTableRow> m_rows;
    std::set<std::string> m_selection;
    std::optional<std::string> m_anchor;
    std::map<std::string, HomeLightTile *> m_tiles;
    bool m_tabOrderStale = true;
};

}

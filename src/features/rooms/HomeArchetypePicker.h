#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QScrollArea>

class QGridLayout;

namespace vantrelisk
{

// The archetypes a room or zone can take, in the picker's order; the same 40 for both.
inline constexpr std::array<std::string_view, 40> homeGroupArchetypes { "living_room", "kitchen", "dining", "bedroom",
    "kids_bedroom", "bathroom", "nursery", "recreation", "office", "gym", "hallway", "toilet", "front_door", "garage",
    "terrace", "garden", "driveway", "carport", "home", "downstairs", "upstairs", "top_floor", "attic", "guest_room",
    "staircase", "lounge", "man_cave", "computer", "studio", "music", "tv", "reading", "closet", "storage",
    "laundry_room", "balcony", "porch", "barbecue", "pool", "other" };

inline constexpr int archetypeTileMinimumWidth = 66;
inline constexpr int archetypeTileSpacing = 6;

// How many columns of at least 66 points, 6 apart, fit the width; at least one.
int archetypePickerColumns(int width);

// One tile: the archetype's symbol over its name, tinted while selected.
class HomeArchetypeTile final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeArchetypeTile)

public:
    HomeArchetypeTile(std::string_view archetype, bool isZone, QWidget *parent = nullptr);

    const std::string &archetype() const { return m_archetype; }
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string m_archetype;
    QString m_symbol;
};

// The scrolling grid of archetype tiles of the room and zone editor. A selection outside the list highlights no
// tile and stays until a tile is clicked.
class HomeArchetypePicker final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeArchetypePicker)

public:
    explicit HomeArchetypePicker(bool isZone, QWidget *parent = nullptr);

    const std::string &selection() const { return m_selection; }
    void setSelection(const std::string &archetype); // no signal
    int columnCount() const { return m_columns; }
    HomeArchetypeTile *tile(std::string_view archetype) const;

signals:
    void selectionChanged(const std::string &archetype); // a tile was clicked

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void relayout();
    void centreSelection();

    std::vector<HomeArchetypeTile *> m_tiles;
    QWidget *m_grid;
    QGridLayout *m_layout;
    std::string m_selection;
    int m_columns = 0;
    bool m_centred = false;
};

}

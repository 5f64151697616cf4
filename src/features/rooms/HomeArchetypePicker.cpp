/*
 * Shows a scrolling grid of checkable icon tiles, one for each home group archetype, with one
 * selection. A click goes through the picker, which sets the check marks on all its tiles and then
 * emits the change. Resizing recomputes the column count and moves the same tiles to new cells.
 * The first show queues a scroll that brings the selected tile near the middle, so a selection set
 * before then is the one centred.
 */
#include "features/rooms/HomeArchetypePicker.h"

#include <algorithm>
#include <cmath>

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include "features/home/HomeSupport.h"
#include "shared/Theme.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{
// Shared by the size hint and the painting, which must agree or the caption is cut.
constexpr int symbolHeight = 22;
constexpr int tilePadding = 6;
}

int archetypePickerColumns(int width)
{
    // n tiles need only n - 1 gaps, so one spacing is added to the width before dividing. With
    // tiles of 80 and a spacing of 8, a width of 256 gives 264 / 88 = 3. A very narrow width still
    // gives one column, which keeps the divisions in relayout valid.
    return std::max(1, (width + archetypeTileSpacing) / (archetypeTileMinimumWidth + archetypeTileSpacing));
}

HomeArchetypeTile::HomeArchetypeTile(std::string_view archetype, bool isZone, QWidget *parent)
    : QAbstractButton(parent)
    , m_archetype(archetype)
    , m_symbol(HueSymbols::symbolForRoomArchetype(archetype, isZone))
{
    const QString name = HomeArchetypes::displayName(archetype);
    setObjectName(u"archetype:"_s + QString::fromUtf8(archetype.data(), qsizetype(archetype.size())));
    setText(name);
    setToolTip(name);
    setAccessibleName(name);
    setCheckable(true);
    // The picker keeps the tiles exclusive itself, in setSelection.
    setAutoExclusive(false);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize HomeArchetypeTile::sizeHint() const
{
    const QFontMetrics caption(textFont(TextStyle::caption));
    return { archetypeTileMinimumWidth, tilePadding * 2 + symbolHeight + 4 + caption.height() };
}

QSize HomeArchetypeTile::minimumSizeHint() const
{
    return sizeHint();
}

void HomeArchetypeTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 outline, so the stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    const QColor fill
        = withAlpha(Theme::color(isChecked() ? Theme::accent : Theme::quaternaryLabel, palette()), isChecked() ? 0.25 : 0.4);
    painter.fillPath(path, fill);
    if (isChecked()) {
        painter.setPen(QPen(Theme::color(Theme::accent, palette()), 1.5));
        painter.drawPath(path);
    }

    const QColor ink = Theme::color(Theme::label, palette());
    const QSize symbolSize(symbolHeight, symbolHeight);
    const QPixmap symbol = symbolPixmap(m_symbol, symbolSize, ink, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - symbolHeight) / 2.0, tilePadding), symbol);

    // One line, shrinking to 80 % before the name is cut.
    QFont font = textFont(TextStyle::caption);
    const QRect textRect(2, tilePadding + symbolHeight + 4, width() - 4, height() - tilePadding * 2 - symbolHeight - 4);
    // Each step scales this first size, so the reductions don't compound. A font set in pixels has
    // a point size of -1 and takes the pixel branch.
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    for (qreal scale = 1.0; scale >= 0.8; scale -= 0.05) {
        if (font.pointSizeF() > 0) {
            font.setPointSizeF(base * scale);
        } else {
            font.setPixelSize(int(base * scale));
        }
        if (QFontMetrics(font).horizontalAdvance(text()) <= textRect.width()) {
            break;
        }
    }
    painter.setFont(font);
    painter.setPen(ink);
    const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, shown);
}

HomeArchetypePicker::HomeArchetypePicker(bool isZone, QWidget *parent)
    : QScrollArea(parent)
    , m_grid(new QWidget)
    , m_layout(new QGridLayout(m_grid))
{
    setObjectName(u"archetypePicker"_s);
    setAccessibleName(u"Icon"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setHorizontalSpacing(archetypeTileSpacing);
    m_layout->setVerticalSpacing(archetypeTileSpacing);
    for (std::string_view archetype : homeGroupArchetypes) {
        auto *tile = new HomeArchetypeTile(archetype, isZone, m_grid);
        // Clicking the selected tile has already unchecked it by now; setSelection checks it
        // again, so a click can't clear the selection.
        connect(tile, &QAbstractButton::clicked, this, [this, tile] {
            setSelection(tile->archetype());
            emit selectionChanged(m_selection);
        });
        m_tiles.push_back(tile);
    }
    setWidget(m_grid);
    relayout();
}

// Emits no selectionChanged, so callers can set it without hearing back. An archetype with no tile
// is still stored, but leaves every tile unchecked.
void HomeArchetypePicker::setSelection(const std::string &archetype)
{
    m_selection = archetype;
    for (HomeArchetypeTile *tile : m_tiles) {
        tile->setChecked(tile->archetype() == archetype);
    }
}

HomeArchetypeTile *HomeArchetypePicker::tile(std::string_view archetype) const
{
    const auto found = std::ranges::find_if(m_tiles, [&](HomeArchetypeTile *t) { return t->archetype() == archetype; });
    return found == m_tiles.end() ? nullptr : *found;
}

void HomeArchetypePicker::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void HomeArchetypePicker::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (!m_centred) {
        // Only the first show centres; later ones leave the scroll position alone.
        m_centred = true;
        // After the first layout, so the tile has its place.
        QTimer::singleShot(0, this, &HomeArchetypePicker::centreSelection);
    }
}

void HomeArchetypePicker::relayout()
{
    const int width = viewport()->width() - 4 - (verticalScrollBar()->isVisible() ? 0 : 0);
    const int columns = archetypePickerColumns(width);
    // Resizes that keep the column count need no new cells.
    if (columns == m_columns) {
        return;
    }
    m_columns = columns;
    for (HomeArchetypeTile *tile : m_tiles) {
        // Takes the tile out of the layout only; it stays a child of the grid.
        m_layout->removeWidget(tile);
    }
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        // Row by row: with 3 columns, tile 7 goes to row 2, column 1.
        m_layout->addWidget(m_tiles[std::size_t(i)], i / columns, i % columns);
    }
    for (int c = 0; c < columns; ++c) {
        m_layout->setColumnStretch(c, 1);
    }
    // The row count, rounded up, is the index of the first row below the tiles: 17 tiles in 4
    // columns give 20 / 4 = 5.
    m_layout->setRowStretch(int(m_tiles.size() + std::size_t(columns) - 1) / columns, 1);
}

void HomeArchetypePicker::centreSelection()
{
    HomeArchetypeTile *selected = tile(m_selection);
    if (!selected) {
        return;
    }
    // Applies any pending layout, so the geometry read next is current.
    m_grid->layout()->activate();
    const int centred = selected->geometry().center().y() - viewport()->height() / 2;
    // The nearest whole row at the top, the grid's margin above it as at the start: centred to within half a row,
    // and the first row shown is never cut.
    const int pitch = selected->height() + m_layout->verticalSpacing();
    // With a pitch of 60, a viewport of 200 and a tile centre at 430, the offset 330 is 5.5 rows,
    // rounded to 6. A tile near the top gives a negative offset, held at row 0.
    const int row = pitch > 0 ? std::max(0, int(std::lround(double(centred) / pitch))) : 0;
    verticalScrollBar()->setValue(row * pitch);
}

}

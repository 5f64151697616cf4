/*
 * Paints the lights table by hand and turns mouse and key input on it into signals. The delegate
 * draws each cell from the model's row, and the badge, switch and bar rectangles come from
 * functions that the view's hit tests use too, so what is drawn and what can be pressed stay in
 * step. A plain left press on a control is handled before QTableView sees it and leaves the
 * selection alone; on the bar it starts a drag that lasts until release. The view changes no light
 * itself, it emits requests. Columns are fitted to the viewport until the user resizes one.
 */
#include "features/home/lights/HomeLightTable.h"

#include <utility>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "features/home/HomeSupport.h"
#include "features/home/lights/HomeLightTableModel.h"
#include "pellanor/core/Text.h"
#include "shared/BrightnessSlider.h"
#include "shared/ColumnFit.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"
#include "symbols/LightBadge.h"
#include "symbols/LightSwatch.h"
#include "symbols/PaletteStrip.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int cellInset = 6;
constexpr double cellBadgeSize = 22;
constexpr double cellBarHeight = 16;

// Text too wide for the box ends in an ellipsis. The metrics must use the same font as the
// painter, or the cut would fall in the wrong place.
void drawText(QPainter &painter, const QRectF &box, const QString &text, const QColor &color,
    const QFont &font = textFont(TextStyle::body))
{
    painter.setFont(font);
    painter.setPen(color);
    const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, int(box.width()));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, elided);
}

void drawSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    paintSymbol(painter, name, box, color);
}

void drawBadge(QPainter &painter, const pellanor::Light &light, const QRectF &box, const QPalette &palette)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(lightSwatch(light, palette));
    painter.drawEllipse(box);
    const double side = lightBadgeSymbolSize(box.width());
    drawSymbol(painter, lightBadgeSymbol(light),
        QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
        lightBadgeSymbolColor(light, palette));
}

void drawBrightness(QPainter &painter, const pellanor::Light &light, const QRectF &bar, const QPalette &palette)
{
    // A light without a brightness value is drawn as 100 percent.
    const double value = light.dimming ? light.dimming->brightness.value_or(100.0) : 100.0;
    const BrightnessLook look = brightnessLook(homeDisplayColor(light), value, light.isOn(), bar, palette);
    painter.setPen(Qt::NoPen);
    painter.fillPath(capsulePath(bar), Theme::color(Theme::quaternaryLabel, palette));
    if (look.opacity > 0) {
        const QRectF fill(bar.left(), bar.top(), brightnessFillWidth(value, bar.width(), bar.height()), bar.height());
        painter.setOpacity(look.opacity);
        painter.fillPath(capsulePath(fill), brightnessFillGradient(fill, look));
        // Opacity stays set on the painter, so it is put back before the symbol and the value are
        // drawn.
        painter.setOpacity(1);
    }
    const double symbol = bar.height() * 0.45;
    drawSymbol(painter, brightnessSymbol(value),
        QRectF(bar.left() + bar.height() * 0.3, bar.center().y() - symbol / 2, symbol, symbol), look.symbol);
    paintBrightnessValue(painter, bar, value, look, brightnessText(value));
}

void drawStrip(QPainter &painter, const pellanor::Light &light, const QRectF &strip)
{
    const std::vector<QColor> colors = homeColors(light);
    QLinearGradient gradient(strip.left(), 0, strip.right(), 0);
    gradient.setStops(paletteStripStops(QList<QColor>(colors.begin(), colors.end())));
    painter.setOpacity(light.isOn() ? 1.0 : 0.35);
    painter.fillPath(capsulePath(strip), gradient);
    painter.setOpacity(1);
}

}

// QRect::center() is a whole pixel, and the added half moves to the middle of that pixel. For a
// cell at 0, 0 that is 30 high, center().y() is 14 and the badge covers x 6 to 28 and y 3.5 to
// 25.5.
QRectF homeLightBadgeRect(const QRect &cell)
{
    return { cell.left() + double(cellInset), cell.center().y() + 0.5 - cellBadgeSize / 2, cellBadgeSize,
        cellBadgeSize };
}

QRectF homeLightSwitchRect(const QRect &cell)
{
    const QSizeF size = hueSwitchSize(ControlSize::mini);
    return { cell.left() + (cell.width() - size.width()) / 2.0, cell.top() + (cell.height() - size.height()) / 2.0,
        size.width(), size.height() };
}

// A cell 120 wide and 30 high gives a bar 108 wide, 7 below the cell's top. In a cell under 12
// wide the width stops at 0 instead of going negative.
QRectF homeLightBrightnessRect(const QRect &cell)
{
    return { cell.left() + double(cellInset), cell.top() + (cell.height() - cellBarHeight) / 2.0,
        std::max(0.0, cell.width() - 2.0 * cellInset), cellBarHeight };
}

void HomeLightTableDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Only an index straight from a HomeLightTableModel is painted; with a proxy model's index the
    // cast gives null and nothing is drawn.
    const auto *model = qobject_cast<const HomeLightTableModel *>(index.model());
    const HomeLightTableRow *row = model ? model->row(index.row()) : nullptr;
    if (!row) {
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The style draws the selection and the alternate row colour; the text is cleared first so
    // that it is not painted underneath the cell's own content.
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    // The helpers change font, pen and brush, and the view goes on to use the same painter for
    // other cells, so its state is saved here and restored at the end. A case must therefore leave
    // by break, not by return.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A chosen row's texts, switch, bar and symbols are worked out against the selection fill it stands on.
    const QPalette palette
        = option.state & QStyle::State_Selected ? chosenRowPalette(option.palette) : option.palette;
    const QRect cell = option.rect;
    const QRectF text = QRectF(cell).adjusted(cellInset, 0, -cellInset, 0);
    const pellanor::Light &light = *row->light;
    switch (HomeLightColumn(index.column())) {
    case HomeLightColumn::name: {
        const QRectF badge = homeLightBadgeRect(cell);
        drawBadge(*painter, light, badge, palette);
        drawText(
            *painter, text.adjusted(badge.width() + 8, 0, 0, 0), row->name, Theme::color(Theme::label, palette));
        break;
    }
    case HomeLightColumn::room:
        drawText(*painter, text, row->room.isEmpty() ? u"—"_s : row->room,
            Theme::color(row->room.isEmpty() ? Theme::tertiaryLabel : Theme::label, palette));
        break;
    case HomeLightColumn::on:
        paintHueSwitch(*painter, homeLightSwitchRect(cell), light.isOn() ? 1.0 : 0.0, std::nullopt, palette);
        break;
    case HomeLightColumn::brightness:
        // pressControl() makes the same isDimmable() test, so a cell that shows the dash cannot
        // start a drag.
        if (light.isDimmable()) {
            drawBrightness(*painter, light, homeLightBrightnessRect(cell), palette);
        } else {
            drawText(*painter, text, u"—"_s, Theme::color(Theme::tertiaryLabel, palette));
        }
        break;
    case HomeLightColumn::color: {
        const QRectF strip(text.left(), cell.center().y() + 0.5 - 5, 26, 10);
        drawStrip(*painter, light, strip);
        drawText(*painter, text.adjusted(26 + 6, 0, 0, 0), row->colorText,
            Theme::color(Theme::secondaryLabel, palette), figureFont(TextStyle::body));
        break;
    }
    case HomeLightColumn::kind: {
        const QString kind = homeLightKindText(light);
        const QFont font = textFont(TextStyle::body);
        // The right 16 points are kept for the sparkles: a gap of 4 and the symbol's 12. In a cell
        // 135 wide the text may take 107. A text 60 wide puts the symbol at 64 from the text's
        // left, and one that is cut puts it at 111, so it ends at 123, the edge of the text box.
        drawText(*painter, text.adjusted(0, 0, -16, 0), kind, Theme::color(Theme::label, palette), font);
        if (!light.availableEffects().empty()) {
            const double x
                = text.left() + std::min<double>(QFontMetrics(font).horizontalAdvance(kind), text.width() - 16);
            drawSymbol(*painter, u"sparkles"_s, QRectF(x + 4, cell.center().y() + 0.5 - 6, 12, 12),
                Theme::color(Theme::secondaryLabel, palette));
        }
        break;
    }
    case HomeLightColumn::powerOn:
        drawText(*painter, text, powerOnText(light),
            Theme::color(light.powerup ? Theme::secondaryLabel : Theme::tertiaryLabel, palette));
        break;
    case HomeLightColumn::model:
        drawText(*painter, text, row->model, Theme::color(Theme::secondaryLabel, palette));
        break;
    case HomeLightColumn::firmware: {
        drawText(*painter, text, row->firmware, Theme::color(Theme::secondaryLabel, palette),
            figureFont(TextStyle::callout));
        break;
    }
    case HomeLightColumn::status: {
        const QRectF box(cell.center().x() + 0.5 - 7, cell.center().y() + 0.5 - 7, 14, 14);
        // Being unreachable is tested before streaming, so a light that is both shows the warning.
        if (row->reachableRank == 0) {
            drawSymbol(*painter, u"exclamationmark.triangle.fill"_s, box, Theme::color(Theme::orange, palette));
        } else if (light.isStreaming()) {
            drawSymbol(*painter, u"tv.and.mediabox"_s, box, Theme::color(Theme::purple, palette));
        } else {
            drawSymbol(*painter, u"checkmark.circle"_s, box, Theme::color(Theme::tertiaryLabel, palette));
        }
        break;
    }
    }
    painter->restore();
}

QSize HomeLightTableDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 30));
    return size;
}

HomeLightTableView::HomeLightTableView(HomeLightTableModel &model, QWidget *parent)
    : QTableView(parent)
    , m_model(model)
{
    setModel(&model);
    setItemDelegate(new HomeLightTableDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(30);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = horizontalHeader();
    header->setSectionsClickable(true);
    // This shows the arrow only. Sorting is not enabled on the view, so QTableView does not sort
    // the model by itself when a heading is clicked.
    header->setSortIndicatorShown(true);
    header->setSortIndicator(int(HomeLightColumn::name), Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(44);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < homeLightColumnCount; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    }
    // The fixed modes must be set before fitColumns() runs, which reads them to decide which
    // columns keep their width.
    header->setSectionResizeMode(int(HomeLightColumn::on), QHeaderView::Fixed);
    header->setSectionResizeMode(int(HomeLightColumn::status), QHeaderView::Fixed);
    fitColumns();
    // sectionResized also fires for the widths that fitColumns() sets. m_fitting tells those apart
    // from a resize by the user, after which m_userSized makes fitColumns() return at once.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting) {
            m_userSized = true;
        }
    });
}

void HomeLightTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void HomeLightTableView::fitColumns()
{
    if (m_userSized) {
        return;
    }
    // Ideal widths, Type a little wider for this desktop's font; On and Status stay narrow. Within a narrower table
    // the columns give up width down to their headings, and the table scrolls only past that.
    static constexpr int ideal[homeLightColumnCount] { 230, 110, 44, 120, 110, 135, 120, 140, 70, 44 };
    // The ideal widths add up to 1123 and these to 658; a heading that needs more than its entry
    // here raises the minimum below.
    static constexpr int least[homeLightColumnCount] { 150, 60, 44, 70, 60, 60, 60, 60, 50, 44 };
    QHeaderView *header = horizontalHeader();
    std::vector<int> columns;
    std::vector<int> widths;
    std::vector<int> minimums;
    for (int column = 0; column < homeLightColumnCount; ++column) {
        if (header->isSectionHidden(column)) {
            continue;
        }
        const bool fixed = header->sectionResizeMode(column) == QHeaderView::Fixed;
        columns.push_back(column);
        widths.push_back(ideal[column]);
        // A fixed column's minimum equals its ideal width, so it has nothing to give up.
        minimums.push_back(fixed ? ideal[column] : std::max(least[column], header->sectionSizeHint(column)));
    }
    // The earlier value is put back rather than false: if setting the widths resizes the viewport
    // and so runs this again, the inner call must not clear the flag while the outer one is still
    // at work.
    const bool fitting = std::exchange(m_fitting, true);
    fitSections(*header, columns, widths, minimums, viewport()->width());
    m_fitting = fitting;
}

std::optional<std::string> HomeLightTableView::lightAt(const QPoint &position) const
{
    const HomeLightTableRow *row = m_model.row(indexAt(position).row());
    return row ? std::optional(row->id()) : std::nullopt;
}

// Returns true when the press hit a control and was handled, false to let the table treat it as a
// click on the row. The position is in viewport coordinates, like the result of visualRect().
bool HomeLightTableView::pressControl(const QModelIndex &index, const QPoint &position)
{
    const HomeLightTableRow *row = m_model.row(index.row());
    if (!row) {
        return false;
    }
    const QRect cell = visualRect(index);
    const QString id = pellanor::toQString(row->id());
    switch (HomeLightColumn(index.column())) {
    case HomeLightColumn::name:
        if (homeLightBadgeRect(cell).contains(position)) {
            emit toggleRequested(id);
            return true;
        }
        return false;
    case HomeLightColumn::on:
        if (homeLightSwitchRect(cell).adjusted(-2, -2, 2, 2).contains(position)) {
            emit toggleRequested(id);
            return true;
        }
        return false;
    case HomeLightColumn::brightness:
        if (row->light->isDimmable() && capsuleContains(homeLightBrightnessRect(cell), position)) {
            // The drag keeps the light's id and the cell as it was at the press, so it stays with
            // that light and bar even if the rows change order under the pointer. dragTo() is
            // called at once, so a press without any movement already sends a value.
            m_dragging = row->id();
            m_dragCell = cell;
            dragTo(position);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Only the horizontal position counts, so the pointer may leave the row while dragging. With the
// cell at x 500 and 120 wide, the bar starts at 506; a pointer at 560 is 54 into 108, halfway
// along.
void HomeLightTableView::dragTo(const QPoint &position)
{
    if (!m_dragging) {
        return;
    }
    const QRectF bar = homeLightBrightnessRect(m_dragCell);
    emit brightnessEdited(pellanor::toQString(*m_dragging), brightnessAt(position.x() - bar.left(), bar.width()));
}

void HomeLightTableView::mousePressEvent(QMouseEvent *event)
{
    // With Ctrl or Shift held the press goes to the table, so it works on the selection even when
    // it lands on a control.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        const QPoint position = event->position().toPoint();
        if (pressControl(indexAt(position), position)) {
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void HomeLightTableView::mouseMoveEvent(QMouseEvent *event)
{
    // While a drag runs QTableView gets no moves, so it does not start selecting rows.
    if (m_dragging) {
        dragTo(event->position().toPoint());
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void HomeLightTableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_dragging.reset();
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void HomeLightTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    // Qt delivers a double click in place of the second press, so the controls have to be tested
    // here as well as in mousePressEvent().
    const QModelIndex index = indexAt(position);
    // A quick second click on a control is another click on it, not the row's primary action.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && pressControl(index, position)) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid()) {
        emit primaryRequested();
    }
}

void HomeLightTableView::keyPressEvent(QKeyEvent *event)
{
    // An ignored key event goes on to the parent widget; handed to QTableView, Space would act on
    // the current item instead.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        event->ignore(); // the screen switches the selection
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        emit primaryRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

}

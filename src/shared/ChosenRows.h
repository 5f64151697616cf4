#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>

class QAbstractItemView;
class QPalette;
class QWidget;

namespace vantrelisk
{

// Keeps the widgets a list, table or tree shows in its rows (`setItemWidget`, `setIndexWidget`) drawn for the face
// under them: a chosen row's in `chosenRowPalette`, so its texts, switches and symbols hold on the selection fill,
// the others in the view's own palette. Follows the selection, new rows and the desktop's palette. Once per view,
// after its model is set.
void keepChosenRowWidgets(QAbstractItemView *view);

// A row a widget list draws itself (a device list's row): chosen, it is drawn in `chosenRowPalette` of what is
// around it and paints `selectionFill` under its content; else it takes its parent's palette. Again whenever the
// palette around it changes (the row's change events call it).
void showChosen(QWidget *row, bool chosen);

// A mark in `colour` (a status dot, a symbol, a badge's tint) as a chosen row draws it: held at
// `Theme::minimumSymbolContrast` on the selection fill of `palette` (the view's palette or the chosen row's).
QColor chosenRowMark(const QColor &colour, const QPalette &palette);
// An item's icon as a chosen row shows it at `size`: a symbol of one colour in that colour held by `chosenRowMark`,
// any other picture as it is. Icons coloured for the view's faces may vanish on the fill.
QIcon chosenRowIcon(const QIcon &icon, QSize size, double devicePixelRatio, const QPalette &palette);
}

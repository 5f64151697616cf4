#pragma once

class QAbstractItemView;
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

}

#pragma once

class QWidget;

namespace vantrelisk
{

// Puts the controls under `root` in the Tab order its layouts show them in: rows top to bottom, each row left to
// right, a scroll area's content in its place. Qt's order is the order the widgets were made, which a page that
// builds its parts out of screen order, or adds rows later, does not read as. Children a widget places by hand go
// by line, then from the left. Again after rows are made anew.
void orderTabsAsLaidOut(QWidget *root);

}

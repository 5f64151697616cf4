#pragma once

#include <optional>
#include <vector>

#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>

class QWidget;

namespace vrktest
{

// One text a page shows a person, and where it shows it.
struct PageText
{
    enum class Kind
    {
        label, // a label's text, plain or elided
        button, // a button's title
        accessible, // the name a widget gives itself
        tooltip, // a widget's or a cell's tooltip
        cell, // a cell of an item view, or one of its headers, read through its model
        menu, // an item of a menu a button opens, or of a widget's context menu
        painted // a text the widget draws itself, as drawn
    };

    Kind kind = Kind::label;
    QString text;
    // The widget that shows it: for a cell its view, for a menu item the widget the menu belongs to.
    QPointer<QWidget> where;
    // A cell's row (children of row r: 1000 * (r + 1) + child) and column; a menu item's place in its menu; a
    // header's section (row -1).
    int row = -1;
    int column = -1;
    QRectF box; // where a painted text was drawn, in its widget's coordinates
    bool enabled = true; // for a button, a menu item and what a button paints: whether it can be used now
    std::optional<QFont> font; // what a painted text was drawn in

    // The same place on the page: the same widget (or view and cell, or menu item), and for a painted text the same
    // line of the widget where the two texts overlap.
    bool samePlace(const PageText &other) const;
};

struct PageTextLimits
{
    int rows = 60; // of each item view, and as many children of each
    int columns = 12;
    int children = 20;
    int contextMenusPerClass = 3; // context menus asked of the widgets of one class
};

// Every text the visible widgets under `root` (itself included) show: labels and buttons, accessible names,
// tooltips, item-view cells (display and tooltip) and headers, the items of the menus the buttons open and of the
// widgets' context menus (each asked for as a right click would, and closed unchosen), and every text the widgets
// other than labels paint, read from what they draw (a label's is its text, read whole).
std::vector<PageText> pageTexts(QWidget &root, const PageTextLimits &limits = {});

// The texts `widget` draws itself (not its children's), in reading order; runs drawn end to end on one line are one.
std::vector<PageText> paintedTexts(QWidget &widget);

// The kind as a word, for messages.
QString kindName(PageText::Kind kind);

// Where the text is, for messages: its kind, the widget's type and name (a list's viewport named by its list),
// and a cell's row and column: "painted text of vantrelisk::SceneGalleryCanvas's viewport".
QString placeName(const PageText &text);

}

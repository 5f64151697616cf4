#pragma once

#include <cstddef>

#include "shared/Theme.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QString;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vantrelisk
{

class ScenesModel;

// A text as written (never read as markup: names come from the bridge) in `style`, `weight` and the `role` colour.
QLabel *sceneText(
    const QString &text, TextStyle style, Theme::Role role = Theme::label, QFont::Weight weight = QFont::Normal);

// "1 light", "3 lights", "0 lights".
QString lightCount(std::size_t count);

// A tooltip that shows a bridge's names as they are, never as markup.
QString plainToolTip(const QString &text);

// The keyboard road of a button that paints itself: Tab reaches it, a focus ring of `cornerRadius` around it shows
// where the focus is, and Return or Enter clicks it as Space does.
void sceneKeyboardButton(QAbstractButton &button, double cornerRadius);

// The bar on top of a scenes page: Back (Close when the page is shown in a sheet), which leaves the page, then the
// page's title, which takes the spare width. The page's own buttons go after the title; the bar joins the page
// where the page puts it.
struct SceneTopBar
{
    QHBoxLayout *layout = nullptr;
    QToolButton *back = nullptr;
};

SceneTopBar sceneTopBar(QWidget &page, ScenesModel &model, QWidget *title, int spacing = 10);

// With a title in the bar's own look: title 3, demibold.
SceneTopBar sceneTopBar(QWidget &page, ScenesModel &model, const QString &title, int spacing = 10);

// The scrolling body of a page that reads as one column: at most `maximumWidth` wide, 24 points in from the edges.
struct SceneScrollColumn
{
    QScrollArea *scroll = nullptr;
    QVBoxLayout *column = nullptr;
};

SceneScrollColumn sceneScrollColumn(int maximumWidth, int spacing);

}

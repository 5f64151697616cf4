#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vantrelisk
{

// Where a pop-up of `size` wanted with its top-left at `at` lies within `room` (a screen's available area): moved
// in by the least it takes, and at the room's top-left on a side where it is larger than the room.
QPoint placedWithin(QPoint at, QSize size, const QRect &room);
// Shows `popup` at `at` (global), kept on the screen that shows `anchor`. A pop-up not yet sized is sized first;
// placed again once shown, when the window's frame has moved it past an edge.
void showPopupOnScreen(QWidget &popup, QPoint at, const QWidget &anchor);

}

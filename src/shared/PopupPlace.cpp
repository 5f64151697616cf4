/*
 * Keeps a pop-up inside a screen's available area: its position is clamped before it is shown, and
 * its frame is measured again afterwards.
 */
#include "shared/PopupPlace.h"

#include <algorithm>

#include <QScreen>
#include <QWidget>

namespace vantrelisk
{

QPoint placedWithin(QPoint at, QSize size, const QRect &room)
{
    // In a room from 0 to 1000, a pop-up 300 wide wanted at 800 lands at 700; one 1200 wide gets
    // -200, which the outer max lifts to 0.
    const int x = std::max(room.left(), std::min(at.x(), room.left() + room.width() - size.width()));
    const int y = std::max(room.top(), std::min(at.y(), room.top() + room.height() - size.height()));
    return { x, y };
}

void showPopupOnScreen(QWidget &popup, QPoint at, const QWidget &anchor)
{
    if (!popup.testAttribute(Qt::WA_Resized)) {
        popup.adjustSize();
    }
    const QScreen *screen = anchor.screen();
    if (!screen) {
        popup.move(at);
        popup.show();
        return;
    }
    const QRect room = screen->availableGeometry();
    popup.move(placedWithin(at, popup.frameGeometry().size(), room));
    popup.show();
    const QRect shown = popup.frameGeometry();
    if (!room.contains(shown)) {
        popup.move(popup.pos() + placedWithin(shown.topLeft(), shown.size(), room) - shown.topLeft());
    }
}

}

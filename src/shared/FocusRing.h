#pragma once

#include <algorithm>
#include <functional>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QKeyEvent;

namespace vantrelisk
{

// Keys the controls act on come without modifiers (the keypad's arrows included); the rest stay shortcuts.
bool isPlainKey(const QKeyEvent &event);

// A control's outline for its ring: a rectangle with round corners (a capsule, a circle or a plain rectangle).
struct FocusShape
{
    QRectF rect;
    double cornerRadius = 0;

    static FocusShape capsule(const QRectF &rect) { return { rect, std::min(rect.width(), rect.height()) / 2 }; }
};

// The keyboard focus ring of a custom-painted control, drawn around the control's shape just outside it. The
// control keeps its own measures: the ring is painted by an overlay that lies over the control in its parent, as
// the platform draws focus rings over neighbours. A control shown as a window of its own has no ring.
//
// The ring shows while the control has focus that arrived by the keyboard, or once a key is pressed in it; focus
// that a click gave shows none, as with the platform's own controls.
class FocusRing final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusRing)

public:
    // `shape` is in the control's coordinates; the ring is the control's child.
    FocusRing(QWidget *control, std::function<FocusShape()> shape);
    ~FocusRing() override;

    void shapeChanged(); // for a shape that moves without the control being resized

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QWidget *m_control;
    std::function<FocusShape()> m_shape;
    QPointer<QWidget> m_overlay;
    bool m_fromKeyboard = false;
};

}

/*
 * Filters the events of the whole application so that an unfocused value control does not react to
 * the wheel. On a wheel event the filter looks from the widget upwards for such a control; if it
 * finds one without the focus, it sends copies of the event to the control's parents and swallows
 * the original. Polish and Enter events are used earlier, to take wheel focus away.
 */
#include "shared/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include "shared/ControlAccessibility.h"

namespace vantrelisk
{

namespace
{

// The accessibility role decides for controls the program draws itself; with a role not listed
// here, having a value range is enough.
bool drawnValueControl(const QWidget &widget)
{
    const auto *control = dynamic_cast<const AccessibleControl *>(&widget);
    if (!control) {
        return false;
    }
    switch (control->accessibleRole()) {
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::ComboBox:
    case QAccessible::ColorChooser:
        return true;
    default:
        return control->accessibleRange().has_value();
    }
}

// The value control the wheel at `widget` would reach first, or null. A scroll area met on the way takes the wheel
// itself, so the search ends there.
QWidget *valueControlAt(QWidget *widget)
{
    // takesTheWheel is false for a scroll bar, so a scroll bar ends the search at the second test.
    for (QWidget *up = widget; up && !up->isWindow(); up = up->parentWidget()) {
        if (takesTheWheel(*up)) {
            return up;
        }
        if (qobject_cast<QAbstractScrollArea *>(up) || qobject_cast<QScrollBar *>(up)) {
            return nullptr;
        }
    }
    return nullptr;
}

bool holdsFocus(const QWidget &control)
{
    const QWidget *focus = QApplication::focusWidget();
    // The focus may sit in a child, such as the line edit of a spin box; hasFocus also follows a
    // focus proxy.
    return focus && (focus == &control || control.isAncestorOf(focus) || control.hasFocus());
}

class WheelGuard final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::Enter:
            // Before the first wheel: Qt hands a wheel-focus widget the focus ahead of any filter.
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && takesTheWheel(*widget)) {
                const auto policy = int(widget->focusPolicy());
                // WheelFocus is several bits and includes those of StrongFocus, so the full mask
                // is compared. Tab and click still give the focus afterwards.
                if ((policy & Qt::WheelFocus) == Qt::WheelFocus) {
                    widget->setFocusPolicy(Qt::StrongFocus);
                }
            }
            return false;
        case QEvent::Wheel:
            break;
        default:
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *control = widget ? valueControlAt(widget) : nullptr;
        if (!control || holdsFocus(*control)) {
            return false;
        }
        passOutward(*control, *static_cast<QWheelEvent *>(event));
        return true;
    }

private:
    // As Qt passes an ignored wheel to the parents, from the control's parent on until one takes it.
    static void passOutward(QWidget &control, QWheelEvent &wheel)
    {
        const QPointF global = wheel.globalPosition();
        // A handler may delete the widget it runs in, so the pointer is guarded and tested again
        // before use. Each parent gets a fresh copy with the position in its own coordinates,
        // already accepted, so one that wants to pass it on has to ignore it.
        for (QPointer<QWidget> up = control.parentWidget(); up; up = up->parentWidget()) {
            QWheelEvent passed(up->mapFromGlobal(global), global, wheel.pixelDelta(), wheel.angleDelta(),
                wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source(),
                wheel.pointingDevice());
            passed.setTimestamp(wheel.timestamp());
            passed.setAccepted(true);
            const bool handled = QCoreApplication::sendEvent(up, &passed);
            if ((handled && passed.isAccepted()) || !up || up->isWindow()
                || up->testAttribute(Qt::WA_NoMousePropagation)) {
                break;
            }
        }
        wheel.accept();
    }
};

}

bool takesTheWheel(const QWidget &widget)
{
    if (qobject_cast<const QScrollBar *>(&widget)) {
        return false; // scrolling is what a scroll bar's wheel is for
    }
    return qobject_cast<const QComboBox *>(&widget) || qobject_cast<const QAbstractSlider *>(&widget)
        || qobject_cast<const QAbstractSpinBox *>(&widget) || drawnValueControl(widget);
}

void installWheelGuard()
{
    // Later calls do nothing while the guard lives. It is a child of qApp, which must exist by
    // now, and the pointer turns null when the guard is deleted.
    static QPointer<WheelGuard> installed;
    if (!installed) {
        installed = new WheelGuard(qApp);
        qApp->installEventFilter(installed);
    }
}

}

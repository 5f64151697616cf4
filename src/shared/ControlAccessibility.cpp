/*
 * Presents custom-painted widgets to assistive technology through Qt's accessibility classes. Once
 * installControlAccessibility has registered the factory, Qt asks it for an interface, and it
 * answers for widgets that also inherit AccessibleControl. That interface forwards names, values,
 * states and actions to the control at each query, so it keeps no copies that could go stale. The
 * notify functions report that something changed.
 */
#include "shared/ControlAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace vantrelisk
{

namespace
{

// Widget and control are two views of the same object, and the control pointer is not owned.
class AccessibleControlInterface final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    AccessibleControlInterface(QWidget *widget, AccessibleControl *control)
        : QAccessibleWidget(widget, control->accessibleRole())
        , m_control(control)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName().isEmpty() ? m_control->accessibleDefaultName()
                                                        : widget()->accessibleName();
        case QAccessible::Value:
            return m_control->accessibleValueText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        // The base state comes first, so the control adjusts the flags the widget already has
        // instead of replacing them.
        QAccessible::State s = QAccessibleWidget::state();
        m_control->updateAccessibleState(s);
        return s;
    }

    // The painted inner parts (symbols, texts, knobs) are not elements of their own.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // A control without a range is not offered as a value at all. The cast matters because the
        // caller gets a void pointer and reads it as the value interface, which is a second base
        // and need not start at the same address as this object.
        if (type == QAccessible::ValueInterface && m_control->accessibleRange()) {
            return static_cast<QAccessibleValueInterface *>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return range().current; }
    void setCurrentValue(const QVariant &) override { } // only the control's actions change it
    QVariant maximumValue() const override { return range().maximum; }
    QVariant minimumValue() const override { return range().minimum; }
    QVariant minimumStepSize() const override { return range().step; }

    QStringList actionNames() const override { return m_control->accessibleActionNames(); }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        // Requests for a disabled widget, or for an action the control does not list at this
        // moment, are dropped silently.
        if (widget()->isEnabled() && m_control->accessibleActionNames().contains(name)) {
            m_control->doAccessibleAction(name);
        }
    }

private:
    AccessibleControl::Range range() const
    {
        // A control with no range reads as all zeros here.
        return m_control->accessibleRange().value_or(AccessibleControl::Range {});
    }

    AccessibleControl *m_control;
};

QAccessibleInterface *controlFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // AccessibleControl is not a QObject, so qobject_cast cannot find it; dynamic_cast crosses
    // from one base of the object to the other. Other objects get nullptr, which leaves them to
    // Qt's other factories.
    if (auto *control = dynamic_cast<AccessibleControl *>(object); widget && control) {
        return new AccessibleControlInterface(widget, control);
    }
    return nullptr;
}

}

void installControlAccessibility()
{
    // A local static is initialised once, even with concurrent callers, so the factory is
    // registered a single time however many controls are built.
    static const bool installed = [] {
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyAccessibleValue(QObject *control, const QVariant &value)
{
    QAccessibleValueChangeEvent event(control, value);
    QAccessible::updateAccessibility(&event);
}

void notifyAccessibleChecked(QObject *control)
{
    QAccessible::State changed;
    // The event's state marks which flags changed, not their new values; true is therefore right
    // for unchecking too, and the new value is read through state().
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

}

#pragma once

#include <optional>

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vantrelisk
{

// What a custom-painted control tells assistive technology. A control inherits this next to QWidget; the
// accessibility factory installed by installControlAccessibility() serves every such widget.
class AccessibleControl
{
public:
    // The numbers behind a value that assistive technology reads; they change only through the control's
    // own actions.
    struct Range
    {
        double current = 0;
        double minimum = 0;
        double maximum = 0;
        double step = 0;
    };

    virtual ~AccessibleControl() = default;

    virtual QAccessible::Role accessibleRole() const = 0;
    virtual QString accessibleDefaultName() const = 0; // used while the widget has no accessibleName of its own
    virtual QString accessibleValueText() const { return {}; }
    virtual std::optional<Range> accessibleRange() const { return std::nullopt; }
    virtual QStringList accessibleActionNames() const { return {}; } // QAccessibleActionInterface names
    virtual void doAccessibleAction(const QString &name) { Q_UNUSED(name); }
    virtual void updateAccessibleState(QAccessible::State &state) const { Q_UNUSED(state); }
};

// Idempotent; every control calls it from its constructor.
void installControlAccessibility();

// Tell assistive technology that what a control reports changed, so a focused control is read out again.
void notifyAccessibleValue(QObject *control, const QVariant &value);
void notifyAccessibleChecked(QObject *control);

}

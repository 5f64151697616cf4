#pragma once

#include <QComboBox>
#include <QList>

#include "shared/ControlAccessibility.h"

class QDialog;
class QTimeEdit;

namespace vantrelisk
{

inline constexpr int otherTimeValue = -1; // the value carried by the "Other Time…" entry

// Minutes after midnight as "HH:MM".
QString timeText(int minutes);
// The presets 0, step, 2 step … below 1440, with `minutes` added in its place when it is not one of them.
QList<int> timeMenuEntries(int minutes, int step);

// A pop-up menu of times of day at a fixed step, and "Other Time…" for typing any hour and minute.
class TimeMenu final : public QComboBox, public AccessibleControl
{
    Q_OBJECT

public:
    explicit TimeMenu(int step = 30, QWidget *parent = nullptr);

    int minutes() const { return m_minutes; }
    void setMinutes(int minutes); // the caller's value; no signal

    bool isChoosingOther() const { return m_choosingOther; }
    QDialog *otherTimePopover() const { return m_popover; }

    // Named "Time" like the hidden title of the picker, with the chosen time as its value.
    QAccessible::Role accessibleRole() const override { return QAccessible::ComboBox; }
    QString accessibleDefaultName() const override;
    QString accessibleValueText() const override { return currentText(); }
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString &name) override;

signals:
    void minutesEdited(int minutes); // after minutes() holds the new value

private:
    void rebuild();
    void choose(int index);
    void openOtherTime();
    void confirmOtherTime();

    int m_step;
    int m_minutes = 0;
    bool m_choosingOther = false;
    QDialog *m_popover;
    QTimeEdit *m_timeField;
};

}

#pragma once

#include <array>
#include <cstdint>

#include <QString>
#include <QWidget>

#include "pellanor/v1/V1Time.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace vantrelisk
{

class TimeMenu;

// The time a minute of the day stands for: hours kept within the day, a negative remainder as 0, no seconds.
pellanor::V1TimeOfDay timeOfDayAtMinute(std::int64_t minuteOfDay);

enum class DurationUnit
{
    hours,
    minutes,
    seconds
};
// The unit's part of a total, as its field shows it.
std::int64_t durationPart(std::int64_t total, DurationUnit unit);
// The total once the unit's field holds `value`: a typed value carries into the larger units, a negative one is
// taken off, and the total never goes below 0.
std::int64_t durationWithPart(std::int64_t total, DurationUnit unit, std::int64_t value);
std::int64_t durationPartMaximum(DurationUnit unit); // of the stepper: 99 hours, 59 minutes or seconds

// A day button pressed: its bit flipped, nothing kept outside the seven days.
pellanor::V1Weekdays toggledWeekday(pellanor::V1Weekdays days, int day);

// A time of day picked on the half hour, or any time through the menu's own chooser.
class AutoTimeOfDayPicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoTimeOfDayPicker)

public:
    explicit AutoTimeOfDayPicker(const QString &label, QWidget *parent = nullptr);

    void setTime(const pellanor::V1TimeOfDay &time); // the caller's value; no signal
    const pellanor::V1TimeOfDay &time() const { return m_time; }
    TimeMenu *menu() const { return m_menu; }

signals:
    void timeEdited(const pellanor::V1TimeOfDay &time);

private:
    pellanor::V1TimeOfDay m_time;
    TimeMenu *m_menu;
};

// Hours, minutes and seconds, each typed in the user's locale or stepped.
class AutoDurationField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoDurationField)

public:
    explicit AutoDurationField(const QString &label, QWidget *parent = nullptr);

    void setDuration(const pellanor::V1Duration &duration); // the caller's value; no signal
    const pellanor::V1Duration &duration() const { return m_duration; }
    QLineEdit *field(DurationUnit unit) const { return m_fields[std::size_t(unit)]; }
    QToolButton *stepUp(DurationUnit unit) const { return m_up[std::size_t(unit)]; }
    QToolButton *stepDown(DurationUnit unit) const { return m_down[std::size_t(unit)]; }

signals:
    void durationEdited(const pellanor::V1Duration &duration);

private:
    void edit(std::int64_t total);
    void typed(DurationUnit unit);
    void step(DurationUnit unit, int by);
    void showDuration();

    pellanor::V1Duration m_duration;
    std::array<QLineEdit *, 3> m_fields {};
    std::array<QToolButton *, 3> m_up {};
    std::array<QToolButton *, 3> m_down {};
};

// Seven day buttons, Monday first, and a menu of every day, weekdays and weekends.
class AutoWeekdayToggles final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoWeekdayToggles)

public:
    explicit AutoWeekdayToggles(QWidget *parent = nullptr);

    void setDays(pellanor::V1Weekdays days); // the caller's value; no signal
    pellanor::V1Weekdays days() const { return m_days; }
    QToolButton *dayButton(int index) const { return m_buttons[std::size_t(index)]; } // 0 is Monday
    QToolButton *quickMenu() const { return m_menu; }

signals:
    void daysEdited(pellanor::V1Weekdays days);

private:
    void edit(pellanor::V1Weekdays days);

    pellanor::V1Weekdays m_days;
    std::array<QToolButton *, 7> m_buttons {};
    QToolButton *m_menu;
};

}

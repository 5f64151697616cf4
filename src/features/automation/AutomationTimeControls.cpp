/*
 * Turns times, durations and sets of weekdays into small edit widgets and back, with the
 * arithmetic in free functions that need no widget. Each widget holds its value in a member, and
 * its controls are only a view of it. A caller's setter updates the member and the controls in
 * silence. A user's edit computes a new value, stores it, and only then emits the signal, so a
 * slot that asks the widget gets the same value it was sent.
 */
#include "features/automation/AutomationTimeControls.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "pellanor/core/Text.h"
#include "shared/Theme.h"
#include "shared/TimeMenu.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::V1Duration;
using pellanor::V1TimeOfDay;
using pellanor::V1Weekdays;

namespace vantrelisk
{

namespace
{

// Far beyond any duration a bridge keeps, and far from where seconds would overflow.
constexpr std::int64_t typedLimit = 1'000'000'000'000;

QLabel *timeControlLabel(const QString &text, QWidget *parent)
{
    // Plain text keeps a label with markup characters as it is written. An empty label is hidden
    // and so takes no room in the row.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setVisible(!text.isEmpty());
    return label;
}

// A day's face: two letters on a rounded box, filled with the accent while the day is on.
class WeekdayButton final : public QToolButton
{
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override { return { 30, 24 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Paints the whole button without the base class, so every state that should be seen, checked
    // or focused, has to be drawn here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        const QColor wash = withAlpha(Theme::color(Theme::secondaryLabel, palette()), 0.15);
        // The fill is worked out together with the letter colour that will stand on it; the
        // letters below use the same highlighted text colour.
        painter.setBrush(isChecked()
                ? fillUnder(Theme::color(Theme::accent, palette()), palette().color(QPalette::HighlightedText))
                : wash);
        painter.drawRoundedRect(box, 6, 6);
        // Chosen, it is told apart by more than its colour, which may lie close to the others' on a deep selection:
        // a rim in the label's colour and semi-bold letters.
        QFont letters = font();
        if (isChecked()) {
            painter.setPen(QPen(Theme::color(Theme::label, palette()), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The pen is 1.5 wide and the path lies 0.5 + 0.25 = 0.75 inside the widget, half the
            // pen, so the rim's outer edge meets the widget's edge and isn't cut off.
            painter.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
            letters.setWeight(QFont::DemiBold);
        }
        painter.setPen(isChecked() ? palette().color(QPalette::HighlightedText)
                                   : inkOnFaintFill(Theme::color(Theme::label, palette()), wash, palette()));
        painter.setFont(letters);
        painter.drawText(box, Qt::AlignCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(Theme::color(Theme::accent, palette()), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The focus ring lies 3 inside the widget and covers 2.25 to 3.75, clear of the chosen
            // rim, which covers 0 to 1.5. Both can be seen at once.
            painter.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);
        }
    }
};

}

// Minute 450 gives 7:30. Minute 1500 is hour 25, held to 23, with remainder 0, so 23:00. Minute
// -30 divides to hour 0 and its remainder counts as 0, so 0:00.
V1TimeOfDay timeOfDayAtMinute(std::int64_t minuteOfDay)
{
    const std::int64_t remainder = minuteOfDay % 60;
    return {
        .hour = std::clamp<std::int64_t>(minuteOfDay / 60, 0, 23), .minute = remainder < 0 ? 0 : remainder, .second = 0
    };
}

std::int64_t durationPart(std::int64_t total, DurationUnit unit)
{
    switch (unit) {
    case DurationUnit::hours:
        return total / 3600;
    case DurationUnit::minutes:
        return (total % 3600) / 60;
    case DurationUnit::seconds:
        return total % 60;
    }
    return 0;
}

std::int64_t durationWithPart(std::int64_t total, DurationUnit unit, std::int64_t value)
{
    // Both inputs are held first, so the products below stay near 3.6e15, well inside 64 bits,
    // whatever was typed.
    value = std::clamp(value, -typedLimit, typedLimit);
    total = std::clamp<std::int64_t>(total, 0, typedLimit * 3600);
    std::int64_t next = 0;
    // Each case keeps the other two parts and swaps in the new one. From 3725 (1 h 2 min 5 s), 3
    // hours gives 10800 + 125 = 10925; 90 minutes gives 3600 + 5400 + 5 = 9005, or 2 h 30 min 5 s;
    // -10 seconds gives 3720 - 10 = 3710.
    switch (unit) {
    case DurationUnit::hours:
        next = value * 3600 + total % 3600;
        break;
    case DurationUnit::minutes:
        next = total / 3600 * 3600 + value * 60 + total % 60;
        break;
    case DurationUnit::seconds:
        next = total - total % 60 + value;
        break;
    }
    return std::max<std::int64_t>(next, 0);
}

std::int64_t durationPartMaximum(DurationUnit unit)
{
    return unit == DurationUnit::hours ? 99 : 59;
}

// Exclusive or turns the bit on when it was off and off when it was on: 5 with day 4 gives 1, and
// day 4 again gives 5.
V1Weekdays toggledWeekday(V1Weekdays days, int day)
{
    return V1Weekdays(days.rawValue ^ day);
}

AutoTimeOfDayPicker::AutoTimeOfDayPicker(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_menu(new TimeMenu(30, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(timeControlLabel(label, this));
    row->addWidget(m_menu);
    row->addStretch(1);
    m_menu->setMinutes(0);
    connect(m_menu, &TimeMenu::minutesEdited, this, [this](int minutes) {
        // The menu knows only minutes, so a time picked here has 0 seconds, even if the one set
        // before had some.
        m_time = timeOfDayAtMinute(minutes);
        emit timeEdited(m_time);
    });
}

void AutoTimeOfDayPicker::setTime(const V1TimeOfDay &time)
{
    m_time = time;
    // Only what the menu shows is held to 0 to 1439, the last minute of the day. The stored time
    // stays as given: 7:30:15 shows as minute 450 and keeps its 15 seconds until the user picks
    // another.
    m_menu->setMinutes(int(std::clamp<std::int64_t>(time.hour * 60 + time.minute, 0, 1439)));
}

AutoDurationField::AutoDurationField(const QString &label, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(timeControlLabel(label, this));
    row->addStretch(1);
    // The texts, the names, the widget arrays and the enumerators of DurationUnit share one order,
    // so the index stands for the unit throughout. A change to one needs the same change in the
    // others.
    const std::array<QString, 3> units { u"h"_s, u"m"_s, u"s"_s };
    const std::array<QString, 3> names { u"Hours"_s, u"Minutes"_s, u"Seconds"_s };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto unit = DurationUnit(i);
        auto *group = new QHBoxLayout;
        group->setSpacing(2);
        auto *field = new QLineEdit(this);
        field->setObjectName(names[i].toLower());
        field->setAccessibleName(names[i]);
        field->setAlignment(Qt::AlignRight);
        field->setFixedWidth(38);
        m_fields[i] = field;
        connect(field, &QLineEdit::editingFinished, this, [this, unit] { typed(unit); });
        group->addWidget(field);

        auto *stepper = new QVBoxLayout;
        stepper->setSpacing(0);
        for (const bool up : { true, false }) {
            auto *button = new QToolButton(this);
            button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
            button->setAutoRaise(true);
            button->setFixedSize(16, 11);
            button->setAccessibleName(names[i] + (up ? u" up"_s : u" down"_s));
            connect(button, &QToolButton::clicked, this, [this, unit, up] { step(unit, up ? 1 : -1); });
            stepper->addWidget(button);
            (up ? m_up : m_down)[i] = button;
        }
        group->addLayout(stepper);

        auto *unitText = new QLabel(units[i], this);
        setTextRole(unitText, Theme::secondaryLabel);
        group->addWidget(unitText);
        row->addLayout(group);
    }
    showDuration();
}

void AutoDurationField::setDuration(const V1Duration &duration)
{
    m_duration = duration;
    showDuration();
}

void AutoDurationField::showDuration()
{
    const QLocale locale;
    for (std::size_t i = 0; i < 3; ++i) {
        const QString text = locale.toString(qlonglong(durationPart(m_duration.seconds, DurationUnit(i))));
        // Setting a line edit's text moves its cursor and drops its selection and undo steps, so
        // fields whose part hasn't changed are left alone.
        if (m_fields[i]->text() != text) {
            m_fields[i]->setText(text);
        }
    }
}

// Typing and stepping both end here. Showing the total again spreads a carry over the fields: 90
// typed as minutes turns into 1 hour and 30 minutes.
void AutoDurationField::edit(std::int64_t total)
{
    m_duration = V1Duration { .seconds = total };
    showDuration();
    emit durationEdited(m_duration);
}

void AutoDurationField::typed(DurationUnit unit)
{
    bool ok = false;
    // Read with the same default locale that showDuration writes with, so the field's own text can
    // be read back.
    const qlonglong value = QLocale().toLongLong(m_fields[std::size_t(unit)]->text().trimmed(), &ok);
    if (!ok) {
        showDuration(); // what cannot be read is put back as it was
        return;
    }
    // An edit can end without a change, as when Return is pressed on the old number. That must not
    // count as an edit and emit a signal.
    if (value == durationPart(m_duration.seconds, unit)) {
        return;
    }
    edit(durationWithPart(m_duration.seconds, unit, value));
}

void AutoDurationField::step(DurationUnit unit, int by)
{
    const std::int64_t part = durationPart(m_duration.seconds, unit);
    // Stepping stops at the ends and never carries: minutes at 59 stepped up stay at 59, the part
    // is unchanged and no signal goes out.
    const std::int64_t next = std::clamp<std::int64_t>(part + by, 0, durationPartMaximum(unit));
    if (next != part) {
        edit(durationWithPart(m_duration.seconds, unit, next));
    }
}

AutoWeekdayToggles::AutoWeekdayToggles(QWidget *parent)
    : QWidget(parent)
    , m_menu(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const auto &days = V1Weekdays::ordered();
    // Bounded by both lengths, so neither the list of days nor the array of buttons is read past
    // its end.
    for (std::size_t i = 0; i < days.size() && i < m_buttons.size(); ++i) {
        const auto &[bit, name] = days[i];
        const QString shortName = pellanor::toQString(name);
        auto *button = new WeekdayButton(this);
        button->setObjectName(shortName);
        button->setText(shortName.left(2));
        button->setAccessibleName(shortName);
        button->setCheckable(true);
        button->setFont(textFont(TextStyle::caption, QFont::DemiBold));
        // A click has already flipped the button by itself. The new set is worked out from m_days,
        // not from the buttons, and setDays then puts every button in line with it.
        connect(button, &QToolButton::clicked, this, [this, day = bit] { edit(toggledWeekday(m_days, day)); });
        m_buttons[i] = button;
        row->addWidget(button);
    }
    m_menu->setObjectName(u"quickDays"_s);
    m_menu->setIcon(symbolIcon(u"ellipsis.circle"));
    m_menu->setAutoRaise(true);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setAccessibleName(u"Days"_s);
    m_menu->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    auto *menu = new QMenu(m_menu);
    for (const auto &[title, raw] : { std::pair { u"Every day"_s, V1Weekdays::all },
             std::pair { u"Weekdays"_s, V1Weekdays::weekdays }, std::pair { u"Weekends"_s, V1Weekdays::weekend } }) {
        menu->addAction(title, this, [this, raw] { edit(V1Weekdays(raw)); });
    }
    m_menu->setMenu(menu);
    row->addWidget(m_menu);
    // Brings the buttons in line with the starting value before anything is shown.
    setDays(m_days);
}

void AutoWeekdayToggles::setDays(V1Weekdays days)
{
    m_days = days;
    const auto &ordered = V1Weekdays::ordered();
    for (std::size_t i = 0; i < ordered.size() && i < m_buttons.size(); ++i) {
        // Listening to clicked and not toggled matters here: setChecked doesn't emit clicked, so
        // showing a set can't start another edit.
        m_buttons[i]->setChecked(days.contains(ordered[i].first));
    }
}

void AutoWeekdayToggles::edit(V1Weekdays days)
{
    setDays(days);
    emit daysEdited(m_days);
}

}

/*
 * Offers times of day in a combo box whose list is rebuilt from the current value, so a value off
 * the step gets its own entry. A preset goes through choose, while the last entry opens a popover
 * whose Done button ends in confirmOtherTime. Both paths store m_minutes, rebuild the list and
 * then emit minutesEdited; setMinutes emits nothing.
 */
#include "shared/TimeMenu.h"

#include <algorithm>

#include <QAccessibleActionInterface>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimeEdit>

#include "shared/PopupPlace.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

// The hour wraps at 24 and both parts are padded to two digits: 545 gives 09:05, and 1440 gives
// 00:00.
QString timeText(int minutes)
{
    return u"%1:%2"_s.arg((minutes / 60) % 24, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Inserting at the upper bound keeps the list sorted: with a step of 30, 615 lands between 600 and
// 630, and a value of 1440 or more goes to the end. The step must be positive.
QList<int> timeMenuEntries(int minutes, int step)
{
    QList<int> entries;
    for (int m = 0; m < 1440; m += step) {
        entries.append(m);
    }
    if (!entries.contains(minutes)) {
        entries.insert(std::upper_bound(entries.begin(), entries.end(), minutes), minutes);
    }
    return entries;
}

TimeMenu::TimeMenu(int step, QWidget *parent)
    : QComboBox(parent)
    , m_step(std::max(step, 1)) // a step of 0 would never reach the end of the day
    , m_popover(new QDialog(this, Qt::Popup))
    , m_timeField(new QTimeEdit)
{
    installControlAccessibility();
    setFont(figureFontLike(font())); // times of day
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuild();
    // activated follows a pick by the user, not setCurrentIndex, so rebuild and setMinutes do not
    // lead back into choose.
    connect(this, &QComboBox::activated, this, &TimeMenu::choose);

    m_popover->setObjectName(u"otherTime"_s);
    auto *frameLayout = new QHBoxLayout(m_popover);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(m_popover); // a popup window has no border of its own
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    frameLayout->addWidget(frame);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    m_timeField->setObjectName(u"timeField"_s);
    m_timeField->setDisplayFormat(u"HH:mm"_s);
    m_timeField->setAccessibleName(tr("Time"));
    row->addWidget(m_timeField);
    auto *done = new QPushButton(tr("Done"), frame);
    done->setObjectName(u"done"_s);
    done->setDefault(true);
    row->addWidget(done);
    connect(done, &QPushButton::clicked, this, &TimeMenu::confirmOtherTime);
    // Dismissed by Done, Escape or a click outside: only Done writes.
    connect(m_popover, &QDialog::finished, this, [this] { m_choosingOther = false; });
}

QString TimeMenu::accessibleDefaultName() const
{
    return tr("Time");
}

QStringList TimeMenu::accessibleActionNames() const
{
    return { QAccessibleActionInterface::showMenuAction() };
}

void TimeMenu::doAccessibleAction(const QString &name)
{
    if (name == QAccessibleActionInterface::showMenuAction()) {
        showPopup();
    }
}

void TimeMenu::setMinutes(int minutes)
{
    if (minutes != m_minutes) {
        m_minutes = minutes;
        rebuild();
    }
}

void TimeMenu::rebuild()
{
    // Clearing and refilling would otherwise report index changes that no user made. The entries
    // include m_minutes, so the findData at the end has a match.
    const QSignalBlocker blocker(this);
    clear();
    const QList<int> entries = timeMenuEntries(m_minutes, m_step);
    for (int m : entries) {
        addItem(timeText(m), m);
    }
    insertSeparator(count());
    addItem(tr("Other Time…"), otherTimeValue);
    setCurrentIndex(findData(m_minutes));
}

void TimeMenu::choose(int index)
{
    const int value = itemData(index).toInt();
    if (value < 0) {
        setCurrentIndex(findData(m_minutes)); // the menu keeps the previous time until Done
        openOtherTime();
        return;
    }
    // An earlier value off the step loses its entry here: after 10:15, picking 10:30 leaves only
    // the presets.
    m_minutes = value;
    rebuild();
    emit minutesEdited(value);
}

void TimeMenu::openOtherTime()
{
    m_choosingOther = true;
    // Wall-clock time of the day, so a day with a daylight-saving change shows the time that is stored.
    m_timeField->setTime(QTime(0, 0).addSecs(int(qint64(m_minutes) * 60 % 86400)));
    m_popover->adjustSize();
    const QPoint below = mapToGlobal(QPoint(width() / 2, height()));
    showPopupOnScreen(*m_popover, QPoint(below.x() - m_popover->width() / 2, below.y()), *this);
    m_timeField->setFocus(Qt::PopupFocusReason);
}

void TimeMenu::confirmOtherTime()
{
    const QTime time = m_timeField->time();
    m_minutes = time.hour() * 60 + time.minute();
    rebuild();
    // accept emits finished, which clears m_choosingOther, so isChoosingOther is already false
    // when minutesEdited arrives. Done emits even when the time is unchanged.
    m_popover->accept();
    emit minutesEdited(m_minutes);
}

}

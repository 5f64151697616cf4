/*
 * Exercises the time menu at two levels: data-driven checks of the free functions that format
 * minutes since midnight and build the preset list, then checks of the widget itself. The widget
 * tests set a time, emit the combo box's activated signal as a user's choice would, and read back
 * the minutes, the shown text and the count of minutesEdited signals. The last entry opens a
 * popover instead of writing a time, so those tests go on to drive its time field.
 */
#include <QAccessible>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "support/Shots.h"
#include "shared/TimeMenu.h"
#include "support/DrainPostedEvents.h"

using namespace vrktest;

using namespace Qt::StringLiterals;
using vantrelisk::TimeMenu;

class TestTimeMenu : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, and after each row of the data-driven ones, so
    // one case's events don't reach the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void timeText_data();
    void timeText();
    void entries_data();
    void entries();
    void menuItems();
    void choosingAPresetWritesIt();
    void otherTimeWritesOnlyOnDone();
    void dismissingOtherTimeKeepsTheTime();
    void shot();

private:
    static QStringList itemTexts(const TimeMenu &menu);
};

QStringList TestTimeMenu::itemTexts(const TimeMenu &menu)
{
    QStringList texts;
    for (int i = 0; i < menu.count(); ++i) {
        texts.append(menu.itemText(i));
    }
    return texts;
}

void TestTimeMenu::timeText_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("text");
    QTest::newRow("midnight") << 0 << u"00:00"_s;
    QTest::newRow("half past nine") << 570 << u"09:30"_s;
    QTest::newRow("last minute") << 1439 << u"23:59"_s;
    // 1500 is 25 * 60 + 0, and hour 25 wraps to 1.
    QTest::newRow("beyond a day wraps the hour") << 1500 << u"01:00"_s;
}

void TestTimeMenu::timeText()
{
    QFETCH(int, minutes);
    QFETCH(QString, text);
    QCOMPARE(vantrelisk::timeText(minutes), text);
}

void TestTimeMenu::entries_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("indexOfCurrent");
    QTest::newRow("half hours") << 0 << 30 << 48 << 1410 << 0;
    // 10:00 is entry 600 / 30 = 20, so 10:15 goes in at 21 and the 48 half hours become 49
    // entries.
    QTest::newRow("10:15 added in its place") << 615 << 30 << 49 << 1410 << 21;
    QTest::newRow("07:10 between 07:00 and 07:30") << 430 << 30 << 49 << 1410 << 15;
    QTest::newRow("step not dividing the day ends at 23:15") << 0 << 45 << 32 << 1395 << 0;
    // 1439 comes after the last half hour, 1410 at index 47, so it becomes both the last entry and
    // index 48.
    QTest::newRow("late current time appended") << 1439 << 30 << 49 << 1439 << 48;
}

void TestTimeMenu::entries()
{
    QFETCH(int, minutes);
    QFETCH(int, step);
    QFETCH(int, count);
    QFETCH(int, last);
    QFETCH(int, indexOfCurrent);
    const QList<int> entries = vantrelisk::timeMenuEntries(minutes, step);
    // Size goes first: a failed QCOMPARE returns from the function, so last() is never called on
    // an empty list.
    QCOMPARE(entries.size(), count);
    QCOMPARE(entries.last(), last);
    // indexOf gives -1 for a missing value and otherwise the first match, so this also proves that
    // the current time is in the list.
    QCOMPARE(entries.indexOf(minutes), indexOfCurrent);
    QVERIFY(std::is_sorted(entries.begin(), entries.end()));
}

void TestTimeMenu::menuItems()
{
    TimeMenu menu(30);
    menu.setMinutes(615);
    const QStringList texts = itemTexts(menu);
    // 48 half hours plus 10:15, then the divider and the Other Time entry.
    QCOMPARE(texts.size(), 49 + 2);
    QCOMPARE(texts.mid(19, 4), (QStringList { u"09:30"_s, u"10:00"_s, u"10:15"_s, u"10:30"_s }));
    QCOMPARE(texts.at(49), QString()); // the divider
    QCOMPARE(texts.at(50), u"Other Time…"_s);
    // -1 can't be a time of day, which sets this entry apart from the presets, whose data is their
    // minutes.
    QCOMPARE(menu.itemData(50).toInt(), -1);
    QCOMPARE(menu.currentText(), u"10:15"_s);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&menu);
    QCOMPARE(element->role(), QAccessible::ComboBox);
    QCOMPARE(element->text(QAccessible::Name), u"Time"_s);
    QCOMPARE(element->text(QAccessible::Value), u"10:15"_s);
}

void TestTimeMenu::choosingAPresetWritesIt()
{
    TimeMenu menu(30);
    menu.setMinutes(615);
    QSignalSpy edited(&menu, &TimeMenu::minutesEdited);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // emits it directly. The index is looked up by data because the extra 10:15 entry shifts 11:00
    // from 22 to 23.
    emit menu.activated(menu.findData(660));
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toInt(), 660);
    QCOMPARE(menu.minutes(), 660);
    QCOMPARE(menu.currentText(), u"11:00"_s);
    QCOMPARE(menu.findText(u"10:15"_s), -1); // the extra entry is gone
    QCOMPARE(menu.count(), 48 + 2);
}

void TestTimeMenu::otherTimeWritesOnlyOnDone()
{
    QWidget window;
    auto *menu = new TimeMenu(30, &window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(menu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    menu->setMinutes(600);
    QSignalSpy edited(menu, &TimeMenu::minutesEdited);

    // The last index is Other Time whether or not an extra entry is present. Choosing it must
    // leave both value and text at 10:00 until the popover is confirmed.
    emit menu->activated(menu->count() - 1);
    QVERIFY(menu->isChoosingOther());
    QCOMPARE(menu->minutes(), 600);
    QCOMPARE(menu->currentText(), u"10:00"_s);
    QCOMPARE(edited.count(), 0);

    QDialog *popover = menu->otherTimePopover();
    QVERIFY(popover->isVisible());
    auto *field = popover->findChild<QTimeEdit *>(u"timeField"_s);
    QCOMPARE(field->time(), QTime(10, 0)); // starts from the current value
    QCOMPARE(field->displayFormat(), u"HH:mm"_s);
    // Differs from the starting 10:00 and lies off the half-hour grid; 18 * 60 + 45 gives the 1125
    // expected below.
    field->setTime(QTime(18, 45));
    QTest::keyClick(field, Qt::Key_Return);

    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toInt(), 1125);
    QCOMPARE(menu->currentText(), u"18:45"_s);
    QVERIFY(!popover->isVisible());
    QVERIFY(!menu->isChoosingOther());
}

void TestTimeMenu::dismissingOtherTimeKeepsTheTime()
{
    QWidget window;
    auto *menu = new TimeMenu(30, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    menu->setMinutes(90);
    QSignalSpy edited(menu, &TimeMenu::minutesEdited);
    emit menu->activated(menu->count() - 1);
    auto *field = menu->otherTimePopover()->findChild<QTimeEdit *>(u"timeField"_s);
    // An edit that is never confirmed: it must neither change the 90 minutes nor show up when the
    // popover opens again.
    field->setTime(QTime(7, 5));
    menu->otherTimePopover()->close(); // a click outside
    QVERIFY(!menu->isChoosingOther());
    QCOMPARE(edited.count(), 0);
    QCOMPARE(menu->minutes(), 90);

    emit menu->activated(menu->count() - 1); // shown again: starts afresh from the value
    // The same field pointer is read after reopening, so the popover and its field must outlive a
    // close. 90 minutes is 01:30, not the abandoned 07:05.
    QCOMPARE(field->time(), QTime(1, 30));
}

void TestTimeMenu::shot()
{
    QWidget window;
    window.setAutoFillBackground(true);
    auto *menu = new TimeMenu(30, &window);
    menu->move(20, 20);
    menu->setMinutes(615);
    window.resize(200, 70);
    window.show();
    saveShot(window, u"time-menu"_s);
    emit menu->activated(menu->count() - 1);
    // The popover is a dialog of its own, so it gets a separate shot from the window's.
    saveShot(*menu->otherTimePopover(), u"time-menu-other-time"_s);
    QCOMPARE(menu->otherTimePopover()->findChild<QPushButton *>(u"done"_s)->text(), u"Done"_s);
}

VRK_TEST_MAIN(TestTimeMenu)
#include "TestTimeMenu.moc"

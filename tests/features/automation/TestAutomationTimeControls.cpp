/*
 * Checks the time, duration and weekday controls at two levels: the arithmetic behind them, fed
 * from data tables, and the widgets themselves, driven through their menus, buttons and fields.
 * The widget tests share one contract, counted by signal spies: setting a value from code emits no
 * edit, while a click or menu choice that changes the value emits one. The last two tests draw the
 * controls, one to measure contrast pixel by pixel and one to look for clipped text and save a
 * picture.
 */
#include <limits>

#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutomationTimeControls.h"
#include "features/automation/V1Pickers.h"
#include "shared/Theme.h"
#include "shared/TimeMenu.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using pellanor::V1Duration;
using pellanor::V1TimeOfDay;
using pellanor::V1Weekdays;
using vantrelisk::DurationUnit;

// QTest::addColumn refuses a type the meta-object system does not know, so the enum is declared
// here, at global scope and ahead of its first use as a column.
Q_DECLARE_METATYPE(DurationUnit)

class TestAutomationTimeControls : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of declaration. A slot ending in _data runs first and
    // fills the table for the test of the same name without the suffix.
    void minuteOfDay_data();
    void minuteOfDay();
    void timePickerShowsAndStores();
    void durationParts_data();
    void durationParts();
    void durationFieldTypesAndSteps();
    void weekdayToggles();
    void chosenStandsApartByMoreThanColour_data();
    void chosenStandsApartByMoreThanColour();
    void drawn();
};

void TestAutomationTimeControls::minuteOfDay_data()
{
    QTest::addColumn<qint64>("minute");
    QTest::addColumn<qint64>("hour");
    QTest::addColumn<qint64>("minuteOfHour");
    QTest::newRow("08:00") << qint64(480) << qint64(8) << qint64(0);
    QTest::newRow("last minute") << qint64(1439) << qint64(23) << qint64(59);
    // Hour and minute are limited separately: 1500 / 60 gives hour 25, held at 23, and 1500 % 60
    // gives minute 0, so the result is 23:00 and not 23:59.
    QTest::newRow("past the day stays in it") << qint64(1500) << qint64(23) << qint64(0);
    // In C++ -5 / 60 is 0 but -5 % 60 is -5, so it is the minute that has to be raised to 0.
    QTest::newRow("negative remainder is 0") << qint64(-5) << qint64(0) << qint64(0);
}

void TestAutomationTimeControls::minuteOfDay()
{
    QFETCH(qint64, minute);
    QFETCH(qint64, hour);
    QFETCH(qint64, minuteOfHour);
    QCOMPARE(vantrelisk::timeOfDayAtMinute(minute), (V1TimeOfDay { .hour = hour, .minute = minuteOfHour }));
}

void TestAutomationTimeControls::timePickerShowsAndStores()
{
    vantrelisk::AutoTimeOfDayPicker picker(u"From"_s);
    QSignalSpy edited(&picker, &vantrelisk::AutoTimeOfDayPicker::timeEdited);
    picker.setTime({ .hour = 7, .minute = 30, .second = 15 });
    QCOMPARE(picker.menu()->currentText(), u"07:30"_s); // seconds are not shown
    picker.setTime({ .hour = 7, .minute = 10 });
    QCOMPARE(picker.menu()->currentText(), u"07:10"_s); // off the half-hour grid, still chosen
    QCOMPARE(edited.count(), 0);

    const int eight = picker.menu()->findText(u"08:00"_s);
    // Setting the index from code is not a user's choice, so the test sends activated itself. The
    // count of 1 shows that both steps together make a single edit.
    picker.menu()->setCurrentIndex(eight);
    emit picker.menu()->activated(eight);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(picker.time(), (V1TimeOfDay { .hour = 8, .minute = 0, .second = 0 }));
}

// A row replaces one part of a total and keeps the other two. 3725 seconds is 1 h 2 min 5 s; with
// 75 as the minutes it becomes 3600 + 4500 + 5 = 8105, which reads as 2 h 15 min 5 s.
void TestAutomationTimeControls::durationParts_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<DurationUnit>("unit");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("result");
    QTest::newRow("typed minutes carry into hours")
        << qint64(3725) << DurationUnit::minutes << qint64(75) << qint64(2 * 3600 + 15 * 60 + 5);
    QTest::newRow("negative on zero stays zero") << qint64(0) << DurationUnit::seconds << qint64(-10) << qint64(0);
    // 65 is 1 min 5 s. The 5 is replaced, not reduced, so 60 - 10 leaves 50. With nothing else in
    // the total, as in the row above, the sum would be -10 and is held at 0.
    QTest::newRow("negative is taken off") << qint64(65) << DurationUnit::seconds << qint64(-10) << qint64(50);
    QTest::newRow("hours keep the rest") << qint64(3725) << DurationUnit::hours << qint64(3) << qint64(3 * 3600 + 125);
    // The hours are capped at 10^12 before they are multiplied by 3600, since the largest 64-bit
    // number times 3600 would overflow. The 10 seconds already in the total stay.
    QTest::newRow("a huge number does not overflow")
        << qint64(10) << DurationUnit::hours << std::numeric_limits<qint64>::max()
        << qint64(1'000'000'000'000LL * 3600 + 10);
}

void TestAutomationTimeControls::durationParts()
{
    QFETCH(qint64, total);
    QFETCH(DurationUnit, unit);
    QFETCH(qint64, value);
    QFETCH(qint64, result);
    QCOMPARE(vantrelisk::durationWithPart(total, unit, value), result);
}

void TestAutomationTimeControls::durationFieldTypesAndSteps()
{
    vantrelisk::AutoDurationField field({});
    QSignalSpy edited(&field, &vantrelisk::AutoDurationField::durationEdited);
    field.setDuration(V1Duration { .seconds = 3725 });
    QCOMPARE(field.field(DurationUnit::hours)->text(), u"1"_s);
    QCOMPARE(field.field(DurationUnit::minutes)->text(), u"2"_s);
    QCOMPARE(field.field(DurationUnit::seconds)->text(), u"5"_s);

    field.stepUp(DurationUnit::seconds)->click();
    QCOMPARE(field.duration().seconds, 3726);

    field.setDuration(V1Duration { .seconds = 59 });
    field.stepUp(DurationUnit::seconds)->click(); // the stepper stops at 59; nothing carries
    QCOMPARE(field.duration().seconds, 59);
    // Neither setDuration nor the click at the limit emits, so the count is still the 1 from the
    // step above.
    QCOMPARE(edited.count(), 1);

    field.setDuration(V1Duration { .seconds = 3725 });
    QLineEdit *minutes = field.field(DurationUnit::minutes);
    // setText does not emit editingFinished, so the signal is sent by hand. The field then stores
    // 8105 seconds and shows its parts anew, which is why the minutes turn from 75 into 15 and the
    // hours into 2.
    minutes->setText(u"75"_s);
    emit minutes->editingFinished();
    QCOMPARE(field.duration().seconds, 2 * 3600 + 15 * 60 + 5);
    QCOMPARE(minutes->text(), u"15"_s);
    QCOMPARE(field.field(DurationUnit::hours)->text(), u"2"_s);

    // Hours do not roll over into days: 400000 / 3600 is 111, with 400 seconds left for the other
    // two fields.
    field.setDuration(V1Duration { .seconds = 400000 });
    QCOMPARE(field.field(DurationUnit::hours)->text(), u"111"_s);
}

void TestAutomationTimeControls::weekdayToggles()
{
    vantrelisk::AutoWeekdayToggles toggles;
    QSignalSpy edited(&toggles, &vantrelisk::AutoWeekdayToggles::daysEdited);
    toggles.setDays(V1Weekdays(V1Weekdays::monday));
    QVERIFY(toggles.dayButton(0)->isChecked());
    QCOMPARE(toggles.dayButton(0)->text(), u"Mo"_s);
    QCOMPARE(toggles.dayButton(6)->text(), u"Su"_s);

    toggles.dayButton(0)->click(); // the last day cleared
    QCOMPARE(toggles.days().rawValue, 0);
    for (int i = 0; i < 7; ++i) {
        QVERIFY(!toggles.dayButton(i)->isChecked());
    }
    toggles.dayButton(6)->click();
    QCOMPARE(toggles.days().rawValue, V1Weekdays::sunday);

    // A quick choice replaces the whole set instead of adding to it. 127 is all seven bits, 124 is
    // 1111100 and 3 is 0000011, so the second and third choices share no day and together make up
    // the first.
    const QList<QAction *> quick = toggles.quickMenu()->menu()->actions();
    QCOMPARE(quick.size(), 3);
    QCOMPARE(quick[0]->text(), u"Every day"_s);
    quick[0]->trigger();
    QCOMPARE(toggles.days().rawValue, 127);
    for (int i = 0; i < 7; ++i) {
        QVERIFY(toggles.dayButton(i)->isChecked());
    }
    quick[1]->trigger();
    QCOMPARE(toggles.days().rawValue, 124);
    quick[2]->trigger();
    QCOMPARE(toggles.days().rawValue, 3);
    // Two clicks on day buttons and three quick choices make five edits; the setDays call at the
    // top adds none.
    QCOMPARE(edited.count(), 5);
}

void TestAutomationTimeControls::chosenStandsApartByMoreThanColour_data()
{
    QTest::addColumn<QPalette>("palette");
    for (const auto &[name, palette] : vrktest::contrastPalettes()) {
        QTest::newRow(qPrintable(name)) << palette;
    }
    QTest::newRow("darker desktop") << vrktest::darkerDesktopPalette();
}

// A chosen day chip and a chosen segment show their state by a mark at 3:1 against the same control unchosen
// (its rim), not only by a fill whose colour may lie next to the others' on a deep selection.
void TestAutomationTimeControls::chosenStandsApartByMoreThanColour()
{
    QFETCH(QPalette, palette);
    QWidget page;
    page.setPalette(palette);
    auto *column = new QVBoxLayout(&page);
    auto *days = new vantrelisk::AutoWeekdayToggles(&page);
    auto *kinds = new vantrelisk::AutoSegmented({ { u"One-off"_s, u"once"_s }, { u"Weekly"_s, u"weekly"_s } }, 0, &page);
    column->addWidget(days);
    column->addWidget(kinds);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (QToolButton *button : { days->dayButton(0), kinds->segment(1) }) {
        // One button is grabbed in both states at the same size and palette, so pixels at equal
        // positions can be compared directly.
        button->setChecked(false);
        const QImage unchosen = button->grab().toImage();
        button->setChecked(true);
        const QImage chosen = button->grab().toImage();
        // 1 is the contrast of a colour with itself, so a button that looks alike in both states
        // stays at 1 and fails. The loop reads the top four rows of the middle column and keeps
        // the strongest difference; a mark moved elsewhere on the button would go unseen.
        double apart = 1;
        const int x = chosen.width() / 2;
        for (int y = 0; y <= 3; ++y) {
            apart = std::max(apart, vantrelisk::contrastRatio(chosen.pixelColor(x, y), unchosen.pixelColor(x, y)));
        }
        QVERIFY2(apart >= vantrelisk::Theme::minimumSymbolContrast,
            qPrintable(u"%1: %2:1"_s.arg(button->text()).arg(apart, 0, 'f', 2)));
    }
}

void TestAutomationTimeControls::drawn()
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *time = new vantrelisk::AutoTimeOfDayPicker(u"At"_s, &page);
    time->setTime({ .hour = 7, .minute = 30 });
    auto *duration = new vantrelisk::AutoDurationField(u"Delay"_s, &page);
    duration->setDuration(V1Duration { .seconds = 3725 });
    auto *days = new vantrelisk::AutoWeekdayToggles(&page);
    days->setDays(V1Weekdays(V1Weekdays::weekdays));
    column->addWidget(time);
    column->addWidget(duration);
    column->addWidget(days);
    // The size is fixed so that the clipping check judges a known width; a wider window could hide
    // text that does not fit.
    page.resize(360, 140);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"automation-time-controls"_s);
}

VRK_TEST_MAIN(TestAutomationTimeControls)
#include "TestAutomationTimeControls.moc"

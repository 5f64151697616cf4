/*
 * Checks a brightness bar from two sides: free functions that turn positions and values into
 * percent, texts and fill geometry, and the widget itself under synthetic mouse, keyboard and
 * accessibility input. Tables feed the functions and the key and action cases. The input tests
 * watch valueEdited with a spy, some also with a slot that reads the slider back during the
 * signal, so that both the report and the order of storing before reporting are held. The last
 * tests count paint events and sample pixels.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "shared/BrightnessSlider.h"
#include "support/Shots.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"
#include "support/PaintCount.h"

using namespace Qt::StringLiterals;
using vantrelisk::BrightnessSlider;

class TestBrightnessSlider : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row too, so events one row leaves queued are not delivered
    // during the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void brightnessAt_data();
    void brightnessAt();
    void display_data();
    void display();
    void dragReportsEveryEventWithinBounds();
    void reactsWhileFaded();
    void pressOutsideTheCapsuleIsIgnored();
    void accessibility_data();
    void accessibility();
    void callerLabelReplacesName();
    void keyboard_data();
    void keyboard();
    void repaintsOnlyForWhatItShows_data();
    void repaintsOnlyForWhatItShows();
    void shot();
};

void TestBrightnessSlider::brightnessAt_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("percent");
    // Position 0 would come to 0 percent; the expected 1 is the lowest value that input can write.
    QTest::newRow("leading edge stays at 1") << 0.0 << 300.0 << 1.0;
    QTest::newRow("before the bar") << -25.0 << 300.0 << 1.0;
    QTest::newRow("middle is exactly 50") << 150.0 << 300.0 << 50.0;
    // 100.5 / 300 * 100 is 33.5: a position is not rounded to a whole percent.
    QTest::newRow("fractions kept") << 100.5 << 300.0 << 33.5;
    QTest::newRow("past the trailing edge") << 400.0 << 300.0 << 100.0;
    // 0.0 / 0.0 is NaN, which compares false with everything, so the outcome hangs on how the
    // limits are applied. This row fixes it at 100.
    QTest::newRow("no width: undefined quotient gives 100") << 0.0 << 0.0 << 100.0;
}

void TestBrightnessSlider::brightnessAt()
{
    QFETCH(double, x);
    QFETCH(double, width);
    QFETCH(double, percent);
    QCOMPARE(vantrelisk::brightnessAt(x, width), percent);
}

void TestBrightnessSlider::display_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("fillWidth"); // on a bar 300 by 30
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("fadedOpacity");
    // The width stays at the bar's height of 30 even here; it is the opacity of 0 that hides the
    // fill.
    QTest::newRow("0 hides the fill") << 0.0 << u"0%"_s << u"0 percent"_s << u"sun.min.fill"_s << 30.0 << 0.0 << 0.0;
    // One percent of 300 is 3, which is raised to the bar's height of 30, so the fill is as wide
    // as it is high.
    QTest::newRow("1 is a circle at the leading end")
        << 1.0 << u"1%"_s << u"1 percent"_s << u"sun.min.fill"_s << 30.0 << 1.0 << 0.35;
    // One value, three treatments: the text rounds 29.6 to 30, speech truncates it to 29, and the
    // symbol compares 29.6 itself with 30 and stays small. The fill is 300 * 0.296 = 88.8.
    QTest::newRow("symbol switches on the unrounded value")
        << 29.6 << u"30%"_s << u"29 percent"_s << u"sun.min.fill"_s << 88.8 << 1.0 << 0.35;
    QTest::newRow("30 shows the large sun")
        << 30.0 << u"30%"_s << u"30 percent"_s << u"sun.max.fill"_s << 90.0 << 1.0 << 0.35;
    QTest::newRow("rounds down below a half")
        << 42.4 << u"42%"_s << u"42 percent"_s << u"sun.max.fill"_s << 127.2 << 1.0 << 0.35;
    // Rounding halves to even would give 42% here, so the row tells the two rounding rules apart.
    QTest::newRow("halves away from zero, speech truncates")
        << 42.5 << u"43%"_s << u"42 percent"_s << u"sun.max.fill"_s << 127.5 << 1.0 << 0.35;
    // Rounding -0.4 gives a negative zero, which could print as -0%; the row requires a plain 0
    // and a hidden fill.
    QTest::newRow("small negative shows 0 without a sign")
        << -0.4 << u"0%"_s << u"0 percent"_s << u"sun.min.fill"_s << 30.0 << 0.0 << 0.0;
    QTest::newRow("full") << 100.0 << u"100%"_s << u"100 percent"_s << u"sun.max.fill"_s << 300.0 << 1.0 << 0.35;
}

void TestBrightnessSlider::display()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    QFETCH(QString, symbol);
    QFETCH(double, fillWidth);
    QFETCH(double, opacity);
    QFETCH(double, fadedOpacity);
    QCOMPARE(vantrelisk::brightnessText(value), text);
    QCOMPARE(vantrelisk::brightnessAccessibleValue(value), spoken);
    QCOMPARE(vantrelisk::brightnessSymbol(value), symbol);
    // QCOMPARE on doubles allows a tiny relative difference, so 88.8 need not match to the last
    // bit, but an expected 0 matches nothing except 0.
    QCOMPARE(vantrelisk::brightnessFillWidth(value, 300, 30), fillWidth);
    // The flag says whether the bar is shown enabled. It picks 1 or 0.35 for a visible fill and
    // makes no difference at 0.
    QCOMPARE(vantrelisk::brightnessFillOpacity(value, true), opacity);
    QCOMPARE(vantrelisk::brightnessFillOpacity(value, false), fadedOpacity);
}

void TestBrightnessSlider::dragReportsEveryEventWithinBounds()
{
    BrightnessSlider slider;
    slider.setBarHeight(30);
    slider.resize(300, 30);
    QList<double> seenInSlot;
    // Reads the slider from inside the signal: if it reported before storing, this list would hold
    // the previous values and differ from the reported ones.
    connect(&slider, &BrightnessSlider::valueEdited, this, [&](double) { seenInSlot.append(slider.value()); });
    QSignalSpy edited(&slider, &BrightnessSlider::valueEdited);

    // x = 0 lies on the capsule's leading tip at mid-height, so the press counts, and it reports
    // 1.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(0, 15));
    QTest::mouseMove(&slider, QPoint(150, 15));
    // The same position again must report again, which is why 50 stands twice in the expected
    // list.
    QTest::mouseMove(&slider, QPoint(150, 15));
    // Past the right edge and below the bar: a drag that began inside goes on outside, held at
    // 100.
    QTest::mouseMove(&slider, QPoint(450, 40));
    // The release adds no report of its own; the four expected values come from the press and the
    // three moves.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(450, 40));
    QTest::mouseMove(&slider, QPoint(200, 15)); // released: nothing more

    QList<double> reported;
    for (const QList<QVariant> &call : edited) {
        reported.append(call.at(0).toDouble());
    }
    QCOMPARE(reported, (QList<double> { 1, 50, 50, 100 }));
    QCOMPARE(seenInSlot, reported); // the value is written before the report
    QCOMPARE(slider.value(), 100.0);
}

void TestBrightnessSlider::reactsWhileFaded()
{
    BrightnessSlider slider;
    // This changes the look, not whether the widget takes input. With setEnabled(false) Qt would
    // withhold mouse events and the click would report nothing.
    slider.setShowsEnabled(false);
    slider.resize(200, 22);
    QSignalSpy edited(&slider, &BrightnessSlider::valueEdited);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(100, 11));
    // A click is a press and a release, yet gives one report: 100 of 200 pixels is 50 percent.
    QCOMPARE(edited.count(), 1);
    QCOMPARE(slider.value(), 50.0);
}

void TestBrightnessSlider::pressOutsideTheCapsuleIsIgnored()
{
    BrightnessSlider slider;
    slider.setBarHeight(30);
    slider.resize(300, 30);
    slider.setValue(40);
    QSignalSpy edited(&slider, &BrightnessSlider::valueEdited);
    // With a height of 30 the end is a half circle of radius 15 around (15, 15). The point (1, 1)
    // is about 19.8 away from that centre, inside the widget's rectangle but outside the capsule.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(1, 1)); // the rounded corner
    // This point is inside the capsule, but the refused press must not have begun a drag, so the
    // value stays at 40.
    QTest::mouseMove(&slider, QPoint(150, 15));
    QCOMPARE(edited.count(), 0);
    QCOMPARE(slider.value(), 40.0);
}

void TestBrightnessSlider::accessibility_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("result");
    QTest::addColumn<QString>("spoken");
    const QString up = QAccessibleActionInterface::increaseAction();
    const QString down = QAccessibleActionInterface::decreaseAction();
    QTest::newRow("increment stops at 100") << 95.0 << up << 100.0 << u"100 percent"_s;
    // The step of 10 is added to the unrounded value, 42.9 + 10 = 52.9, and speech truncates the
    // result to 52.
    QTest::newRow("increment keeps fractions") << 42.9 << up << 52.9 << u"52 percent"_s;
    // 5 - 10 is -5, which is held at 1 and not at 0.
    QTest::newRow("decrement stops at 1") << 5.0 << down << 1.0 << u"1 percent"_s;
    // A decrement can raise the value: 0 - 10 is held at 1, so a bar at 0 moves up to 1.
    QTest::newRow("decrement from 0 gives 1") << 0.0 << down << 1.0 << u"1 percent"_s;
    QTest::newRow("decrement by 10") << 60.0 << down << 50.0 << u"50 percent"_s;
}

void TestBrightnessSlider::accessibility()
{
    QFETCH(double, start);
    QFETCH(QString, action);
    QFETCH(double, result);
    QFETCH(QString, spoken);

    BrightnessSlider slider;
    slider.setShowsEnabled(false); // faded bars are adjustable too
    slider.setValue(start);
    QSignalSpy edited(&slider, &BrightnessSlider::valueEdited);
    // Qt creates the interface on demand and keeps it in its own cache, so the test must not
    // delete it.
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&slider);
    QVERIFY(element);
    QCOMPARE(element->role(), QAccessible::Slider);
    QCOMPARE(element->text(QAccessible::Name), u"Brightness"_s);
    QCOMPARE(element->childCount(), 0);
    QVERIFY(element->actionInterface());
    QCOMPARE(element->actionInterface()->actionNames(),
        (QStringList { QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction() }));

    // An action takes the same route as a drag: one report, carrying the value the slider already
    // holds.
    element->actionInterface()->doAction(action);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toDouble(), slider.value());
    QCOMPARE(slider.value(), result);
    QCOMPARE(element->text(QAccessible::Value), spoken);
    QAccessibleValueInterface *numbers = element->valueInterface();
    QVERIFY(numbers);
    QCOMPARE(numbers->currentValue().toDouble(), result);
    // The announced range starts at 1, in step with the lowest value that actions, keys and drags
    // write.
    QCOMPARE(numbers->minimumValue().toDouble(), 1.0);
    QCOMPARE(numbers->maximumValue().toDouble(), 100.0);
    numbers->setCurrentValue(77.0); // only increment and decrement adjust the bar
    QCOMPARE(slider.value(), result);
    // Still the one report from the action: the refused number must not announce an edit either.
    QCOMPARE(edited.count(), 1);
}

void TestBrightnessSlider::callerLabelReplacesName()
{
    BrightnessSlider slider;
    slider.setAccessibleName(u"Kitchen brightness"_s);
    // A name set by the caller must win over the built-in Brightness that the accessibility test
    // expects.
    QCOMPARE(QAccessible::queryAccessibleInterface(&slider)->text(QAccessible::Name), u"Kitchen brightness"_s);
}

void TestBrightnessSlider::keyboard_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<double>("reported"); // -1: the key is left to others, nothing reported
    const Qt::KeyboardModifiers none;
    QTest::newRow("right steps up by 10") << 42.9 << int(Qt::Key_Right) << none << 52.9;
    QTest::newRow("up stops at 100") << 95.0 << int(Qt::Key_Up) << none << 100.0;
    QTest::newRow("page up steps like up") << 50.0 << int(Qt::Key_PageUp) << none << 60.0;
    // 100 + 10 is held at 100, so nothing changes, yet the key is reported, as a drag repeating
    // its position is.
    QTest::newRow("at 100 still reports") << 100.0 << int(Qt::Key_Right) << none << 100.0;
    QTest::newRow("left stops at 1") << 5.0 << int(Qt::Key_Left) << none << 1.0;
    QTest::newRow("down steps down by 10") << 60.0 << int(Qt::Key_Down) << none << 50.0;
    QTest::newRow("page down from 0 gives 1") << 0.0 << int(Qt::Key_PageDown) << none << 1.0;
    QTest::newRow("home is the lowest the bar writes") << 64.0 << int(Qt::Key_Home) << none << 1.0;
    QTest::newRow("end is full") << 3.0 << int(Qt::Key_End) << none << 100.0;
    // Qt sets KeypadModifier on keys from the keypad, so a check for no modifiers at all would
    // wrongly drop these arrows.
    QTest::newRow("the keypad's arrows") << 30.0 << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                         << 40.0;
    // Ctrl+Right may belong to a shortcut elsewhere, so the bar must neither move nor report.
    QTest::newRow("with a modifier it is a shortcut")
        << 30.0 << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ControlModifier) << -1.0;
    QTest::newRow("other keys") << 30.0 << int(Qt::Key_A) << none << -1.0;
}

void TestBrightnessSlider::keyboard()
{
    QFETCH(double, start);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(double, reported);

    BrightnessSlider slider;
    slider.setShowsEnabled(false); // faded bars take keys too
    slider.setValue(start);
    // StrongFocus lets the bar take focus by Tab and by click; without focus it would get no keys
    // from a user.
    QCOMPARE(slider.focusPolicy(), Qt::StrongFocus);
    QList<double> seenInSlot;
    connect(&slider, &BrightnessSlider::valueEdited, this, [&](double) { seenInSlot.append(slider.value()); });
    QSignalSpy edited(&slider, &BrightnessSlider::valueEdited);
    QTest::keyClick(&slider, Qt::Key(key), modifiers);
    // The marker -1 lies below the lowest reportable value of 1, so it can't be mistaken for an
    // expected result.
    if (reported < 0) {
        QCOMPARE(edited.count(), 0);
        QCOMPARE(slider.value(), start);
        return;
    }
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toDouble(), reported);
    QCOMPARE(seenInSlot, QList<double> { reported }); // written before the report, as a drag does
}

using SliderChange = void (*)(BrightnessSlider &);
// Lets a table column carry the change itself, as a pointer to a function.
Q_DECLARE_METATYPE(SliderChange)

void TestBrightnessSlider::repaintsOnlyForWhatItShows_data()
{
    QTest::addColumn<SliderChange>("change");
    QTest::addColumn<bool>("paints");
    // The typed parameter turns each lambda, which captures nothing, into a SliderChange. Streamed
    // straight into the row, a lambda would keep its own type and not fit the column.
    const auto row = [](const char *name, SliderChange change, bool paints) {
        QTest::newRow(name) << change << paints;
    };
    // The rows build on the state the test sets up: value 40, red tint, shown enabled. Setting one
    // of these again must not paint; moving away from it must.
    row("the value it shows", [](BrightnessSlider &s) { s.setValue(40); }, false);
    row("another value", [](BrightnessSlider &s) { s.setValue(41); }, true);
    row("the tint it shows", [](BrightnessSlider &s) { s.setTint(QColor(255, 0, 0)); }, false);
    row("another tint", [](BrightnessSlider &s) { s.setTint(QColor(0, 0, 255)); }, true);
    row("shown enabled again", [](BrightnessSlider &s) { s.setShowsEnabled(true); }, false);
    row("shown disabled", [](BrightnessSlider &s) { s.setShowsEnabled(false); }, true);
}

// A page sets its bars from what it reads on every change of a large home; a bar repaints only when that moves what
// it draws. The neighbour's repaint is the event waited for: both would be painted in the same pass.
void TestBrightnessSlider::repaintsOnlyForWhatItShows()
{
    QFETCH(SliderChange, change);
    QFETCH(bool, paints);
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *slider = new BrightnessSlider;
    auto *neighbour = new BrightnessSlider;
    for (BrightnessSlider *each : { slider, neighbour }) {
        each->setValue(40);
        each->setTint(QColor(255, 0, 0));
        each->setShowsEnabled(true);
        row->addWidget(each);
    }
    window.resize(420, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Events left over from showing the window could bring paints of their own, so they are
    // drained before the counters are attached.
    testsupport::drainPostedEvents();
    testsupport::PaintCount painted;
    testsupport::PaintCount neighbourPainted;
    slider->installEventFilter(&painted);
    neighbour->installEventFilter(&neighbourPainted);
    change(*slider);
    neighbour->setValue(60);
    QTRY_VERIFY(neighbourPainted.count > 0);
    // How many paints arrive is not fixed, so the check asks whether there was one at all.
    QCOMPARE(painted.count > 0, paints);
}

// The sheet of sample bars is for people to look at and is checked by nothing; the assertions rest
// on the single slider after it.
void TestBrightnessSlider::shot()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&sheet);
    struct Row
    {
        double value;
        double height;
        bool lit;
        QColor tint;
    };
    const Row rows[] = { { 0, 22, true, QColor(255, 190, 60) }, { 1, 30, true, QColor(255, 190, 60) },
        { 29.6, 22, true, QColor(120, 170, 255) }, { 64, 32, true, QColor(255, 120, 80) },
        { 64, 32, false, QColor(255, 120, 80) }, { 100, 30, true, QColor(255, 220, 120) } };
    for (const Row &row : rows) {
        auto *slider = new BrightnessSlider(&sheet);
        slider->setValue(row.value);
        slider->setBarHeight(row.height);
        slider->setShowsEnabled(row.lit);
        slider->setTint(row.tint);
        column->addWidget(slider);
    }
    sheet.resize(300, 230);
    sheet.show();
    saveShot(sheet, u"brightness-slider"_s);

    // The fill starts at the leading edge in the tint; the unfilled track stays pale.
    BrightnessSlider slider;
    slider.setTint(Qt::red);
    slider.setBarHeight(30);
    slider.setValue(50);
    slider.resize(300, 30);
    // Grabbing paints the widget even though it was never shown, so this slider needs no window.
    const QImage image = rendered(slider);
    // At 50 percent of 300 pixels the fill ends at x = 150, which puts x = 120 on the fill and x =
    // 250 on the track.
    const QColor filled = image.pixelColor(120, 24);
    const QColor track = image.pixelColor(250, 24);
    QVERIFY(filled.red() > 200 && filled.green() < 120);
    // Accepts a dark track or a neutral grey of any lightness. The full red tint would fail both
    // halves: 255 is not below 100 and does not equal its green of 0.
    QVERIFY(track.red() < 100 || (track.red() == track.green() && track.green() == track.blue()));
}

VRK_TEST_MAIN(TestBrightnessSlider)
#include "TestBrightnessSlider.moc"

/*
 * Drives a painted on/off switch in its two forms with clicks, key events and accessible presses.
 * A HueSwitch flips itself and reports `toggled`; a PowerToggle, which derives from it, reports
 * `toggleRequested` with the opposite of what it shows and keeps its state until the caller
 * answers through setOn. Tests that need an answer connect that signal straight back to setOn. The
 * drawing is checked through the geometry functions, through pixels of a rendering, and through
 * event filters that note paints once the window is exposed.
 */
#include <functional>
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include "shared/PowerToggle.h"
#include "support/Shots.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"
#include "support/PaintCount.h"

using namespace Qt::StringLiterals;
using vantrelisk::ControlSize;
using vantrelisk::HueSwitch;
using vantrelisk::PowerToggle;

Q_DECLARE_METATYPE(vantrelisk::ControlSize)

namespace
{

// Calls `painted` on each paint of the widget.
class PaintWatch final : public QObject
{
public:
    // The callback may hold references to the caller's locals, so the watch must be declared after
    // them. Qt drops the filter by itself when the watch is destroyed.
    PaintWatch(QWidget &widget, std::function<void()> painted)
        : m_painted(std::move(painted))
    {
        widget.installEventFilter(this);
    }

protected:
    // A filter runs before the widget handles the event, so the callback sees the state that is
    // about to be drawn. Passing the event on to the base lets the paint go ahead.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            m_painted();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_painted;
};

}

class TestPowerToggle : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void sizes_data();
    void sizes();
    void knobTravelsBetweenTheEnds();
    void springSettlesAtOne();
    void powerToggleShowsOnlyTheCallersState();
    void callerAnswerIsShown();
    void ownToggleIsPaintedBeforeTheLoopTurns_data();
    void ownToggleIsPaintedBeforeTheLoopTurns();
    void onlyTheAnswerToAClickIsAnimated_data();
    void onlyTheAnswerToAClickIsAnimated();
    void switchTogglesItself();
    void clickOutsideTheCapsuleDoesNothing();
    void disabledSwitchIgnoresClicks();
    void accessibility_data();
    void accessibility();
    void keyboard_data();
    void keyboard();
    void repaintsOnlyForWhatItShows_data();
    void repaintsOnlyForWhatItShows();
    void shot();

private:
    static QPoint trackCentre(const HueSwitch &toggle);
};

// The track sits at the trailing end, after any label, so its centre is measured from the right
// edge. A 34 x 20 track in a widget of that size gives (17, 10); in a labelled widget 120 wide, x
// is 103.
QPoint TestPowerToggle::trackCentre(const HueSwitch &toggle)
{
    const QSizeF track = vantrelisk::hueSwitchSize(toggle.controlSize());
    return QPoint(toggle.width() - int(track.width() / 2), toggle.height() / 2);
}

// In each row the knob is 3 less than the track's height, which leaves a margin of 1.5 all round.
// A value outside the enum has to fall back to the regular measures.
void TestPowerToggle::sizes_data()
{
    QTest::addColumn<ControlSize>("size");
    QTest::addColumn<QSizeF>("track");
    QTest::addColumn<double>("knob");
    QTest::newRow("mini") << ControlSize::mini << QSizeF(24, 14) << 11.0;
    QTest::newRow("small") << ControlSize::small << QSizeF(28, 16) << 13.0;
    QTest::newRow("regular") << ControlSize::regular << QSizeF(34, 20) << 17.0;
    QTest::newRow("large") << ControlSize::large << QSizeF(42, 24) << 21.0;
    QTest::newRow("extra large") << ControlSize::extraLarge << QSizeF(42, 24) << 21.0;
    QTest::newRow("unlisted size draws regular") << ControlSize(42) << QSizeF(34, 20) << 17.0;
}

void TestPowerToggle::sizes()
{
    QFETCH(ControlSize, size);
    QFETCH(QSizeF, track);
    QFETCH(double, knob);
    QCOMPARE(vantrelisk::hueSwitchSize(size), track);
    QCOMPARE(vantrelisk::hueSwitchKnobDiameter(size), knob);

    PowerToggle toggle;
    toggle.setControlSize(size);
    QCOMPARE(toggle.sizeHint(), track.toSize());
}

// The margin of 1.5 applies at both ends: the knob starts at 10 + 1.5 = 11.5 and ends at 10 + 34 -
// 1.5 - 17 = 25.5, a travel of 14.
void TestPowerToggle::knobTravelsBetweenTheEnds()
{
    const QRectF track(10, 5, 34, 20);
    QCOMPARE(vantrelisk::hueSwitchKnobRect(track, 0), QRectF(11.5, 6.5, 17, 17));
    QCOMPARE(vantrelisk::hueSwitchKnobRect(track, 1), QRectF(25.5, 6.5, 17, 17)); // 1.5 from the trailing end
}

void TestPowerToggle::springSettlesAtOne()
{
    QCOMPARE(vantrelisk::hueSwitchSpring(0), 0.0);
    QVERIFY(vantrelisk::hueSwitchSpring(0.05) > 0.5); // a response of 0.18 s is quick
    // With a travel of 14 pixels, an error under 0.001 leaves the knob less than 0.014 pixels from
    // its end, so stopping the animation there shows no jump.
    QVERIFY(std::abs(vantrelisk::hueSwitchSpring(0.3) - 1) < 0.001);
}

// Nothing is connected to answer the request, so the toggle has to stay off however often it is
// clicked. Each wish is the opposite of the state shown, not of the last wish, hence `true` twice.
void TestPowerToggle::powerToggleShowsOnlyTheCallersState()
{
    PowerToggle toggle;
    toggle.resize(toggle.sizeHint());
    toggle.show();
    QSignalSpy requested(&toggle, &PowerToggle::toggleRequested);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, trackCentre(toggle));
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, trackCentre(toggle));
    QCOMPARE(requested.count(), 2);
    QCOMPARE(requested.at(0).at(0).toBool(), true);
    QCOMPARE(requested.at(1).at(0).toBool(), true); // still off: the caller ignored the wish
    QVERIFY(!toggle.isOn());
}

void TestPowerToggle::callerAnswerIsShown()
{
    PowerToggle toggle;
    toggle.setOn(true);
    toggle.resize(toggle.sizeHint());
    toggle.show();
    // The signal carries the wished state, so it can be wired directly to setOn. The connection is
    // direct, and the answer is in place by the time mouseClick returns.
    connect(&toggle, &PowerToggle::toggleRequested, &toggle, &PowerToggle::setOn);
    QSignalSpy requested(&toggle, &PowerToggle::toggleRequested);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, trackCentre(toggle));
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toBool(), false);
    QVERIFY(!toggle.isOn());
}

void TestPowerToggle::ownToggleIsPaintedBeforeTheLoopTurns_data()
{
    QTest::addColumn<int>("key"); // 0: a click
    QTest::newRow("click") << 0;
    QTest::newRow("space") << int(Qt::Key_Space);
}

// The user's own switch is not left waiting behind whatever else the event loop holds for its next paint pass.
void TestPowerToggle::ownToggleIsPaintedBeforeTheLoopTurns()
{
    QFETCH(int, key);
    PowerToggle toggle;
    toggle.resize(toggle.sizeHint());
    toggle.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toggle));
    connect(&toggle, &PowerToggle::toggleRequested, &toggle, &PowerToggle::setOn);
    std::vector<bool> paintedOn;
    // Installed after the window is exposed, so the paints of showing it are over. One entry that
    // is `true` then means a single paint, made with the new state already set.
    PaintWatch watch(toggle, [&] { paintedOn.push_back(toggle.isOn()); });
    if (key == 0) {
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, trackCentre(toggle));
    } else {
        QTest::keyClick(&toggle, Qt::Key(key));
    }
    QCOMPARE(paintedOn, std::vector<bool> { true }); // no posted event has been handled since
}

void TestPowerToggle::onlyTheAnswerToAClickIsAnimated_data()
{
    QTest::addColumn<int>("key"); // 0: a click
    QTest::newRow("click") << 0;
    QTest::newRow("space, the same path as a click") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
}

void TestPowerToggle::onlyTheAnswerToAClickIsAnimated()
{
    QFETCH(int, key);
    PowerToggle toggle;
    toggle.resize(toggle.sizeHint());
    toggle.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toggle));
    connect(&toggle, &PowerToggle::toggleRequested, &toggle, &PowerToggle::setOn);
    // These points fit a 34 x 20 track. The knob covers x from 1.5 to 18.5 when off and from 15.5
    // to 32.5 when on, so 8 lies under it in the first case alone and 25 in the second alone.
    const QPoint leadingKnob(8, 10);
    const QPoint trailingKnob(25, 10);

    if (key == 0) {
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, trackCentre(toggle));
    } else {
        QTest::keyClick(&toggle, Qt::Key(key));
    }
    QVERIFY(toggle.isOn());
    // The state is already on while the knob is still drawn at the off end; a jump would show the
    // track's colour here. The next check runs the event loop until the animation has brought the
    // knob across.
    QCOMPARE(rendered(toggle).pixelColor(leadingKnob), QColor(Qt::white)); // the knob sets off from here
    QTRY_COMPARE(rendered(toggle).pixelColor(trailingKnob), QColor(Qt::white));

    toggle.setOn(false); // a change from elsewhere shows at once
    // Read once without waiting: had setOn(false) started an animation, the knob would still be at
    // the far end.
    QCOMPARE(rendered(toggle).pixelColor(leadingKnob), QColor(Qt::white));
}

void TestPowerToggle::switchTogglesItself()
{
    HueSwitch toggle(u"Motion sensor"_s);
    toggle.resize(toggle.sizeHint());
    toggle.show();
    QSignalSpy toggled(&toggle, &HueSwitch::toggled);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, trackCentre(toggle));
    QVERIFY(toggle.isOn());
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(2, toggle.height() / 2)); // on the label: no toggle
    // One report for two clicks: the first landed on the track, the second on the label.
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
}

void TestPowerToggle::clickOutsideTheCapsuleDoesNothing()
{
    PowerToggle toggle;
    toggle.setControlSize(ControlSize::large);
    toggle.resize(toggle.sizeHint());
    QSignalSpy requested(&toggle, &PowerToggle::toggleRequested);
    // The large track is 42 x 24 with a corner radius of 12. From (1, 1) to the corner's centre at
    // (12, 12) is about 15.6, so the point is inside the widget's rectangle but outside the
    // capsule.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(1, 1)); // the rounded corner
    QTest::mousePress(&toggle, Qt::LeftButton, {}, trackCentre(toggle));
    // A press on the track is not enough by itself; the release has to land on it too.
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, QPoint(80, 80)); // released away from it
    QCOMPARE(requested.count(), 0);
}

void TestPowerToggle::disabledSwitchIgnoresClicks()
{
    PowerToggle toggle;
    toggle.setEnabled(false);
    toggle.resize(toggle.sizeHint());
    QSignalSpy requested(&toggle, &PowerToggle::toggleRequested);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, trackCentre(toggle));
    // An accessible press does not come as a mouse event, so Qt's own blocking of input to
    // disabled widgets does not cover it and it is checked apart.
    QAccessible::queryAccessibleInterface(&toggle)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QCOMPARE(requested.count(), 0);
}

// The last column tells the two forms apart: the power toggle keeps its state after the action
// because nobody answers it, while the switch flips.
void TestPowerToggle::accessibility_data()
{
    QTest::addColumn<bool>("power");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<bool>("onAfterAction");
    QTest::newRow("power toggle, off") << true << false << u"Off"_s << false;
    QTest::newRow("power toggle, on") << true << true << u"On"_s << true;
    QTest::newRow("switch, off") << false << false << u"Off"_s << true;
    QTest::newRow("switch, on") << false << true << u"On"_s << false;
}

void TestPowerToggle::accessibility()
{
    QFETCH(bool, power);
    QFETCH(bool, on);
    QFETCH(QString, spoken);
    QFETCH(bool, onAfterAction);

    std::unique_ptr<HueSwitch> toggle;
    if (power) {
        toggle = std::make_unique<PowerToggle>();
    } else {
        toggle = std::make_unique<HueSwitch>(u"Sensor"_s);
    }
    toggle->setOn(on);
    QSignalSpy requested(toggle.get(), &HueSwitch::toggled);
    // Only a PowerToggle has this signal, so the spy is built just for that case; the downcast
    // holds because `power` decided which type was made above.
    std::optional<QSignalSpy> wished;
    if (power) {
        wished.emplace(static_cast<PowerToggle *>(toggle.get()), &PowerToggle::toggleRequested);
    }

    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(toggle.get());
    QCOMPARE(element->role(), QAccessible::Button);
    QCOMPARE(element->text(QAccessible::Name), power ? QString() : u"Sensor"_s);
    QCOMPARE(element->text(QAccessible::Value), spoken);
    QVERIFY(element->state().checkable);
    QCOMPARE(bool(element->state().checked), on);

    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Both signals are added up, so exactly one of them may fire. For a power toggle the next
    // check shows that it was the request, which leaves none for `toggled`.
    QCOMPARE(requested.count() + (wished ? wished->count() : 0), 1);
    if (wished) {
        QCOMPARE(wished->at(0).at(0).toBool(), !on);
    }
    QCOMPARE(toggle->isOn(), onAfterAction);
}

void TestPowerToggle::keyboard_data()
{
    QTest::addColumn<bool>("power"); // else a switch that toggles itself
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<int>("reported"); // the state asked for or switched to; -1: nothing
    const Qt::KeyboardModifiers none;
    QTest::newRow("space asks for on") << true << false << int(Qt::Key_Space) << none << false << 1;
    QTest::newRow("return asks for off") << true << true << int(Qt::Key_Return) << none << false << 0;
    // The keypad's Enter arrives with KeypadModifier set, so that modifier must not count as one
    // that makes the key a shortcut.
    QTest::newRow("the keypad's enter") << true << false << int(Qt::Key_Enter)
                                        << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << 1;
    QTest::newRow("space switches a switch itself") << false << false << int(Qt::Key_Space) << none << false << 1;
    // The event is marked as a repeat, as a held key sends after its first press. Were repeats
    // accepted, holding Space would flip the switch over and over.
    QTest::newRow("a held key switches once") << true << false << int(Qt::Key_Space) << none << true << -1;
    QTest::newRow("with a modifier it is a shortcut")
        << true << false << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << -1;
    QTest::newRow("arrows do nothing") << false << false << int(Qt::Key_Right) << none << false << -1;
}

void TestPowerToggle::keyboard()
{
    QFETCH(bool, power);
    QFETCH(bool, on);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(int, reported);

    std::unique_ptr<HueSwitch> toggle;
    if (power) {
        toggle = std::make_unique<PowerToggle>();
    } else {
        toggle = std::make_unique<HueSwitch>(u"Sensor"_s);
    }
    toggle->setOn(on);
    QCOMPARE(toggle->focusPolicy(), Qt::StrongFocus);
    QSignalSpy toggled(toggle.get(), &HueSwitch::toggled);
    std::optional<QSignalSpy> wished;
    if (power) {
        wished.emplace(static_cast<PowerToggle *>(toggle.get()), &PowerToggle::toggleRequested);
    }
    // Built by hand so that the repeat flag can be set, and sent straight to the widget, which
    // therefore needs neither a window on screen nor the focus.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QCoreApplication::sendEvent(toggle.get(), &press);

    // Binds to whichever spy the form reports through, without a copy. `wished` holds a value only
    // when `power` is true, so it is not dereferenced otherwise.
    QSignalSpy &reports = power ? *wished : toggled;
    if (reported < 0) {
        QCOMPARE(reports.count(), 0);
        QCOMPARE(toggle->isOn(), on);
        // Leaves before the conversions below, where bool(-1) would read as `true`.
        return;
    }
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports.at(0).at(0).toBool(), bool(reported));
    QCOMPARE(toggle->isOn(), power ? on : bool(reported)); // the power toggle waits for its caller
    if (power) {
        QCOMPARE(toggled.count(), 0);
    }
}

using ToggleChange = void (*)(PowerToggle &);
Q_DECLARE_METATYPE(ToggleChange)

void TestPowerToggle::repaintsOnlyForWhatItShows_data()
{
    QTest::addColumn<ToggleChange>("change");
    QTest::addColumn<bool>("paints");
    // Passing the lambda as a parameter turns it into the plain function pointer the column holds;
    // streamed directly it would keep its own type. This works for lambdas that capture nothing.
    const auto row = [](const char *name, ToggleChange change, bool paints) {
        QTest::newRow(name) << change << paints;
    };
    row("the state it shows", [](PowerToggle &t) { t.setOn(true); }, false);
    row("the other state", [](PowerToggle &t) { t.setOn(false); }, true);
    row("the tint it shows", [](PowerToggle &t) { t.setTint(QColor(255, 0, 0)); }, false);
    row("another tint", [](PowerToggle &t) { t.setTint(QColor(0, 0, 255)); }, true);
    row("no tint", [](PowerToggle &t) { t.setTint(std::nullopt); }, true);
}

// A page sets its switches from what it reads on every change of a large home; a switch repaints only when that
// moves what it draws. The neighbour's repaint is the event waited for: both would be painted in the same pass.
void TestPowerToggle::repaintsOnlyForWhatItShows()
{
    QFETCH(ToggleChange, change);
    QFETCH(bool, paints);
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *toggle = new PowerToggle;
    auto *neighbour = new PowerToggle;
    for (PowerToggle *each : { toggle, neighbour }) {
        // The starting point for the rows above: on, with a red tint. Setting either of these
        // again must not paint, and removing the tint must.
        each->setOn(true);
        each->setTint(QColor(255, 0, 0));
        row->addWidget(each);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Paints still pending from showing the window are handled first, or they would be counted as
    // the change's own.
    testsupport::drainPostedEvents();
    testsupport::PaintCount painted;
    testsupport::PaintCount neighbourPainted;
    toggle->installEventFilter(&painted);
    neighbour->installEventFilter(&neighbourPainted);
    // The toggle is changed before its neighbour, so a repaint it asks for is already pending when
    // the neighbour's is requested.
    change(*toggle);
    neighbour->setOn(false);
    QTRY_VERIFY(neighbourPainted.count > 0);
    QCOMPARE(painted.count > 0, paints);
}

void TestPowerToggle::shot()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto *grid = new QGridLayout(&sheet);
    const ControlSize sizes[] = { ControlSize::mini, ControlSize::small, ControlSize::regular, ControlSize::large };
    int row = 0;
    for (ControlSize size : sizes) {
        int column = 0;
        for (bool on : { false, true }) {
            // The columns come out as off, off disabled, on, on disabled. The fourth row, the
            // large size, is the one with a tint.
            for (bool enabled : { true, false }) {
                auto *toggle = new PowerToggle(&sheet);
                toggle->setControlSize(size);
                toggle->setOn(on);
                toggle->setEnabled(enabled);
                if (row == 3) {
                    toggle->setTint(QColor(255, 150, 40));
                }
                grid->addWidget(toggle, row, column++);
            }
        }
        ++row;
    }
    auto *labelled = new HueSwitch(u"Motion sensor"_s, &sheet);
    labelled->setOn(true);
    // The loop leaves `row` at 4, below the four sizes, and the labelled switch spans all four
    // columns.
    grid->addWidget(labelled, row, 0, 1, 4);
    sheet.resize(240, 170);
    sheet.show();
    saveShot(sheet, u"power-toggle"_s);

    // Off: a faint track; on: the tint at the strength that shows on the face behind, with the knob at the trailing
    // end. A deep tint is drawn as it is.
    PowerToggle toggle;
    toggle.setTint(QColor(255, 150, 40));
    toggle.resize(toggle.sizeHint());
    toggle.setOn(true);
    QImage image = rendered(toggle);
    // With the knob at 15.5 to 32.5, x = 5 is bare track. The light orange is expected as tintOn
    // returns it for this palette, not as it was set.
    QCOMPARE(image.pixelColor(5, 10).rgb(), tintOn(QColor(255, 150, 40), toggle.palette()).rgb());
    QVERIFY(image.pixelColor(5, 10).hue() - QColor(255, 150, 40).hue() <= 2);
    toggle.setTint(QColor(160, 40, 0));
    QCOMPARE(rendered(toggle).pixelColor(5, 10), QColor(160, 40, 0));
    // `image` still holds the orange rendering from before the tint was changed; the deep tint was
    // rendered separately.
    QCOMPARE(image.pixelColor(25, 10), QColor(Qt::white));
    toggle.setOn(false);
    image = rendered(toggle);
    QCOMPARE(image.pixelColor(8, 10), QColor(Qt::white));
    // Off, the knob covers 1.5 to 18.5, so the track is now read at x = 28 instead of 5. Faint
    // means a lightness above 200 out of 255.
    QVERIFY(image.pixelColor(28, 10).lightness() > 200);
}

VRK_TEST_MAIN(TestPowerToggle)
#include "TestPowerToggle.moc"

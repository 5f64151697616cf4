/*
 * Checks the focus ring on real controls inside a real, active window. A test usually has setUp()
 * place one control beside a line edit, gives the control focus by key, mouse or an explicit focus
 * reason, then finds the ring by its object name and checks its visibility, place or pixels. The
 * window has to be active before focus is tested, because hasFocus() is false in an inactive one.
 * The last case leaves the window out and shows a control alone.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "shared/BrightnessSlider.h"
#include "shared/ColorTemperatureSlider.h"
#include "shared/GamutChart.h"
#include "shared/HueColorWheel.h"
#include "shared/PowerToggle.h"
#include "support/Shots.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;

// Every keyboard control takes focus by Tab and shows a ring just outside its own shape; the ring appears only
// for focus that the keyboard gave or once a key is used.
class TestFocusRing : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, and after each row of a data-driven one.
    void cleanup() { testsupport::drainPostedEvents(); }
    void tabFocusRingsTheShape_data();
    void tabFocusRingsTheShape();
    void clickFocusShowsNoRingUntilAKey();
    void ringLeavesWithFocusAndFollowsTheControl();
    void ringGoesWithTheControl();
    void controlAsItsOwnWindowHasNoRing();

private:
    // Lives on the stack of a test. The line edit and the control become children of the window,
    // so they are destroyed with it and no test deletes them for cleanup.
    struct Sheet
    {
        QWidget window;
        QLineEdit *before = nullptr;
    };
    // A white window with a red accent, a line edit to tab from, and `control` beside it.
    static void setUp(Sheet &sheet, QWidget *control, const QRect &geometry);
    // Returns null while no such child exists. A ring not yet made and a ring that is hidden both
    // count as no ring, hence the double checks in the tests.
    static QWidget *ringOf(const Sheet &sheet) { return sheet.window.findChild<QWidget *>(u"focusRing"_s); }
};

void TestFocusRing::setUp(Sheet &sheet, QWidget *control, const QRect &geometry)
{
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Highlight, Qt::red);
    sheet.window.setPalette(palette);
    sheet.window.setAutoFillBackground(true);
    sheet.before = new QLineEdit(&sheet.window);
    sheet.before->setGeometry(10, 10, 80, 24);
    // The control joins before the window is shown, since a child added to a visible window stays
    // hidden until it is shown itself. It also joins after the line edit, which puts it next in
    // the Tab order.
    control->setParent(&sheet.window);
    control->setGeometry(geometry);
    // Leaves room for the ring on the far sides. QRect(20, 50, 200, 22) has right() 219 and
    // bottom() 71, so the window becomes 249 by 101.
    sheet.window.resize(geometry.right() + 30, geometry.bottom() + 30);
    sheet.window.show();
    sheet.window.activateWindow();
    if (!QTest::qWaitForWindowActive(&sheet.window)) {
        QFAIL("the window never became active");
    }
    sheet.before->setFocus();
}

void TestFocusRing::tabFocusRingsTheShape_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QPoint>("topOfShape"); // in the control's coordinates
    QTest::newRow("brightness slider") << u"brightness"_s << QRect(20, 50, 200, 22) << QPoint(100, 0);
    QTest::newRow("colour temperature slider") << u"temperature"_s << QRect(20, 50, 200, 22) << QPoint(100, 0);
    QTest::newRow("power switch") << u"switch"_s << QRect(20, 50, 34, 20) << QPoint(17, 0);
    // The wheel keeps 15 pixels free around its disc, so in a 120 pixel square the disc has radius
    // 45 and its top lies at y 15, not 0.
    QTest::newRow("colour wheel: the disc inside its margins")
        << u"wheel"_s << QRect(20, 50, 120, 120) << QPoint(60, 15);
    // In 250 by 170 the chart is 150 wide and spans x 50 to 200, so x 125 is the middle of its top
    // edge.
    QTest::newRow("gamut chart: the chart in the middle") << u"chart"_s << QRect(20, 50, 250, 170) << QPoint(125, 0);
}

void TestFocusRing::tabFocusRingsTheShape()
{
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    QFETCH(QPoint, topOfShape);
    QWidget *widget = nullptr;
    if (control == u"brightness"_s) {
        widget = new vantrelisk::BrightnessSlider;
    } else if (control == u"temperature"_s) {
        widget = new vantrelisk::ColorTemperatureSlider;
    } else if (control == u"switch"_s) {
        widget = new vantrelisk::PowerToggle;
    } else if (control == u"wheel"_s) {
        widget = new vantrelisk::HueColorWheel;
    } else {
        widget = new vantrelisk::GamutChart;
    }
    Sheet sheet;
    setUp(sheet, widget, geometry);
    QCOMPARE(widget->focusPolicy(), Qt::StrongFocus);
    // The focus is still in the line edit here, so a visible ring would not be the work of the Tab
    // below.
    QVERIFY(!ringOf(sheet) || !ringOf(sheet)->isVisible());

    QTest::keyClick(sheet.before, Qt::Key_Tab);
    QVERIFY(widget->hasFocus());
    QWidget *ring = ringOf(sheet);
    QVERIFY(ring && ring->isVisible());

    // The ring is a band just outside the shape: red over white there, the plain window a few pixels further.
    const QImage image = rendered(sheet.window);
    // For the brightness slider (100, 0) maps to (120, 50), so the ring is sampled at (120, 48)
    // and the plain window at (120, 44).
    const QPoint top = widget->mapTo(&sheet.window, topOfShape);
    const QColor onRing = image.pixelColor(top - QPoint(0, 2));
    const QColor beyond = image.pixelColor(top - QPoint(0, 6));
    // The bounds are loose because the red may be blended with the white below it: red at 40 %
    // over white has green and blue at 153 and still passes.
    QVERIFY2(onRing.red() > 200 && onRing.green() < 160 && onRing.blue() < 160, qPrintable(onRing.name()));
    QCOMPARE(beyond, QColor(Qt::white));
    saveShot(sheet.window, u"focus-ring-"_s + control);
}

void TestFocusRing::clickFocusShowsNoRingUntilAKey()
{
    Sheet sheet;
    auto *slider = new vantrelisk::BrightnessSlider;
    setUp(sheet, slider, QRect(20, 50, 200, 22));
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(100, 11));
    QVERIFY(slider->hasFocus());
    QVERIFY(!ringOf(sheet) || !ringOf(sheet)->isVisible());

    // The focus does not change here; the key press alone has to bring the ring up.
    QTest::keyClick(slider, Qt::Key_Right);
    QVERIFY(ringOf(sheet) && ringOf(sheet)->isVisible());
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(60, 11)); // back to the mouse
    QVERIFY(!ringOf(sheet)->isVisible());
}

void TestFocusRing::ringLeavesWithFocusAndFollowsTheControl()
{
    Sheet sheet;
    auto *wheel = new vantrelisk::HueColorWheel;
    setUp(sheet, wheel, QRect(20, 50, 120, 120));
    wheel->setFocus(Qt::TabFocusReason);
    QWidget *ring = ringOf(sheet);
    QVERIFY(ring && ring->isVisible());
    // The ring reaches 4 pixels past the widget on every side: 20 - 4, 50 - 4, and 120 + 8 both
    // ways.
    QCOMPARE(ring->geometry(), QRect(16, 46, 128, 128));

    wheel->setGeometry(30, 60, 100, 100);
    // Read with no event loop in between, so the ring has to follow within the setGeometry() call.
    QCOMPARE(ring->geometry(), QRect(26, 56, 108, 108));
    wheel->raise();
    // The point is the centre of the moved wheel. childAt() passes over widgets that are
    // transparent for mouse events, so it finds the wheel even with the ring on top.
    QCOMPARE(sheet.window.childAt(QPoint(80, 110)), wheel); // the ring lies over it but takes no pointer input

    sheet.before->setFocus(Qt::BacktabFocusReason);
    QVERIFY(!ring->isVisible());
    wheel->setFocus(Qt::ActiveWindowFocusReason); // focus coming back with the window brings the ring back
    QVERIFY(ring->isVisible());
}

void TestFocusRing::ringGoesWithTheControl()
{
    Sheet sheet;
    auto *toggle = new vantrelisk::PowerToggle;
    setUp(sheet, toggle, QRect(20, 50, 34, 20));
    toggle->setFocus(Qt::TabFocusReason);
    const QPointer<QWidget> ring = ringOf(sheet);
    // Without this check the last line would also pass if no ring had ever been made.
    QVERIFY(ring);
    delete toggle;
    QVERIFY(!ring);
}

void TestFocusRing::controlAsItsOwnWindowHasNoRing()
{
    // Counted before the chart exists, so that widgets already around don't matter. A ring made as
    // a window of its own would raise the count by two.
    const qsizetype windows = QApplication::topLevelWidgets().size();
    vantrelisk::GamutChart chart;
    chart.resize(150, 170);
    chart.show();
    chart.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&chart));
    chart.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&chart, Qt::Key_Up);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows + 1); // the chart, and no ring of its own
}

// The test class is declared in a .cpp file, so its moc output has to be included below for the
// meta-object code to be built.
VRK_TEST_MAIN(TestFocusRing)
#include "TestFocusRing.moc"

/*
 * Drives the Lights screen against a simulated bridge and reads what the bridge was sent. One test
 * runs a menu command over six lights while the bridge refuses writes; the other drags a
 * brightness bar under a clock that moves only when the test advances it. Writes leave through the
 * event loop, so the tests wait for a count to be reached, and run pending events before checking
 * that nothing more was sent.
 */
#include <QJsonObject>
#include <QTest>

#include "features/home/lights/HomeLightTable.h"
#include "features/home/lights/HomeLightTableModel.h"
#include "features/home/lights/LightsView.h"
#include "support/AppWorld.h"
#include "support/DrainPostedEvents.h"
#include "support/InspectorHome.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vantrelisk;

// The Lights screen against the simulated bridge: what its menu and cells send, and when.
class TestLightsOnBridge final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void menuPowerOnIsSequentialAndReportsFailures();
    void dragWritesKeepThePacing();

private:
    QStringList writes(vrktest::InspectorBridge &home, const QString &prefix);
};

// Runs after each test function has dropped its view and bridge, so that events they left posted
// are not handled during the next test.
void TestLightsOnBridge::cleanup()
{
    testsupport::drainPostedEvents();
}

// The prefix is compared as plain text, so an id that begins with another one is counted with it.
QStringList TestLightsOnBridge::writes(vrktest::InspectorBridge &home, const QString &prefix)
{
    QStringList found;
    for (const QString &write : home.writes()) {
        if (write.startsWith(prefix)) {
            found << write;
        }
    }
    return found;
}

void TestLightsOnBridge::menuPowerOnIsSequentialAndReportsFailures()
{
    vrktest::InspectorBridge home;
    QVERIFY(home.start());
    vrktest::ModelWorld world;
    world.loadModel();
    pellanor::ManualClock clock;
    const ScreenContext context { .connection = *home.connection,
        .model = *world.model,
        .clock = clock,
        .settings = world.settings };
    LightsView view(context);
    const std::set<std::string> all { "light-desk", "light-hall", "light-porch", "light-attic", "light-strip",
        "light-lamp" };

    // The writes go out as attic, desk, hall, porch, strip, so the first four are refused and
    // strip succeeds. The run goes on after a failure, and one message sums it up with the count
    // and the first three names.
    home.sim().refuseNextWrites(503, 4);
    const HomeMenu menu = view.menu(all);
    menuItem(menu, { u"Power-On Behaviour"_s, u"Bright white"_s })->action();
    QTRY_VERIFY(!home.connection->recentErrors().empty());
    const auto &error = home.connection->recentErrors().back();
    QCOMPARE(error.message, u"4 failed: Attic, Desk, Hall"_s);
    QTRY_COMPARE(home.writes().size(), 5);
    // One light after another in ascending id order; the lamp has no power-on block.
    const QString body = uR"({"powerup":{"preset":"safety"}})"_s;
    QCOMPARE(home.writes(),
        (QStringList { u"PUT light/light-attic "_s + body, u"PUT light/light-desk "_s + body,
            u"PUT light/light-hall "_s + body, u"PUT light/light-porch "_s + body,
            u"PUT light/light-strip "_s + body }));

    // All succeeding: nothing more in the recent errors.
    const std::size_t errors = home.connection->recentErrors().size();
    // Emptying the log makes the next count of five stand for this command alone.
    home.sim().clearRequests();
    menuItem(view.menu(all), { u"Power-On Behaviour"_s, u"Last on state"_s })->action();
    QTRY_COMPARE(home.writes().size(), 5);
    QCOMPARE(home.connection->recentErrors().size(), errors);
}

void TestLightsOnBridge::dragWritesKeepThePacing()
{
    pellanor::ManualClock clock;
    vrktest::InspectorBridge home;
    // Passing the clock to the bridge puts the pacing of writes on manual time. The clock is
    // declared first, so it outlives the bridge and the view.
    QVERIFY(home.start(clock));
    vrktest::ModelWorld world;
    world.loadModel();
    const ScreenContext context { .connection = *home.connection,
        .model = *world.model,
        .clock = clock,
        .settings = world.settings };
    LightsView view(context);
    view.resize(1500, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    HomeLightTableView *table = view.table();
    const int row = table->lightModel().rowOf("light-desk");
    const QRectF bar = homeLightBrightnessRect(
        table->visualRect(table->lightModel().index(row, int(HomeLightColumn::brightness))));
    const int y = int(bar.center().y());
    QWidget *viewport = table->viewport();

    // Twenty drag steps inside one instant: the first goes out, the rest merge into one waiting write.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(int(bar.left() + 10), y));
    // The last step lies at left + 10 + (width - 20), which is the release point 10 pixels before
    // the right end. With the press, 21 positions end as two writes.
    for (int step = 1; step <= 20; ++step) {
        const QPointF at(bar.left() + 10 + step * (bar.width() - 20) / 20.0, y);
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(int(bar.right() - 10), y));
    // The local record already holds the newest value though only the first write leaves at once,
    // so it serves as the value the bridge has to end with.
    const double last = home.connection->light("light-desk")->brightness();
    QVERIFY(last > 90);
    QTRY_COMPARE(writes(home, u"PUT light/light-desk"_s).size(), 1);

    // Nothing more leaves before the light's 100 ms have passed; then the newest value, once.
    clock.advance(99ms);
    QCoreApplication::processEvents();
    QCOMPARE(writes(home, u"PUT light/light-desk"_s).size(), 1);
    clock.advance(1ms);
    QTRY_COMPARE(writes(home, u"PUT light/light-desk"_s).size(), 2);
    const auto brightness = [&home] {
        // A missing record reads as brightness 0, so the wait below goes on instead of failing
        // here.
        const QJsonObject light = home.sim().resource(u"light"_s, u"light-desk"_s).value_or(QJsonObject());
        return light.value(u"dimming"_s).toObject().value(u"brightness"_s).toDouble();
    };
    QTRY_COMPARE(brightness(), last);
    clock.advance(1s);
    QCoreApplication::processEvents();
    QCOMPARE(writes(home, u"PUT light/light-desk"_s).size(), 2);
}

VRK_TEST_MAIN(TestLightsOnBridge)
#include "TestLightsOnBridge.moc"

/*
 * Checks the sensor screen from the units and areas gathered out of the store up to the text,
 * colours and pixels of its widgets. Most tests build a ViewWorld, put a SensorsView on it, change
 * the store, the recorder or the clock, and find the widgets again by object name. Store changes
 * are made directly and followed by refresh(), which updates the page in place or remakes it when
 * its make-up changed. Widget pointers from before a remake or a new selection must therefore not
 * be reused. Tests that compare localised text set the default locale first and put the C locale
 * back at their end.
 */
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "features/sensors/SensorCharts.h"
#include "features/sensors/SensorOverviewModel.h"
#include "features/sensors/SensorSidebar.h"
#include "features/sensors/SensorWidgets.h"
#include "features/system/SysBadges.h"
#include "features/sensors/SensorUnits.h"
#include "features/sensors/SensorsView.h"
#include "features/sensors/history/SensorHistoryRecorders.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/ElidedLabel.h"
#include "shared/EmptyState.h"
#include "shared/PowerToggle.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "shell/SystemNavigator.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/Shots.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using Kind = SysHistorySample::Kind;

#include "SensorViewWorld.h"

using namespace sensorsviewtest;

// Tests with a _data partner run once per row. The helpers that several of them share stand in the
// sensorsviewtest namespace, just ahead of the first test that needs them.
class TestSensorsView : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each data row, so that work still queued by a destroyed view does
    // not reach the next world.
    void cleanup() { vrktest::drainEvents(); }
    void gathersUnitsAndAreas();
    void labelsTellSharedNamesApart();
    void summaryFigures_data();
    void summaryFigures();
    void texts();
    void drawsTheOverviewAndADeviceDetail();
    void settingsWriteToTheBridge();
    void footerClearsAfterConfirming();
    void takesOverASelectionFromAnotherScreen();
    void showsWhatIsMissingAndOffersToAddSensors();
    void opensTheDeviceElsewhere();
    void sidebarSectionsAndRows();
    void sidebarPicksAndKeepsTheKeyboard();
    void sidebarWithoutSensors();
    void sidebarHeadersReadOnTheirFace();
    void tileMotionRow_data();
    void tileMotionRow();
    void tilePlaceAndCount();
    void keepsWhatTheUserHoldsThroughAStream();
    void relativeTimesAgeWithTheClock();
    void footerQuestionsOutliveThePage();
};

void TestSensorsView::gathersUnitsAndAreas()
{
    ViewWorld world;
    // Each unit is written as "name:symbol", which puts the order, the number of units and the
    // kind chosen for each into one comparison.
    const auto units = sysSensorUnits(world.connection);
    QStringList seen;
    for (const SysSensorUnit &unit : units) {
        seen << QString::fromStdString(unit.device.name()) + u':' + unit.symbol();
    }
    // The camera's motion counts as motion; a tamper reference alone makes a unit; a motion reference to a resource
    // the store lacks does not; a light does not.
    QCOMPARE(seen, (QStringList { u"Hall sensor:figure.walk.motion"_s, u"Hall sensor:figure.walk.motion"_s,
                       u"Porch camera:figure.walk.motion"_s, u"Tamper tag:sensor"_s, u"Window:door.left.hand.open"_s }));
    // Both Hall sensors read alike in the list above, so the room is what shows which of them
    // comes first.
    QCOMPARE(units[0].room->name(), std::string("Hall"));
    const auto areas = sysMotionAreas(world.connection);
    QStringList names;
    // A "+" marks an area with a convenience service and an "s" one with a security service, so
    // "Area 10 (MotionAware)+s" has both. Sorting the names as text would put Area 10 before Area
    // 9.
    for (const SysMotionArea &area : areas) {
        names << area.label() + (area.convenience ? u"+"_s : u""_s) + (area.security ? u"s"_s : u""_s);
    }
    // Unnamed first, then by number; a service reference to a missing resource gives no service.
    QCOMPARE(names, (QStringList { u"Motion area (MotionAware)"_s, u"Area 9 (MotionAware)"_s, u"Area 10 (MotionAware)+s"_s }));
}

void TestSensorsView::labelsTellSharedNamesApart()
{
    ViewWorld world;
    const auto units = sysSensorUnits(world.connection);
    const auto labels = sysUnitLabels(units);
    // Two devices share this name, and their rooms are enough to tell them apart.
    QCOMPARE(labels[0], u"Hall sensor (Hall)"_s);
    QCOMPARE(labels[1], u"Hall sensor (Kitchen)"_s);
    // The same roomless unit twice leaves no room to tell them apart by, so the second gets a
    // number. The tag's name is unique here and stays as it is.
    std::vector<SysSensorUnit> roomless;
    roomless.push_back(units[2]);
    roomless.push_back(units[2]);
    roomless.push_back(units[3]);
    QCOMPARE(sysUnitLabels(roomless), (std::vector<QString> { u"Porch camera"_s, u"Porch camera 2"_s, u"Tamper tag"_s }));
}

void TestSensorsView::summaryFigures_data()
{
    QTest::addColumn<int>("tile");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("detail");
    // Areas are counted beside the sensors and not among them: five units, and three areas in the
    // detail.
    QTest::newRow("sensors") << 0 << u"5"_s << u"+ 3 MotionAware"_s;
    QTest::newRow("motion now") << 1 << u"1"_s << u"Hall sensor"_s;
    // The Hall's 21.5 and the Kitchen's 19.0 average 20.25, which is shown with one decimal as
    // 20.2.
    QTest::newRow("temperature") << 2 << u"19.0\u00B0C\u201321.5\u00B0C"_s << u"avg 20.2\u00B0C"_s;
    // A level of 24 and a "low" state are low; the disabled motion service names the detail.
    QTest::newRow("batteries") << 3 << u"2 low"_s << u"1 sensor disabled"_s;
}

void TestSensorsView::summaryFigures()
{
    QFETCH(int, tile);
    QFETCH(QString, value);
    QFETCH(QString, detail);
    // The figures are formatted with the default locale, so it is fixed before they are made;
    // otherwise the expected text would depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    ViewWorld world;
    const auto figures = SysSensorOverview::summary(sysSensorUnits(world.connection), sysMotionAreas(world.connection));
    QCOMPARE(figures[tile].value, value);
    // A tile without a detail is compared as an empty string.
    QCOMPARE(figures[tile].detail.value_or(QString()), detail);
    QLocale::setDefault(QLocale::c());
}

void TestSensorsView::texts()
{
    // The arguments are the level and the highest level, counted from 0. A highest level of 2
    // gives three names, so level 1 is the middle one.
    QCOMPARE(SysSensorText::sensitivity(1, 2), u"Medium"_s);
    // Levels outside the range are pulled to its ends: 9 of 4 reads as 4, and -3 of 2 as 0.
    QCOMPARE(SysSensorText::sensitivity(9, 4), u"Highest"_s);
    QCOMPARE(SysSensorText::sensitivity(-3, 2), u"Low"_s);
    // Four levels have no set of names, so the number itself is shown.
    QCOMPARE(SysSensorText::sensitivity(3, 3), u"3"_s);
    QCOMPARE(SysSensorText::health("partially_healthy").text, u"Degraded"_s);
    QCOMPARE(SysSensorText::health("Healthy").tint, Theme::secondaryLabel);
    // The bridge's underscored word is shown as a phrase, and an empty state as a dash.
    QCOMPARE(SysSensorText::health("connectivity_issue").text, u"Connectivity issue"_s);
    QCOMPARE(SysSensorText::health("").text, u"\u2014"_s);
    QCOMPARE(SysSensorOverview::luxAxisText(0.1), u"0.1"_s);
    // From the hundreds up the axis cuts the decimals off instead of rounding: 1234.9 gives 1234,
    // not 1235.
    QCOMPARE(SysSensorOverview::luxAxisText(1234.9), u"1234"_s);
    // Zero takes the plural, as three does; one alone takes the singular.
    QCOMPARE(SysSensorOverview::motionPeriods(SysHistoryRange::day, 0), u"24H \u00B7 0 periods of motion"_s);
    QCOMPARE(SysSensorOverview::motionPeriods(SysHistoryRange::day, 1), u"24H \u00B7 1 period of motion"_s);
    QCOMPARE(SysSensorOverview::motionPeriods(SysHistoryRange::day, 3), u"24H \u00B7 3 periods of motion"_s);
}

void TestSensorsView::drawsTheOverviewAndADeviceDetail()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.resize(1240, 1500);
    view.show();
    QCOMPARE(valueOf(*view.page(), u"Sensors"_s), u"5"_s);
    QCOMPARE(valueOf(*view.page(), u"Motion now"_s), u"1"_s);
    auto *motionCard = view.page()->findChild<QWidget *>(u"motion-card"_s);
    QVERIFY(motionCard);
    QVERIFY(!motionCard->findChildren<QLabel *>().isEmpty());
    vrktest::saveShot(view, u"sensors-overview"_s);

    // The second tile is the Kitchen's sensor of the same name: its own detail, not the Hall's.
    QWidget *tile = view.page()->findChild<QWidget *>(u"tile-"_s + QString::fromStdString(kitchenHall));
    QVERIFY(tile);
    click(tile);
    // Polled, because the selection need not have changed yet when the click returns.
    QTRY_COMPARE(view.selection(), std::optional(SysSensorSelection::device(kitchenHall)));
    QVERIFY(view.page()->findChild<QWidget *>(u"settings-card"_s));
    // Selecting another device puts up its page, so "identify" is looked up from view.page()
    // again.
    view.select(SysSensorSelection::device(hall));
    QVERIFY(view.page()->findChild<QPushButton *>(u"identify"_s));
    vrktest::saveShot(view, u"sensors-device"_s);
    QLocale::setDefault(QLocale::c());
}

void TestSensorsView::settingsWriteToTheBridge()
{
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.resize(1100, 1200);
    view.select(SysSensorSelection::device(hall));
    auto *detection = view.page()->findChild<HueSwitch *>(u"motion-enabled"_s);
    QVERIFY(detection && detection->isOn());
    // The space key toggles the switch as a keyboard user would, and the store is expected to hold
    // the new value right afterwards, without waiting.
    QTest::keyClick(detection, Qt::Key_Space);
    // Fetches the resource anew on every call, so each check below sees the latest write or merge.
    const auto motion = [&] { return *world.connection.bucket(pellanor::ResourceType::motion).value(hallMotion); };
    QCOMPARE(motion().find("enabled")->boolValue(), std::optional(false));
    view.refresh();
    // A highest level of 4 names five levels; the current one is chosen.
    QStringList labels;
    // The checked segment is marked with a star, so the names, their order and the choice are
    // compared at once. "Medium*" is level 2 of 0 to 4.
    for (QToolButton *segment : view.page()->findChild<QWidget *>(u"sensitivity"_s)->findChildren<QToolButton *>()) {
        labels << segment->text() + (segment->isChecked() ? u"*"_s : u""_s);
    }
    QCOMPARE(labels, (QStringList { u"Lowest"_s, u"Low"_s, u"Medium*"_s, u"High"_s, u"Highest"_s }));
    QVERIFY(!view.page()->findChild<QWidget *>(u"sensitivity-changing"_s));
    // A merge changes the members it names and leaves the rest, so the highest level is still 4
    // and the button for level 4 is still there to click. It also turns detection back on, which
    // the check after the reporting switches depends on.
    world.connection.bucket(pellanor::ResourceType::motion)
        .merge(hallMotion, vrktest::json(R"({"enabled":true,"sensitivity":{"status":"changing","sensitivity":3}})"));
    view.refresh();
    QVERIFY(view.page()->findChild<QWidget *>(u"sensitivity-changing"_s));
    // The number in the object name is the level that the button writes.
    QVERIFY(view.page()->findChild<QToolButton *>(u"sensitivity-3"_s)->isChecked());
    view.page()->findChild<QToolButton *>(u"sensitivity-4"_s)->click();
    QCOMPARE(motion().findPath("sensitivity.sensitivity")->intValue(), std::optional<std::int64_t>(4));
    // The status stays as the bridge said until it says otherwise.
    QCOMPARE(motion().findPath("sensitivity.status")->stringValue(), std::optional<std::string>("changing"));

    // Reporting switches write to their own services, never to the motion service.
    view.refresh();
    // The page was refreshed just before, so the switch is looked up again instead of being kept
    // from earlier.
    QTest::keyClick(view.page()->findChild<HueSwitch *>(u"temperature-enabled"_s), Qt::Key_Space);
    QCOMPARE(world.connection.bucket(pellanor::ResourceType::temperature).value(hallTemperature)->find("enabled")->boolValue(),
        std::optional(false));
    QTest::keyClick(view.page()->findChild<HueSwitch *>(u"light-enabled"_s), Qt::Key_Space);
    QCOMPARE(world.connection.bucket(pellanor::ResourceType::lightLevel).value(hallLight)->find("enabled")->boolValue(),
        std::optional(false));
    // Still true from the merge above. A reporting switch that wrote to the motion service would
    // have made it false.
    QCOMPARE(motion().find("enabled")->boolValue(), std::optional(true));

    // The camera has neither reporting switch, and a sensitivity without a highest level has no row.
    world.connection.bucket(pellanor::ResourceType::cameraMotion)
        .merge("21111111-0000-4000-8000-000000000003", vrktest::json(R"({"sensitivity":{"sensitivity_max":0}})"));
    // The camera's settings page is made after the merge, so it already sees a highest level of 0.
    view.select(SysSensorSelection::device("11111111-0000-4000-8000-000000000003"));
    QVERIFY(view.page()->findChild<HueSwitch *>(u"motion-enabled"_s));
    QVERIFY(!view.page()->findChild<HueSwitch *>(u"temperature-enabled"_s));
    QVERIFY(!view.page()->findChild<HueSwitch *>(u"light-enabled"_s));
    QVERIFY(!view.page()->findChild<QWidget *>(u"sensitivity"_s));
}

void TestSensorsView::footerClearsAfterConfirming()
{
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.resize(1100, 1200);
    view.show();
    // There have to be clearly more samples than the six allowed after clearing, or the later
    // check would prove nothing.
    QVERIFY(world.recorder().totalSamples() > 10);
    view.page()->findChild<QPushButton *>(u"clear"_s)->click();
    // The click returns while the question is still open, so the box can be found under the window
    // and answered from here.
    auto *confirm = view.window()->findChild<QMessageBox *>(u"confirm-clear"_s);
    QVERIFY(confirm);
    QCOMPARE(confirm->text(), u"Clear all recorded sensor history for this bridge?"_s);
    QCOMPARE(confirm->informativeText(),
        u"This only deletes the history stored on this computer. Nothing on the bridge changes."_s);
    // Found by its text, because the box also holds other buttons. The cast relies on the message
    // box making push buttons.
    QPushButton *destroy = nullptr;
    for (QAbstractButton *button : confirm->buttons()) {
        if (button->text() == u"Clear History"_s) {
            destroy = static_cast<QPushButton *>(button);
        }
    }
    QVERIFY(destroy);
    destroy->click();
    QCOMPARE(world.recorder().totalSamples() <= 6, true); // the current readings come back once the file is gone
    // The label is looked up on every try, since the count is updated some time after the click
    // and the page may have been remade by then.
    QTRY_VERIFY(view.page()->findChild<QLabel *>(u"history-count"_s)->text().startsWith(
        QLocale().toString(world.recorder().totalSamples()) + u" samples"_s));
}

void TestSensorsView::takesOverASelectionFromAnotherScreen()
{
    ViewWorld world;
    // Left with the navigator before the view exists: the view picks it up while being built and
    // clears it, so that it is not applied a second time.
    world.model.model->systemNavigator().setSensorsSelection(SysSensorSelection::device(hall));
    SensorsView view(*world.context, world.recorders);
    QCOMPARE(view.selection(), std::optional(SysSensorSelection::device(hall)));
    QVERIFY(!world.model.model->systemNavigator().sensorsSelection());
    // The same hand-over with the view already alive, which has to follow without being built
    // anew.
    world.model.model->systemNavigator().setSensorsSelection(SysSensorSelection::overview());
    QCOMPARE(view.selection(), std::optional(SysSensorSelection::overview()));
}

void TestSensorsView::showsWhatIsMissingAndOffersToAddSensors()
{
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    // An id that the store does not know turns the page itself into an EmptyState, which the cast
    // checks.
    view.select(SysSensorSelection::device("gone"));
    QVERIFY(qobject_cast<EmptyState *>(view.page()));
    QVERIFY(view.page()->findChildren<QLabel *>().size() > 0);
    bool found = false;
    // The page has more than one label, so the title is searched for among them instead of
    // expected first.
    for (QLabel *label : view.page()->findChildren<QLabel *>()) {
        found = found || label->text() == u"Sensor not found"_s;
    }
    QVERIFY(found);
    view.select(SysSensorSelection::area("gone"));
    found = false;
    for (QLabel *label : view.page()->findChildren<QLabel *>()) {
        found = found || label->text() == u"Area not found"_s;
    }
    QVERIFY(found);

    // A bridge with a lamp and nothing else.
    pellanor::BridgeConnection lampOnly(vrktest::bridgeInfo("LAMP", "Lamp bridge"), vrktest::keyFor("LAMP"), nullptr,
        world.clock);
    // Loading resources is what lets the screen conclude that there are no sensors. A connection
    // that has not synchronised yet keeps the split view, as sidebarWithoutSensors checks.
    lampOnly.loadOffline(*vrktest::json(R"([{"id":"11111111-0000-4000-8000-000000000007","type":"device",
        "metadata":{"name":"Lamp","archetype":"classic_bulb"},"services":[]}])").arrayValue());
    const ScreenContext context { .connection = lampOnly, .model = *world.model.model, .clock = world.clock,
        .settings = world.model.settings };
    SensorsView empty(context, world.recorders);
    // A room left over from an earlier visit. Adding from this page is not meant for a room, so
    // the button has to clear it.
    world.model.model->setAddDevicesRoomID("some room");
    QCOMPARE(empty.page()->objectName(), u"no-sensors"_s);
    // The empty page stands for the whole screen: no sidebar beside it, the title and the range above it.
    QVERIFY(!empty.findChild<SysSensorSidebar *>()->isVisibleTo(&empty));
    QVERIFY(empty.findChild<SysRangePicker *>()->isVisibleTo(&empty));
    QCOMPARE(empty.findChild<QLabel *>(u"sensorsTitle"_s)->text(), u"Sensors"_s);
    QPushButton *add = nullptr;
    // Keeps the earlier match when a later button has another text, so the order of the buttons
    // does not matter.
    for (QPushButton *button : empty.page()->findChildren<QPushButton *>()) {
        add = button->text() == u"Add Sensors\u2026"_s ? button : add;
    }
    QVERIFY(add);
    add->click();
    QVERIFY(world.model.model->isAddingDevices());
    QCOMPARE(world.model.model->addDevicesRoomID(), std::nullopt);
}

void TestSensorsView::opensTheDeviceElsewhere()
{
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.select(SysSensorSelection::device(hall));
    auto *more = view.page()->findChild<QToolButton *>(u"more"_s);
    QVERIFY(more && more->menu());
    const auto actions = more->menu()->actions();
    QCOMPARE(actions.value(0)->text(), u"Show in Devices"_s);
    // Actions are taken by position: 0 opens the device's own section, 1 the resource browser. A
    // new entry ahead of them would shift both.
    actions.value(0)->trigger();
    QCOMPARE(world.model.model->systemNavigator().devicesSelection(), std::optional(hall));
    QCOMPARE(world.model.model->selectedSection(), std::optional(AppSection::devices));
    actions.value(1)->trigger();
    // The browser is pointed at the device by its id, the same one that was selected here.
    QCOMPARE(world.model.model->systemNavigator().browserTarget()->rid, hall);
}

namespace sensorsviewtest
{

// The row widget of the sidebar entry with that text.
QWidget *sidebarRow(SysSensorSidebar &sidebar, const QString &name)
{
    // The outline has one entry for each row of the list, headers included, so an index in it is
    // also a row number. A name that is not there gives null, and a repeated name gives its first
    // row.
    const int at = static_cast<int>(sidebar.outline().indexOf(name));
    return at < 0 ? nullptr : sidebar.itemWidget(sidebar.item(at));
}

// Leaves out labels that are hidden within the row, so a list shorter than expected can mean a
// hidden reading as well as a missing one.
QStringList readings(QWidget *row)
{
    QStringList found;
    for (QLabel *label : row->findChildren<QLabel *>(u"reading"_s)) {
        if (label->isVisibleTo(row)) {
            found << label->text();
        }
    }
    return found;
}

}

void TestSensorsView::sidebarSectionsAndRows()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.resize(1100, 900);
    view.show();
    auto *sidebar = view.findChild<SysSensorSidebar *>();
    QVERIFY(sidebar);
    VERIFY_NO_CLIPPED_TEXT(*view.page());
    // The camera counts as motion; a contact sensor goes to its own section, a tamper tag to the rest; names
    // shared by two devices are told apart.
    QCOMPARE(sidebar->outline(),
        (QStringList { u"All Sensors"_s, u"Whole Home"_s, u"MOTIONAWARE"_s, u"Motion area"_s, u"Area 9"_s, u"Area 10"_s,
            u"MOTION SENSORS"_s, u"Hall sensor (Hall)"_s, u"Hall sensor (Kitchen)"_s, u"Porch camera"_s,
            u"CONTACT SENSORS"_s, u"Window"_s, u"OTHER SENSORS"_s, u"Tamper tag"_s }));
    // Row 2 is the first header, "MOTIONAWARE", after the two fixed entries. Without flags it can
    // be neither picked nor reached with the keyboard.
    QCOMPARE(sidebar->item(2)->flags(), Qt::NoItemFlags);

    // Readings, then the motion status word only when something is wrong.
    QCOMPARE(readings(sidebarRow(*sidebar, u"Hall sensor (Hall)"_s)), (QStringList { u"21.5\u00B0C"_s, u"100 lx"_s }));
    // The status word follows the readings: the Kitchen sensor is switched off but still shows its
    // temperature.
    QCOMPARE(readings(sidebarRow(*sidebar, u"Hall sensor (Kitchen)"_s)), (QStringList { u"19.0\u00B0C"_s, u"Off"_s }));
    auto *kitchenDot = sidebarRow(*sidebar, u"Hall sensor (Kitchen)"_s)->findChild<SysMotionDot *>();
    QVERIFY(!kitchenDot->isSensing() && !kitchenDot->isActive());
    {
        // A change of "active" eases in and out; a change of "enabled" alone shows at once.
        SysMotionDot dot(false, true, u"sensor"_s, 26);
        QCOMPARE(dot.activeShown(), 0.0);
        dot.setState(true, true);
        // Asked right after the change, when the easing has begun but cannot have finished. QTRY
        // then waits for its end.
        QVERIFY(dot.activeShown() < 1);
        QTRY_COMPARE(dot.activeShown(), 1.0);
        dot.setState(true, false);
        QCOMPARE(dot.activeShown(), 1.0);
        dot.setState(false, false);
        QTRY_COMPARE(dot.activeShown(), 0.0);
    }
    QVERIFY(sidebarRow(*sidebar, u"Hall sensor (Hall)"_s)->findChild<SysMotionDot *>()->isActive());
    // An open contact lights the badge; a tag with nothing to read shows no readings and no placeholder.
    QVERIFY(sidebarRow(*sidebar, u"Window"_s)->findChild<SysMotionDot *>()->isActive());
    QCOMPARE(readings(sidebarRow(*sidebar, u"Tamper tag"_s)), QStringList {});
    QVERIFY(!sidebarRow(*sidebar, u"Tamper tag"_s)->findChild<SysBattery *>());
    // An invalid motion state adds the status word after the readings, which is why the last entry
    // is checked.
    world.connection.bucket(pellanor::ResourceType::motion)
        .merge(hallMotion, vrktest::json(R"({"motion":{"motion_valid":false}})"));
    view.refresh();
    QCOMPARE(readings(sidebarRow(*sidebar, u"Hall sensor (Hall)"_s)).last(), u"Unavailable"_s);

    // An area: its lights and health, and "Off" only when switched off.
    QCOMPARE(readings(sidebarRow(*sidebar, u"Area 10"_s)), (QStringList { u"2 lights \u00B7 Healthy"_s }));
    QCOMPARE(readings(sidebarRow(*sidebar, u"Area 9"_s)), (QStringList { u"0 lights \u00B7 Unknown"_s }));
    QVERIFY(!sidebarRow(*sidebar, u"Area 10"_s)->findChild<SysPill *>(u"off"_s));
    // Switching the area off is a change to its configuration and not to its motion services. The
    // "off" pill appears and the dot stops sensing.
    world.connection.bucket(pellanor::ResourceType::motionAreaConfiguration)
        .merge("a1111111-0000-4000-8000-000000000001", vrktest::json(R"({"enabled":false})"));
    view.refresh();
    QVERIFY(sidebarRow(*sidebar, u"Area 10"_s)->findChild<SysPill *>(u"off"_s));
    QVERIFY(!sidebarRow(*sidebar, u"Area 10"_s)->findChild<SysMotionDot *>()->isSensing());

    // "Whole Home" follows the home-wide resources: a light level alone is enough.
    world.connection.bucket(pellanor::ResourceType::groupedMotion).remove("c1111111-0000-4000-8000-000000000001");
    view.refresh();
    QVERIFY(sidebar->outline().contains(u"Whole Home"_s));
    world.connection.bucket(pellanor::ResourceType::groupedLightLevel).remove("c1111111-0000-4000-8000-000000000002");
    view.refresh();
    QVERIFY(!sidebar->outline().contains(u"Whole Home"_s));
    vrktest::saveShot(view, u"sensors-sidebar"_s);
    QLocale::setDefault(QLocale::c());
}

void TestSensorsView::sidebarPicksAndKeepsTheKeyboard()
{
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.resize(1100, 900);
    view.show();
    // The focus check below needs a window that is really on screen; without this wait it could
    // fail by chance.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *sidebar = view.findChild<SysSensorSidebar *>();
    QCOMPARE(sidebar->currentRow(), 0); // the overview
    // Moves the current row as the arrow keys would. The selection follows later, so it is polled
    // before the focus is checked.
    sidebar->setCurrentRow(static_cast<int>(sidebar->outline().indexOf(u"Window"_s)));
    QTRY_COMPARE(view.selection(), std::optional(SysSensorSelection::device("11111111-0000-4000-8000-000000000004")));
    // Following the pick replaces the page and rebuilds the list. If the focus were lost on the
    // way, the next arrow key would go nowhere.
    QVERIFY(sidebar->hasFocus());
    // Rebuilt with the page, the list still shows the pick.
    QCOMPARE(sidebar->outline().value(sidebar->currentRow()), u"Window"_s);
    sidebar->setCurrentRow(1);
    QTRY_COMPARE(view.selection(), std::optional(SysSensorSelection::home()));
    // The first label found on the page is its title, which changes with the selection, unlike the
    // screen's own title checked next.
    QCOMPARE(view.page()->findChild<QLabel *>()->text(), u"Whole Home"_s);
    QCOMPARE(view.findChild<QLabel *>(u"sensorsTitle"_s)->text(), u"Sensors"_s); // the screen's, whatever is chosen
    // A selection no entry carries leaves none highlighted, and stays.
    view.select(SysSensorSelection::device("gone"));
    QCOMPARE(sidebar->currentRow(), -1);
    QCOMPARE(view.selection(), std::optional(SysSensorSelection::device("gone")));
}

void TestSensorsView::sidebarWithoutSensors()
{
    ViewWorld world;
    // Nothing is loaded into this connection, so the screen cannot tell yet whether the bridge has
    // sensors.
    pellanor::BridgeConnection bare(vrktest::bridgeInfo("BARE", "Bare"), vrktest::keyFor("BARE"), nullptr, world.clock);
    const ScreenContext context { .connection = bare, .model = *world.model.model, .clock = world.clock,
        .settings = world.model.settings };
    SensorsView view(context, world.recorders); // not synchronised yet: the split, with empty lists
    view.resize(900, 600);
    view.show();
    auto *sidebar = view.findChild<SysSensorSidebar *>();
    QCOMPARE(sidebar->outline(), QStringList { u"All Sensors"_s });
    auto *placeholder = sidebar->findChild<EmptyState *>(u"no-sensors-here"_s);
    QVERIFY(placeholder && placeholder->isVisible());
    // The placeholder lies over the list. Letting the mouse through keeps the rows beneath it
    // clickable.
    QVERIFY(placeholder->testAttribute(Qt::WA_TransparentForMouseEvents));
}

namespace sensorsviewtest
{

const std::string porch = "11111111-0000-4000-8000-000000000003";
const std::string porchMotion = "21111111-0000-4000-8000-000000000003";
const std::string area10Convenience = "b1111111-0000-4000-8000-000000000001";

// Looks in the page that is up at the moment, so call it again after a selection or a refresh.
// Gives null when the device has no tile there.
QWidget *tileOf(SensorsView &view, const std::string &device)
{
    return view.page()->findChild<QWidget *>(u"tile-"_s + QString::fromStdString(device));
}

// The least contrast of a label's text as it is drawn inside `root`: its most distinct pixel against the face
// behind it, taken at the label's corner.
double drawnContrast(QWidget &root, QWidget &label)
{
    const QImage image = vrktest::rendered(root);
    const qreal scale = image.devicePixelRatio();
    // The image is measured in device pixels and the label in logical ones. At a ratio of 2, a
    // label at (10, 20) starts at pixel (20, 40).
    const QRect area(label.mapTo(&root, QPoint(0, 0)) * scale, label.size() * scale);
    // One pixel in from the corner has to be bare background. Text reaching that far would be
    // taken for the face and spoil the ratio.
    const QColor face = image.pixelColor(area.topLeft() + QPoint(1, 1));
    // 1 is the contrast of a colour with itself, the lowest there is, so a label without visible
    // text fails the check.
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            best = std::max(best, contrastRatio(image.pixelColor(x, y), face));
        }
    }
    return best;
}

}

void TestSensorsView::sidebarHeadersReadOnTheirFace()
{
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.resize(1100, 900);
    view.show();
    auto *sidebar = view.findChild<SysSensorSidebar *>();
    // The palette belongs to the whole application, so it is kept and put back for the tests that
    // follow.
    const QPalette light = QApplication::palette();
    for (const QPalette &palette : { light, vrktest::darkPalette() }) {
        QApplication::setPalette(palette);
        // Delivers the queued palette change at once, so the headers have their new colours before
        // they are drawn and measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
        const QList<QLabel *> headers = sidebar->findChildren<QLabel *>(u"header"_s);
        QCOMPARE(headers.size(), 4); // MotionAware, motion, contact and other sensors
        for (QLabel *header : headers) {
            const double ratio = drawnContrast(*sidebar, *header);
            QVERIFY2(ratio >= Theme::minimumTextContrast,
                qPrintable(u"%1: %2:1"_s.arg(header->text()).arg(ratio, 0, 'f', 2)));
        }
    }
    QApplication::setPalette(light);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
}

void TestSensorsView::tileMotionRow_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("motion");
    QTest::addColumn<QString>("shown");
    // The colour role travels as an int through the data table and is cast back to Theme::Role in
    // the test.
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("warning");
    // %1 is the time of the change and %2 the motion value. Each row puts the leading members
    // before it and adds the closing brace.
    const QString reported = uR"("motion_report":{"changed":"%1","motion":%2})"_s;
    // Detection off wins over a state that is not valid and over motion.
    QTest::newRow("detection off") << false << uR"({"motion":true,"motion_valid":false,)"_s + reported.arg(u"2025-06-15T15:06:00.000Z"_s, u"true"_s) + u"}"_s
                                   << u"Motion detection off"_s << int(Theme::orange) << false << false;
    QTest::newRow("not valid") << true << uR"({"motion":true,"motion_valid":false,)"_s + reported.arg(u"2025-06-15T15:06:00.000Z"_s, u"true"_s) + u"}"_s
                               << u"Motion unavailable"_s << int(Theme::red) << false << true;
    QTest::newRow("in motion") << true << uR"({"motion":true,"motion_valid":true,)"_s + reported.arg(u"2025-06-15T15:06:00.000Z"_s, u"true"_s) + u"}"_s
                               << u"Motion now"_s << int(Theme::orange) << true << false;
    // 15:06:37 is three seconds ago, so the world's time is 15:06:40. The 15:00:00 of the next row
    // then lies 400 seconds back and is shown as six whole minutes.
    QTest::newRow("3 s ago") << true << uR"({"motion":false,"motion_valid":true,)"_s + reported.arg(u"2025-06-15T15:06:37.000Z"_s, u"false"_s) + u"}"_s
                             << u"Last motion just now"_s << int(Theme::secondaryLabel) << false << false;
    QTest::newRow("6 min ago") << true << uR"({"motion":false,"motion_valid":true,)"_s + reported.arg(u"2025-06-15T15:00:00.000Z"_s, u"false"_s) + u"}"_s
                               << u"Last motion 6 min. ago"_s << int(Theme::secondaryLabel) << false << false;
    // Without a report there is no time to count from, so a dash takes its place.
    QTest::newRow("no report") << true << uR"({"motion":false,"motion_valid":true})"_s << u"Last motion \u2014"_s
                               << int(Theme::secondaryLabel) << false << false;
}

void TestSensorsView::tileMotionRow()
{
    QFETCH(bool, enabled);
    QFETCH(QString, motion);
    QFETCH(QString, shown);
    QFETCH(int, role);
    QFETCH(bool, bold);
    QFETCH(bool, warning);
    // Abbreviations such as "min." differ between locales, and the expected texts are the American
    // ones.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ViewWorld world;
    // Set before the view is made, so the first page already shows the state and no refresh is
    // needed.
    setMember(world.connection, pellanor::ResourceType::cameraMotion, porchMotion, "motion", motion.toStdString());
    setMember(world.connection, pellanor::ResourceType::cameraMotion, porchMotion, "enabled", enabled ? "true" : "false");
    SensorsView view(*world.context, world.recorders);
    view.resize(1240, 1500);
    view.show();
    QWidget *tile = tileOf(view, porch);
    auto *status = tile->findChild<QLabel *>(u"motion"_s);
    QCOMPARE(status->text(), shown);
    // The role is resolved against the label's own palette, so the check holds in a light and in a
    // dark scheme.
    QCOMPARE(status->palette().color(QPalette::WindowText), Theme::color(Theme::Role(role), status->palette()));
    QCOMPARE(status->font().weight() == QFont::Bold, bold);
    // The warning is expected to exist in every row of the data and merely to be hidden when it
    // does not apply.
    QCOMPARE(tile->findChild<QWidget *>(u"motion-warning"_s)->isVisibleTo(tile), warning);
    QLocale::setDefault(QLocale::c());
}

void TestSensorsView::tilePlaceAndCount()
{
    ViewWorld world;
    const std::string tag = "11111111-0000-4000-8000-000000000005";
    setMember(world.connection, pellanor::ResourceType::device, tag, "product_data", "");
    SensorsView view(*world.context, world.recorders);
    view.resize(1240, 1500);
    view.show();
    // The room, else the product, else nothing.
    QCOMPARE(tileOf(view, hall)->findChild<ElidedLabel *>(u"place"_s)->text(), u"Hall"_s);
    QCOMPARE(tileOf(view, porch)->findChild<ElidedLabel *>(u"place"_s)->text(), u"Hue Secure camera"_s);
    QCOMPARE(tileOf(view, tag)->findChild<ElidedLabel *>(u"place"_s)->text(), QString());
    // Motions in the range as "N×"; none shows no count.
    auto *count = tileOf(view, hall)->findChild<QLabel *>(u"motion-count"_s);
    QCOMPARE(count->text(), u"15\u00D7"_s); // a day's thirteen, the one just now and the one the store held
    // With nothing to count, the label is hidden and not removed, so a later sample can show it
    // without remaking the page.
    QVERIFY(!tileOf(view, porch)->findChild<QLabel *>(u"motion-count"_s)->isVisibleTo(tileOf(view, porch)));
    // One recorded motion ten seconds ago, within the range shown, raises the camera's count from
    // none to 1.
    world.recorder().record({ .t = now - 10, .r = porchMotion, .k = Kind::motion, .v = 1 });
    view.refresh();
    QCOMPARE(tileOf(view, porch)->findChild<QLabel *>(u"motion-count"_s)->text(), u"1\u00D7"_s);
    QVERIFY(tileOf(view, porch)->findChild<QLabel *>(u"motion-count"_s)->isVisibleTo(tileOf(view, porch)));
    QCOMPARE(view.remakes(), 1); // a sample is drawn in place
}

// A stream of samples and of readings, for this page and others, leaves an open drop-down open, the scroll position
// where it is, and no object behind; a change to what the page is made of waits until the drop-down closes.
void TestSensorsView::keepsWhatTheUserHoldsThroughAStream()
{
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.resize(1000, 760);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.select(SysSensorSelection::area(area10));
    vrktest::saveShot(view, u"sensors-area"_s);
    view.resize(900, 420);
    // The window was made low so that the page has more than 150 pixels to scroll; otherwise the
    // bar could not be set to 150.
    QScrollBar *bar = view.findChild<QScrollArea *>()->verticalScrollBar();
    QTRY_VERIFY2(bar->maximum() > 150, qPrintable(QString::number(bar->maximum())));
    bar->setValue(150);
    // A guarded pointer, so a combo box deleted by a remake shows up as null below instead of as a
    // dangling pointer.
    QPointer<QComboBox> modes = view.page()->findChild<QComboBox *>(u"convenience-algorithm"_s);
    QVERIFY(modes);
    modes->showPopup();
    QTRY_VERIFY(modes->view()->isVisible());
    // Baselines taken with the drop-down already open, so that its own widgets do not count as
    // objects left behind.
    const int made = view.remakes();
    const qsizetype objects = view.findChildren<QObject *>().size();
    QPointer<QWidget> page = view.page();
    // Forty rounds feed the recorder and the store alike. The temperature runs from 20.0 to 20.6
    // and belongs to a device not on this page; the motion alternates and belongs to the area that
    // is.
    for (int i = 0; i < 40; ++i) {
        world.wall = now + i;
        world.recorder().record({ .t = world.wall, .r = hallTemperature, .k = Kind::temperature, .v = 20 + (i % 7) * 0.1 });
        world.recorder().record({ .t = world.wall, .r = area10Convenience, .k = Kind::motion, .v = double(i % 2) });
        setMember(world.connection, pellanor::ResourceType::temperature, hallTemperature, "temperature",
            uR"({"temperature":%1,"temperature_valid":true})"_s.arg(20 + (i % 7) * 0.1).toStdString());
        setMember(world.connection, pellanor::ResourceType::convenienceAreaMotion, area10Convenience, "motion",
            uR"({"motion":%1,"motion_valid":true,"motion_report":{"changed":"2025-06-15T15:07:00.000Z","motion":%1}})"_s
                .arg(i % 2 ? u"true"_s : u"false"_s)
                .toStdString());
        // True at rounds 0, 10, 20 and 30, so the relative times are also redrawn while the
        // drop-down is open.
        if (i % 10 == 0) {
            world.clock.advance(std::chrono::seconds(10)); // the screen's clock ticks
        }
        view.refresh();
    }
    QVERIFY(modes && modes->view()->isVisible());
    QCOMPARE(view.page(), page.data());
    QCOMPARE(view.remakes(), made);
    // A remade or newly laid out page would send the scroll bar back to the top.
    QCOMPARE(bar->value(), 150);
    // Equal totals mean that the forty refreshes neither added nor dropped an object anywhere
    // under the view.
    QCOMPARE(view.findChildren<QObject *>().size(), objects);

    // The value is JSON text, hence the inner quotes. A name is part of what the page is made of,
    // so unlike a reading it calls for a remake.
    setMember(world.connection, pellanor::ResourceType::motionAreaConfiguration, area10, "name", "\"Hallway\"");
    view.refresh();
    QVERIFY(modes && modes->view()->isVisible());
    // The refresh saw the new name but must hold the remake back, since it would close the
    // drop-down under the user.
    QCOMPARE(view.remakes(), made);
    modes->hidePopup();
    // Exactly one remake follows the closing, and the scroll position has to be carried over to
    // the new page.
    QTRY_COMPARE(view.remakes(), made + 1);
    QCOMPARE(view.page()->findChild<QLabel *>(u"title"_s)->text(), u"Hallway"_s);
    QCOMPARE(bar->value(), 150);
}

void TestSensorsView::relativeTimesAgeWithTheClock()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.resize(1240, 1500);
    view.show();
    auto *status = tileOf(view, porch)->findChild<QLabel *>(u"motion"_s);
    QCOMPARE(status->text(), u"Last motion 6 min. ago"_s);
    // Ten minutes on, with nothing from the bridge: the screen's clock alone moves the text on.
    world.wall += 600;
    world.clock.advance(std::chrono::seconds(10));
    QCOMPARE(status->text(), u"Last motion 16 min. ago"_s);
    view.select(SysSensorSelection::area(area10));
    auto *changed = view.page()->findChild<QLabel *>(u"convenience-last-change"_s);
    // Only a change is asked for here, so the wording for several hours can differ without
    // breaking the test.
    const QString before = changed->text();
    world.wall += 3 * 3600;
    world.clock.advance(std::chrono::seconds(10));
    QVERIFY2(changed->text() != before, qPrintable(before));
    // The count rises for a new page and not for a tick, so ageing the texts has to happen in
    // place.
    QCOMPARE(view.remakes(), 2); // the overview, then the area
    QLocale::setDefault(QLocale::c());
}

// The section changes while the footer's questions are open: they belong to the window, and what the user then
// asks is done without the page.
void TestSensorsView::footerQuestionsOutliveThePage()
{
    ViewWorld world;
    QWidget window;
    window.resize(1100, 1200);
    // Made with new because the test deletes it midway; should the test return earlier, the window
    // as its parent deletes it.
    auto *view = new SensorsView(*world.context, world.recorders, &window);
    view->resize(window.size());
    window.show();
    // Neither click blocks, so both questions can be open side by side.
    view->page()->findChild<QPushButton *>(u"export"_s)->click();
    view->page()->findChild<QPushButton *>(u"clear"_s)->click();
    // These become null if a dialog is destroyed, which is how the checks after the delete notice
    // one that went down with the view.
    QPointer<QFileDialog> exporting = window.findChild<QFileDialog *>();
    QPointer<QMessageBox> confirm = window.findChild<QMessageBox *>(u"confirm-clear"_s);
    QVERIFY(exporting && confirm);
    delete view;
    QVERIFY(exporting && confirm);

    QTemporaryDir folder;
    const QString file = folder.filePath(u"history.jsonl"_s);
    // Stands for the user picking a file. The export then has to run without the view that opened
    // the dialog.
    emit exporting->fileSelected(file);
    QVERIFY(QFile(file).size() > 0);
    // Counted after the export, so the comparison at the end measures the clearing alone.
    const std::int64_t before = world.recorder().totalSamples();
    for (QAbstractButton *button : confirm->buttons()) {
        if (button->text() == u"Clear History"_s) {
            button->click();
        }
    }
    // Fewer, but not necessarily none, as current readings can be recorded again after the history
    // is cleared.
    QVERIFY(world.recorder().totalSamples() < before);
}

// Widgets need a QApplication, so this uses the counterpart of the GUI-less main that the
// simulator tests have.
VRK_TEST_MAIN(TestSensorsView)
#include "TestSensorsView.moc"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "features/sensors/SensorOverviewModel.h"
#include "features/sensors/SensorUnits.h"
#include "features/sensors/SensorsView.h"
#include "features/sensors/history/SensorHistoryRecorders.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/EmptyState.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "shell/SystemNavigator.h"
#include "support/AppWorld.h"
#include "support/Shots.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using Kind = SysHistorySample::Kind;

namespace sensorsviewtest
{

constexpr double now = 1'750'000'000; // 2025-06-15 15:06:40 UTC
const std::string hall = "11111111-0000-4000-8000-000000000001";
const std::string kitchenHall = "11111111-0000-4000-8000-000000000002";
const std::string hallMotion = "21111111-0000-4000-8000-000000000001";
const std::string hallTemperature = "31111111-0000-4000-8000-000000000001";
const std::string hallLight = "41111111-0000-4000-8000-000000000001";
const std::string kitchenTemperature = "31111111-0000-4000-8000-000000000002";

pellanor::JSONArray sensorFixture()
{
    QFile file(QStringLiteral(VRK_FIXTURES_DIR "/sensors.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read the sensors fixture");
    }
    return *pellanor::JSONValue::parse(file.readAll().toStdString())->find("data")->arrayValue();
}

// The sensors fixture held offline, a day of recorded history, and the screen's context.
struct ViewWorld
{
    vrktest::ModelWorld model;
    pellanor::ManualClock clock;
    double wall = now;
    pellanor::BridgeConnection connection { vrktest::bridgeInfo("001788fffe5a1b2c", "Home"), vrktest::keyFor("HOME"),
        nullptr, clock };
    pellanor::AppSupport support { model.folder.path() };
    SensorHistoryRecorders recorders { support, clock, [this] { return wall; } };
    std::optional<ScreenContext> context;

    ViewWorld()
    {
        model.loadModel();
        connection.loadOffline(sensorFixture());
        context.emplace(ScreenContext { .connection = connection, .model = *model.model, .clock = clock,
            .settings = model.settings });
        recorders.ensureRecorder(connection);
        SensorHistoryRecorder &recorder = *recorders.recorder(connection.id());
        if (!QTest::qWaitFor([&] { return recorder.isLoaded(); }, 5000)) {
            qFatal("history not loaded");
        }
        // A day: temperatures every two hours, light rising and falling, motion now and then.
        for (int hour = 24; hour >= 0; hour -= 2) {
            const double t = now - hour * 3600.0;
            recorder.record({ .t = t, .r = hallTemperature, .k = Kind::temperature, .v = 20 + (hour % 6) * 0.5 });
            recorder.record({ .t = t + 60, .r = kitchenTemperature, .k = Kind::temperature, .v = 18.5 + (hour % 4) * 0.5 });
            recorder.record({ .t = t + 120, .r = hallLight, .k = Kind::lux, .v = hour > 6 && hour < 18 ? 5 + hour * 20.0 : 0.4 });
            recorder.record({ .t = t + 300, .r = hallMotion, .k = Kind::motion, .v = 1 });
            recorder.record({ .t = t + 900, .r = hallMotion, .k = Kind::motion, .v = 0 });
        }
        recorder.record({ .t = now - 30, .r = hallMotion, .k = Kind::motion, .v = 1 });
    }

    SensorHistoryRecorder &recorder() { return *recorders.recorder(connection.id()); }
};

QString valueOf(QWidget &page, const QString &tile)
{
    QWidget *card = page.findChild<QWidget *>(u"stat-"_s + tile);
    return card ? card->findChild<QLabel *>(u"value"_s)->text() : QString();
}

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}

using namespace sensorsviewtest;

class TestSensorsView : public QObject
{
    Q_OBJECT

private slots:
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
};

void TestSensorsView::gathersUnitsAndAreas()
{
    ViewWorld world;
    const auto units = sysSensorUnits(world.connection);
    QStringList seen;
    for (const SysSensorUnit &unit : units) {
        seen << QString::fromStdString(unit.device.name()) + u':' + unit.symbol();
    }
    // The camera's motion counts as motion; a tamper reference alone makes a unit; a motion reference to a resource
    // the store lacks does not; a light does not.
    QCOMPARE(seen, (QStringList { u"Hall sensor:figure.walk.motion"_s, u"Hall sensor:figure.walk.motion"_s,
                       u"Porch camera:figure.walk.motion"_s, u"Tamper tag:sensor"_s, u"Window:door.left.hand.open"_s }));
    QCOMPARE(units[0].room->name(), std::string("Hall"));
    const auto areas = sysMotionAreas(world.connection);
    QStringList names;
    for (const SysMotionArea &area : areas) {
        names << area.label() + (area.convenience ? u"+"_s : u""_s) + (area.security ? u"s"_s : u""_s);
    }
    // Unnamed first, then by number; a service reference to a missing resource gives no service.
    QCOMPARE(names, (QStringList { u"Motion area (MotionAware)"_s, u"Area 9 (MotionAware)"_s, u"Area 10 (MotionAware)+"_s }));
}

void TestSensorsView::labelsTellSharedNamesApart()
{
    ViewWorld world;
    const auto units = sysSensorUnits(world.connection);
    const auto labels = sysUnitLabels(units);
    QCOMPARE(labels[0], u"Hall sensor (Hall)"_s);
    QCOMPARE(labels[1], u"Hall sensor (Kitchen)"_s);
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
    QTest::newRow("sensors") << 0 << u"5"_s << u"+ 3 MotionAware"_s;
    QTest::newRow("motion now") << 1 << u"1"_s << u"Hall sensor"_s;
    QTest::newRow("temperature") << 2 << u"19.0\u00B0C\u201321.5\u00B0C"_s << u"avg 20.2\u00B0C"_s;
    // A level of 24 and a "low" state are low; the disabled motion service names the detail.
    QTest::newRow("batteries") << 3 << u"2 low"_s << u"1 sensor disabled"_s;
}

void TestSensorsView::summaryFigures()
{
    QFETCH(int, tile);
    QFETCH(QString, value);
    QFETCH(QString, detail);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    ViewWorld world;
    const auto figures = SysSensorOverview::summary(sysSensorUnits(world.connection), sysMotionAreas(world.connection));
    QCOMPARE(figures[tile].value, value);
    QCOMPARE(figures[tile].detail.value_or(QString()), detail);
    QLocale::setDefault(QLocale::c());
}

void TestSensorsView::texts()
{
    QCOMPARE(SysSensorText::sensitivity(1, 2), u"Medium"_s);
    QCOMPARE(SysSensorText::sensitivity(9, 4), u"Highest"_s);
    QCOMPARE(SysSensorText::sensitivity(-3, 2), u"Low"_s);
    QCOMPARE(SysSensorText::sensitivity(3, 3), u"3"_s);
    QCOMPARE(SysSensorText::health("partially_healthy").text, u"Degraded"_s);
    QCOMPARE(SysSensorText::health("Healthy").tint, Theme::secondaryLabel);
    QCOMPARE(SysSensorText::health("connectivity_issue").text, u"Connectivity issue"_s);
    QCOMPARE(SysSensorText::health("").text, u"\u2014"_s);
    QCOMPARE(SysSensorOverview::luxAxisText(0.1), u"0.1"_s);
    QCOMPARE(SysSensorOverview::luxAxisText(1234.9), u"1234"_s);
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
    QTRY_COMPARE(view.selection(), std::optional(SysSensorSelection::device(kitchenHall)));
    QVERIFY(view.page()->findChild<QWidget *>(u"settings-card"_s));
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
    auto *detection = view.page()->findChild<QCheckBox *>(u"motion-enabled"_s);
    QVERIFY(detection && detection->isChecked());
    detection->click();
    QCOMPARE(world.connection.bucket(pellanor::ResourceType::motion).value(hallMotion)->find("enabled")->boolValue(),
        std::optional(false));
    view.refresh();
    auto *sensitivity = view.page()->findChild<QComboBox *>(u"sensitivity"_s);
    QVERIFY(sensitivity);
    QCOMPARE(sensitivity->count(), 5);
    QCOMPARE(sensitivity->currentText(), u"Medium"_s);
    QVERIFY(!sensitivity->isEnabled()); // detection is off
    world.connection.bucket(pellanor::ResourceType::motion)
        .merge(hallMotion, vrktest::json(R"({"enabled":true,"sensitivity":{"status":"changing","sensitivity":3}})"));
    view.refresh();
    QVERIFY(view.page()->findChild<QLabel *>(u"sensitivity-changing"_s));
    sensitivity = view.page()->findChild<QComboBox *>(u"sensitivity"_s);
    QCOMPARE(sensitivity->currentText(), u"High"_s);
    sensitivity->setCurrentIndex(4);
    emit sensitivity->activated(4);
    QCOMPARE(world.connection.bucket(pellanor::ResourceType::motion)
                 .value(hallMotion)
                 ->findPath("sensitivity.sensitivity")
                 ->intValue(),
        std::optional<std::int64_t>(4));
}

void TestSensorsView::footerClearsAfterConfirming()
{
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.resize(1100, 1200);
    view.show();
    QVERIFY(world.recorder().totalSamples() > 10);
    view.page()->findChild<QPushButton *>(u"clear"_s)->click();
    auto *confirm = view.window()->findChild<QMessageBox *>(u"confirm-clear"_s);
    QVERIFY(confirm);
    QCOMPARE(confirm->text(), u"Clear all recorded sensor history for this bridge?"_s);
    QCOMPARE(confirm->informativeText(),
        u"This only deletes the history stored on this computer. Nothing on the bridge changes."_s);
    QPushButton *destroy = nullptr;
    for (QAbstractButton *button : confirm->buttons()) {
        if (button->text() == u"Clear History"_s) {
            destroy = static_cast<QPushButton *>(button);
        }
    }
    QVERIFY(destroy);
    destroy->click();
    QCOMPARE(world.recorder().totalSamples() <= 6, true); // the current readings come back once the file is gone
    QTRY_VERIFY(view.page()->findChild<QLabel *>(u"history-count"_s)->text().startsWith(
        QLocale().toString(world.recorder().totalSamples()) + u" samples"_s));
}

void TestSensorsView::takesOverASelectionFromAnotherScreen()
{
    ViewWorld world;
    world.model.model->systemNavigator().setSensorsSelection(SysSensorSelection::device(hall));
    SensorsView view(*world.context, world.recorders);
    QCOMPARE(view.selection(), std::optional(SysSensorSelection::device(hall)));
    QVERIFY(!world.model.model->systemNavigator().sensorsSelection());
    world.model.model->systemNavigator().setSensorsSelection(SysSensorSelection::overview());
    QCOMPARE(view.selection(), std::optional(SysSensorSelection::overview()));
}

void TestSensorsView::showsWhatIsMissingAndOffersToAddSensors()
{
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.select(SysSensorSelection::device("gone"));
    QVERIFY(qobject_cast<EmptyState *>(view.page()));
    QVERIFY(view.page()->findChildren<QLabel *>().size() > 0);
    bool found = false;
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
    lampOnly.loadOffline(*vrktest::json(R"([{"id":"11111111-0000-4000-8000-000000000007","type":"device",
        "metadata":{"name":"Lamp","archetype":"classic_bulb"},"services":[]}])").arrayValue());
    const ScreenContext context { .connection = lampOnly, .model = *world.model.model, .clock = world.clock,
        .settings = world.model.settings };
    SensorsView empty(context, world.recorders);
    world.model.model->setAddDevicesRoomID("some room");
    QCOMPARE(empty.page()->objectName(), u"no-sensors"_s);
    QPushButton *add = nullptr;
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
    actions.value(0)->trigger();
    QCOMPARE(world.model.model->systemNavigator().devicesSelection(), std::optional(hall));
    QCOMPARE(world.model.model->selectedSection(), std::optional(AppSection::devices));
    actions.value(1)->trigger();
    QCOMPARE(world.model.model->systemNavigator().browserTarget()->rid, hall);
}

VRK_TEST_MAIN(TestSensorsView)
#include "TestSensorsView.moc"

/*
 * Opens the Sensors screen on ViewWorld's offline data and checks the detail pages of a device, an
 * area and the home, along with the texts they write. A test first shapes the stored resources or
 * the history, then selects something in the view and compares the page's widgets, found by object
 * name, with the expected texts. Changes made while the view is open are followed by refresh() or
 * a new select(), after which the page is fetched again. Tests that write do so through the page's
 * own controls and read the result back from the connection's store.
 */
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "features/sensors/SensorCharts.h"
#include "features/sensors/SensorWidgets.h"
#include "features/sensors/SensorsView.h"
#include "features/system/SysBadges.h"
#include "features/system/SysFormat.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/PowerToggle.h"
#include "shell/AppModel.h"
#include "shell/SystemNavigator.h"
#include "support/Shots.h"

#include "SensorViewWorld.h"

using namespace sensorsviewtest;

namespace sensordetailstest
{

// History and the "enabled" member belong to a service, not to its device, so the tests need
// service ids beside the device ids. The hall's battery history, for example, is recorded under
// hallPower and not under hall.
const std::string window = "11111111-0000-4000-8000-000000000004";
const std::string windowPower = "51111111-0000-4000-8000-000000000004";
const std::string hallPower = "51111111-0000-4000-8000-000000000001";
const std::string convenience = "b1111111-0000-4000-8000-000000000001";
const std::string security = "e1111111-0000-4000-8000-000000000001";
const std::string detailsGroupedMotion = "c1111111-0000-4000-8000-000000000001";
const std::string groupedLight = "c1111111-0000-4000-8000-000000000002";

// Title, value and detail of each live tile, in order: "Motion=Detected (changed …)".
QStringList tiles(QWidget &page)
{
    QStringList found;
    // The page must have a "live-tiles" widget, which only device pages are asked for here. The
    // cards come in the order of the object tree, and the comparisons rely on that order.
    for (QWidget *card : page.findChild<QWidget *>(u"live-tiles"_s)->findChildren<SysCard *>()) {
        // mid(5) cuts the "stat-" prefix from the card's object name, so "stat-Motion" gives
        // "Motion".
        found << card->objectName().mid(5) + u'=' + card->findChild<QLabel *>(u"value"_s)->text() + u" ("_s
                + card->findChild<QLabel *>(u"detail"_s)->text() + u')';
    }
    return found;
}

// Lists the names of the page's own cards and leaves out cards nested deeper, such as the live
// tiles. isVisibleTo() asks whether a card would show if the page did, so the result also holds in
// tests that never show the view.
QStringList cards(QWidget &page)
{
    QStringList found;
    for (SysCard *card : page.findChildren<SysCard *>(Qt::FindDirectChildrenOnly)) {
        if (card->isVisibleTo(&page)) {
            found << card->objectName();
        }
    }
    return found;
}

QString labelText(QWidget *within, const QString &name)
{
    auto *label = within ? within->findChild<QLabel *>(name) : nullptr;
    return label ? label->text() : u"<none>"_s;
}

// Takes the first label in the card's object tree as its heading, so a label added ahead of the
// title would change the result. A card with no labels gives an empty text.
QString headingOf(QWidget *card)
{
    QStringList texts;
    for (QLabel *label : card->findChildren<QLabel *>()) {
        texts << label->text();
    }
    return texts.value(0);
}

// Flips a switch with the space bar, as a user at the keyboard would, so the control's own
// handling leads to the write. If the switch is missing, QVERIFY2 marks the test as failed but
// returns only from this helper.
void toggle(QWidget *page, const QString &name)
{
    auto *control = page->findChild<HueSwitch *>(name);
    QVERIFY2(control, qPrintable(name));
    QTest::keyClick(control, Qt::Key_Space);
}

// Reads the stored resource rather than the switch on the page, so a check proves that the write
// reached the store. The resource and its "enabled" member must exist.
std::optional<bool> enabledOf(pellanor::BridgeConnection &connection, pellanor::ResourceType type, const std::string &id)
{
    return connection.bucket(type).value(id)->find("enabled")->boolValue();
}

}

using namespace sensordetailstest;

class TestSensorDetails : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row. The expected texts depend on it: 24-hour times,
    // degrees Celsius and a comma between thousands. textsInEachLocale sets its own locale
    // afterwards.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void cleanup()
    {
        // The default locale is global to the process, so it is put back and no test's choice
        // carries over into the next.
        QLocale::setDefault(QLocale::c());
        vrktest::drainEvents();
    }
    void deviceTilesAndCards();
    void motionTile_data();
    void motionTile();
    void batteryAndTamperTiles_data();
    void batteryAndTamperTiles();
    void batteryChartNeedsAChange();
    void deviceFacts();
    void areaDetail();
    void areaWrites();
    void homeDetail();
    void textsInEachLocale_data();
    void textsInEachLocale();
    void triggerTimesOffTodayCarryTheirDate();
};

void TestSensorDetails::deviceTilesAndCards()
{
    // The world is declared before the view, so it is destroyed after it. The view is given the
    // world's context and recorders and must not outlive them.
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    // The width matters to the list of recent triggers, which shows fewer of them on a narrow
    // page.
    view.resize(1240, 1600);
    view.show();
    view.select(SysSensorSelection::device(hall));
    // This reference serves for the hall's page only; after the next select() the test asks for
    // view.page() again.
    QWidget &page = *view.page();
    // The light tile shows both the converted and the raw value. On the Hue scale, lux is 10 to
    // the power (raw - 1) / 10000, so 20000 comes to just under 100 and is written as 100 lx.
    QCOMPARE(tiles(page), (QStringList { u"Motion=Detected (changed 6 min ago)"_s,
                              u"Temperature=21.5\u00B0C (reported 6 min ago)"_s,
                              u"Light level=100 lx (raw 20000 \u00B7 6 min ago)"_s, u"Battery=80% (Normal)"_s }));
    // There is no battery card, because the battery has a single reading so far;
    // batteryChartNeedsAChange covers when it appears.
    QCOMPARE(cards(page), (QStringList { u"settings-card"_s, u"motion-card"_s, u"temperature-card"_s, u"light-card"_s,
                              u"device-card"_s }));
    // The count is part of the text, so the label is found by its ending. ViewWorld's loop gives
    // 13 triggers, the sample at now - 30 one more and the first reading another, 15 in all.
    QLabel *accessory = nullptr;
    for (QLabel *label : page.findChild<QWidget *>(u"motion-card"_s)->findChildren<QLabel *>()) {
        accessory = label->text().endsWith(u" in 24H"_s) ? label : accessory;
    }
    QVERIFY(accessory);
    // Every two hours, half a minute ago, and the reading taken when recording began.
    QCOMPARE(accessory->text(), u"15 triggers in 24H"_s);
    // The recorded values are 20, 21 and 22, and the current 21.5 lies between them, so it moves
    // neither end.
    QCOMPARE(labelText(page.findChild<QWidget *>(u"temperature-card"_s), u"min-max"_s),
        u"min 20.0\u00B0C \u00B7 max 22.0\u00B0C"_s);
    auto *recent = page.findChild<QWidget *>(u"recent-triggers"_s);
    QVERIFY(recent);
    QCOMPARE(recent->findChildren<QLabel *>().size(), 8); // the newest eight, fewer shown when narrow
    vrktest::saveShot(view, u"sensors-device-detail"_s);

    // A contact sensor: no motion, so no settings, motion card or motion service row; its badge lights while open.
    view.select(SysSensorSelection::device(window));
    // The tamper tile's detail is a single space, which is why it reads "OK ( )" in the form
    // tiles() gives it.
    QCOMPARE(tiles(*view.page()),
        (QStringList { u"Contact=Open (changed 6 min ago)"_s, u"Battery=80% (Low)"_s, u"Tamper=OK ( )"_s }));
    QCOMPARE(cards(*view.page()), QStringList { u"device-card"_s });
    auto *dot = view.page()->findChild<SysMotionDot *>();
    QVERIFY(dot->isActive() && dot->isSensing());
}

void TestSensorDetails::motionTile_data()
{
    // The patch changes the stored motion service before the view is built. "orange" is the colour
    // of the tile's value and "sensing" the state of the badge, and the two are independent: a
    // disabled sensor whose report still says motion is orange but not sensing.
    QTest::addColumn<QString>("patch");
    QTest::addColumn<QString>("tile");
    QTest::addColumn<bool>("orange");
    QTest::addColumn<bool>("sensing");
    QTest::newRow("off while the report says motion")
        << R"({"enabled":false})" << u"Motion=Off (changed 6 min ago)"_s << true << false;
    // Only the validity changes here. The fixture's report still says motion, so the value stays
    // orange although its text is "Unavailable".
    QTest::newRow("not valid") << R"({"motion":{"motion_valid":false}})"
                               << u"Motion=Unavailable (sensor isn't reporting valid data)"_s << true << true;
    QTest::newRow("the report wins over the state")
        << R"({"motion":{"motion":true,"motion_report":{"motion":false}}})" << u"Motion=Clear (changed 6 min ago)"_s
        << false << true;
    QTest::newRow("no motion state") << R"({"motion":null})" << u"Motion=Clear (changed \u2014)"_s << false << true;
    // The change is dated 15:06:38 and ViewWorld's time is 15:06:40, so it is two seconds old.
    QTest::newRow("just now") << R"({"motion":{"motion_report":{"changed":"2025-06-15T15:06:38Z"}}})"
                              << u"Motion=Detected (changed just now)"_s << true << true;
}

void TestSensorDetails::motionTile()
{
    QFETCH(QString, patch);
    QFETCH(QString, tile);
    QFETCH(bool, orange);
    QFETCH(bool, sensing);
    ViewWorld world;
    auto &bucket = world.connection.bucket(pellanor::ResourceType::motion);
    // This row wants the member gone altogether, so it doesn't go through merge(); the empty text
    // tells setMember to erase it.
    if (patch.contains(u"\"motion\":null"_s)) {
        setMember(world.connection, pellanor::ResourceType::motion, hallMotion, "motion", {});
    } else {
        bucket.merge(hallMotion, vrktest::json(patch.toStdString()));
    }
    SensorsView view(*world.context, world.recorders);
    view.select(SysSensorSelection::device(hall));
    QCOMPARE(tiles(*view.page()).value(0), tile);
    auto *value = view.page()->findChild<QWidget *>(u"stat-Motion"_s)->findChild<QLabel *>(u"value"_s);
    // The theme's orange is worked out for the label's own palette, so the comparison holds in a
    // light or a dark appearance.
    QCOMPARE(value->palette().color(QPalette::WindowText) == Theme::color(Theme::orange, value->palette()), orange);
    QCOMPARE(view.page()->findChild<SysMotionDot *>()->isSensing(), sensing);
}

void TestSensorDetails::batteryAndTamperTiles_data()
{
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QStringList>("shown");
    // With no battery state the detail is a dash, and a level of 7% is enough by itself to make
    // the value red. An empty list of reports reads as OK.
    QTest::newRow("no state: red, a dash") << R"({"battery_level":7})" << R"([])"
                                           << QStringList { u"Battery=7% (\u2014) red"_s, u"Tamper=OK ( )"_s };
    // The last report in the list decides: tampered, not tampered, tampered reads as tampered,
    // while the next row ends with "not_tampered" and reads as OK.
    QTest::newRow("normal, tampered last")
        << R"({"battery_level":50,"battery_state":"normal"})"
        << R"([{"state":"tampered"},{"state":"not_tampered"},{"state":"tampered"}])"
        << QStringList { u"Battery=50% (Normal)"_s, u"Tamper=Tampered ( ) red"_s };
    // The state alone can turn the value red: there is no level, so the value is a dash, but
    // "critical" colours it.
    QTest::newRow("no level, tampered earlier only")
        << R"({"battery_state":"critical"})" << R"([{"state":"tampered"},{"state":"not_tampered"}])"
        << QStringList { u"Battery=\u2014 (Critical) red"_s, u"Tamper=OK ( )"_s };
}

void TestSensorDetails::batteryAndTamperTiles()
{
    QFETCH(QString, power);
    QFETCH(QString, tamper);
    QFETCH(QStringList, shown);
    ViewWorld world;
    // setMember replaces the whole member. A merge could leave the fixture's level or state in
    // place, and the rows that omit one of them would test nothing.
    setMember(world.connection, pellanor::ResourceType::devicePower, windowPower, "power_state", power.toStdString());
    setMember(world.connection, pellanor::ResourceType::tamper, "71111111-0000-4000-8000-000000000004", "tamper_reports",
        tamper.toStdString());
    SensorsView view(*world.context, world.recorders);
    view.select(SysSensorSelection::device(window));
    QStringList found;
    // The first tile is the contact tile, which these rows don't change, so mid(1) skips it.
    for (const QString &tile : tiles(*view.page()).mid(1)) {
        const QString title = tile.section(u'=', 0, 0);
        auto *value = view.page()->findChild<QWidget *>(u"stat-"_s + title)->findChild<QLabel *>(u"value"_s);
        const bool red = value->palette().color(QPalette::WindowText) == Theme::color(Theme::red, value->palette());
        // The colour is added to the text, so one comparison of lists covers title, value, detail
        // and colour.
        found << tile + (red ? u" red"_s : u""_s);
    }
    QCOMPARE(found, shown);
}

void TestSensorDetails::batteryChartNeedsAChange()
{
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    // The reading taken when recording began is one point; a change makes two: still no line worth drawing.
    view.select(SysSensorSelection::device(hall));
    QVERIFY(!cards(*view.page()).contains(u"battery-card"_s));
    // Together with the first reading of 80 this makes two points, 70 two hours ago and 80 now.
    world.recorder().record({ .t = now - 7200, .r = hallPower, .k = Kind::battery, .v = 70 });
    view.refresh();
    QVERIFY(!cards(*view.page()).contains(u"battery-card"_s));
    // The third point brings the card: 70, then 75 ten minutes ago, then 80. Samples may be
    // recorded out of time order, as this one is older than the first reading.
    world.recorder().record({ .t = now - 600, .r = hallPower, .k = Kind::battery, .v = 75 });
    view.refresh();
    QVERIFY(cards(*view.page()).contains(u"battery-card"_s));
    // The four cards skipped are settings, motion, temperature and light, so the battery card
    // stands between them and the device card.
    QCOMPARE(cards(*view.page()).mid(4), (QStringList { u"battery-card"_s, u"device-card"_s }));
}

void TestSensorDetails::deviceFacts()
{
    ViewWorld world;
    // Gives the hall a connectivity service of its own. The device must list it as well, which the
    // next merge sees to.
    world.connection.bucket(pellanor::ResourceType::zigbeeConnectivity)
        .merge("z1", vrktest::json(R"({"id":"z1","type":"zigbee_connectivity","owner":{"rid":")" + hall
                                     + R"(","rtype":"device"},"status":"connectivity_issue","mac_address":"00:17:88:01:0b:aa:bb:cc"})"));
    // A merged list takes the place of the old one, so the motion service has to be named again
    // beside the new one. Without it the row with the motion service's id would have nothing to
    // show.
    world.connection.bucket(pellanor::ResourceType::device)
        .merge(hall, vrktest::json(R"({"services":[{"rid":"21111111-0000-4000-8000-000000000001","rtype":"motion"},
            {"rid":"z1","rtype":"zigbee_connectivity"}],"id_v1":"/sensors/7"})"));
    SensorsView view(*world.context, world.recorders);
    view.select(SysSensorSelection::device(hall));
    QWidget *facts = view.page()->findChild<QWidget *>(u"device-card"_s);
    QStringList values;
    // The values come in the order of the rows: model, firmware, motion service id, and the older
    // path from id_v1.
    for (auto *value : facts->findChildren<SysInfoValue *>()) {
        values << value->value();
    }
    QCOMPARE(values, (QStringList { u"Hue motion sensor \u00B7 SML001"_s, u"1.1.28573"_s, QString::fromStdString(hallMotion),
                         u"/sensors/7"_s }));
    QCOMPARE(facts->findChild<SysZigbeeStatus *>()->label(), u"Connectivity issue"_s);
    QCOMPARE(labelText(facts, u"mac"_s), u"00:17:88:01:0b:aa:bb:cc"_s);
    QCOMPARE(labelText(view.page(), u"place"_s), u"Hall \u00B7 Hue motion sensor"_s);
    // The address stands apart from the status beside it.
    view.resize(1100, 720);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto *badge = facts->findChild<SysZigbeeStatus *>();
    const auto *mac = facts->findChild<QLabel *>(u"mac"_s);
    // Visibility and positions are settled only when the window has been laid out, so the check is
    // repeated until it holds or times out.
    QTRY_VERIFY(mac->isVisible() && badge->isVisible());
    // The badge and the address may have different parents, so both are mapped to the card before
    // they are compared. The address must start at least 6 pixels after the badge ends.
    QVERIFY(mac->mapTo(facts, QPoint(0, 0)).x() >= badge->mapTo(facts, QPoint(badge->width(), 0)).x() + 6);
    view.hide();

    // Without product data or room: an empty model and line, a dashed firmware, an empty address.
    setMember(world.connection, pellanor::ResourceType::device, "11111111-0000-4000-8000-000000000005", "product_data", {});
    view.select(SysSensorSelection::device("11111111-0000-4000-8000-000000000005"));
    facts = view.page()->findChild<QWidget *>(u"device-card"_s);
    values.clear();
    for (auto *value : facts->findChildren<SysInfoValue *>()) {
        values << value->value();
    }
    // Just two rows are left. This device has no motion service and no id_v1 to show, so those
    // rows are absent rather than blank.
    QCOMPARE(values, (QStringList { QString(), u"\u2014"_s }));
    QCOMPARE(labelText(view.page(), u"place"_s), QString());
    QCOMPARE(labelText(facts, u"mac"_s), QString());
}

void TestSensorDetails::areaDetail()
{
    ViewWorld world;
    world.recorder().record({ .t = now - 3000, .r = convenience, .k = Kind::motion, .v = 1 });
    world.recorder().record({ .t = now - 2900, .r = convenience, .k = Kind::motion, .v = 0 });
    SensorsView view(*world.context, world.recorders);
    view.resize(1240, 1300);
    view.show();
    view.select(SysSensorSelection::area(area10));
    QWidget &page = *view.page();
    QCOMPARE(labelText(&page, u"title"_s), u"Area 10"_s);
    QCOMPARE(labelText(&page, u"group"_s), u"Hall"_s);
    QCOMPARE(page.findChild<SysPill *>(u"health"_s)->text(), u"Healthy"_s);
    QVERIFY(page.findChild<HueSwitch *>(u"area-enabled"_s)->isOn());
    // Both services, each with its own switch; the security one is off.
    QCOMPARE(headingOf(page.findChild<QWidget *>(u"convenience-card"_s)), u"Convenience"_s);
    QCOMPARE(headingOf(page.findChild<QWidget *>(u"security-card"_s)), u"Security"_s);
    QVERIFY(page.findChild<HueSwitch *>(u"convenience-enabled"_s)->isOn());
    QVERIFY(!page.findChild<HueSwitch *>(u"security-enabled"_s)->isOn());
    QCOMPARE(labelText(&page, u"convenience-last-change"_s), u"1 hr ago"_s);
    QCOMPARE(labelText(&page, u"security-last-change"_s), u"\u2014"_s);
    // Levels by the service's highest; modes that are text, labelled.
    auto *convenienceLevels = page.findChild<QComboBox *>(u"convenience-sensitivity"_s);
    // Levels count from 0, so three entries stand for 0 to 2 and five for 0 to 4. areaWrites picks
    // index 3 of the five and reads 3 back.
    QCOMPARE(convenienceLevels->count(), 3);
    QCOMPARE(convenienceLevels->currentText(), u"Medium"_s);
    QCOMPARE(page.findChild<QComboBox *>(u"security-sensitivity"_s)->count(), 5);
    auto *modes = page.findChild<QComboBox *>(u"convenience-algorithm"_s);
    QStringList offered;
    for (int i = 0; i < modes->count(); ++i) {
        offered << modes->itemText(i);
    }
    QCOMPARE(offered, (QStringList { u"Classic (PIR-like)"_s, u"Sensitive (radar-like)"_s, u"Wide area"_s }));
    QCOMPARE(modes->currentText(), u"Classic (PIR-like)"_s);
    QVERIFY(!page.findChild<QComboBox *>(u"security-algorithm"_s)); // no modes listed
    // Two participants: the lamp by its device, and a light the bridge no longer has.
    QCOMPARE(labelText(page.findChild<QWidget *>(u"participants-card"_s), u"participant-count"_s), u"2"_s);
    const auto rows = page.findChildren<QWidget *>(u"participant"_s);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->findChildren<QLabel *>().value(0)->text(), u"Lamp"_s);
    QVERIFY(rows[0]->findChild<QToolButton *>(u"identify"_s));
    QCOMPARE(rows[1]->findChildren<QLabel *>().value(0)->text(), u"Unknown device"_s);
    // A participant whose device can't be found has nothing to identify, so its row has no button.
    QVERIFY(!rows[1]->findChild<QToolButton *>(u"identify"_s));
    QCOMPARE(rows[1]->findChild<SysPill *>()->text(), u"Degraded"_s);
    // Dividers stand between rows, so two participants have one.
    QCOMPARE(page.findChildren<QFrame *>(u"divider"_s).size(), 1);
    vrktest::saveShot(view, u"sensors-area"_s);

    // Only a security service: one card and one lane; none at all: no card, an empty timeline.
    world.connection.bucket(pellanor::ResourceType::motionAreaConfiguration)
        .merge(area10, vrktest::json(R"({"services":[{"rid":")" + security + R"(","rtype":"security_area_motion"}]})"));
    view.refresh();
    // The convenience service itself is still in the store; its card goes because the area no
    // longer lists it.
    QVERIFY(!view.page()->findChild<QWidget *>(u"convenience-card"_s));
    QVERIFY(view.page()->findChild<QWidget *>(u"security-card"_s));
    auto *timeline = view.page()->findChild<SysMotionTimeline *>();
    QCOMPARE(timeline->sizeHint().height() > 0, true);
    // The second area is the bare case: no service cards, no group label, a health of "Unknown"
    // and a participant count of 0 rather than a missing one.
    view.select(SysSensorSelection::area("a1111111-0000-4000-8000-000000000002"));
    QVERIFY(!view.page()->findChild<QWidget *>(u"security-card"_s));
    QCOMPARE(view.page()->findChild<SysPill *>(u"health"_s)->text(), u"Unknown"_s);
    QVERIFY(!view.page()->findChild<QLabel *>(u"group"_s));
    QCOMPARE(labelText(view.page()->findChild<QWidget *>(u"participants-card"_s), u"participant-count"_s), u"0"_s);
}

void TestSensorDetails::areaWrites()
{
    ViewWorld world;
    SensorsView view(*world.context, world.recorders);
    view.select(SysSensorSelection::area(area10));
    using pellanor::ResourceType;
    toggle(view.page(), u"area-enabled"_s);
    QCOMPARE(enabledOf(world.connection, ResourceType::motionAreaConfiguration, area10), std::optional(false));
    // Switching the area off writes to the area alone, and its services keep their own setting.
    QCOMPARE(enabledOf(world.connection, ResourceType::convenienceAreaMotion, convenience), std::optional(true));
    view.refresh();
    QVERIFY(!view.page()->findChild<SysMotionDot *>()->isSensing());
    // The security service starts switched off, so the same key press turns it on. It can be
    // changed while its area is off.
    toggle(view.page(), u"security-enabled"_s);
    QCOMPARE(enabledOf(world.connection, ResourceType::securityAreaMotion, security), std::optional(true));
    view.refresh();
    auto *levels = view.page()->findChild<QComboBox *>(u"security-sensitivity"_s);
    // QComboBox emits activated() only when a user makes a choice, not for setCurrentIndex(), so
    // the test sets the index and then emits the signal itself.
    levels->setCurrentIndex(3);
    emit levels->activated(3);
    QCOMPARE(world.connection.bucket(ResourceType::securityAreaMotion).value(security)->findPath("sensitivity.sensitivity")->intValue(),
        std::optional<std::int64_t>(3));
    auto *modes = view.page()->findChild<QComboBox *>(u"convenience-algorithm"_s);
    // Index 1 is the entry shown as "Sensitive (radar-like)"; what is stored is the mode's own
    // name, not its label or its index.
    modes->setCurrentIndex(1);
    emit modes->activated(1);
    QCOMPARE(world.connection.bucket(ResourceType::convenienceAreaMotion).value(convenience)->find("algorithm_mode")->stringValue(),
        std::optional<std::string>("mimic_radar"));
    // The button points the system navigator at the area, and the id and the type must both be
    // right to find it.
    view.page()->findChild<QToolButton *>(u"reveal"_s)->click();
    QCOMPARE(world.model.model->systemNavigator().browserTarget()->rid, area10);
    QCOMPARE(world.model.model->systemNavigator().browserTarget()->rtype, ResourceType::motionAreaConfiguration);
}

void TestSensorDetails::homeDetail()
{
    ViewWorld world;
    world.recorder().record({ .t = now - 5000, .r = groupedLight, .k = Kind::lux, .v = 0 });
    world.recorder().record({ .t = now - 3000, .r = groupedLight, .k = Kind::lux, .v = 250 });
    world.recorder().record({ .t = now - 2000, .r = detailsGroupedMotion, .k = Kind::motion, .v = 1 });
    SensorsView view(*world.context, world.recorders);
    view.resize(1100, 1000);
    view.show();
    view.select(SysSensorSelection::home());
    QWidget &page = *view.page();
    // Each grouped card carries its service's id in its object name, which is how the test tells
    // the two apart.
    QCOMPARE(cards(page),
        (QStringList { u"grouped-"_s + QString::fromStdString(detailsGroupedMotion),
            u"grouped-"_s + QString::fromStdString(groupedLight) }));
    auto *motion = page.findChild<QWidget *>(u"grouped-"_s + QString::fromStdString(detailsGroupedMotion));
    QCOMPARE(headingOf(motion), u"Grouped motion \u2014 Home"_s);
    QCOMPARE(motion->findChild<SysPill *>(u"state"_s)->text(), u"Motion"_s);
    auto *light = page.findChild<QWidget *>(u"grouped-"_s + QString::fromStdString(groupedLight));
    QCOMPARE(headingOf(light), u"Grouped light level \u2014 Kitchen"_s);
    QCOMPARE(labelText(light, u"reading"_s), u"1,000 lx"_s);
    vrktest::saveShot(view, u"sensors-home"_s);

    // A plain motion value beside no report reads "Clear"; an owner without an id reads "Home"; no level, a dash.
    setMember(
        world.connection, pellanor::ResourceType::groupedMotion, detailsGroupedMotion, "owner", R"({"rtype":"room"})");
    setMember(
        world.connection, pellanor::ResourceType::groupedMotion, detailsGroupedMotion, "motion", R"({"motion":true})");
    // The level is a text where a number belongs, so it counts as no reading and the page must
    // show a dash instead of failing.
    setMember(world.connection, pellanor::ResourceType::groupedLightLevel, groupedLight, "light",
        R"({"light_level_report":{"light_level":"bright"}})");
    view.refresh();
    // The cards are looked up again after the refresh, as the earlier pointers belong to the page
    // from before it.
    motion = view.page()->findChild<QWidget *>(u"grouped-"_s + QString::fromStdString(detailsGroupedMotion));
    QCOMPARE(motion->findChild<SysPill *>(u"state"_s)->text(), u"Clear"_s);
    QCOMPARE(headingOf(motion), u"Grouped motion \u2014 Home"_s);
    QCOMPARE(labelText(view.page(), u"reading"_s), u"\u2014"_s);
    QVERIFY(view.page()->findChild<HueSwitch *>(u"enabled-"_s + QString::fromStdString(detailsGroupedMotion))->isOn());

    toggle(view.page(), u"enabled-"_s + QString::fromStdString(groupedLight));
    QCOMPARE(enabledOf(world.connection, pellanor::ResourceType::groupedLightLevel, groupedLight), std::optional(false));
    view.refresh();
    // After the refresh the switch takes its state from the store, so this checks the way back
    // from the stored value to the page.
    QVERIFY(!view.page()->findChild<HueSwitch *>(u"enabled-"_s + QString::fromStdString(groupedLight))->isOn());
}

void TestSensorDetails::textsInEachLocale_data()
{
    // The texts stand in the order in which textsInEachLocale collects them, and the two lists
    // must be kept in step.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("texts");
    // Temperatures and small light levels take one decimal after a point in every locale; larger light levels and
    // the sample count group their digits as the locale does.
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany)
                           << QStringList { u"15:04:05"_s, u"21.5\u00B0C"_s, u"1.234 lx"_s, u"4.2 lx"_s,
                                  u"1.316 samples recorded locally (kept 30 days)"_s, u"21.5\u00B0C"_s, u"100 lx"_s };
    // This locale uses Fahrenheit and a 12-hour clock: 21.5 * 9 / 5 + 32 is 70.7.
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                           << QStringList { u"3:04:05 PM"_s, u"70.7\u00B0F"_s, u"1,234 lx"_s, u"4.2 lx"_s,
                                  u"1,316 samples recorded locally (kept 30 days)"_s, u"70.7\u00B0F"_s, u"100 lx"_s };
    // The C locale groups the digits of a light level but not those of the sample count.
    QTest::newRow("C") << QLocale::c()
                       << QStringList { u"15:04:05"_s, u"21.5\u00B0C"_s, u"1,234 lx"_s, u"4.2 lx"_s,
                              u"1316 samples recorded locally (kept 30 days)"_s, u"21.5\u00B0C"_s, u"100 lx"_s };
}

// What the screen writes with numbers and times: a trigger's time of day keeps its AM/PM, the readings and counts
// take the locale's separators and unit.
void TestSensorDetails::textsInEachLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, texts);
    // Set before the view is built, because the page writes its texts then; cleanup() puts the
    // default back.
    QLocale::setDefault(locale);
    // The time is built in the local time zone, so it reads 15:04:05 wherever the test runs.
    const double afternoon = static_cast<double>(QDateTime(QDate(2025, 6, 15), QTime(15, 4, 5)).toSecsSinceEpoch());
    ViewWorld world;
    for (int i = 0; i < 1234; ++i) {
        // These samples bring the count to 1,316: ViewWorld records 66, this loop 1,234 and the
        // line after it one, which is 1,301, and the other 15 are the recorder's first readings.
        world.recorder().record({ .t = now - 7000 + i, .r = hallLight, .k = Kind::lux, .v = 1000.0 + i });
    }
    world.recorder().record({ .t = now - 5, .r = hallLight, .k = Kind::lux, .v = 4.25 });
    SensorsView view(*world.context, world.recorders);
    // Nothing has been selected, so the count and the tiles come from the page the view opens
    // with. The hall's tile shows the stored 100 lx, not the 4.25 just recorded, since it reads
    // the resource and not the history.
    const QStringList found { SensorUI::triggerTime(afternoon, afternoon + 60), SysFormat::temperature(21.5),
        SysFormat::lux(1234.4), SysFormat::lux(4.25), labelText(view.page(), u"history-count"_s),
        labelText(view.page()->findChild<QWidget *>(u"tile-"_s + QString::fromStdString(hall)), u"temperature"_s),
        labelText(view.page()->findChild<QWidget *>(u"tile-"_s + QString::fromStdString(hall)), u"lux"_s) };
    QCOMPARE(found, texts);
}

// A trigger of today reads as a time of day; one of another day, yesterday or two years ago, carries its date.
void TestSensorDetails::triggerTimesOffTodayCarryTheirDate()
{
    const QDateTime evening(QDate(2026, 12, 19), QTime(21, 3, 55));
    const auto at = [](const QDateTime &time) { return static_cast<double>(time.toSecsSinceEpoch()); };
    // The second argument of triggerTime is the present moment, here a minute after the trigger.
    const double today = at(evening.addSecs(60));
    QCOMPARE(SensorUI::triggerTime(at(evening), today), u"21:03:55"_s);
    QCOMPARE(SensorUI::triggerTime(at(evening.addDays(-1)), today), u"18 Dec 2026, 21:03:55"_s);
    // Day and month are the same as today's, so only a comparison that includes the year finds
    // this one to be another day.
    QCOMPARE(SensorUI::triggerTime(at(evening.addYears(-2)), today), u"19 Dec 2024, 21:03:55"_s);
    // This trigger is 21 hours old but falls on the same calendar day, so it has no date.
    // Yesterday's above is only three hours older and has one.
    QCOMPARE(SensorUI::triggerTime(at(QDateTime(QDate(2026, 12, 19), QTime(0, 0, 1))), today), u"00:00:01"_s);
}

VRK_TEST_MAIN(TestSensorDetails)
#include "TestSensorDetails.moc"

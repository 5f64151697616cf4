/*
 * Loads a fixed JSON list of bridge resources into an offline BridgeConnection and checks the
 * switch list drawn from it: which devices count as switches, how they and their buttons are
 * sorted, and where ids, battery and model come from. It also checks which behaviour instances
 * belong to a switch or to one of its buttons, and the date and subtitle shown with it. init()
 * builds a fresh connection before each test function and cleanup() drops it, so no test depends
 * on another's state. reportTimes() leaves the connection aside and builds its switch by hand, so
 * that the text in the row alone decides the date.
 */
#include <QTest>

#include "features/automation/switches/AutoSwitchInfo.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/BehaviorRecords.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/AppWorld.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using vantrelisk::AutoSwitchInfo;
namespace AutoHueAppBehaviors = vantrelisk::AutoHueAppBehaviors;
namespace SwitchIcon = vantrelisk::SwitchIcon;

namespace
{

// Two devices named "Hall" (ids out of name order), a dimmer in a room with an unnumbered button listed first, a
// device whose only button does not decode, a dial with no button and no name of its own, and a plain light.
const char *switchResources = R"([
  {"id": "dev-z", "type": "device", "id_v1": "/sensors/9", "metadata": {"name": "Hall"},
   "services": [{"rid": "btn-missing", "rtype": "button"}]},
  {"id": "dev-a", "type": "device", "metadata": {"name": "Hall"}, "product_data": {"model_id": "ROM001", "product_name": "Hue smart button"},
   "services": [{"rid": "btn-a1", "rtype": "button"}]},
  {"id": "dev-dim", "type": "device", "id_v1": "/sensors/40", "metadata": {"name": "Living dimmer"},
   "product_data": {"model_id": "RWL021", "product_name": "Hue dimmer switch"},
   "services": [{"rid": "btn-none", "rtype": "button"}, {"rid": "btn-2", "rtype": "button"}, {"rid": "btn-1", "rtype": "button"},
                {"rid": "pow-1", "rtype": "device_power"}]},
  {"id": "dev-dial", "type": "device", "product_data": {"product_name": "Hue tap dial switch"},
   "services": [{"rid": "rot-1", "rtype": "relative_rotary"}]},
  {"id": "dev-light", "type": "device", "metadata": {"name": "Alpha lamp"}, "services": [{"rid": "l-1", "rtype": "light"}]},
  {"id": "btn-a1", "type": "button", "owner": {"rid": "dev-a", "rtype": "device"}, "metadata": {"control_id": 1}},
  {"id": "btn-none", "type": "button", "id_v1": "/sensors/41", "owner": {"rid": "dev-dim", "rtype": "device"},
   "button": {"button_report": {"updated": "2024-03-05T07:08:09.123Z", "event": "short_release"}}},
  {"id": "btn-1", "type": "button", "id_v1": "/sensors/40", "owner": {"rid": "dev-dim", "rtype": "device"}, "metadata": {"control_id": 1},
   "button": {"button_report": {"updated": "2024-03-04T23:00:00+02:00", "event": "initial_press"}}},
  {"id": "btn-2", "type": "button", "owner": {"rid": "dev-dim", "rtype": "device"}, "metadata": {"control_id": 2},
   "button": {"button_report": {"updated": "not a date", "event": "initial_press"}}},
  {"id": "rot-1", "type": "relative_rotary", "owner": {"rid": "dev-dial", "rtype": "device"}},
  {"id": "pow-1", "type": "device_power", "owner": {"rid": "dev-dim", "rtype": "device"},
   "power_state": {"battery_level": 64, "battery_state": "normal"}},
  {"id": "room-1", "type": "room", "id_v1": "/groups/1", "metadata": {"name": "Living room", "archetype": "living_room"},
   "children": [{"rid": "dev-dim", "rtype": "device"}, {"rid": "dev-a", "rtype": "device"}]},
  {"id": "beh-device", "type": "behavior_instance", "metadata": {"name": "A"}, "configuration": {"source": {"rid": "dev-dim"}}},
  {"id": "beh-button", "type": "behavior_instance", "metadata": {"name": "B"}, "dependees": [{"target": {"rid": "btn-2"}}]},
  {"id": "beh-dial", "type": "behavior_instance", "metadata": {"name": "C"}, "configuration": {"rotary": "rot-1"}},
  {"id": "beh-empty", "type": "behavior_instance", "metadata": {"name": "D"}}
])";

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// members.
std::vector<std::string> switchIDs(const std::vector<AutoSwitchInfo> &infos)
{
    std::vector<std::string> out;
    for (const AutoSwitchInfo &info : infos) {
        out.push_back(info.id());
    }
    return out;
}

std::vector<std::string> behaviourIDs(const std::vector<BehaviorInstance> &instances)
{
    std::vector<std::string> out;
    for (const BehaviorInstance &instance : instances) {
        out.push_back(instance.id);
    }
    return out;
}

// Returns a reference into `infos`, so the list must outlive the result; the tests hold it in a
// local named `all` for that reason.
const AutoSwitchInfo &findSwitch(const std::vector<AutoSwitchInfo> &infos, const std::string &id)
{
    for (const AutoSwitchInfo &info : infos) {
        if (info.id() == id) {
            return info;
        }
    }
    // qFatal ends the program, so no return is needed here and a caller never gets a reference to
    // nothing.
    qFatal("no switch %s", id.c_str());
}

}

class TestAutoSwitchInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void inventory();
    void related();
    void lastPressedAndSubtitle();
    void reportTimes_data();
    void reportTimes();

private:
    // Declared before the connection that is built with it: members are destroyed in reverse
    // order, so the clock is still there while the connection goes.
    ManualClock m_clock;
    std::unique_ptr<BridgeConnection> m_bridge;
};

void TestAutoSwitchInfo::init()
{
    m_bridge = std::make_unique<BridgeConnection>(
        vrktest::bridgeInfo("HOME", "Home"), vrktest::keyFor("HOME"), nullptr, m_clock);
    // Both the parse result and the array are dereferenced directly, so switchResources must stay
    // well-formed JSON with an array at the top.
    m_bridge->loadOffline(*JSONValue::parse(switchResources)->asArray());
}

void TestAutoSwitchInfo::cleanup()
{
    // The connection goes first, so that anything its destruction posts is already queued when the
    // drain runs.
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestAutoSwitchInfo::inventory()
{
    // The sort keys are Hall, Hall, Hue tap dial switch and Living dimmer. "Alpha lamp" would lead
    // the list if the light were let in. dev-z counts as a switch through its service entry alone,
    // although no resource btn-missing exists.
    const auto all = AutoSwitchInfo::all(*m_bridge);
    // Equal names by id; the nameless dial sorts under its product name; the light is no switch.
    QCOMPARE(switchIDs(all), (std::vector<std::string> { "dev-a", "dev-z", "dev-dial", "dev-dim" }));

    // The device names its buttons as btn-none, btn-2, btn-1. Sorting by control id gives 1 before
    // 2, and the button without a control id goes ahead of both.
    const AutoSwitchInfo &dimmer = findSwitch(all, "dev-dim");
    std::vector<std::string> buttonIDs;
    for (const ButtonResource &button : dimmer.buttons) {
        buttonIDs.push_back(button.id);
    }
    QCOMPARE(buttonIDs, (std::vector<std::string> { "btn-none", "btn-1", "btn-2" }));
    // Two ids for three buttons: the one without a number adds nothing, not even a 0.
    QCOMPARE(dimmer.controlIDs(), (std::vector<int> { 1, 2 }));
    QCOMPARE(dimmer.v1SensorID, std::optional<std::string>("41")); // the first sorted button's classic id
    // The level comes from pow-1, which the device reaches through its device_power service.
    QCOMPARE(dimmer.power->powerState->batteryLevel, std::optional<std::int64_t>(64));
    QCOMPARE(dimmer.model.shape, SwitchModel::Shape::dimmer);

    const AutoSwitchInfo &undecoded = findSwitch(all, "dev-z");
    // The service entry points at a button that is not among the resources, so the switch stays
    // listed but has no buttons.
    QVERIFY(undecoded.buttons.empty());
    QVERIFY(undecoded.controlIDs().empty());
    QCOMPARE(undecoded.v1SensorID, std::optional<std::string>("9")); // the device's own
    // With no product data there is no model id to look up, so the model is the one given for an
    // absent id and zero buttons.
    QCOMPARE(undecoded.model, SwitchModel::forModel(std::nullopt, 0));

    const AutoSwitchInfo &dial = findSwitch(all, "dev-dial");
    QCOMPARE(dial.rotaryIDs, (std::vector<std::string> { "rot-1" }));
    QVERIFY(!dial.v1SensorID);
    QVERIFY(!dial.power);
    // The smart button's first button has no classic id, and neither has the device.
    QVERIFY(!findSwitch(all, "dev-a").v1SensorID);
}

// An instance can be tied to a switch in several places: beh-device names the device as its
// source, beh-button names btn-2 as a dependee's target, and beh-dial names the rotary service
// under a configuration key. beh-empty names nothing and must never appear.
void TestAutoSwitchInfo::related()
{
    const auto all = AutoSwitchInfo::all(*m_bridge);
    const AutoSwitchInfo &dimmer = findSwitch(all, "dev-dim");
    QCOMPARE(behaviourIDs(AutoHueAppBehaviors::related(dimmer, *m_bridge)),
        (std::vector<std::string> { "beh-device", "beh-button" }));
    // One button: an instance naming only the device does not count.
    QCOMPARE(behaviourIDs(AutoHueAppBehaviors::related(dimmer, *m_bridge, &dimmer.buttons[2])),
        (std::vector<std::string> { "beh-button" }));
    // Index 1 is btn-1 in the sorted order. No instance names it, and beh-device, which names the
    // whole dimmer, must not stand in for it.
    QVERIFY(AutoHueAppBehaviors::related(dimmer, *m_bridge, &dimmer.buttons[1]).empty());
    QCOMPARE(behaviourIDs(AutoHueAppBehaviors::related(findSwitch(all, "dev-dial"), *m_bridge)),
        (std::vector<std::string> { "beh-dial" }));
}

// The latest readable report among a switch's buttons wins. For the dimmer that is btn-none's, on
// 5 March at 07:08:09 with the fraction cut off; btn-1's is from the evening before, and btn-2's
// "not a date" is passed over without spoiling the result.
void TestAutoSwitchInfo::lastPressedAndSubtitle()
{
    const auto all = AutoSwitchInfo::all(*m_bridge);
    // The zone after the seconds is dropped: 23:00 "+02:00" reads as 23:00 UTC, earlier than the other report.
    QCOMPARE(SwitchIcon::lastPressed(findSwitch(all, "dev-dim")),
        std::optional(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC)));
    // btn-a1 carries no report at all, so there is no date.
    QVERIFY(!SwitchIcon::lastPressed(findSwitch(all, "dev-a")));

    // The subtitle joins the room's name and the product name. The dial is in no room and shows
    // the product alone, and dev-z has neither, which leaves an empty string without a stray
    // separator.
    QCOMPARE(SwitchIcon::subtitle(findSwitch(all, "dev-dim"), *m_bridge), u"Living room · Hue dimmer switch"_s);
    QCOMPARE(SwitchIcon::subtitle(findSwitch(all, "dev-dial"), *m_bridge), u"Hue tap dial switch"_s);
    QCOMPARE(SwitchIcon::subtitle(findSwitch(all, "dev-z"), *m_bridge), QString());
}

void TestAutoSwitchInfo::reportTimes_data()
{
    QTest::addColumn<QString>("updated");
    QTest::addColumn<QDateTime>("expected");
    // The first three rows share this one moment because only the text up to the seconds counts.
    // Were "-05:00" applied, the zone row would give 12:08:09 UTC instead.
    const QDateTime seven(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC);
    QTest::newRow("fraction") << u"2024-03-05T07:08:09.123Z"_s << seven;
    QTest::newRow("zone") << u"2024-03-05T07:08:09-05:00"_s << seven;
    QTest::newRow("bare") << u"2024-03-05T07:08:09"_s << seven;
    // A date without a time is not taken as midnight; it counts as unreadable, like the garbage
    // row.
    QTest::newRow("short") << u"2024-03-05"_s << QDateTime();
    QTest::newRow("garbage") << u"yesterday"_s << QDateTime();
}

void TestAutoSwitchInfo::reportTimes()
{
    QFETCH(QString, updated);
    QFETCH(QDateTime, expected);
    AutoSwitchInfo info;
    ButtonResource button;
    // The state has to exist before a report can be set through it on the next line.
    button.button = ButtonResource::State {};
    button.button->buttonReport = ButtonResource::Report { updated.toStdString(), "short_release" };
    info.buttons.push_back(button);
    const auto date = SwitchIcon::lastPressed(info);
    // A missing date becomes an invalid QDateTime here, which is what the rows for unreadable text
    // expect.
    QCOMPARE(date.value_or(QDateTime()), expected);
}

VRK_TEST_GUILESS_MAIN(TestAutoSwitchInfo)
#include "TestAutoSwitchInfo.moc"

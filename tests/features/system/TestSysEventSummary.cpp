/*
 * Tests the short texts that summarise bridge events. describe combines the kind of event with its
 * payload, detail works on the payload alone and returns nothing when it has no phrase for it, and
 * name labels a resource from what a connection holds. The describe table covers the fallbacks in
 * turn: phrases for the type, then the enabled flag, then the sorted names of changed members, and
 * finally plain "updated". Number formats depend on the default locale, which is fixed before the
 * first row.
 */
#include <QLocale>
#include <QTest>

#include "features/system/SysEventSummary.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/AppWorld.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using Kind = pellanor::HueEvent::Kind;
using pellanor::ResourceType;

// Lets the enum be stored in a test data column. The macro specialises a global Qt template, so it
// has to stay outside any namespace.
Q_DECLARE_METATYPE(Kind)

class TestSysEventSummary final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void describe_data();
    void describe();
    void detailWithoutPhrases_data();
    void detailWithoutPhrases();
    void names();
};

void TestSysEventSummary::initTestCase()
{
    // Expected texts such as "1,000 lx" need this grouping sign and decimal point whatever the
    // machine is set to.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestSysEventSummary::describe_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("summary");
    auto row = [](const char *name, Kind kind, const char *data, const QString &summary) {
        QTest::newRow(name) << kind << QString::fromUtf8(data) << summary;
    };
    // Lights: halves round away from zero; kelvin wins over xy unless the mirek is marked invalid.
    row("off, half brightness", Kind::update, R"({"type":"light","on":{"on":false},"dimming":{"brightness":49.5}})",
        u"off, 50%"_s);
    // Kelvin is one million divided by the mirek: 1000000 / 366 is 2732.2, shown as 2732.
    row("mirek 366", Kind::update, R"({"type":"light","color_temperature":{"mirek":366}})", u"2732 K"_s);
    // Zero must not be divided by; the expected result is the one a mirek of 1 would give.
    row("mirek 0", Kind::update, R"({"type":"light","color_temperature":{"mirek":0}})", u"1000000 K"_s);
    // A value this large gives no usable temperature, so the phrase is dropped and the member name
    // is reported instead.
    row("mirek huge", Kind::update, R"({"type":"light","color_temperature":{"mirek":1e300}})", u"changed color_temperature"_s);
    // Coordinates are shown with three decimals, so 0.3131 becomes 0.313.
    row("invalid mirek gives xy", Kind::update,
        R"({"type":"light","color_temperature":{"mirek":366,"mirek_valid":false},"color":{"xy":{"x":0.3131,"y":0.329}}})",
        u"colour 0.313, 0.329"_s);
    row("kelvin and xy", Kind::update,
        R"({"type":"grouped_light","color_temperature":{"mirek":366,"mirek_valid":true},"color":{"xy":{"x":0.3,"y":0.3}}})",
        u"2732 K"_s);
    // Brightness is not forced into an integer type: 1e20 is beyond 64 bits and still printed in
    // full.
    row("huge brightness", Kind::update, R"({"type":"light","dimming":{"brightness":1e20}})",
        u"100000000000000000000%"_s);
    // The phrases come in a fixed order, not that of the payload. When both effect members are
    // present effects_v2 wins, so candle is shown and fire is not.
    row("every light phrase", Kind::update,
        R"({"type":"light","gradient":{"points":[{},{}]},"effects_v2":{"status":{"effect":"candle"}},
            "effects":{"status":"fire"},"timed_effects":{"status":"no_effect"},"dynamics":{"status":"dynamic_palette"},
            "mode":"normal","signaling":{"status":{"signal":"on_off"}}})",
        u"gradient (2 points), effect candle, timed effect ended, dynamic palette, mode normal, signal on_off"_s);
    // The same no_effect value reads "no effect" here but "timed effect ended" for a timed effect,
    // and a dynamics status of none adds no phrase.
    row("no effect, no dynamics, streaming", Kind::update,
        R"({"type":"light","effects":{"status":"no_effect"},"timed_effects":{"status":"sunrise"},"dynamics":{"status":"none"},"mode":"streaming"})",
        u"no effect, timed sunrise, streaming"_s);
    // Keys when nothing is said.
    row("only bookkeeping keys", Kind::update,
        R"({"id":"a","type":"bridge","owner":{},"id_v1":"/x","service_id":1})", u"updated"_s);
    // The id is left out of the list because it identifies the resource and is no change; the
    // other names are sorted.
    row("changed keys sorted", Kind::update, R"({"zeta":1,"alpha":2,"id":"x"})", u"changed alpha, zeta"_s);
    row("not an object", Kind::update, R"([1,2])", u"updated"_s);
    // An added resource carries its detail after a dash; without any detail, as for the bridge
    // below, the word stands alone.
    row("added light", Kind::add, R"({"id":"l","type":"light","on":{"on":true}})", u"added \u2014 on"_s);
    row("added bridge", Kind::add, R"({"id":"b","type":"bridge"})", u"added"_s);
    // The payload still says the light is on, but for a removal it is ignored.
    row("removed", Kind::delete_, R"({"id":"l","type":"light","on":{"on":true}})", u"removed"_s);
    row("error text", Kind::error, R"({"error":"bridge busy"})", u"error: bridge busy"_s);
    // The error member is a number, which is not converted to text.
    row("error without text", Kind::error, R"({"error":5})", u"error"_s);
    // Groups, scenes, devices.
    row("room", Kind::update, R"({"type":"room","children":null,"metadata":{"name":"Den"}})",
        u"members changed, named \u201CDen\u201D"_s);
    row("scene active wins over recall", Kind::update,
        R"({"type":"scene","status":{"active":"static","last_recall":"2024"}})", u"active (static)"_s);
    // The actions array is empty and still reported: that the member is present is what counts.
    row("scene recalled", Kind::update, R"({"type":"scene","status":{"last_recall":"x"},"actions":[]})",
        u"recalled, actions changed"_s);
    row("scene inactive", Kind::update, R"({"type":"scene","status":{"active":"inactive"}})", u"inactive"_s);
    row("smart scene", Kind::update, R"({"type":"smart_scene","state":"active"})", u"active"_s);
    row("device", Kind::update, R"({"type":"device","metadata":{"name":"Desk"},"product_data":{"name":"Bloom"}})",
        u"named \u201CDesk\u201D, Bloom"_s);
    // The level is cut, not rounded, so 12.9 gives 12, unlike brightness, where 49.5 gives 50. The
    // state is added here for low but omitted for normal in the next row.
    row("battery low", Kind::update,
        R"({"type":"device_power","power_state":{"battery_level":12.9,"battery_state":"low"}})", u"battery 12%, low"_s);
    row("battery normal", Kind::update,
        R"({"type":"device_power","power_state":{"battery_level":80,"battery_state":"normal"}})", u"battery 80%"_s);
    // The level has to fit a 64-bit integer. 1e30 does not, so there is no phrase and the member
    // name is used.
    row("battery beyond 64 bits", Kind::update, R"({"type":"device_power","power_state":{"battery_level":1e30}})",
        u"changed power_state"_s);
    row("zigbee one-way", Kind::update, R"({"type":"zigbee_connectivity","status":"unidirectional_incoming"})",
        u"one-way"_s);
    // A status without wording of its own is shown as it is, with underscores turned into spaces.
    row("zgp other status", Kind::update, R"({"type":"zgp_connectivity","status":"weird_state"})", u"weird state"_s);
    row("discovery", Kind::update, R"({"type":"zigbee_device_discovery","status":"active"})", u"searching"_s);
    row("firmware", Kind::update, R"({"type":"device_software_update","state":"no_update"})", u"up to date"_s);
    // Sensors.
    row("motion and sensitivity", Kind::update,
        R"({"type":"motion","motion":{"motion":false,"motion_report":{"motion":true}},"sensitivity":{"sensitivity":2},"algorithm_mode":"x"})",
        u"motion detected, sensitivity 2"_s);
    // The algorithm is mentioned only when nothing else is: the row above also carries
    // algorithm_mode, but its motion and sensitivity phrases displace it.
    row("motion algorithm alone", Kind::update, R"({"type":"camera_motion","algorithm_mode":"fast"})",
        u"algorithm fast"_s);
    // The nested report wins over the outer value, so 21.5 is shown and not 19.
    row("temperature", Kind::update,
        R"({"type":"temperature","temperature":{"temperature":19,"temperature_report":{"temperature":21.5}}})",
        u"21.5\u00B0C"_s);
    // Lux is 10 to the power of (level - 1) / 10000: for 20000 that is 10^1.9999, about 99.98,
    // shown as 100.
    row("light level 20000", Kind::update, R"({"type":"light_level","light":{"light_level":20000}})", u"100 lx"_s);
    row("light level 30000", Kind::update, R"({"type":"grouped_light_level","light":{"light_level_report":{"light_level":30000}}})",
        u"1,000 lx"_s);
    // Level 1 gives 10^0, exactly 1 lux; small values keep one decimal.
    row("light level 1", Kind::update, R"({"type":"light_level","light":{"light_level":1}})", u"1.0 lx"_s);
    row("button", Kind::update, R"({"type":"button","button":{"button_report":{"event":"long_release"}}})",
        u"long release"_s);
    row("rotary", Kind::update,
        R"({"type":"relative_rotary","relative_rotary":{"rotary_report":{"action":"repeat","rotation":{"direction":"counter_clock_wise","steps":30}}}})",
        u"repeat counter clock wise 30 steps"_s);
    // The report is found under last_event but has neither action nor rotation. The summary is
    // then empty text, not "changed relative_rotary".
    row("rotary without parts", Kind::update, R"({"type":"relative_rotary","relative_rotary":{"last_event":{}}})",
        QString());
    // The wording follows the door rather than the sensor: contact means closed and no_contact
    // means open.
    row("contact closed", Kind::update, R"({"type":"contact","contact_report":{"state":"contact"}})", u"closed"_s);
    row("contact open", Kind::update, R"({"type":"contact","contact_report":{"state":"no_contact"}})", u"open"_s);
    // Only the last report in the list counts, so the earlier tampered entry does not show.
    row("tamper last report", Kind::update,
        R"({"type":"tamper","tamper_reports":[{"state":"tampered"},{"state":"not_tampered"}]})", u"not tampered"_s);
    row("streaming", Kind::update, R"({"type":"entertainment_configuration","status":"inactive"})",
        u"streaming inactive"_s);
    row("behaviour instance", Kind::update, R"({"type":"behavior_instance","enabled":false,"status":"errored"})",
        u"disabled, errored"_s);
    row("motion area", Kind::update, R"({"type":"motion_area_configuration","health":"healthy","enabled":true})",
        u"health healthy, enabled"_s);
    // Types without phrases fall back to "enabled".
    row("unknown type enabled", Kind::update, R"({"type":"future_thing","enabled":true})", u"enabled"_s);
    // The type has phrases, but its contact_report is absent, so the enabled flag is used as for
    // an unknown type.
    row("known type without phrase", Kind::update, R"({"type":"contact","enabled":false})", u"disabled"_s);
}

void TestSysEventSummary::describe()
{
    QFETCH(Kind, kind);
    QFETCH(QString, data);
    QFETCH(QString, summary);
    QCOMPARE(SysEventSummary::describe(vrktest::json(data.toStdString()), kind), summary);
}

void TestSysEventSummary::detailWithoutPhrases_data()
{
    QTest::addColumn<QString>("data");
    // There is no last report to read in an empty list, and that must give no detail rather than
    // fail.
    QTest::newRow("empty tamper list") << u"{\"type\":\"tamper\",\"tamper_reports\":[]}"_s;
    QTest::newRow("bridge") << u"{\"type\":\"bridge\",\"id\":\"b\"}"_s;
    // Values of the wrong JSON kind are not converted: 1 is not taken as true, nor a string as a
    // brightness.
    QTest::newRow("wrong kinds") << u"{\"type\":\"light\",\"on\":{\"on\":1},\"dimming\":{\"brightness\":\"x\"}}"_s;
    QTest::newRow("type not a string") << u"{\"type\":4,\"enabled\":\"yes\"}"_s;
}

void TestSysEventSummary::detailWithoutPhrases()
{
    QFETCH(QString, data);
    // Having no phrase is reported as nullopt, which lets describe tell it apart from a detail and
    // choose its own fallback.
    QCOMPARE(SysEventSummary::detail(vrktest::json(data.toStdString())), std::nullopt);
}

void TestSysEventSummary::names()
{
    // A resource without a name of its own borrows one through its owner, so the buttons below
    // both point at dev-1.
    pellanor::BridgeConnection bridge(vrktest::bridgeInfo("b1", "Bridge"), vrktest::keyFor("b1"));
    bridge.loadOffline(vrktest::json(R"([
        {"id":"dev-1","type":"device","metadata":{"name":"Hallway dimmer"},"services":[{"rid":"btn-3","rtype":"button"}]},
        {"id":"btn-3","type":"button","owner":{"rid":"dev-1","rtype":"device"},"metadata":{"control_id":3}},
        {"id":"btn-big","type":"button","owner":{"rid":"dev-1","rtype":"device"},"metadata":{"control_id":1e40}},
        {"id":"home-1","type":"bridge_home","children":[]}
    ])")
                           .arrayValue()
                           .value());
    QCOMPARE(SysEventSummary::name({ "btn-3", ResourceType::button }, bridge), u"Hallway dimmer \u00B7 Button 3"_s);
    // The control id 1e40 fits no integer, so the number is left off and only the owner's name
    // remains.
    QCOMPARE(SysEventSummary::name({ "btn-big", ResourceType::button }, bridge), u"Hallway dimmer"_s);
    // This resource has neither name nor owner and gets a fixed label.
    QCOMPARE(SysEventSummary::name({ "home-1", ResourceType::bridgeHome }, bridge), u"Home"_s);
    QCOMPARE(SysEventSummary::name({ "dev-1", ResourceType::device }, bridge), u"Hallway dimmer"_s);
    // A resource the store does not hold is named by its type.
    QCOMPARE(SysEventSummary::name({ "gone", ResourceType::groupedLight }, bridge), u"Grouped Light"_s);
}

VRK_TEST_MAIN(TestSysEventSummary)
#include "TestSysEventSummary.moc"

/*
 * Pins down the exact wording that V1Describer gives to conditions, actions, schedules, button
 * events, light states and whole rules. Many of the tests describe one input against the constant
 * snapshot home and flatten the phrases with written, so that the kind of each phrase is compared
 * along with its text. Names come from home, and an id it lacks reads as deleted unless isRead
 * says that its list was never loaded. Light states, durations and address stripping go through
 * static functions that need no snapshot. The last tests check that a key in a schedule's command
 * stays out of the text and that numbers ignore the locale.
 */
#include <QTest>

#include "pellanor/v1/V1Describer.h"
#include "pellanor/v1/V1TestSupport.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using v1test::json;

namespace
{

// Phrases as "t:When |n:Hall": one text and one name phrase.
QString written(const V1Phrases &list)
{
    QStringList pieces;
    for (const V1Phrase &phrase : list) {
        // The kind is used as an index into "tnvw", so the order of the enum's values matters: 0
        // gives t, 1 n, 2 v and 3 w. The expected strings use w where a name could not be found,
        // as for deleted or missing things. A new kind needs a letter here, or the index runs past
        // the end.
        pieces.append(QString(u"tnvw"_qs.at(int(phrase.kind))) + u':' + QString::fromStdString(phrase.string));
    }
    return pieces.join(u'|');
}

// The rows depend on what is absent as much as on what is present: sensors 7 and 99 and scene
// "zzz" are left out so that they read as deleted. The dimmer's modelid matters too, since the
// button labels such as On and Off are expected only for this known switch. Adding or renaming an
// entry can change many expected strings.
const V1Snapshot home = V1Snapshot::fromFull(json(R"({
    "sensors": {"5": {"name": "Hall motion", "type": "ZLLPresence"}, "6": {"name": "Hall light", "type": "ZLLLightLevel"},
                "8": {"name": "Dimmer", "type": "ZLLSwitch", "modelid": "RWL021"},
                "20": {"name": "VRK: State", "type": "CLIPGenericStatus"}},
    "groups": {"1": {"name": "Living room"}},
    "lights": {"3": {"name": "Lamp"}},
    "scenes": {"abc": {"name": "Relax"}},
    "schedules": {"2": {"name": "Wake"}},
    "rules": {"4": {"name": "Night"}},
    "config": {"name": "Home"}
})"));

}

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row,
// so a row's column types must match the QFETCH types exactly.
class TestV1Describer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void conditions_data();
    void conditions();
    void actions_data();
    void actions();
    void buttonPhrases_data();
    void buttonPhrases();
    void lightStates_data();
    void lightStates();
    void deciseconds_data();
    void deciseconds();
    void stripsTheKey_data();
    void stripsTheKey();
    void summaries_data();
    void summaries();
    void scheduleHidesTheKey();
    void unreadListsNameNothingDeleted();
    void numbersIgnoreTheLocale();
};

void TestV1Describer::conditions_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("op");
    QTest::addColumn<std::optional<std::string>>("value");
    QTest::addColumn<QString>("expected");
    using V = std::optional<std::string>;
    QTest::newRow("time range") << u"/config/localtime"_qs << u"in"_qs << V("T22:00:00/T06:00:00")
                                << u"t:time is |v:22:00–06:00"_qs;
    // The day part moves behind the times as "on weekdays", and the operator changes only the text
    // before the value.
    QTest::newRow("outside a range") << u"/config/localtime"_qs << u"not in"_qs << V("W124/T08:00:00/T17:00:00")
                                     << u"t:time is not |v:08:00–17:00 on weekdays"_qs;
    // A value that cannot be read as a range is shown as it stands, and the phrase keeps its usual
    // form.
    QTest::newRow("unreadable range") << u"/config/localtime"_qs << u"in"_qs << V("soon") << u"t:time is |v:soon"_qs;
    QTest::newRow("clock compared") << u"/config/localtime"_qs << u"eq"_qs << V("x")
                                    << u"t:local time |t:equals |v:x"_qs;
    QTest::newRow("motion") << u"/sensors/5/state/presence"_qs << u"eq"_qs << V("true")
                            << u"n:Hall motion|t: detects motion"_qs;
    // Without a value, eq on presence reads as no motion, the same as false would.
    QTest::newRow("no motion without value")
        << u"/sensors/5/state/presence"_qs << u"eq"_qs << V() << u"n:Hall motion|t: sees no motion"_qs;
    QTest::newRow("dark") << u"/sensors/6/state/dark"_qs << u"eq"_qs << V("true") << u"t:it's dark at |n:Hall light"_qs;
    QTest::newRow("night") << u"/sensors/6/state/daylight"_qs << u"eq"_qs << V("false")
                           << u"t:it's night (|n:Hall light|t:)"_qs;
    QTest::newRow("all off") << u"/groups/1/state/any_on"_qs << u"eq"_qs << V("false")
                             << u"t:all of |n:Living room|t: is off"_qs;
    QTest::newRow("not all on") << u"/groups/1/state/all_on"_qs << u"eq"_qs << V("false")
                                << u"t:not all of |n:Living room|t: is on"_qs;
    QTest::newRow("light on") << u"/lights/3/state/on"_qs << u"eq"_qs << V("true") << u"n:Lamp|t: is on"_qs;
    // The short "is on" wording belongs to a light's state/on. A sensor's config/on falls through
    // to the general form of name, field, operator and value.
    QTest::newRow("sensor config on is general")
        << u"/sensors/5/config/on"_qs << u"eq"_qs << V("true") << u"n:Hall motion|t: config on = |v:true"_qs;
    QTest::newRow("status") << u"/sensors/20/state/status"_qs << u"eq"_qs << V("2")
                            << u"n:VRK: State|t: status = |v:2"_qs;
    QTest::newRow("status above") << u"/sensors/20/state/status"_qs << u"gt"_qs << V("2")
                                  << u"n:VRK: State|t: status > |v:2"_qs;
    // The raw level is logarithmic: (20001 - 1) / 10000 = 2, and 10 to the power 2 gives 100 lx.
    QTest::newRow("light level") << u"/sensors/6/state/lightlevel"_qs << u"lt"_qs << V("20001")
                                 << u"n:Hall light|t: light level < |v:100 lx"_qs;
    // The raw value is in hundredths of a degree, so 2150 becomes 21.5. Sensor 7 is not in home,
    // which also covers the name given to a deleted sensor.
    QTest::newRow("temperature") << u"/sensors/7/state/temperature"_qs << u"gt"_qs << V("2150")
                                 << u"w:Sensor 7 (deleted)|t: temperature > |v:21.5 °C"_qs;
    QTest::newRow("temperature with its plus") << u"/sensors/7/state/temperature"_qs << u"gt"_qs << V("+2150")
                                               << u"w:Sensor 7 (deleted)|t: temperature > |v:21.5 °C"_qs;
    QTest::newRow("any button") << u"/sensors/8/state/buttonevent"_qs << u"dx"_qs << V()
                                << u"n:Dimmer|t: any button"_qs;
    QTest::newRow("updates") << u"/sensors/8/state/lastupdated"_qs << u"dx"_qs << V() << u"n:Dimmer|t: updates"_qs;
    // The delay comes first in the sentence here, while the general form further down puts it
    // last. PT00:05:00 is shortened to 5 min.
    QTest::newRow("delayed") << u"/sensors/5/state/lastupdated"_qs << u"ddx"_qs << V("PT00:05:00")
                             << u"v:5 min|t: after |n:Hall motion|t: updates"_qs;
    QTest::newRow("unchanged") << u"/sensors/5/state/lastupdated"_qs << u"stable"_qs << V("PT00:00:30")
                               << u"n:Hall motion|t: unchanged for |v:30 s"_qs;
    QTest::newRow("changed within") << u"/sensors/5/state/lastupdated"_qs << u"not stable"_qs << V("x")
                                    << u"n:Hall motion|t: changed within |v:x"_qs;
    QTest::newRow("presence changes") << u"/sensors/5/state/presence"_qs << u"dx"_qs << V()
                                      << u"n:Hall motion|t: presence changes"_qs;
    QTest::newRow("general duration") << u"/sensors/5/state/presence"_qs << u"ddx"_qs << V("PT00:01:00")
                                      << u"n:Hall motion|t: presence changed, delayed by |v:1 min"_qs;
    // Only the clock address gets the time range wording; elsewhere "in" becomes a ∈ sign and the
    // value is left alone, even when it looks like a range.
    QTest::newRow("range elsewhere") << u"/sensors/20/state/status"_qs << u"in"_qs << V("T1/T2")
                                     << u"n:VRK: State|t: status ∈ |v:T1/T2"_qs;
    // An id of "null" never named a sensor, so it reads as missing and not as deleted.
    QTest::newRow("missing sensor") << u"/sensors/null/state/flag"_qs << u"eq"_qs << V("true")
                                    << u"w:missing sensor|t: flag is |v:true"_qs;
    // A collection the describer does not know still yields a readable phrase, built from the
    // collection's own name and the id.
    QTest::newRow("unknown collection") << u"/widgets/1/x"_qs << u"eq"_qs << V("1")
                                        << u"w:widgets 1 (deleted)|t: x = |v:1"_qs;
}

void TestV1Describer::conditions()
{
    QFETCH(QString, address);
    QFETCH(QString, op);
    QFETCH(std::optional<std::string>, value);
    QFETCH(QString, expected);
    // The address and operator are pasted into the JSON unescaped, so rows must not contain quotes
    // or backslashes, and the result is dereferenced on the understanding that it parses. The
    // value is set afterwards, which lets a row pass none at all.
    const V1Condition condition = *V1Condition::fromJSON(
        json(R"({"address": ")" + address.toStdString() + R"(", "operator": ")" + op.toStdString() + R"("})"));
    V1Condition valued = condition;
    valued.value = value;
    QCOMPARE(written(V1Describer(home).describe(valued)), expected);
}

void TestV1Describer::actions_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // The null id is checked before the method, so this is a broken action and not "delete".
    QTest::newRow("broken, whatever the method")
        << u"/groups/null/action"_qs << u"DELETE"_qs << QByteArray("{}") << u"w:broken action (/groups/null/action)"_qs;
    QTest::newRow("delete") << u"/rules/4"_qs << u"DELETE"_qs << QByteArray("{}") << u"t:delete |n:Night"_qs;
    QTest::newRow("empty body") << u"/groups/1/action"_qs << u"PUT"_qs << QByteArray("{}")
                                << u"t:nothing for |n:Living room"_qs;
    // Group 0 is not listed in home, yet it reads as All lights and not as deleted. The transition
    // time is in tenths of a second, so 15 becomes 1.5 s.
    QTest::newRow("scene with fade") << u"/groups/0/action"_qs << u"PUT"_qs
                                     << QByteArray(R"({"scene": "abc", "transitiontime": 15})")
                                     << u"t:recall |n:Relax|t: in |n:All lights|t: over 1.5 s"_qs;
    QTest::newRow("deleted scene") << u"/groups/1/action"_qs << u"PUT"_qs << QByteArray(R"({"scene": "zzz"})")
                                   << u"t:recall |w:deleted scene|t: in |n:Living room"_qs;
    QTest::newRow("off") << u"/lights/3/state"_qs << u"PUT"_qs << QByteArray(R"({"on": false})")
                         << u"t:turn |n:Lamp|t: off"_qs;
    // The step is a share of 254: 56 / 254 is 0.2205, shown as 22%. The sign picks brighten or
    // dim, and zero, in a row below, means stop. A transition time next to the step does not
    // change the sentence.
    QTest::newRow("brighten") << u"/groups/1/action"_qs << u"PUT"_qs
                              << QByteArray(R"({"bri_inc": 56, "transitiontime": 9})")
                              << u"t:brighten |n:Living room|t: by |v:22%"_qs;
    QTest::newRow("dim fully") << u"/groups/1/action"_qs << u"PUT"_qs << QByteArray(R"({"bri_inc": -254})")
                               << u"t:dim |n:Living room|t: by |v:100%"_qs;
    QTest::newRow("stop dimming") << u"/groups/1/action"_qs << u"PUT"_qs << QByteArray(R"({"bri_inc": 0})")
                                  << u"t:stop dimming |n:Living room"_qs;
    // Any state key beyond the step and its fade rules out the brighten wording, since that would
    // hide "on"; the body is then listed like a light state.
    QTest::newRow("increment with on") << u"/groups/1/action"_qs << u"PUT"_qs
                                       << QByteArray(R"({"bri_inc": 10, "on": true})")
                                       << u"t:set |n:Living room|t: : |v:on, bri +10"_qs;
    // The status is written as JSON, so a string keeps its quotes and can be told apart from a
    // number.
    QTest::newRow("sensor status") << u"/sensors/20/state"_qs << u"PUT"_qs << QByteArray(R"({"status": "1"})")
                                   << u"t:set |n:VRK: State|t: status to |v:\"1\""_qs;
    QTest::newRow("sensor flag") << u"/sensors/20/state"_qs << u"PUT"_qs << QByteArray(R"({"flag": true})")
                                 << u"t:set |n:VRK: State|t: flag on"_qs;
    QTest::newRow("sensor off") << u"/sensors/5/config"_qs << u"PUT"_qs << QByteArray(R"({"on": false})")
                                << u"t:disable |n:Hall motion"_qs;
    QTest::newRow("scene update") << u"/scenes/abc"_qs << u"PUT"_qs << QByteArray(R"({"name": "x"})")
                                  << u"t:update scene |n:Relax|t: : |v:{\"name\":\"x\"}"_qs;
    QTest::newRow("schedule off") << u"/schedules/2"_qs << u"PUT"_qs << QByteArray(R"({"status": "disabled"})")
                                  << u"t:disable schedule |n:Wake"_qs;
    // Writing a new localtime to a schedule is described as restarting it, with the timer's length
    // shown as "in 10 min".
    QTest::newRow("schedule restart") << u"/schedules/2"_qs << u"PUT"_qs << QByteArray(R"({"localtime": "PT00:10:00"})")
                                      << u"t:restart schedule |n:Wake|t: (|v:in 10 min|t:)"_qs;
    QTest::newRow("rule on") << u"/rules/4"_qs << u"PUT"_qs << QByteArray(R"({"status": "enabled"})")
                             << u"t:enable rule |n:Night"_qs;
    QTest::newRow("config shown raw") << u"/config"_qs << u"PUT"_qs << QByteArray(R"({"name": "x"})")
                                      << u"t:PUT |v:/config|t: |v:{\"name\":\"x\"}"_qs;
    // An action's address is not stripped of its /api prefix, so this one matches no known
    // resource and is shown raw. The key is replaced by <key> in that fallback.
    QTest::newRow("a key in an address is masked") << u"/api/0123456789abcdef/lights/1/state"_qs << u"PUT"_qs
                                                   << QByteArray(R"({"on": true})")
                                                   << u"t:PUT |v:/api/<key>/lights/1/state|t: |v:{\"on\":true}"_qs;
}

void TestV1Describer::actions()
{
    QFETCH(QString, address);
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const V1Action action = V1Action::make(address.toStdString(), method.toStdString(), json(body.toStdString()));
    // Rows write the phrase ": " as " : " to keep it legible behind its "t:" prefix. The replace
    // turns "t: : " into "t:: ", which is what written produces.
    QCOMPARE(written(V1Describer(home).describe(action)), expected.replace(u"t: : "_qs, u"t:: "_qs));
}

// Groups and scenes never read: what they would name is not called deleted; sensors that were read still are.
void TestV1Describer::unreadListsNameNothingDeleted()
{
    V1Describer describer(home);
    // Without this callback, as in the other tests, an unknown id is called deleted. With it, an
    // id from an unread list gets just its kind and id, still marked w because no name was found.
    describer.isRead = [](V1ResourceKind kind) { return kind != V1ResourceKind::groups && kind != V1ResourceKind::scenes; };
    const V1Action action
        = V1Action::make("/groups/4/action", "PUT", json(R"({"scene": "zzz"})"));
    QCOMPARE(written(describer.describe(action)), u"t:recall |w:scene zzz|t: in |w:Group 4"_qs);
    const V1Action sensor = V1Action::make("/sensors/99/config", "PUT", json(R"({"on": false})"));
    QCOMPARE(written(describer.describe(sensor)), u"t:disable |w:Sensor 99 (deleted)"_qs);
}

void TestV1Describer::buttonPhrases_data()
{
    QTest::addColumn<std::optional<std::string>>("sensor");
    QTest::addColumn<std::optional<std::string>>("value");
    QTest::addColumn<QString>("expected");
    using V = std::optional<std::string>;
    // The thousands give the button and the rest gives the event: 4003 is button 4 with 3,
    // long-released. Further down, 1005 still finds button 1 but has no word for 5, so the whole
    // number is shown, and 0 gives no button at all.
    QTest::newRow("labelled button") << V("8") << V("4003") << u"n:Dimmer|t: button 4 (Off) |v:long-released"_qs;
    QTest::newRow("unknown suffix") << V("8") << V("1005") << u"n:Dimmer|t: button 1 (On) |v:event 1005"_qs;
    QTest::newRow("not a number") << V("8") << V("abc") << u"n:Dimmer|t: button event |v:abc"_qs;
    QTest::newRow("below any button") << V("8") << V("0") << u"n:Dimmer|t: button event |v:0"_qs;
    QTest::newRow("no value") << V("8") << V() << u"n:Dimmer|t: button event |v:?"_qs;
    // The label depends on the switch's model, so a switch that is gone keeps its button number
    // and loses the label.
    QTest::newRow("deleted switch, no label")
        << V("99") << V("2002") << u"w:Sensor 99 (deleted)|t: button 2 |v:short-released"_qs;
    QTest::newRow("no sensor id") << V() << V("2002") << u"w:missing sensor|t: button 2 |v:short-released"_qs;
}

void TestV1Describer::buttonPhrases()
{
    QFETCH(std::optional<std::string>, sensor);
    QFETCH(std::optional<std::string>, value);
    QFETCH(QString, expected);
    QCOMPARE(written(V1Describer(home).buttonPhrase(sensor, value)), expected);
}

void TestV1Describer::lightStates_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray("{}") << u"{}"_qs;
    // Brightness is a share of 254 in whole percent: 127 gives 50%, and 1 gives about 0.4, shown
    // as 0%.
    QTest::newRow("full brightness") << QByteArray(R"({"bri": 254})") << u"100%"_qs;
    QTest::newRow("half") << QByteArray(R"({"bri": 127})") << u"50%"_qs;
    QTest::newRow("lowest") << QByteArray(R"({"bri": 1})") << u"0%"_qs;
    // Colour temperature is stored in mireds, so 1000000 / 366 gives 2732 K. Zero in the next row
    // has no such quotient and is shown as raw JSON.
    QTest::newRow("warm white") << QByteArray(R"({"ct": 366})") << u"2732 K"_qs;
    QTest::newRow("ct 0") << QByteArray(R"({"ct": 0})") << u"{\"ct\":0}"_qs;
    QTest::newRow("extra key") << QByteArray(R"({"on": false, "foo": true})") << u"off, foo true"_qs;
    QTest::newRow("long blink") << QByteArray(R"({"alert": "lselect"})") << u"blink 15 s"_qs;
    // The output order is fixed and does not follow the body: known keys first, the transition
    // after them, then unknown ones such as zz. It also covers odd values: "a" in xy counts as
    // 0.000, sat 20.7 is cut to 20, and scene is left out.
    QTest::newRow("everything in order")
        << QByteArray(R"({"transitiontime": 4, "xy": [0.3, "a"], "ct_inc": -5, "hue": 100, "sat": 20.7,
            "effect": "colorloop", "bri_inc": 3, "on": true, "scene": "s", "zz": [1]})")
        << u"on, bri +3, ct -5, xy 0.300, 0.000, hue 100, sat 20, effect colorloop, over 0.4 s, zz [1]"_qs;
    QTest::newRow("not an object") << QByteArray("[1]") << u"[1]"_qs;
}

void TestV1Describer::lightStates()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(V1Describer::describeLightState(json(body.toStdString()))), expected);
}

// Only whole seconds are split into hours and minutes: 600 is 60 s and becomes 1 min, while 605
// stays 60.5 s. 36610 is 3661 s, or 3600 + 60 + 1.
void TestV1Describer::deciseconds_data()
{
    QTest::addColumn<qint64>("tenths");
    QTest::addColumn<QString>("expected");
    QTest::newRow("4") << qint64(4) << u"0.4 s"_qs;
    QTest::newRow("10") << qint64(10) << u"1 s"_qs;
    QTest::newRow("15") << qint64(15) << u"1.5 s"_qs;
    QTest::newRow("590") << qint64(590) << u"59 s"_qs;
    QTest::newRow("605") << qint64(605) << u"60.5 s"_qs;
    QTest::newRow("0") << qint64(0) << u"0 s"_qs;
    QTest::newRow("600") << qint64(600) << u"1 min"_qs;
    QTest::newRow("36610") << qint64(36610) << u"1 h 1 min 1 s"_qs;
}

void TestV1Describer::deciseconds()
{
    QFETCH(qint64, tenths);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(V1Describer::deciseconds(tenths)), expected);
}

void TestV1Describer::stripsTheKey_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("command") << u"/api/abc/groups/1/action"_qs << u"/groups/1/action"_qs;
    // With nothing after the key the result is "/", never an empty address. A lone /api has no key
    // to remove and stays as it is.
    QTest::newRow("key alone") << u"/api/abc"_qs << u"/"_qs;
    QTest::newRow("api alone") << u"/api"_qs << u"/api"_qs;
    QTest::newRow("no prefix") << u"/groups/1/action"_qs << u"/groups/1/action"_qs;
    // A missing leading slash and a doubled one are tidied while the prefix is removed.
    QTest::newRow("untidy slashes") << u"api/abc//lights/2/state"_qs << u"/lights/2/state"_qs;
}

void TestV1Describer::stripsTheKey()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(V1Describer::stripAPIPrefix(address.toStdString())), expected);
}

void TestV1Describer::summaries_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("empty") << QByteArray("{}") << u"When any referenced value changes → nothing"_qs;
    // The lastupdated change on the same sensor only says that the button event is new, so it is
    // folded into the button phrase. The action has no method and is still described as a write.
    QTest::newRow("button with its update") << QByteArray(R"({"conditions": [
            {"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "1002"},
            {"address": "/sensors/8/state/lastupdated", "operator": "dx"}],
        "actions": [{"address": "/groups/1/action", "body": {"on": true}}]})")
                                            << u"When Dimmer button 1 (On) short-released → turn Living room on"_qs;
    QTest::newRow("button alone") << QByteArray(R"({"conditions": [
            {"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "1002"}]})")
                                  << u"When Dimmer button 1 (On) short-released → nothing"_qs;
    // The change and the value test on sensor 5's presence merge into one trigger, "detects
    // motion", even with another condition between them. The dark test has no matching change and
    // becomes the "if" part.
    QTest::newRow("motion pair and a gate")
        << QByteArray(R"({"conditions": [
            {"address": "/sensors/5/state/presence", "operator": "dx"},
            {"address": "/sensors/6/state/dark", "operator": "eq", "value": "true"},
            {"address": "/sensors/5/state/presence", "operator": "eq", "value": "true"}]})")
        << u"When Hall motion detects motion, if it's dark at Hall light → nothing"_qs;
    QTest::newRow("lone change") << QByteArray(R"({"conditions": [
            {"address": "/sensors/5/state/presence", "operator": "dx"}]})")
                                 << u"When Hall motion presence changes → nothing"_qs;
    // Changes are alternatives and are joined with "or"; the tests and the actions are joined with
    // "and". With three entries, commas separate all but the last pair.
    QTest::newRow("lists joined")
        << QByteArray(R"({"conditions": [
            {"address": "/sensors/5/state/lastupdated", "operator": "dx"},
            {"address": "/sensors/6/state/lastupdated", "operator": "dx"},
            {"address": "/sensors/20/state/lastupdated", "operator": "dx"},
            {"address": "/groups/1/state/any_on", "operator": "eq", "value": "true"},
            {"address": "/config/localtime", "operator": "in", "value": "T08:00:00/T17:00:00"}],
        "actions": [{"address": "/lights/3/state", "body": {"on": true}},
                    {"address": "/lights/3/state", "body": {"on": false}},
                    {"address": "/rules/4", "method": "DELETE"}]})")
        << u"When Hall motion updates, Hall light updates or VRK: State updates, if any light "
           u"in Living room is on and time is 08:00–17:00 → turn Lamp on, turn Lamp off and "
           u"delete Night"_qs;
}

void TestV1Describer::summaries()
{
    QFETCH(QByteArray, rule);
    QFETCH(QString, sentence);
    const V1Rule read = *V1Rule::fromJSON("1", json(rule.toStdString()));
    // Compares the finished sentence as plain text, so phrase kinds are not checked here.
    QCOMPARE(QString::fromStdString(plainText(V1Describer(home).summarize(read).sentence())), sentence);
}

void TestV1Describer::scheduleHidesTheKey()
{
    const V1Schedule schedule = *V1Schedule::fromJSON("1", json(R"({"localtime": "W124/T07:00:00",
        "command": {"address": "/api/0123456789abcdef/groups/1/action", "method": "PUT", "body": {"scene": "abc"}}})"));
    QCOMPARE(written(V1Describer(home).describe(schedule)),
        u"v:07:00 weekdays|t: → |t:recall |n:Relax|t: in |n:Living room"_qs);
    // This command matches no friendly wording, so its address may be printed. Only the absence of
    // the key is checked, which leaves the wording free to change.
    const V1Schedule raw = *V1Schedule::fromJSON("2", json(R"({"localtime": "x",
        "command": {"address": "/api/0123456789abcdef/config", "method": "PUT", "body": {}}})"));
    QCOMPARE(plainText(V1Describer(home).describe(raw)).find("0123456789abcdef"), std::string::npos);
}

// German writes a decimal comma, so any formatting that follows the locale would give "0,250".
// Both Qt's default and the C library's locale are switched, because either could be used for
// numbers. They are put back before QCOMPARE, which returns early on a mismatch and would
// otherwise leave German set for whatever runs next.
void TestV1Describer::numbersIgnoreTheLocale()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const std::string text = V1Describer::describeLightState(json(R"({"xy": [0.25, 0.5], "transitiontime": 15})"));
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);
    QCOMPARE(text, std::string("xy 0.250, 0.500, over 1.5 s"));
}

VRK_TEST_GUILESS_MAIN(TestV1Describer)
#include "TestV1Describer.moc"

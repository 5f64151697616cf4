/*
 * Tests the comparison of two backup documents, from single fields up to whole results. One table
 * decides which paths hold live state, a second shows how a resource is flattened into path and
 * text pairs, and a third compares complete documents. For the third, diffDocument builds both
 * inputs and described turns the resulting entries into lines, so the order of entries and of
 * fields is checked along with their content.
 */
#include <QTest>

#include "features/system/SysDiff.h"
#include "pellanor/core/Text.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;
using vrktest::json;
using Change = SysDiffEntry::Change;

namespace
{

// Wraps the JSON text of the two sections in a backup document, so that a row only has to spell
// out the resources it is about.
JSONValue diffDocument(std::string_view v2, std::string_view v1 = "{}", std::string_view created = "2026-01-01T00:00:00Z")
{
    JSONValue document = json(R"({"format": "io.zerkavo.vantrelisk.backup", "version": 1})");
    document.set("created", JSONValue(created));
    document.set("v2", json(v2));
    document.set("v1", json(v1));
    return document;
}

// "<change> <id> <name>: path old→new; …", the entries in order.
QStringList described(const std::vector<SysDiffEntry> &entries)
{
    QStringList lines;
    for (const SysDiffEntry &entry : entries) {
        QStringList fields;
        for (const SysFieldDiff &field : entry.fields) {
            // A side that has no value is written as a dash, so an added field reads "-→50".
            // Values are JSON text and strings keep their quotes, so a real string cannot be
            // mistaken for the dash.
            fields << pellanor::toQString(field.path) + u" "_s + pellanor::toQString(field.old.value_or("-"))
                    + u"\u2192"_s + pellanor::toQString(field.now.value_or("-"));
        }
        lines << changeTitle(entry.change) + u" "_s + pellanor::toQString(entry.id()) + u" "_s
                + pellanor::toQString(entry.name) + u": "_s + fields.join(u"; "_s);
    }
    return lines;
}

}

class TestSysDiff final : public QObject
{
    Q_OBJECT

private slots:
    void isVolatile_data();
    void isVolatile();
    void flatten_data();
    void flatten();
    void compares_data();
    void compares();
    void changeTitlesRoundTrip();
};

void TestSysDiff::isVolatile_data()
{
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("live");

    QTest::newRow("light brightness") << u"v2"_s << u"light"_s << u"dimming.brightness"_s << true;
    QTest::newRow("light name") << u"v2"_s << u"light"_s << u"metadata.name"_s << false;
    QTest::newRow("a timestamp anywhere") << u"v2"_s << u"device"_s << u"services[0].changed"_s << true;
    // The same path can be live in one section and not in another: effects are not expected to be
    // live for a grouped light, nor on.on for a room.
    QTest::newRow("grouped light has no effects") << u"v2"_s << u"grouped_light"_s << u"effects.status"_s << false;
    QTest::newRow("unknown section") << u"v2"_s << u"room"_s << u"on.on"_s << false;
    // The button object counts as live as a whole, as the row for the bare path shows, yet
    // event_values and repeat_interval inside it are exceptions. A rule for the parent must not
    // swallow them.
    QTest::newRow("button event values are configuration") << u"v2"_s << u"button"_s << u"button.event_values"_s
                                                           << false;
    QTest::newRow("button repeat interval") << u"v2"_s << u"button"_s << u"button.repeat_interval"_s << false;
    QTest::newRow("button last event") << u"v2"_s << u"button"_s << u"button.last_event"_s << true;
    QTest::newRow("button report's update") << u"v2"_s << u"button"_s << u"button.button_report.updated"_s << true;
    QTest::newRow("button alone") << u"v2"_s << u"button"_s << u"button"_s << true;
    // The array index plays no part in the match, but the member after it does: health is live
    // while resource.rid of the same participant is configuration.
    QTest::newRow("participant health") << u"v2"_s << u"motion_area_configuration"_s
                                        << u"participants[0].health"_s << true;
    QTest::newRow("participant resource") << u"v2"_s << u"motion_area_configuration"_s
                                          << u"participants[0].resource.rid"_s << false;
    // Within config the members differ: reachable is reported state, while on in the next row is a
    // setting.
    QTest::newRow("older sensor reachable") << u"v1"_s << u"sensors"_s << u"config.reachable"_s << true;
    QTest::newRow("older sensor on") << u"v1"_s << u"sensors"_s << u"config.on"_s << false;
    QTest::newRow("older light state") << u"v1"_s << u"lights"_s << u"state.bri"_s << true;
    QTest::newRow("older rule actions") << u"v1"_s << u"rules"_s << u"actions[0].body.on"_s << false;
    QTest::newRow("older config update") << u"v1"_s << u"config"_s << u"swupdate2.state"_s << true;
    // A member name may contain spaces, so "last use date" has to stay one component; k stands
    // where the key of an entry goes.
    QTest::newRow("whitelist use date") << u"v1"_s << u"config"_s << u"whitelist.k.last use date"_s << true;
    // A path made only of separators has no names to match and must give false.
    QTest::newRow("no components") << u"v2"_s << u"light"_s << u".[]"_s << false;
}

void TestSysDiff::isVolatile()
{
    QFETCH(QString, api);
    QFETCH(QString, section);
    QFETCH(QString, path);
    QFETCH(bool, live);
    QCOMPARE(SysDiff::isVolatile(pellanor::toStdString(api), pellanor::toStdString(section), pellanor::toStdString(path)),
        live);
}

void TestSysDiff::flatten_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("pairs");
    // Members come out sorted although y is written before x. A null is kept as text, and a slash
    // inside a string is written escaped.
    QTest::newRow("members sorted, plain arrays whole")
        << uR"({"b": {"y": "t/x", "x": [1, 2]}, "a": null})"_s
        << QStringList { u"a=null"_s, u"b.x=[1,2]"_s, uR"(b.y="t\/x")"_s };
    // One object in an array is enough to open it, so the plain numbers also get a path each.
    // Elements keep their numeric order, whereas sorting the paths as text would put l[10] before
    // l[2].
    QTest::newRow("arrays of objects element by element, 2 before 10")
        << uR"({"l": [{"a": 1}, 2, 3, 4, 5, 6, 7, 8, 9, 10, {"a": 11}]})"_s
        << QStringList { u"l[0].a=1"_s, u"l[1]=2"_s, u"l[2]=3"_s, u"l[3]=4"_s, u"l[4]=5"_s, u"l[5]=6"_s,
               u"l[6]=7"_s, u"l[7]=8"_s, u"l[8]=9"_s, u"l[9]=10"_s, u"l[10].a=11"_s };
    // Empty containers yield a pair of their own; otherwise adding or removing one would not show
    // in a comparison.
    QTest::newRow("empty object member and empty array") << uR"({"e": {}, "f": []})"_s
                                                         << QStringList { u"e={}"_s, u"f=[]"_s };
    // With no member to name, the resource itself gets the path ".".
    QTest::newRow("empty resource") << u"{}"_s << QStringList { u".={}"_s };
    QTest::newRow("array at the top") << uR"([{"a": true}])"_s << QStringList { u"[0].a=true"_s };
}

void TestSysDiff::flatten()
{
    QFETCH(QString, value);
    QFETCH(QStringList, pairs);
    QStringList got;
    for (const auto &[path, text] : SysDiff::flatten(json(pellanor::toStdString(value)))) {
        got << pellanor::toQString(path) + u"="_s + pellanor::toQString(text);
    }
    QCOMPARE(got, pairs);
}

void TestSysDiff::compares_data()
{
    QTest::addColumn<QString>("beforeV2");
    QTest::addColumn<QString>("beforeV1");
    QTest::addColumn<QString>("afterV2");
    QTest::addColumn<QString>("afterV1");
    QTest::addColumn<bool>("ignoreVolatile");
    QTest::addColumn<QStringList>("expected");

    const QString light = uR"({"light": [{"id": "L1", "metadata": {"name": "Desk"}, "dimming": {"brightness": 50}}]})"_s;
    QTest::newRow("identical") << light << u"{}"_s << light << u"{}"_s << false << QStringList {};
    QTest::newRow("brightness is a change while live state counts")
        << light << u"{}"_s
        << uR"({"light": [{"id": "L1", "metadata": {"name": "Desk"}, "dimming": {"brightness": 80}}]})"_s << u"{}"_s
        << false << QStringList { u"Changed v2/light/L1 Desk: dimming.brightness 50\u219280"_s };
    // Same input as the row before; only the flag differs, and the step from 50 to 80 disappears
    // together with its entry.
    QTest::newRow("and no change while it is ignored")
        << light << u"{}"_s
        << uR"({"light": [{"id": "L1", "metadata": {"name": "Desk"}, "dimming": {"brightness": 80}}]})"_s << u"{}"_s
        << true << QStringList {};
    // Name and brightness both change, but only the name is listed. The entry takes its title Lamp
    // from the later document.
    QTest::newRow("a rename named by its new name")
        << light << u"{}"_s
        << uR"({"light": [{"id": "L1", "metadata": {"name": "Lamp"}, "dimming": {"brightness": 80}}]})"_s << u"{}"_s
        << true << QStringList { uR"(Changed v2/light/L1 Lamp: metadata.name "Desk"→"Lamp")"_s };
    // The flag is set, yet brightness is listed: live fields are filtered for changed resources,
    // not for added ones.
    QTest::newRow("added lists every field, live ones too")
        << u"{}"_s << u"{}"_s << light << u"{}"_s << true
        << QStringList { uR"(Added v2/light/L1 Desk: dimming.brightness -→50; id -→"L1"; metadata.name -→"Desk")"_s };
    // Ids are ordered as text, so "10" precedes "2" because the character 1 sorts before 2. The
    // scene has no metadata and is titled by its plain name member.
    QTest::newRow("removed, and v2 before v1, rules 10 before 2")
        << uR"({"scene": [{"id": "S", "name": "Read"}]})"_s
        << uR"({"rules": {"2": {"name": "b"}, "10": {"name": "a"}}})"_s << u"{}"_s << u"{}"_s << false
        << QStringList { uR"(Removed v2/scene/S Read: id "S"→-; name "Read"→-)"_s,
               uR"(Removed v1/rules/10 a: name "a"→-)"_s, uR"(Removed v1/rules/2 b: name "b"→-)"_s };
    // Here config holds the fields directly rather than a map of ids, so the word config also
    // serves as the id. UTC differs too but is live, which leaves only the channel.
    QTest::newRow("config is one resource named by the bridge")
        << u"{}"_s << uR"({"config": {"name": "Loft", "zigbeechannel": 11, "UTC": "x"}})"_s << u"{}"_s
        << uR"({"config": {"name": "Loft", "zigbeechannel": 15, "UTC": "y"}})"_s << true
        << QStringList { u"Changed v1/config/config Loft: zigbeechannel 11\u219215"_s };
    // Unlike flatten, changed fields are ordered as text, so lights[10] comes before lights[2].
    // The group has no name and is titled by its id, 1.
    QTest::newRow("changed fields sorted as text")
        << u"{}"_s << uR"({"groups": {"1": {"lights": [0, 1, {"a": 1}, 3, 4, 5, 6, 7, 8, 9, {"a": 1}]}}})"_s
        << u"{}"_s << uR"({"groups": {"1": {"lights": [0, 1, {"a": 2}, 3, 4, 5, 6, 7, 8, 9, {"a": 2}]}}})"_s << false
        << QStringList { u"Changed v1/groups/1 1: lights[10].a 1\u21922; lights[2].a 1\u21922"_s };
    // The nameless-id element differs between the documents but cannot be paired, so it is passed
    // over. Of the two entries for A the later one, kept, is compared and equals the other side.
    QTest::newRow("no id, no entry; a repeated id counts once, the later")
        << uR"({"light": [{"name": "x"}, {"id": "A", "name": "old"}, {"id": "A", "name": "kept"}]})"_s << u"{}"_s
        << uR"({"light": [{"name": "y"}, {"id": "A", "name": "kept"}]})"_s << u"{}"_s << false << QStringList {};
}

void TestSysDiff::compares()
{
    QFETCH(QString, beforeV2);
    QFETCH(QString, beforeV1);
    QFETCH(QString, afterV2);
    QFETCH(QString, afterV1);
    QFETCH(bool, ignoreVolatile);
    QFETCH(QStringList, expected);
    const JSONValue before = diffDocument(pellanor::toStdString(beforeV2), pellanor::toStdString(beforeV1));
    const JSONValue after = diffDocument(pellanor::toStdString(afterV2), pellanor::toStdString(afterV1),
        "2026-06-01T00:00:00Z"); // only v2 and v1 are compared
    QCOMPARE(described(SysDiff::compare(before, after, ignoreVolatile)), expected);
}

void TestSysDiff::changeTitlesRoundTrip()
{
    // Each title must lead back to the value it came from, so no two changes may share one.
    for (const Change change : { Change::added, Change::removed, Change::changed }) {
        QCOMPARE(changeFromTitle(changeTitle(change)), std::optional(change));
    }
    // Titles are capitalised, as in "Added", and the lower-case word is not accepted.
    QCOMPARE(changeFromTitle(u"added"_s), std::nullopt);
}

VRK_TEST_GUILESS_MAIN(TestSysDiff)
#include "TestSysDiff.moc"

/*
 * Checks how a bridge's full answer becomes a snapshot, what the snapshot says about addresses,
 * rules, links and scenes, and which button presses a rule reacts to. Odd input has to leave the
 * affected part empty instead of making the whole read fail. The button tests build rules with
 * buttonRule, first ask for the set of codes the conditions allow, and then ask about single
 * buttons, directly and through the snapshot.
 */
#include <QFile>
#include <QTest>

#include "pellanor/v1/V1Snapshot.h"
#include "pellanor/v1/V1TestSupport.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using v1test::json;

namespace
{

// Puts the given conditions on the buttonevent address of one sensor, in order. The rule's id is
// "1" each time, so a test with several rules has to rename the others.
V1Rule buttonRule(
    std::vector<std::pair<V1Operator, std::optional<std::string>>> conditions, const std::string &sensor = "5")
{
    std::vector<V1Condition> made;
    for (auto &[op, value] : conditions) {
        made.emplace_back("/sensors/" + sensor + "/state/buttonevent", op, value);
    }
    return V1Rule::make("1", "r", "enabled", false, std::move(made), {});
}

}

class TestV1Snapshot : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void readsAWholeAnswer();
    void oddAnswers();
    void existenceAndNames_data();
    void existenceAndNames();
    void queries();
    void buttonCodes_data();
    void buttonCodes();
    void reactions();
};

void TestV1Snapshot::readsAWholeAnswer()
{
    QFile file(QStringLiteral(VRK_FIXTURES_DIR "/classic.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    JSONValue full = *JSONValue::parse(file.readAll().toStdString());
    // Replaces the fixture's config so that the owner checks do not depend on the file. Of the
    // three whitelist entries, "a" is a string and is dropped, while "c" has no name but is an
    // object and counts, which leaves 2.
    full.set(
        "config", json(R"({"name": "Home bridge", "whitelist": {"b": {"name": "Hue#Phone"}, "a": "x", "c": {}}})"));
    const V1Snapshot snapshot = V1Snapshot::fromFull(full);
    std::vector<std::string> sensorIDs;
    for (const V1Sensor &sensor : snapshot.sensors) {
        sensorIDs.push_back(sensor.id);
    }
    QCOMPARE(sensorIDs, (std::vector<std::string> { "1", "20", "21", "22", "23" }));
    QCOMPARE(snapshot.rules.size(), std::size_t(7));
    QCOMPARE(snapshot.whitelist.size(), std::size_t(2));
    // The stored name has the form application#device; the part after the # is shown in brackets.
    QCOMPARE(snapshot.ownerName("b"), std::optional<std::string>("Hue (Phone)"));
    QVERIFY(!snapshot.ownerName(std::nullopt));
    QVERIFY(!snapshot.ownerName("unknown"));
    QCOMPARE(V1Snapshot::fromFull(full), snapshot);
}

void TestV1Snapshot::oddAnswers()
{
    // An answer that is no object equals a default snapshot, whose config is an empty object and
    // not null.
    const V1Snapshot fromArray = V1Snapshot::fromFull(json("[1, 2]"));
    QCOMPARE(fromArray, V1Snapshot {});
    QCOMPARE(fromArray.config, json("{}"));

    // Rules arrive as an array where an object keyed by id is expected, so they are left out while
    // the sensors are still read. Ids sort as numbers: as text, "10" would come before "2".
    const V1Snapshot mixed = V1Snapshot::fromFull(json(R"({"rules": [{"name": "x"}], "sensors": {"10": {}, "2": {}},
        "config": "odd"})"));
    QVERIFY(mixed.rules.empty());
    QCOMPARE(mixed.sensors.size(), std::size_t(2));
    QCOMPARE(mixed.sensors[0].id, std::string("2"));
    // The config is kept exactly as received, even as a string; only the whitelist taken from it
    // ends up empty.
    QCOMPARE(mixed.config, json(R"("odd")"));
    QVERIFY(mixed.whitelist.empty());
}

void TestV1Snapshot::existenceAndNames_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<std::optional<std::string>>("name");
    using Name = std::optional<std::string>;
    QTest::newRow("config") << u"/config"_qs << true << Name("Bridge");
    QTest::newRow("config attribute") << u"/config/localtime"_qs << true << Name("Bridge");
    // Group 0 exists and has a fixed name although the snapshot lists no groups.
    QTest::newRow("group 0 without groups") << u"/groups/0"_qs << true << Name("All lights");
    // The rest of the path does not matter: the sensor is found by collection and id.
    QTest::newRow("known sensor") << u"/sensors/7/state/flag"_qs << true << Name("Flag");
    QTest::newRow("missing sensor") << u"/sensors/8"_qs << false << Name();
    QTest::newRow("collection without id") << u"/lights"_qs << false << Name();
    QTest::newRow("unknown collection") << u"/widgets/1"_qs << false << Name();
}

void TestV1Snapshot::existenceAndNames()
{
    QFETCH(QString, address);
    QFETCH(bool, exists);
    QFETCH(std::optional<std::string>, name);
    // The config's name is a number on purpose, so the expected "Bridge" tests the fallback.
    V1Snapshot snapshot = V1Snapshot::fromFull(json(R"({"sensors": {"7": {"name": "Flag"}}, "config": {"name": 4}})"));
    const V1Address parsed(address.toStdString());
    QCOMPARE(snapshot.exists(parsed), exists);
    QCOMPARE(snapshot.name(parsed), name);
}

void TestV1Snapshot::queries()
{
    const V1Snapshot snapshot = V1Snapshot::fromFull(json(R"({
        "rules": {
            "1": {"conditions": [{"address": "/groups/1/state/any_on", "operator": "eq", "value": "true"},
                                 {"address": "/sensors/5/state/presence", "operator": "dx"}]},
            "2": {"conditions": [{"address": "/sensors/50/state/presence", "operator": "dx"}]}
        },
        "resourcelinks": {"1": {"links": ["/rules/1"]}, "2": {"links": ["/rules/12"]}},
        "scenes": {"a": {"name": "Relax"}, "b": {"name": "Read"}}
    })"));
    // Rule 1 counts although its sensor condition is second in the list. Rule 2 watches sensor 50,
    // so comparing ids by their beginning would wrongly find it too.
    const auto triggered = snapshot.rulesTriggeredBySensor("5");
    QCOMPARE(triggered.size(), std::size_t(1));
    QCOMPARE(triggered[0].id, std::string("1"));
    // Links match the whole address: /rules/12 begins with /rules/1 but is another rule.
    const auto links = snapshot.links("/rules/1");
    QCOMPARE(links.size(), std::size_t(1));
    QCOMPARE(links[0].id, std::string("1"));
    QCOMPARE(snapshot.sceneNamesByID(), (std::map<std::string, std::string> { { "a", "Relax" }, { "b", "Read" } }));
}

void TestV1Snapshot::buttonCodes_data()
{
    using Conditions = std::vector<std::pair<V1Operator, std::optional<std::string>>>;
    using Kind = V1ButtonReaction::Kind;
    QTest::addColumn<Conditions>("conditions");
    QTest::addColumn<int>("kind"); // -1: no button condition at all
    // Filled only for the kind codes; the set is empty both for every press and for no press, so
    // the kind has to be checked as well.
    QTest::addColumn<std::set<std::int64_t>>("codes");
    QTest::newRow("dx: every press") << Conditions { { V1Operator::dx, std::nullopt } } << int(Kind::everyPress)
                                     << std::set<std::int64_t> {};
    QTest::newRow("one code") << Conditions { { V1Operator::eq, "2002" } } << int(Kind::codes)
                              << std::set<std::int64_t> { 2002 };
    // Both bounds are exclusive, and only codes ending in 0 to 3 are listed, not all numbers
    // between them: from 2000 to 2999 that leaves four.
    QTest::newRow("a range") << Conditions { { V1Operator::gt, "1999" }, { V1Operator::lt, "3000" } }
                             << int(Kind::codes) << std::set<std::int64_t> { 2000, 2001, 2002, 2003 };
    QTest::newRow("narrow range") << Conditions { { V1Operator::gt, "1000" }, { V1Operator::lt, "1002" } }
                                  << int(Kind::codes) << std::set<std::int64_t> { 1001 };
    // Codes below 1000 are listed too: the whole numbers between 15 and 19 are 16, 17 and 18.
    QTest::newRow("tap codes") << Conditions { { V1Operator::gt, "15" }, { V1Operator::lt, "19" } } << int(Kind::codes)
                               << std::set<std::int64_t> { 16, 17, 18 };
    // 1002 is not above 2000, so no code meets both conditions. This is a result of its own,
    // distinct from having no button condition.
    QTest::newRow("contradiction reacts to none")
        << Conditions { { V1Operator::eq, "1002" }, { V1Operator::gt, "2000" } } << int(Kind::noPress)
        << std::set<std::int64_t> {};
    QTest::newRow("empty range reacts to none") << Conditions { { V1Operator::gt, "5000" }, { V1Operator::lt, "4000" } }
                                                << int(Kind::noPress) << std::set<std::int64_t> {};
    // Two eq conditions are not intersected, which would give no press; the second replaces the
    // first.
    QTest::newRow("later eq wins") << Conditions { { V1Operator::eq, "1002" }, { V1Operator::eq, "3002" } }
                                   << int(Kind::codes) << std::set<std::int64_t> { 3002 };
    // "abc" sets no limit, but the condition is still on the button event, so the rule counts as
    // reacting to every press.
    QTest::newRow("unreadable value still counts")
        << Conditions { { V1Operator::eq, "abc" } } << int(Kind::everyPress) << std::set<std::int64_t> {};
    // The value is the largest 64-bit number. Adding 1 for the exclusive bound would wrap to the
    // smallest number and let every code through, so the bound has to stop at the limit.
    QTest::newRow("bounds saturate") << Conditions { { V1Operator::gt, "9223372036854775807" } } << int(Kind::noPress)
                                     << std::set<std::int64_t> {};
    QTest::newRow("none") << Conditions {} << -1 << std::set<std::int64_t> {};
}

void TestV1Snapshot::buttonCodes()
{
    using Conditions = std::vector<std::pair<V1Operator, std::optional<std::string>>>;
    // The type goes in under its alias because the commas inside its template arguments would be
    // split by the macro.
    QFETCH(Conditions, conditions);
    QFETCH(int, kind);
    QFETCH(std::set<std::int64_t>, codes);
    const auto reaction = V1SwitchAnalysis::buttonCodes(buttonRule(conditions), "5");
    QCOMPARE(reaction ? int(reaction->kind) : -1, kind);
    if (reaction) {
        QCOMPARE(reaction->codes, codes);
    }
    // The same conditions on sensor 6 must give no result when sensor 5 is asked about, so the id
    // is really compared.
    QVERIFY(!V1SwitchAnalysis::buttonCodes(buttonRule(conditions, "6"), "5"));
}

void TestV1Snapshot::reactions()
{
    // The button is the code divided by 1000 without the remainder, so 2002 belongs to button 2.
    QVERIFY(V1SwitchAnalysis::reacts(buttonRule({ { V1Operator::eq, "2002" } }), "5", 2));
    QVERIFY(!V1SwitchAnalysis::reacts(buttonRule({ { V1Operator::eq, "2002" } }), "5", 1));
    // Code 5 is below 1000 and therefore falls to button 0.
    QVERIFY(V1SwitchAnalysis::reacts(buttonRule({ { V1Operator::eq, "5" } }), "5", 0));
    // 1002 belongs to button 1, but the second condition rules it out; looking at the eq value
    // alone would answer yes.
    QVERIFY(!V1SwitchAnalysis::reacts(buttonRule({ { V1Operator::eq, "1002" }, { V1Operator::gt, "2000" } }), "5", 1));
    QVERIFY(!V1SwitchAnalysis::reacts(buttonRule({ { V1Operator::eq, "1002" } }, "6"), "5", 1));

    V1Snapshot snapshot;
    // Both rules watch sensor 5. The first reacts to every press and so to button 3 as well, the
    // second to none.
    snapshot.rules = { buttonRule({ { V1Operator::dx, std::nullopt } }),
        buttonRule({ { V1Operator::eq, "1002" }, { V1Operator::gt, "2000" } }) };
    // Both rules were made with the id "1"; without the new id, the last check could not tell
    // which one was returned.
    snapshot.rules[1].id = "2";
    const auto reacting = snapshot.rulesReactingTo("5", 3);
    QCOMPARE(reacting.size(), std::size_t(1));
    QCOMPARE(reacting[0].id, std::string("1"));
}

VRK_TEST_GUILESS_MAIN(TestV1Snapshot)
#include "TestV1Snapshot.moc"

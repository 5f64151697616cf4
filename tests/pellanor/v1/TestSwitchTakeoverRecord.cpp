/*
 * Checks that a takeover record survives being saved as text and read again, and that a deleted
 * rule kept inside it can be turned back into a rule. The record tests start from one builder,
 * sample(), then compare its written text with a literal, decode it, or spoil one key to see
 * decode() refuse it. The saved-rule tests need no record and go straight from SavedRule to
 * V1Rule. No state passes between the tests, so their order doesn't matter.
 */
#include <QTest>

#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/AutomationTestSupport.h"
#include "pellanor/v1/SwitchTakeoverRecord.h"
#include "pellanor/v1/V1TestSupport.h"

using namespace pellanor;
using namespace automationtest;

class TestSwitchTakeoverRecord : public QObject
{
    Q_OBJECT

private slots:
    void writtenForm();
    void readBack();
    void decodeRefuses_data();
    void decodeRefuses();
    void savedRuleBackToARule_data();
    void savedRuleBackToARule();
    void bridgeRuleRoundTrip();
};

namespace
{

// The quotes in switchName and the JSON text in body make text() escape, and the 750 ms make the
// cut to whole seconds visible. The literals in writtenForm() and the 750 ms in readBack() repeat
// these values, so a change here must be made there too.
SwitchTakeoverRecord sample()
{
    SwitchTakeoverRecord record;
    record.id = QUuid(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
    record.date = QDateTime(QDate(2026, 12, 18), QTime(9, 30, 5, 750), Qt::UTC);
    record.bridgeID = "001788fffe4a2b3c";
    record.sensorID = "8";
    record.switchName = "Living \"dimmer\"";
    record.buttons = { 1, 4 };
    record.deleted = { { .name = "Dimmer on", .status = "enabled", .body = R"({"actions":[],"name":"Dimmer on"})" } };
    return record;
}

}

// Sorted keys, the id upper-case, the date to the second in UTC, and the body as an escaped string.
void TestSwitchTakeoverRecord::writtenForm()
{
    const SwitchTakeoverRecord record = sample();
    const std::string text = record.text();
    QCOMPARE(text, record.text()); // the same record always writes the same text
    const JSONValue parsed = json(text);
    // Parsing first and printing compactly takes the indentation out of the comparison. The
    // seconds are cut, not rounded: 09:30:05.750 becomes 09:30:05, not 09:30:06.
    QCOMPARE(parsed.compactString(),
        std::string(R"({"bridgeID":"001788fffe4a2b3c","buttons":[1,4],"date":"2026-12-18T09:30:05Z",)"
                    R"("deleted":[{"body":"{\"actions\":[],\"name\":\"Dimmer on\"}","name":"Dimmer on",)"
                    R"("status":"enabled"}],"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","sensorID":"8",)"
                    R"("switchName":"Living \"dimmer\""})"));
    QVERIFY(text.find('\n') != std::string::npos); // indented for a person to read
    QCOMPARE(record.fileName(), QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.json"));

    // With no deleted rules the key is still written, as an empty array. decode() needs it there:
    // the "no deleted" row below shows a record without the key being refused.
    SwitchTakeoverRecord empty = record;
    empty.deleted.clear();
    QCOMPARE(json(empty.text())["deleted"]->compactString(), std::string("[]"));
}

void TestSwitchTakeoverRecord::readBack()
{
    SwitchTakeoverRecord expected = sample();
    expected.date = expected.date.addMSecs(-750); // written to the second
    QCOMPARE(SwitchTakeoverRecord::decode(sample().text()), std::optional(expected));
    // Keys it does not know are left alone.
    JSONValue extra = json(sample().text());
    extra.set("note", JSONValue("kept by someone"));
    QCOMPARE(SwitchTakeoverRecord::decode(extra.compactString()), std::optional(expected));
}

void TestSwitchTakeoverRecord::decodeRefuses_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // JSON; empty removes the key
    QTest::newRow("no id") << "id"
                           << "";
    QTest::newRow("id not a uuid") << "id"
                                   << R"("kitchen")";
    QTest::newRow("no date") << "date"
                             << "";
    QTest::newRow("date not a date") << "date"
                                     << R"("yesterday")";
    QTest::newRow("bridge id a number") << "bridgeID"
                                        << "7";
    QTest::newRow("no sensor") << "sensorID"
                               << "";
    QTest::newRow("no name") << "switchName"
                             << "";
    QTest::newRow("buttons not an array") << "buttons"
                                          << "1";
    QTest::newRow("button a text") << "buttons"
                                   << R"(["1"])";
    // 1.5 and 1e300 are valid JSON numbers, so checking for a number is not enough. A button must
    // also be whole and fit an integer; converting 1e300 to an integer type is undefined in C++.
    QTest::newRow("button a fraction") << "buttons"
                                       << "[1.5]";
    QTest::newRow("button past any integer") << "buttons"
                                             << "[1e300]";
    // One bad entry in the array is enough to refuse the whole record; decode() does not return
    // the rest without it.
    QTest::newRow("saved rule without body") << "deleted"
                                             << R"([{"name": "a", "status": "enabled"}])";
    QTest::newRow("saved rule not an object") << "deleted"
                                              << R"(["a"])";
    QTest::newRow("no deleted") << "deleted"
                                << "";
}

void TestSwitchTakeoverRecord::decodeRefuses()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    JSONValue record = json(sample().text());
    // Each row spoils one key of a good record, so a refusal comes from that key. An empty value
    // passes nullopt, which removes the key; other values are parsed, so a row's text must be
    // valid JSON.
    record.set(key.toStdString(), value.isEmpty() ? std::nullopt : std::optional(json(value.toStdString())));
    QCOMPARE(SwitchTakeoverRecord::decode(record.compactString()), std::nullopt);
    // Valid JSON that isn't an object and text that isn't JSON both give nullopt rather than an
    // exception.
    QCOMPARE(SwitchTakeoverRecord::decode("[1, 2]"), std::nullopt);
    QCOMPARE(SwitchTakeoverRecord::decode("not json"), std::nullopt);
}

void TestSwitchTakeoverRecord::savedRuleBackToARule_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("ruleStatus");
    QTest::addColumn<QString>("ruleName");
    QTest::addColumn<int>("conditions");
    QTest::newRow("disabled stays off")
        << "disabled"
        << R"({"name":"Night","conditions":[{"address":"/sensors/8/state/buttonevent","operator":"eq","value":"1002"}],"actions":[]})"
        << "disabled"
        << "Night" << 1;
    // The body says disabled and the saved status says enabled: the saved status wins.
    QTest::newRow("enabled") << "enabled"
                             << R"({"name":"Night","status":"disabled"})"
                             << "enabled"
                             << "Night" << 0;
    QTest::newRow("an empty status is on") << ""
                                           << R"({"name":"Night"})"
                                           << "enabled"
                                           << "Night" << 0;
    QTest::newRow("a deleted resource's rule is on") << "resourcedeleted"
                                                     << R"({"name":"Night"})"
                                                     << "enabled"
                                                     << "Night" << 0;
    // Valid JSON that isn't an object has no name to give, so the rule takes the saved one. The
    // last row differs: text that doesn't parse counts as an empty object, and the name is then
    // "Rule " with nothing after the space, not "Saved".
    QTest::newRow("a number body takes the saved name") << "enabled"
                                                        << "42"
                                                        << "enabled"
                                                        << "Saved" << 0;
    QTest::newRow("an array body takes the saved name") << "enabled"
                                                        << "[1]"
                                                        << "enabled"
                                                        << "Saved" << 0;
    QTest::newRow("no JSON at all reads as an empty object") << "enabled"
                                                             << "{nope"
                                                             << "enabled"
                                                             << "Rule " << 0;
}

void TestSwitchTakeoverRecord::savedRuleBackToARule()
{
    QFETCH(QString, status);
    QFETCH(QString, body);
    const SwitchTakeoverRecord::SavedRule saved {
        .name = "Saved", .status = status.toStdString(), .body = body.toStdString()
    };
    const V1Rule rule = saved.rule();
    QFETCH(QString, ruleStatus);
    QFETCH(QString, ruleName);
    QFETCH(int, conditions);
    QCOMPARE(QString::fromStdString(rule.status), ruleStatus);
    QCOMPARE(QString::fromStdString(rule.name), ruleName);
    QCOMPARE(int(rule.conditions.size()), conditions);
    QVERIFY(rule.id.empty());
}

void TestSwitchTakeoverRecord::bridgeRuleRoundTrip()
{
    // Goes from a bridge rule to a SavedRule and back. The two bounds match the codes 1001, 1002
    // and 1003, as gt and lt leave out 1000 and 1004 themselves.
    V1Rule onBridge = rule("17", "Hue app dimmer",
        { cond("/sensors/8/state/buttonevent", V1Operator::gt, "1000"),
            cond("/sensors/8/state/buttonevent", V1Operator::lt, "1004") },
        { act("/groups/1/action", R"({"on":true})") });
    onBridge.recycle = true;
    onBridge.status = "disabled";
    onBridge.owner = V1Text("someone");
    const SwitchTakeoverRecord::SavedRule saved = SwitchTakeoverRecord::SavedRule::of(onBridge);
    QCOMPARE(saved.status, std::string("disabled"));
    const V1Rule back = saved.rule();
    QCOMPARE(back.name, onBridge.name);
    // The logic and the bodies are compared rather than the whole rules, because the id "17" does
    // not come back: rule() leaves the id empty.
    QVERIFY(back.hasSameLogic(onBridge));
    QVERIFY(back.recycle);
    QCOMPARE(back.status, std::string("disabled"));
    QCOMPARE(back.body(true), onBridge.body(true));
}

VRK_TEST_GUILESS_MAIN(TestSwitchTakeoverRecord)
#include "TestSwitchTakeoverRecord.moc"

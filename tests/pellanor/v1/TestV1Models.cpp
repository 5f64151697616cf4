/*
 * Checks how v1 records are read from JSON, what they fall back to when members are missing or
 * wrongly typed, and which members they write back in a body. Id order, integer parsing, name
 * rules and equality have tests of their own, because the reading and comparing of records builds
 * on them. Tests with a _data partner run once for each row it adds, and each QFETCH must name a
 * column with the very type given to addColumn. The fixture has no data members, so every test
 * builds its own records and none depends on another having run.
 */
#include <algorithm>
#include <limits>

#include <QTest>

#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1TestSupport.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using v1test::json;

class TestV1Models : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds this slot by its name and calls it after each test function and each data row,
    // so events still posted by one do not run during the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void stringify_data();
    void stringify();
    void conditionsReadAndWriteBack_data();
    void conditionsReadAndWriteBack();
    void conditionEqualityIgnoresLocalIDAndDxValue();
    void actionDefaults();
    void ruleReadsLeniently();
    void ruleBodyWritesOnlyWhatTheBridgeTakes();
    void collectionsReadInIDOrder();
    void idOrderIsStrictWeak();
    void integerIDs_data();
    void integerIDs();
    void membersFollowIDOrder();
    void appNames_data();
    void appNames();
    void sameLogic();
    void scheduleReadAndBody();
    void sensorReaderAndViews();
    void clipBodies();
    void otherRecords();
    void wronglyTypedMembersReadAsMissing();
    void whitelistDisplayName_data();
    void whitelistDisplayName();
};

// The text column is optional because null must give no text at all, which is not the same as an
// empty string.
void TestV1Models::stringify_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<std::string>>("text");
    QTest::newRow("string") << QByteArray(R"("abc")") << std::optional<std::string>("abc");
    // A number without a fractional part loses its ".0", so 34 and 34.0 end up as the same
    // condition value.
    QTest::newRow("integral number") << QByteArray("34.0") << std::optional<std::string>("34");
    QTest::newRow("negative zero") << QByteArray("-0.0") << std::optional<std::string>("0");
    QTest::newRow("fraction") << QByteArray("1.5") << std::optional<std::string>("1.5");
    // The largest signed 64-bit integer is about 9.22e18, so 1e20 cannot take the integer route
    // and keeps its exponent form.
    QTest::newRow("beyond 64 bits") << QByteArray("1e20") << std::optional<std::string>("1e+20");
    QTest::newRow("true") << QByteArray("true") << std::optional<std::string>("true");
    QTest::newRow("null") << QByteArray("null") << std::optional<std::string>();
    // Sorted keys make the text independent of the order in which the members arrived, at the cost
    // of not repeating the input as written.
    QTest::newRow("object, keys sorted") << QByteArray(R"({"b":1,"a":[true]})")
                                         << std::optional<std::string>(R"({"a":[true],"b":1})");
}

void TestV1Models::stringify()
{
    QFETCH(QByteArray, value);
    QFETCH(std::optional<std::string>, text);
    QCOMPARE(V1Condition::stringify(json(value.toStdString())), text);
}

// The operator travels as an int and is compared as one. Rows that must not read carry 0 and an
// empty text there, which are never looked at.
void TestV1Models::conditionsReadAndWriteBack_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("number value becomes text")
        << QByteArray(R"({"address":"/sensors/5/state/status","operator":"gt","value":34})") << true
        << int(V1Operator::gt) << QByteArray(R"({"address":"/sensors/5/state/status","operator":"gt","value":"34"})");
    // op() answers eq for an operator it does not know, while the text stays "between" for
    // writing. Code that decides by op() alone therefore cannot tell such a condition from a real
    // eq.
    QTest::newRow("unknown operator kept as written")
        << QByteArray(R"({"address":"/a","operator":"between","value":"1"})") << true << int(V1Operator::eq)
        << QByteArray(R"({"address":"/a","operator":"between","value":"1"})");
    QTest::newRow("dx never writes its value")
        << QByteArray(R"({"address":"/a","operator":"dx","value":"x"})") << true << int(V1Operator::dx)
        << QByteArray(R"({"address":"/a","operator":"dx"})");
    // An explicit null reads like a missing value, so the member is gone when the condition is
    // written.
    QTest::newRow("null value is no value") << QByteArray(R"({"address":"/a","operator":"eq","value":null})") << true
                                            << int(V1Operator::eq) << QByteArray(R"({"address":"/a","operator":"eq"})");
    QTest::newRow("operator with a space")
        << QByteArray(R"({"address":"/a","operator":"not stable","value":"PT00:00:10"})") << true
        << int(V1Operator::notStable) << QByteArray(R"({"address":"/a","operator":"not stable","value":"PT00:00:10"})");
    QTest::newRow("no address") << QByteArray(R"({"operator":"eq"})") << false << 0 << QByteArray();
    QTest::newRow("operator not text") << QByteArray(R"({"address":"/a","operator":1})") << false << 0 << QByteArray();
    QTest::newRow("not an object") << QByteArray(R"("eq")") << false << 0 << QByteArray();
}

void TestV1Models::conditionsReadAndWriteBack()
{
    QFETCH(QByteArray, read);
    QFETCH(bool, reads);
    QFETCH(int, op);
    QFETCH(QByteArray, written);
    const auto condition = V1Condition::fromJSON(json(read.toStdString()));
    QCOMPARE(condition.has_value(), reads);
    // A failed QCOMPARE has already left the function, so reads being true here means the optional
    // holds a condition and may be dereferenced.
    if (reads) {
        QCOMPARE(int(condition->op()), op);
        QCOMPARE(condition->json(), json(written.toStdString()));
    }
}

// Equality leaves out the id, which differs between two conditions built alike, and the value
// under dx, which is not written either. The hash has to leave out the same things, as equal
// objects with different hashes would break a hashed container. Under any operator that does use
// its value, "1" and no value stay different, as the eq pair shows.
void TestV1Models::conditionEqualityIgnoresLocalIDAndDxValue()
{
    const V1Condition a("/sensors/5/state/presence", V1Operator::dx, "true");
    const V1Condition b("/sensors/5/state/presence", V1Operator::dx, std::nullopt);
    QVERIFY(a.id != b.id);
    QCOMPARE(a, b);
    QCOMPARE(a.hash(), b.hash());
    QVERIFY(V1Condition("/a", V1Operator::eq, "1") != V1Condition("/a", V1Operator::eq, std::nullopt));

    V1Condition changed("/a", V1Operator::eq, "1");
    // Changing the operator must also replace the text kept for writing, here with the spaced
    // form; otherwise the condition would still be written as "eq".
    changed.setOp(V1Operator::notIn);
    QCOMPARE(changed.rawOperator(), std::string("not in"));
}

// A missing method becomes PUT and a missing body an empty object, but a body given as null stays
// null and is written back as null. Only the address is required, and it must be text: the number
// 5 gives no action.
void TestV1Models::actionDefaults()
{
    const auto bare = V1Action::fromJSON(json(R"({"address":"/groups/1/action"})"));
    QVERIFY(bare);
    QCOMPARE(bare->method, std::string("PUT"));
    QCOMPARE(bare->body, json("{}"));
    const auto nullBody = V1Action::fromJSON(json(R"({"address":"/a","method":"POST","body":null})"));
    QCOMPARE(nullBody->json(), json(R"({"address":"/a","method":"POST","body":null})"));
    QVERIFY(!V1Action::fromJSON(json(R"({"address":5})")));
}

// Bad members cost only themselves: the rule is still read, with defaults in their place. Only a
// value that is not an object, such as the array below, gives no rule.
void TestV1Models::ruleReadsLeniently()
{
    // Of the four conditions "x" is no object and /a has no operator, so two remain and /b moves
    // up to index 0. The count 7.9 is cut to 7, "yes" is no boolean and leaves recycle false, and
    // an object in place of the actions array gives no actions.
    const auto rule = V1Rule::fromJSON("7", json(R"({
        "lasttriggered": "none", "timestriggered": 7.9, "recycle": "yes", "owner": "k",
        "conditions": ["x", {"address": "/a"}, {"address": "/b", "operator": "dx"}, {"address": "/c", "operator": "eq", "value": 1}],
        "actions": {"address": "/groups/1/action"}
    })"));
    QVERIFY(rule);
    QCOMPARE(rule->name, std::string("Rule 7"));
    QCOMPARE(rule->status, std::string("enabled"));
    QVERIFY(rule->isEnabled());
    // The text "none" stands for a rule that has not been triggered, so it reads as no time at
    // all. An empty text is treated the same way further down.
    QVERIFY(!rule->lastTriggered);
    QVERIFY(!rule->lastTriggeredDate());
    QCOMPARE(rule->timesTriggered, std::int64_t(7));
    QCOMPARE(rule->recycle, false);
    QCOMPARE(rule->conditions.size(), std::size_t(2));
    QCOMPARE(rule->conditions[0].address, std::string("/b"));
    QCOMPARE(rule->conditions[1].value, std::optional<std::string>("1"));
    QVERIFY(rule->actions.empty());
    QVERIFY(!V1Rule::fromJSON("1", json("[]")));

    const auto stamped = V1Rule::fromJSON("1", json(R"({"created": "2026-03-02T18:04:11.123", "lasttriggered": ""})"));
    // The stamp carries no zone and is taken as UTC. Its fraction is dropped, so 18:04:11.123
    // equals 18:04:11 exactly.
    QCOMPARE(stamped->createdDate(), QDateTime(QDate(2026, 3, 2), QTime(18, 4, 11), QTimeZone::utc()));
    QVERIFY(!stamped->lastTriggered);
}

// Owner, creation time and trigger count are read but left out of the body. The argument decides
// whether the status may be written, and recycle appears only when it is true. Condition values go
// out as text, so the boolean true becomes "true".
void TestV1Models::ruleBodyWritesOnlyWhatTheBridgeTakes()
{
    auto rule = V1Rule::fromJSON("7", json(R"({
        "name": "VRK: Hall", "owner": "k", "created": "2026-01-01T00:00:00", "timestriggered": 3, "status": "error",
        "recycle": false,
        "conditions": [{"address": "/sensors/5/state/presence", "operator": "eq", "value": true}],
        "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"on": true}}]
    })"));
    const JSONValue expected = json(R"({"name": "VRK: Hall",
        "conditions": [{"address": "/sensors/5/state/presence", "operator": "eq", "value": "true"}],
        "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"on": true}}]})");
    QCOMPARE(rule->body(true), expected); // "error" is no status the bridge takes back
    rule->status = "disabled";
    rule->recycle = true;
    JSONValue withStatus = expected;
    withStatus.set("status", JSONValue("disabled"));
    withStatus.set("recycle", JSONValue(true));
    QCOMPARE(rule->body(true), withStatus);
    // Passing nullopt takes the member out again. The rule itself is still disabled, so this shows
    // that body(false) leaves the status out whatever its value.
    withStatus.set("status", std::nullopt);
    QCOMPARE(rule->body(false), withStatus);
}

// Ids that are integers sort by value, so 2 comes before 10, where plain text order would put "10"
// first. They are followed by the other ids. The entry "9" is dropped because its reader returns
// nothing, so the result can be shorter than the object.
void TestV1Models::collectionsReadInIDOrder()
{
    const JSONValue rules = json(R"({"10": {}, "2": {}, "1": {}, "abc": {}, "9": "not a rule"})");
    const auto read = v1Sorted(
        *rules.asObject(), [](const std::string &id, const JSONValue &value) { return V1Rule::fromJSON(id, value); });
    std::vector<std::string> ids;
    for (const V1Rule &rule : read) {
        ids.push_back(rule.id);
    }
    QCOMPARE(ids, (std::vector<std::string> { "1", "2", "10", "abc" }));
}

// Sorting with a comparison that contradicts itself is undefined behaviour, so each id is checked
// against itself, each pair in both directions and each chain of three.
void TestV1Models::idOrderIsStrictWeak()
{
    // The mix is chosen to be awkward: "2", "+2" and "02" have the same value, and the twenty
    // nines are all digits yet do not fit 64 bits, so v1ParseInteger gives nothing for them.
    const std::vector<std::string> ids { "10", "2", "-3", "+2", "b", "a", "99999999999999999999", "02" };
    for (const std::string &a : ids) {
        QVERIFY(!v1IDLess(a, a));
        for (const std::string &b : ids) {
            QVERIFY(!(v1IDLess(a, b) && v1IDLess(b, a)));
            for (const std::string &c : ids) {
                if (v1IDLess(a, b) && v1IDLess(b, c)) {
                    QVERIFY(v1IDLess(a, c));
                }
            }
        }
    }
    QVERIFY(v1IDLess("2", "10"));
    QVERIFY(v1IDLess("10", "abc"));
    QVERIFY(v1IDLess("-3", "2"));
}

// The negative range reaches one further than the positive one, so 9223372036854775808 is refused
// while the same digits with a minus are accepted. A parser that gathers the digits as a positive
// number and negates it at the end would overflow on the smallest value.
void TestV1Models::integerIDs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<std::int64_t>>("value");
    using Limits = std::numeric_limits<std::int64_t>;
    QTest::newRow("plain") << u"42"_qs << std::optional<std::int64_t>(42);
    QTest::newRow("signs") << u"-7"_qs << std::optional<std::int64_t>(-7);
    QTest::newRow("leading zero") << u"+007"_qs << std::optional<std::int64_t>(7);
    QTest::newRow("largest") << u"9223372036854775807"_qs << std::optional<std::int64_t>(Limits::max());
    QTest::newRow("one past largest") << u"9223372036854775808"_qs << std::optional<std::int64_t>();
    QTest::newRow("smallest") << u"-9223372036854775808"_qs << std::optional<std::int64_t>(Limits::min());
    QTest::newRow("one past smallest") << u"-9223372036854775809"_qs << std::optional<std::int64_t>();
    // Here the number already leaves the range when 922337203685477581 is multiplied by ten,
    // before the last digit is taken in. In the row above, the multiplied value still fits and
    // only the final 9 goes too far, so the two rows cover separate overflow checks.
    QTest::newRow("ten past smallest") << u"-9223372036854775818"_qs << std::optional<std::int64_t>();
    QTest::newRow("sign alone") << u"-"_qs << std::optional<std::int64_t>();
    // The whole text has to be the number. The C function strtoll would skip the space, and would
    // stop at the letter of "1a" and still return 1.
    QTest::newRow("space") << u" 1"_qs << std::optional<std::int64_t>();
    QTest::newRow("text") << u"1a"_qs << std::optional<std::int64_t>();
}

void TestV1Models::integerIDs()
{
    QFETCH(QString, text);
    QFETCH(std::optional<std::int64_t>, value);
    QCOMPARE(v1ParseInteger(text.toStdString()), value);
}

void TestV1Models::membersFollowIDOrder()
{
    // Integer ids, ids that are no integers, and both at once, each against a plain sort by v1IDLess.
    for (const std::vector<std::string> &ids : { std::vector<std::string> { "10", "2", "1", "100", "-3", "+2", "02" },
             std::vector<std::string> { "scene10", "b", "A", "a", "scene2", "" },
             std::vector<std::string> { "10", "b", "2", "99999999999999999999", "a", "1" } }) {
        // Each list holds distinct ids, since a repeated one would overwrite its member and leave
        // fewer entries than the sorted list has.
        JSONObject members;
        for (const std::string &id : ids) {
            members.insert_or_assign(id, JSONValue(id));
        }
        std::vector<std::string> read;
        // The loop gets pointers to the members, not copies, so the object must stay alive and
        // unchanged while they are read.
        for (const auto *member : v1MembersInIDOrder(members)) {
            read.push_back(member->first);
        }
        std::vector<std::string> expected = ids;
        // std::sort promises no order among elements that compare equal, so this comparison relies
        // on v1IDLess also ranking ids of one value, such as "2" and "02".
        std::sort(expected.begin(), expected.end(), v1IDLess);
        QCOMPARE(read, expected);
    }
}

// The prefix has to stand at the very start and in upper case. One space before it, or small
// letters, and the name no longer counts as the app's own.
void TestV1Models::appNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("own");
    QTest::newRow("VRK") << u"VRK: Hall"_qs << true;
    QTest::newRow("KX") << u"KX:night"_qs << true;
    QTest::newRow("lower case") << u"vrk: Hall"_qs << false;
    QTest::newRow("space before") << u" VRK: Hall"_qs << false;
    QTest::newRow("empty") << QString() << false;
}

void TestV1Models::appNames()
{
    QFETCH(QString, name);
    QFETCH(bool, own);
    QCOMPARE(V1Limits::isAppName(name.toStdString()), own);
}

// Conditions are compared without regard to order or repeats, so {a, b} matches {b, a, a}. Actions
// must match in sequence, so swapping on and off makes a different rule. Id, name, status and
// recycle differ between the first two rules as well and must not count.
void TestV1Models::sameLogic()
{
    const V1Condition a("/sensors/1/state/flag", V1Operator::eq, "true");
    const V1Condition b("/sensors/1/state/flag", V1Operator::dx, std::nullopt);
    const V1Action on = V1Action::make("/groups/1/action", "PUT", json(R"({"on":true})"));
    const V1Action off = V1Action::make("/groups/2/action", "PUT", json(R"({"on":false})"));
    const V1Rule first = V1Rule::make("1", "One", "enabled", false, { a, b }, { on, off });
    const V1Rule reordered
        = V1Rule::make("2", "Two", "disabled", true, { V1Condition(b), V1Condition(a), a }, { on, off });
    QVERIFY(first.hasSameLogic(reordered));
    const V1Rule swapped = V1Rule::make("1", "One", "enabled", false, { a, b }, { off, on });
    QVERIFY(!first.hasSameLogic(swapped));
}

void TestV1Models::scheduleReadAndBody()
{
    // With no "localtime" given, the older "time" fills it, and the body writes it under the newer
    // name. The status "error" does not count as enabled, yet the body sends "enabled" for it,
    // unlike a rule, whose body leaves such a status out.
    const auto bare = V1Schedule::fromJSON("3", json(R"({"time": "PT00:10:00", "status": "error"})"));
    QCOMPARE(bare->name, std::string("Schedule 3"));
    QCOMPARE(bare->localtime, std::string("PT00:10:00"));
    QVERIFY(!bare->isEnabled());
    QVERIFY(bare->pattern());
    QCOMPARE(bare->body(), json(R"({"name": "Schedule 3", "description": "",
        "command": {"address": "", "method": "PUT", "body": {}}, "localtime": "PT00:10:00", "status": "enabled"})"));

    // Here autodelete is false and still written, because it was given; the schedule above had
    // neither autodelete nor recycle and writes neither. The creation and start times are left out
    // of the body.
    auto kept = V1Schedule::fromJSON("4", json(R"({"localtime": "W124/T07:00:00", "status": "disabled",
        "autodelete": false, "recycle": true, "created": "x", "starttime": "y",
        "command": {"address": "/api/k/groups/1/action", "body": {"on": true}}})"));
    QCOMPARE(kept->body(), json(R"({"name": "Schedule 4", "description": "",
        "command": {"address": "/api/k/groups/1/action", "method": "PUT", "body": {"on": true}},
        "localtime": "W124/T07:00:00", "status": "disabled", "autodelete": false, "recycle": true})"));
    QVERIFY(!V1Schedule::fromJSON("5", json("{}"))->pattern());
}

void TestV1Models::sensorReaderAndViews()
{
    // A state that is no object is kept as it came, and the accessors answer with nothing instead
    // of failing. A sensor counts as on unless its config says otherwise.
    const auto odd = V1Sensor::fromJSON("4", json(R"({"state": "on", "config": 3})"));
    QCOMPARE(odd->type, std::string("Unknown"));
    QCOMPARE(odd->kindLabel(), std::string("Unknown"));
    QCOMPARE(odd->state, json(R"("on")"));
    QVERIFY(!odd->buttonEvent() && !odd->status() && !odd->flag() && !odd->lastUpdated());
    QVERIFY(odd->stateAttributes().empty());
    QVERIFY(odd->isOn());

    // The battery value 99.6 is cut to 99, not rounded to 100. A "lastupdated" of "none" gives no
    // time, but it is still listed among the state attributes, which report names and not usable
    // values.
    const auto dimmer = V1Sensor::fromJSON("8", json(R"({"name": "Dimmer", "type": "ZLLSwitch",
        "state": {"buttonevent": 1002, "lastupdated": "none"}, "config": {"battery": 99.6, "on": false, "reachable": true}})"));
    QCOMPARE(dimmer->buttonEvent(), std::optional<std::int64_t>(1002));
    QVERIFY(!dimmer->lastUpdated());
    QCOMPARE(dimmer->battery(), std::optional<std::int64_t>(99));
    QVERIFY(!dimmer->isOn());
    QVERIFY(dimmer->isSwitch());
    QCOMPARE(dimmer->kindLabel(), std::string("Switch"));
    QCOMPARE(dimmer->stateAttributes(), (std::vector<std::string> { "buttonevent", "lastupdated" }));
    QCOMPARE(dimmer->configAttributes(), (std::vector<std::string> { "battery", "on", "reachable" }));

    // One sensor is reused with its type changed in each round, so both answers must be worked out
    // from the current type and not remembered. The CLIP prefix is matched with case, which is why
    // "clipGenericFlag" is no CLIP sensor.
    V1Sensor typed;
    for (const auto &[type, isCLIP, isSwitch] :
        { std::tuple { "ZLLPresence", false, false }, std::tuple { "CLIPGenericStatus", true, false },
            std::tuple { "clipGenericFlag", false, false }, std::tuple { "CLIPSwitch", true, true } }) {
        typed.type = type;
        QCOMPARE(typed.isCLIP(), isCLIP);
        QCOMPARE(typed.isSwitch(), isSwitch);
    }
}

void TestV1Models::clipBodies()
{
    // The name has 5 + 35 = 40 characters and is cut to 32, so the prefix and 27 of the x remain.
    const std::string longName = "VRK: " + std::string(35, 'x');
    QCOMPARE(V1Sensor::clipStatusBody(longName, "u1", "VRK-STATUS", "Vantrelisk", 0), json(R"({
        "name": "VRK: xxxxxxxxxxxxxxxxxxxxxxxxxxx", "type": "CLIPGenericStatus", "modelid": "VRK-STATUS",
        "manufacturername": "Vantrelisk", "swversion": "1.0", "uniqueid": "u1", "recycle": false,
        "state": {"status": 0}})"));
    // A name is cut at a character boundary, never inside one.
    const std::string accented = std::string(31, 'a') + "e\u0301x";
    const JSONValue flag = V1Sensor::clipFlagBody(accented, "u2", "m", "v");
    QCOMPARE(*flag.find("name")->asString(), std::string(31, 'a') + "e\u0301");
    QCOMPARE(*flag.find("state"), json(R"({"flag": false})"));
}

void TestV1Models::otherRecords()
{
    // The number 3 is skipped and the two paths keep their order.
    const auto link
        = V1ResourceLink::fromJSON("1", json(R"({"links": [3, "/rules/1", "/sensors/2"], "classid": 10010})"));
    QCOMPARE(link->links, (std::vector<std::string> { "/rules/1", "/sensors/2" }));
    QCOMPARE(link->name, std::string("Link 1"));
    QCOMPARE(link->classID, std::optional<std::int64_t>(10010));
    QVERIFY(link->contains("/rules/1"));
    // Paths are compared whole: "/rules/10" begins with the linked "/rules/1" and must still not
    // match.
    QVERIFY(!link->contains("/rules/10"));

    // The light given as the number 2 is dropped and not turned into "2", unlike a condition's
    // value, which does become text.
    const auto group = V1Group::fromJSON("2", json(R"({"state": {"any_on": true}, "lights": ["1", 2]})"));
    QCOMPARE(group->type, std::string("LightGroup"));
    QCOMPARE(group->anyOn(), std::optional<bool>(true));
    QCOMPARE(group->lights, std::vector<std::string> { "1" });
    // Without a state the answer is unknown, which callers must keep apart from false.
    QVERIFY(!V1Group::fromJSON("3", json("{}"))->anyOn());

    const auto scene = V1Scene::fromJSON("abc", json(R"({"group": "1"})"));
    QCOMPARE(scene->name, std::string("Scene abc"));
    QCOMPARE(scene->type, std::string("LightScene"));
    // The state lists "on" first, but the attribute names come back sorted.
    const auto light = V1Light::fromJSON("3", json(R"({"state": {"on": true, "bri": 1}})"));
    QCOMPARE(light->name, std::string("Light 3"));
    QCOMPARE(light->stateAttributes(), (std::vector<std::string> { "bri", "on" }));
}

// A member of the wrong type must read as if it were missing, without failing the record. Names
// then fall back to the kind and the id, other texts to their default, and optional fields stay
// empty. Nothing is converted on the way: the count given as the text "3" reads as 0.
void TestV1Models::wronglyTypedMembersReadAsMissing()
{
    const auto rule = V1Rule::fromJSON("1", json(R"({"name": 1, "status": true, "owner": 2, "created": [],
        "lasttriggered": 5, "timestriggered": "3", "conditions": {}, "actions": "x"})"));
    QCOMPARE(rule->name, std::string("Rule 1"));
    QCOMPARE(rule->status, std::string("enabled"));
    QVERIFY(!rule->owner && !rule->created && !rule->lastTriggered);
    QCOMPARE(rule->timesTriggered, std::int64_t(0));
    QVERIFY(rule->conditions.empty() && rule->actions.empty());

    // A "localtime" that is no text leaves the older "time" to stand in.
    const auto schedule = V1Schedule::fromJSON("2", json(R"({"name": 1, "localtime": 5, "time": "PT00:01:00",
        "status": 0, "description": 2, "command": {"address": 3}, "created": false})"));
    QCOMPARE(schedule->name, std::string("Schedule 2"));
    QCOMPARE(schedule->localtime, std::string("PT00:01:00"));
    QCOMPARE(schedule->status, std::string("enabled"));
    QCOMPARE(schedule->description, std::string());
    QCOMPARE(schedule->command, V1Action::make("", "PUT", JSONObject {}));
    QVERIFY(!schedule->created);
    // When both times are present the newer member wins, so 08:00 is taken and 09:00 ignored.
    QCOMPARE(V1Schedule::fromJSON("2", json(R"({"localtime": "T08:00:00", "time": "T09:00:00"})"))->localtime,
        std::string("T08:00:00"));

    const auto sensor = V1Sensor::fromJSON("3", json(R"({"name": 1, "type": 2, "modelid": 3, "uniqueid": [],
        "recycle": "no"})"));
    QCOMPARE(sensor->name, std::string("Sensor 3"));
    QCOMPARE(sensor->type, std::string("Unknown"));
    // A sensor's recycle is optional and stays empty after a wrong type, where a rule's falls back
    // to false.
    QVERIFY(!sensor->modelID && !sensor->uniqueID && !sensor->recycle);

    // Numbers written as text are not parsed, so "5" gives no class id, and one path outside an
    // array gives no links.
    const auto link = V1ResourceLink::fromJSON("4", json(R"({"name": 1, "type": 2, "description": 3,
        "owner": 4, "classid": "5", "links": "/rules/1"})"));
    QCOMPARE(link->name, std::string("Link 4"));
    QCOMPARE(link->type, std::string("Link"));
    QCOMPARE(link->description, std::string());
    QVERIFY(!link->owner && !link->classID && link->links.empty());

    const auto group = V1Group::fromJSON("5", json(R"({"name": 1, "type": 2, "class": 3})"));
    QCOMPARE(group->name, std::string("Group 5"));
    QCOMPARE(group->type, std::string("LightGroup"));
    QVERIFY(!group->roomClass);
    const auto scene = V1Scene::fromJSON("6", json(R"({"name": 1, "type": 2, "group": 3, "owner": 4})"));
    QCOMPARE(scene->name, std::string("Scene 6"));
    QCOMPARE(scene->type, std::string("LightScene"));
    QVERIFY(!scene->group && !scene->owner);
    const auto light = V1Light::fromJSON("7", json(R"({"name": 1, "type": 2})"));
    QCOMPARE(light->name, std::string("Light 7"));
    QCOMPARE(light->type, std::string("Light"));
}

// The name is split at the first hash that follows some other character. In "##a#b" the two
// leading hashes are passed over, leaving "a" and "b", shown as "a (b)"; "a#b#c" splits only once,
// so the second hash stays in the brackets. Without text on both sides of such a hash, the name is
// shown unchanged, its own hashes included.
void TestV1Models::whitelistDisplayName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("application and device") << u"Hue#iPhone"_qs << u"Hue (iPhone)"_qs;
    QTest::newRow("later hashes stay") << u"a#b#c"_qs << u"a (b#c)"_qs;
    QTest::newRow("leading hashes passed over") << u"##a#b"_qs << u"a (b)"_qs;
    QTest::newRow("only leading hash") << u"#abc"_qs << u"#abc"_qs;
    QTest::newRow("trailing hash") << u"abc#"_qs << u"abc#"_qs;
    QTest::newRow("no hash") << u"abc"_qs << u"abc"_qs;
}

void TestV1Models::whitelistDisplayName()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    const auto entry = V1WhitelistEntry::fromJSON("key", JSONValue(JSONObject { { "name", name.toStdString() } }));
    QCOMPARE(QString::fromStdString(entry->displayName()), shown);
    // An entry with no name shows its key. This does not depend on the row and simply repeats with
    // each one.
    QCOMPARE(V1WhitelistEntry::fromJSON("key", json("{}"))->displayName(), std::string("key"));
}

// The generated main sets up a QCoreApplication and no GUI, so tests here cannot use widgets or
// windows. The moc output has to be included below because the Q_OBJECT class is declared in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestV1Models)
#include "TestV1Models.moc"

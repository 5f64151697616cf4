/*
 * Checks which issues the v1 validator reports for conditions, actions, rules and schedules, and
 * in which order. Each table row holds an input and the full list of expected issues, written as
 * text with the severity in front; an empty list means that the input is accepted. The inputs are
 * built from raw text or JSON, so reading them is exercised too, and they are checked against one
 * small constant snapshot that decides which resources exist. Tests that need a full bridge copy
 * that snapshot and enlarge the copy.
 */
#include <QTest>

#include "pellanor/v1/V1TestSupport.h"
#include "pellanor/v1/V1Validation.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using v1test::json;

namespace
{

// Issues as "E:message" or "W:message", in order.
QStringList written(const std::vector<V1Issue> &issues)
{
    QStringList list;
    for (const V1Issue &issue : issues) {
        list.append(
            (issue.severity == V1Issue::Severity::error ? u"E:"_qs : u"W:"_qs) + QString::fromStdString(issue.message));
    }
    return list;
}

// Sensors 5 and 7, group 1 and scene abc are all that exists. Rows that name sensor 9, 70 or 99,
// group 9 or scene "gone" rely on their absence. It has no rules or schedules either, so the
// limits on their number stay out of the way until a test enlarges a copy.
const V1Snapshot smallSnapshot
    = V1Snapshot::fromFull(json(R"({"sensors": {"5": {}, "7": {}}, "groups": {"1": {}}, "scenes": {"abc": {}}})"));

}

class TestV1Validation : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each table row as well as after each plain test.
    void cleanup() { testsupport::drainPostedEvents(); }
    void conditions_data();
    void conditions();
    void actions_data();
    void actions();
    void rules_data();
    void rules();
    void ruleLimitOnlyForNewRules();
    void schedules_data();
    void schedules();
    void severities();
};

void TestV1Validation::conditions_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("op");
    QTest::addColumn<std::optional<std::string>>("value");
    QTest::addColumn<QStringList>("issues");
    using V = std::optional<std::string>;
    // V() is a condition without a value, which differs from one with an empty text. Blanks around
    // the value don't matter: " true " still counts as a boolean.
    QTest::newRow("fine") << u"/sensors/5/state/presence"_qs << u"eq"_qs << V(" true ") << QStringList {};
    // "gt" without a value would be an issue too, but an unknown collection ends the check at
    // once, so only the address is reported.
    QTest::newRow("unknown collection stops there")
        << u"/widgets/1/x"_qs << u"gt"_qs << V() << QStringList { u"E:Unknown address “/widgets/1/x”."_qs };
    // Here the check goes on: the missing id, the missing resource and the missing attribute are
    // three separate issues. "dx" needs no value, so nothing is said about that.
    QTest::newRow("bare collection") << u"/sensors"_qs << u"dx"_qs << V()
                                     << QStringList { u"E:Address “/sensors” has no resource id."_qs,
                                            u"E:Address “/sensors” points at a missing resource."_qs,
                                            u"E:Pick an attribute for “/sensors”."_qs };
    // A well-formed address that isn't in the snapshot is only a warning, while a malformed one is
    // an error.
    QTest::newRow("not on the bridge") << u"/sensors/9/state/flag"_qs << u"dx"_qs << V()
                                       << QStringList { u"W:/sensors/9 doesn't exist on the bridge."_qs };
    // The missing value is reported by the operator check and again by the check for the
    // attribute's type, which sees it as an empty text.
    QTest::newRow("presence without value")
        << u"/sensors/5/state/presence"_qs << u"eq"_qs << V()
        << QStringList { u"E:“equals” needs a value."_qs, u"E:presence is true/false (got “”)."_qs };
    QTest::newRow("not a number") << u"/sensors/5/state/status"_qs << u"gt"_qs << V("abc")
                                  << QStringList { u"E:“greater than” needs a number (got “abc”)."_qs };
    QTest::newRow("a number") << u"/sensors/5/state/status"_qs << u"lt"_qs << V("12.5") << QStringList {};
    // std::from_chars accepts a minus but no plus, so a parser based on it has to remove the plus
    // itself. The "two signs" row guards that step: with the plus gone, "+-5" would otherwise pass
    // as -5.
    QTest::newRow("a number with its plus") << u"/sensors/5/state/status"_qs << u"gt"_qs << V("+5") << QStringList {};
    QTest::newRow("a negative number") << u"/sensors/5/state/status"_qs << u"gt"_qs << V("-0.5") << QStringList {};
    QTest::newRow("two signs") << u"/sensors/5/state/status"_qs << u"gt"_qs << V("+-5")
                               << QStringList { u"E:“greater than” needs a number (got “+-5”)."_qs };
    QTest::newRow("a sign alone") << u"/sensors/5/state/status"_qs << u"lt"_qs << V("+")
                                  << QStringList { u"E:“less than” needs a number (got “+”)."_qs };
    QTest::newRow("bad duration") << u"/sensors/5/state/lastupdated"_qs << u"stable"_qs << V("10s")
                                  << QStringList { u"E:“stable for” needs a duration like PT00:00:10 (got “10s”)."_qs };
    // The clock takes only the two range operators. The row below is the reverse, a range on
    // another attribute, and that is just a warning.
    QTest::newRow("clock with eq") << u"/config/localtime"_qs << u"eq"_qs << V("T1")
                                   << QStringList { u"E:/config/localtime only supports “in” / “not in”."_qs };
    QTest::newRow("range elsewhere") << u"/sensors/5/state/status"_qs << u"in"_qs << V("T08:00:00/T17:00:00")
                                     << QStringList { u"W:Time ranges only work on /config/localtime."_qs };
    QTest::newRow("bad range") << u"/config/localtime"_qs << u"not in"_qs << V("8-17")
                               << QStringList { u"E:“not in time range” needs a time range like T17:00:00/T07:00:00 "
                                                u"(got “8-17”)."_qs };
}

void TestV1Validation::conditions()
{
    QFETCH(QString, address);
    QFETCH(QString, op);
    QFETCH(std::optional<std::string>, value);
    QFETCH(QStringList, issues);
    // The operator is dereferenced unchecked, so the op column may hold only texts that
    // v1OperatorFromRaw() knows.
    V1Condition condition(address.toStdString(), *v1OperatorFromRaw(op.toStdString()), value);
    QCOMPARE(written(V1Validator::validate(condition, &smallSnapshot)), issues);
}

void TestV1Validation::actions_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("issues");
    // 254.7 passes the limit of 254 and 0.5 further down fails the limit of 1, which fits
    // fractions being cut off, not rounded: they count as 254 and 0.
    QTest::newRow("fine") << u"/groups/1/action"_qs << u"PUT"_qs << QByteArray(R"({"bri": 254.7})") << QStringList {};
    // Methods are compared with their case, so "put" is an error and isn't corrected.
    QTest::newRow("lower-case method") << u"/groups/1/action"_qs << u"put"_qs << QByteArray(R"({"on": true})")
                                       << QStringList { u"E:Method must be PUT, POST or DELETE."_qs };
    // DELETE may come without a body: null brings no issue about the body here, only the one about
    // the target.
    QTest::newRow("delete without body") << u"/sensors/7"_qs << u"DELETE"_qs << QByteArray("null")
                                         << QStringList {
                                                u"W:Sensor actions target /sensors/<id>/state or /config."_qs
                                            };
    QTest::newRow("bri 0") << u"/groups/1/action"_qs << u"PUT"_qs << QByteArray(R"({"bri": 0.5})")
                           << QStringList { u"E:bri must be 1…254."_qs };
    QTest::newRow("long fade") << u"/groups/1/action"_qs << u"PUT"_qs << QByteArray(R"({"transitiontime": 65536})")
                               << QStringList { u"E:transitiontime must be 0…65535 (×100 ms)."_qs };
    // Outside the usual range ct is only a warning, unlike bri and transitiontime, whose limits
    // are errors.
    QTest::newRow("cold white") << u"/groups/1/action"_qs << u"PUT"_qs << QByteArray(R"({"ct": 600})")
                                << QStringList { u"W:ct is usually 153…500 mirek."_qs };
    // 1e300 fits no integer type, and in C++ converting such a double to an integer is undefined.
    // The limit has to hold for values this large too.
    QTest::newRow("huge increment") << u"/groups/1/action"_qs << u"PUT"_qs << QByteArray(R"({"bri_inc": 1e300})")
                                    << QStringList { u"E:bri_inc must be −254…254."_qs };
    // The issues come in the order address, method, target, body. An id of "null" counts as
    // missing, and a bri that isn't a number is passed over without an issue.
    QTest::newRow("everything at once")
        << u"/lights/null/x"_qs << u"GET"_qs << QByteArray(R"({"scene": "gone", "bri": "x"})")
        << QStringList { u"E:Action address “/lights/null/x” points at a missing resource."_qs,
               u"E:Method must be PUT, POST or DELETE."_qs, u"W:Light actions normally target /lights/<id>/state."_qs,
               u"W:Scene gone doesn't exist."_qs };
    // An empty object is a warning, while a body that isn't an object, as in the next row, is an
    // error.
    QTest::newRow("missing group, empty body") << u"/groups/9/state"_qs << u"PUT"_qs << QByteArray("{}")
                                               << QStringList { u"W:/groups/9 doesn't exist on the bridge."_qs,
                                                      u"W:Group actions normally target /groups/<id>/action."_qs,
                                                      u"W:Action body is empty — it does nothing."_qs };
    QTest::newRow("body not an object") << u"/groups/1/action"_qs << u"PUT"_qs << QByteArray("[1]")
                                        << QStringList { u"E:Action body must be a JSON object."_qs };
    // The key in the address is replaced by <key> in the message, so "k" doesn't show up in it.
    // The empty body isn't reported, since an unknown address ends the check. In a schedule the
    // same form of address is required, as schedules_data() shows.
    QTest::newRow("unknown collection") << u"/api/k/groups/1/action"_qs << u"PUT"_qs << QByteArray("{}")
                                        << QStringList { u"E:Unknown action address “/api/<key>/groups/1/action”."_qs };
}

void TestV1Validation::actions()
{
    QFETCH(QString, address);
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, issues);
    const V1Action action = V1Action::make(address.toStdString(), method.toStdString(), json(body.toStdString()));
    QCOMPARE(written(V1Validator::validate(action, &smallSnapshot)), issues);
}

void TestV1Validation::rules_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QStringList>("issues");
    const QByteArray trigger = R"({"address": "/sensors/5/state/presence", "operator": "dx"})";
    // No method is given, yet the "fine" row expects no issues, so reading the JSON has to fill in
    // one that the validator accepts.
    const QByteArray on = R"({"address": "/groups/1/action", "body": {"on": true}})";
    // The name is exactly at the limit: 23 characters of text and 9 dots make 32. The next row has
    // one more dot.
    QTest::newRow("fine, 32 characters") << QByteArray(R"({"name": "VRK: 28 more characters.........",
        "conditions": [)"
        + trigger + R"(], "actions": [)" + on + "]}")
                                         << QStringList {};
    QTest::newRow("33 characters") << QByteArray(R"({"name": "VRK: 29 more characters..........",
        "conditions": [)"
        + trigger + R"(], "actions": [)" + on + "]}")
                                   << QStringList { u"E:Name is 33 characters; the bridge allows 32."_qs };
    // A name of blanks counts as no name.
    QTest::newRow("blank name") << QByteArray(R"({"name": "     ", "conditions": [)" + trigger + R"(], "actions": [)"
        + on + "]}") << QStringList { u"E:Give the rule a name."_qs };
    // The values run from 0 to 8, so that the conditions differ and no duplicate warning joins the
    // expected issues.
    QByteArray nine;
    for (int i = 0; i < 9; ++i) {
        nine += (i ? "," : "") + QByteArray(R"({"address": "/sensors/5/state/status", "operator": "gt", "value": ")")
            + QByteArray::number(i) + "\"}";
    }
    // "gt" isn't an event operator, so nine of them also bring the warning about a missing event
    // condition, after the two errors.
    QTest::newRow("nine conditions, no actions")
        << QByteArray(R"({"name": "x", "conditions": [)" + nine + R"(], "actions": []})")
        << QStringList { u"E:9 conditions — the bridge allows 8."_qs, u"E:Add at least one action."_qs,
               u"W:No event condition (changes / delayed / stable): the rule fires whenever any referenced value "
               u"changes while all conditions hold."_qs };
    // The numbers in the messages count from 1 and separately for conditions and actions. The
    // first condition is a "dx", which keeps the event warning away.
    QTest::newRow("condition issues numbered")
        << QByteArray(R"({"name": "x", "conditions": [)" + trigger
               + R"(, {"address": "/sensors/5/state/presence", "operator": "eq"}], "actions": [)" + on
               + R"(, {"address": "/groups/1/action", "body": {"bri": 0}}]})")
        << QStringList { u"E:Condition 2: “equals” needs a value."_qs,
               u"E:Condition 2: presence is true/false (got “”)."_qs, u"E:Action 2: bri must be 1…254."_qs };
    // "eq" is no event in general, but a single condition on buttonevent counts as one, so the
    // warning must not appear.
    QTest::newRow("one button condition is an event") << QByteArray(R"({"name": "x", "conditions": [
        {"address": "/sensors/5/state/buttonevent", "operator": "eq", "value": "1002"}], "actions": [)"
        + on + "]}") << QStringList {};
    // Three equal conditions give one warning, not one for each pair or each repeat.
    QTest::newRow("duplicates once") << QByteArray(
        R"({"name": "x", "conditions": [)" + trigger + "," + trigger + "," + trigger + R"(], "actions": [)" + on + "]}")
                                     << QStringList { u"W:Duplicate conditions."_qs };
    // Both "dx" conditions on sensor 7 lie under the address the action writes, so the same
    // warning comes twice. Sensor 70 must not match: "/sensors/7" is the start of its address as
    // text, but not as a path.
    QTest::newRow("loops")
        << QByteArray(R"({"name": "x", "conditions": [
        {"address": "/sensors/7/state/status", "operator": "dx"},
        {"address": "/sensors/70/state/status", "operator": "dx"},
        {"address": "/sensors/7/state/lastupdated", "operator": "dx"}],
        "actions": [{"address": "/sensors/7/state", "body": {"status": 1}}]})")
        << QStringList {
               u"W:Condition 2: /sensors/70 doesn't exist on the bridge."_qs,
               u"W:Action writes /sensors/7/state, which a “changes” condition watches — this can loop."_qs,
               u"W:Action writes /sensors/7/state, which a “changes” condition watches — this can loop."_qs,
           };
}

void TestV1Validation::rules()
{
    QFETCH(QByteArray, rule);
    QFETCH(QStringList, issues);
    const V1Rule read = *V1Rule::fromJSON("1", json(rule.toStdString()));
    // The rule is checked as a new one, so the limit on rules applies, but the snapshot has none.
    QCOMPARE(written(V1Validator::validate(read, &smallSnapshot, true)), issues);
}

void TestV1Validation::ruleLimitOnlyForNewRules()
{
    V1Snapshot full = smallSnapshot;
    // Only the number of rules matters here; the 250 entries are default-made and hold no data
    // from a bridge.
    full.rules.resize(250);
    const V1Rule rule = *V1Rule::fromJSON("1", json(R"({"name": "x",
        "conditions": [{"address": "/sensors/99/state/flag", "operator": "dx"}],
        "actions": [{"address": "/groups/1/action", "body": {"scene": "gone"}}]})"));
    QCOMPARE(written(V1Validator::validate(rule, &full, true)),
        (QStringList { u"W:Condition 1: /sensors/99 doesn't exist on the bridge."_qs,
            u"W:Action 1: Scene gone doesn't exist."_qs, u"E:The bridge already has 250 rules (limit 250)."_qs }));
    // With the last argument false the error about the limit disappears and the two warnings stay,
    // so a full bridge doesn't block a change to an existing rule.
    QCOMPARE(written(V1Validator::validate(rule, &full, false)).size(), 2);
    // Without a snapshot nothing can be looked up, so neither the missing resources nor the limit
    // is reported.
    QCOMPARE(written(V1Validator::validate(rule, nullptr, true)), QStringList {});
}

void TestV1Validation::schedules_data()
{
    QTest::addColumn<QByteArray>("schedule");
    QTest::addColumn<QStringList>("issues");
    QTest::newRow("fine") << QByteArray(R"({"name": "Wake", "localtime": "W124/T07:00:00",
        "command": {"address": "/api/k/groups/1/action", "body": {"on": true}}})")
                          << QStringList {};
    // Past and future are measured against the fixed time that schedules() passes in, in December
    // 2026, not against the real clock. Both dates lie years away from it.
    QTest::newRow("in the past") << QByteArray(R"({"name": "Once", "localtime": "2020-01-01T00:00:00",
        "command": {"address": "/api/k/groups/1/action", "body": {"on": true}}})")
                                 << QStringList { u"W:That time is in the past."_qs };
    QTest::newRow("in the future") << QByteArray(R"({"name": "Once", "localtime": "2099-01-01T00:00:00",
        "command": {"address": "/api/k/groups/1/action", "body": {"on": true}}})")
                                   << QStringList {};
    // The schedule's own issues come first, then those of the command with "Command: " in front,
    // and last the missing /api/<username>/ at the start of the address. The command is still
    // checked in full without that start.
    QTest::newRow("everything wrong") << QByteArray(
        R"({"name": " ", "description": ")" + QByteArray(65, 'd') + R"(", "localtime": "tomorrow",
        "command": {"address": "/groups/9/action", "method": "PUT", "body": {"bri": 300}}})")
                                      << QStringList { u"E:Give the schedule a name."_qs,
                                             u"E:Description is longer than 64 characters."_qs,
                                             u"E:Time “tomorrow” isn't a valid v1 time pattern."_qs,
                                             u"W:Command: /groups/9 doesn't exist on the bridge."_qs,
                                             u"E:Command: bri must be 1…254."_qs,
                                             u"E:Command address must start with /api/<username>/."_qs };
    // 33 characters, one above the limit.
    QTest::newRow("long name") << QByteArray(R"({"name": ")" + QByteArray(33, 'n') + R"(", "localtime": "PT00:01:00",
        "command": {"address": "/api/k/groups/1/action", "body": {"on": true}}})")
                               << QStringList { u"E:Name is longer than 32 characters."_qs };
}

void TestV1Validation::schedules()
{
    QFETCH(QByteArray, schedule);
    QFETCH(QStringList, issues);
    const V1Schedule read = *V1Schedule::fromJSON("1", json(schedule.toStdString()));
    // Time and zone are handed in, so the results don't depend on when or where the tests run.
    const QDateTime now(QDate(2026, 12, 17), QTime(3, 0), QTimeZone::utc());
    QCOMPARE(written(V1Validator::validate(read, &smallSnapshot, false, now, QTimeZone::utc())), issues);
    V1Snapshot full = smallSnapshot;
    full.schedules.resize(100);
    // contains() is used because the row's own issues are in the list as well; only the limit has
    // to be among them.
    QVERIFY(written(V1Validator::validate(read, &full, true, now, QTimeZone::utc()))
                .contains(u"E:The bridge already has 100 schedules (limit 100)."_qs));
}

void TestV1Validation::severities()
{
    const std::vector<V1Issue> issues { { V1Issue::Severity::warning, "a" }, { V1Issue::Severity::error, "a" } };
    // One error among the issues is enough, wherever it stands; warnings alone are not errors.
    QVERIFY(hasErrors(issues));
    QVERIFY(!hasErrors({ issues[0] }));
    // The id joins severity and message, so the same message as a warning and as an error gives
    // two different ids.
    QCOMPARE(issues[0].id(), std::string("warning-a"));
    QCOMPARE(issues[1].id(), std::string("error-a"));
}

// As the Q_OBJECT class is defined in this .cpp file, its moc output is included after it.
VRK_TEST_GUILESS_MAIN(TestV1Validation)
#include "TestV1Validation.moc"

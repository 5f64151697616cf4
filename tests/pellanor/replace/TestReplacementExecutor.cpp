/*
 * Runs ReplacementExecutor against a writer that keeps its content in memory, then against a
 * simulated bridge through the real client. apply goes through the changes in order and stops at
 * the first failed write. undo goes from the last change to the first, reads each target it may
 * write before deciding, and carries on past a failure. holdsBody, the comparison that tells
 * whether a bridge holds a given body, has a table of its own. The work is done in coroutines,
 * which the tests run to their end before they look at results.
 */
#include <QTest>

#include "pellanor/core/Clock.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/replace/ReplacementExecutor.h"
#include "pellanor/replace/ReplaceTestSupport.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace pellanor;
using replacetest::MemoryWriter;
using replacetest::parsed;
using replacetest::roomChange;
using Status = ReplacementExecutor::UndoOutcome::Status;

namespace
{

// The ids run from "room:room/r1" to "room:room/r10" in list order, which lets the test derive the
// expected id from the index.
std::vector<ReplacementChange> tenRooms()
{
    std::vector<ReplacementChange> changes;
    for (int i = 1; i <= 10; ++i) {
        changes.push_back(roomChange("r" + std::to_string(i), { "old" }, { "new" }));
    }
    return changes;
}


}

class TestReplacementExecutor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls cleanup() after each test function and each data row, so events still posted
    // by one do not run during the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void applyStopsAtTheFirstFailure_data();
    void applyStopsAtTheFirstFailure();
    void undoReadsEachTargetFirst();
    void undoPutsBackWhatTheBridgeDidOnceItsChangeIsBack();
    void holdsBodyComparesWhatABridgeKeeps_data();
    void holdsBodyComparesWhatABridgeKeeps();
    void clientWritesAndReadsBothInterfaces();
    void applyThenUndoOnTheSimulator();
};

void TestReplacementExecutor::applyStopsAtTheFirstFailure_data()
{
    // Writes are counted from 1, which leaves 0 free to mean that none fails.
    QTest::addColumn<int>("failAt"); // 0: none
    QTest::addColumn<int>("outcomes");
    QTest::newRow("all written") << 0 << 10;
    // The failed write has an outcome too: two successes and one failure make 3, and rooms 4 to 10
    // get none.
    QTest::newRow("third of ten") << 3 << 3;
    QTest::newRow("first") << 1 << 1;
}

void TestReplacementExecutor::applyStopsAtTheFirstFailure()
{
    QFETCH(int, failAt);
    QFETCH(int, outcomes);
    MemoryWriter writer;
    writer.failWrite = failAt;
    std::vector<std::string> seen;
    std::size_t listedWhenSeen = 0;
    std::vector<ReplacementExecutor::Outcome> result;
    // The coroutine reaches its captures through the lambda object, not through a copy in its own
    // frame. run therefore has to stay alive until the coroutine has finished, which is why it is
    // a named local.
    auto run = [&]() -> QCoro::Task<> {
        result = co_await ReplacementExecutor::apply(tenRooms(), writer, [&](const ReplacementExecutor::Outcome &o) {
            seen.push_back(o.id() + (o.succeeded() ? "" : " failed"));
            listedWhenSeen = std::max(listedWhenSeen, seen.size());
        });
    };
    vrktest::finish(run());
    QCOMPARE(int(result.size()), outcomes);
    // The memory writer also lists the attempt that failed, so with failAt 3 both counts are 3.
    QCOMPARE(int(writer.writes.size()), outcomes); // nothing written after the failure
    // The callback is called once per outcome, in the order of the returned list, and for the
    // failed one as well.
    QCOMPARE(seen.size(), result.size());
    for (std::size_t i = 0; i < result.size(); ++i) {
        QCOMPARE(result[i].id(), "room:room/r" + std::to_string(i + 1));
        QCOMPARE(seen[i], result[i].id() + (result[i].succeeded() ? "" : " failed"));
    }
    if (failAt) {
        // The failure is the last outcome, since nothing follows it. value_or turns a missing
        // error into an empty string, so the comparison fails instead of reading an empty
        // optional.
        QCOMPARE(result.back().error.value_or(QString()), QStringLiteral("device is unreachable"));
    }

    // An empty list of changes gives an empty result and no call of the callback.
    std::vector<ReplacementExecutor::Outcome> none;
    bool called = false;
    auto empty = [&]() -> QCoro::Task<> {
        none = co_await ReplacementExecutor::apply({}, writer, [&](const auto &) { called = true; });
    };
    vrktest::finish(empty());
    QVERIFY(none.empty() && !called);
}

void TestReplacementExecutor::undoReadsEachTargetFirst()
{
    MemoryWriter writer;
    // a: as the change left it; b: already put back; c: edited since; d: no undo; e: its read fails.
    auto a = roomChange("a", { "old" }, { "new" });
    auto b = roomChange("b", { "old" }, { "new" });
    auto c = roomChange("c", { "old" }, { "new" });
    auto d = roomChange("d", { "old" }, { "new" }, false);
    auto e = roomChange("e", { "old" }, { "new" });
    // The memory writer's content is keyed by type and id, "room/a", without the category that
    // leads a change's id.
    writer.content["room/a"] = a.body;
    writer.content["room/b"] = *b.undo;
    // The children "new" and "lamp" match neither c's body (new) nor its undo (old). That is what
    // makes it count as edited since.
    writer.content["room/c"] = roomChange("c", {}, { "new", "lamp" }).body;
    // The bridge holds just what d wrote, so the missing undo alone decides its status.
    writer.content["room/d"] = d.body;
    writer.unreadable.insert("room/e");

    std::vector<ReplacementExecutor::UndoOutcome> result;
    // Built outside the coroutine: GCC cannot keep an initializer list in a coroutine frame.
    std::vector<ReplacementChange> changes { a, b, c, d, e };
    auto run = [&]() -> QCoro::Task<> { result = co_await ReplacementExecutor::undo(changes, writer); };
    vrktest::finish(run());

    // e comes last in the list and so is tried first. Its failed read does not keep the other four
    // from being handled, unlike a failed write in apply.
    QCOMPARE(int(result.size()), 5);
    // Outcomes are in the order of undoing, the reverse of the list: result[0] is e and result[4]
    // is a.
    const std::vector<std::pair<std::string, Status>> expected { { "room:room/e", Status::failed },
        { "room:room/d", Status::noUndo }, { "room:room/c", Status::changedSince },
        { "room:room/b", Status::alreadyBack }, { "room:room/a", Status::written } };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(result[i].change.id, expected[i].first);
        QCOMPARE(int(result[i].status), int(expected[i].second));
    }
    QVERIFY(result[0].error && !result[0].error->isEmpty());
    // Only a was written back; the later edit of c survives.
    QCOMPARE(writer.writes, std::vector<std::string> { "room/a " + a.undo->compactString() });
    QCOMPARE(QString::fromStdString(writer.content["room/c"].compactString()), QString::fromStdString(roomChange("c", {}, { "new", "lamp" }).body.compactString()));
    // c, changed since, and e, whose read failed, both stand in the way here.
    QVERIFY(!ReplacementExecutor::everythingBack(result));
    // Indexes 3 and 4 are b, already back, and a, written. Both statuses count as back.
    QVERIFY(ReplacementExecutor::everythingBack(std::vector<ReplacementExecutor::UndoOutcome> { result[3], result[4] }));
    // A change without a way back does not keep the rest from counting as undone; one changed since does.
    QVERIFY(ReplacementExecutor::everythingBack(
        std::vector<ReplacementExecutor::UndoOutcome> { result[1], result[3], result[4] }));
    // The same kind of set with c at index 2 in place of b: one change edited since is enough for
    // a no.
    QVERIFY(!ReplacementExecutor::everythingBack(
        std::vector<ReplacementExecutor::UndoOutcome> { result[1], result[2], result[4] }));
}

void TestReplacementExecutor::undoPutsBackWhatTheBridgeDidOnceItsChangeIsBack()
{
    // A scene of a room the old light left: the bridge kept only the other light's action.
    auto sceneLeft = [](const std::string &id) {
        ReplacementChange effect;
        effect.category = ReplacementChange::Category::scene;
        effect.target = ReplacementChange::V2Target { "scene", id };
        effect.id = ReplacementChange::makeID(effect.category, effect.target);
        effect.title = id;
        // body is the scene as the bridge left it, with x only, and undo is the scene with the old
        // light's action as well. Finding the first means the scene can be put back, and finding
        // the second means it already is.
        effect.body = replacetest::parsed(R"({"actions":[{"target":{"rid":"x","rtype":"light"},"action":{}}]})");
        effect.undo = replacetest::parsed(R"({"actions":[{"target":{"rid":"x","rtype":"light"},"action":{}},
            {"target":{"rid":"old","rtype":"light"},"action":{"on":{"on":true}}}]})");
        return effect;
    };
    MemoryWriter writer;
    // r is back once its undo is written; its scenes: s as the bridge left it, t already back, u edited since.
    auto r = roomChange("r", { "old" }, { "new" });
    // Side effects hang on the change that caused them and are undone only after that change is
    // back.
    r.sideEffects = { sceneLeft("s"), sceneLeft("t"), sceneLeft("u") };
    writer.content["room/r"] = r.body;
    writer.content["scene/s"] = r.sideEffects[0].body;
    writer.content["scene/t"] = *r.sideEffects[1].undo;
    // An empty action list is neither what the bridge left (x) nor the undo (x and old), so u
    // counts as edited.
    writer.content["scene/u"] = replacetest::parsed(R"({"actions":[]})");
    // q was edited since, so the old light is not back in it: its scene is left alone too, unread.
    auto q = roomChange("q", { "old" }, { "new" });
    q.sideEffects = { sceneLeft("v") };
    writer.content["room/q"] = roomChange("q", {}, { "lamp" }).body;
    writer.content["scene/v"] = q.sideEffects[0].body;

    // The scene changes of s and u, listed but never written: each finds its scene neither as it was nor as it
    // would have left it. s is back once the room's side effect is undone; u, edited since, is not.
    auto sceneChange = [&](const ReplacementChange &effect) {
        // The copy keeps id, target and undo and differs from the side effect only in its body,
        // which names the new light. A scene holding x alone therefore matches neither its body
        // nor its undo.
        ReplacementChange change = effect;
        change.body = replacetest::parsed(R"({"actions":[{"target":{"rid":"new","rtype":"light"},"action":{}}]})");
        return change;
    };

    std::vector<ReplacementExecutor::UndoOutcome> result;
    // Undoing starts at the back: the scene change of u, that of s, then r with its side effects,
    // then q. The scene changes are thus looked at before the room's side effects have restored
    // anything.
    std::vector<ReplacementChange> changes { q, r, sceneChange(r.sideEffects[0]), sceneChange(r.sideEffects[2]) };
    auto run = [&]() -> QCoro::Task<> { result = co_await ReplacementExecutor::undo(changes, writer); };
    vrktest::finish(run());

    // s shows why a status may be settled late. When its scene change is read, the scene holds x
    // alone, which would be changedSince. Undoing r's side effect then writes x and old, exactly
    // the undo of that scene change, so its status ends as alreadyBack. Nothing restores u, so
    // both of its entries stay changedSince.
    const std::vector<std::pair<std::string, Status>> expected { { "scene:scene/u", Status::changedSince },
        { "scene:scene/s", Status::alreadyBack }, { "room:room/r", Status::written },
        { "scene:scene/s", Status::written }, { "scene:scene/t", Status::alreadyBack },
        { "scene:scene/u", Status::changedSince }, { "room:room/q", Status::changedSince } };
    // Four changes give seven outcomes: r's three side effects each add one right after r, while
    // q's side effect adds none because q itself was not put back.
    QCOMPARE(int(result.size()), int(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(result[i].change.id, expected[i].first);
        QCOMPARE(int(result[i].status), int(expected[i].second));
    }
    // The room first, so the old light is in it again when its scene settings return.
    QCOMPARE(writer.writes,
        (std::vector<std::string> { "room/r " + r.undo->compactString(), "scene/s " + r.sideEffects[0].undo->compactString() }));
    QCOMPARE(writer.content["scene/v"], q.sideEffects[0].body);
    // One read per outcome: u, s, r, the three side effects and q. Settling the status of s takes
    // no second read, and scene v is not read at all.
    QCOMPARE(writer.reads, 7);
    // q and u were edited since, so the whole does not count as undone although r is back.
    QVERIFY(!ReplacementExecutor::everythingBack(result));
}

// The two sides are not interchangeable: current is what the bridge returns and may say more, body
// is what was written and has to be found in it.
void TestReplacementExecutor::holdsBodyComparesWhatABridgeKeeps_data()
{
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("holds");
    QTest::newRow("members beside the body") << QByteArray(R"({"a":1,"b":"x"})") << QByteArray(R"({"a":1})") << true;
    QTest::newRow("missing member") << QByteArray(R"({"b":"x"})") << QByteArray(R"({"a":1})") << false;
    // Lists compare without regard to order, but the next two rows show that the length has to
    // agree and that a repeated entry does not make up for a missing one.
    QTest::newRow("list in another order") << QByteArray(R"({"l":[{"rid":"2"},{"rid":"1"}]})") << QByteArray(R"({"l":[{"rid":"1"},{"rid":"2"}]})")
                                           << true;
    QTest::newRow("list with one more") << QByteArray(R"({"l":["1","2","3"]})") << QByteArray(R"({"l":["1","2"]})") << false;
    QTest::newRow("list repeats one") << QByteArray(R"({"l":["1","1"]})") << QByteArray(R"({"l":["1","2"]})") << false;
    // The numbers differ by 0.02 and still match, since a bridge may round what it stores. The
    // next row differs by 1 (4 against 5) and must not match, or one light number would pass for
    // another.
    QTest::newRow("rounded brightness") << QByteArray(R"({"dimming":{"brightness":55.12}})")
                                        << QByteArray(R"({"dimming":{"brightness":55.1}})") << true;
    QTest::newRow("light number") << QByteArray(R"({"lights":["3"],"n":4})") << QByteArray(R"({"lights":["3"],"n":5})") << false;
    QTest::newRow("address") << QByteArray(R"({"address":"/lights/3/state"})") << QByteArray(R"({"address":"/lights/9/state"})") << false;
    QTest::newRow("name") << QByteArray(R"({"metadata":{"name":"Desk"}})") << QByteArray(R"({"metadata":{"name":"Desk old"}})") << false;
    // storelightstate is absent from current and the body still holds, while the absent "a" in an
    // earlier row does not. The exception is for members that a bridge accepts but does not give
    // back.
    QTest::newRow("write-only member") << QByteArray(R"({"lights":["1"]})") << QByteArray(R"({"lights":["1"],"storelightstate":true})")
                                       << true;
    QTest::newRow("flag") << QByteArray(R"({"on":{"on":false}})") << QByteArray(R"({"on":{"on":true}})") << false;
}

void TestReplacementExecutor::holdsBodyComparesWhatABridgeKeeps()
{
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, body);
    QFETCH(bool, holds);
    QCOMPARE(holdsBody(parsed(current.constData()), parsed(body.constData())), holds);
}

void TestReplacementExecutor::clientWritesAndReadsBothInterfaces()
{
    vrktest::SimulatedBridge bridge(vrktest::seedOptions());
    // The bridge has to be running before connect() is called, and a failed start ends the test
    // here with the simulator's own message.
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(Clock::system());
    HueClientWriter writer(connection->client());
    const ReplacementChange::Target device = ReplacementChange::V2Target { "device", "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c51" };
    replacetest::finished(writer.write(device, parsed(R"j({"metadata":{"name":"Sofa lamp (old)"}})j")));
    // read returns the resource itself: metadata.name is found from the top, with no surrounding
    // reply to step through.
    const JSONValue read = replacetest::finished(writer.read(device));
    QCOMPARE(read.at("metadata.name").value_or(JSONValue()).stringValue().value_or(""), std::string("Sofa lamp (old)"));

    // The rule is made through the client directly, as the test needs an existing one to write to.
    // The reply is a list, hence the leading 0 in the path "0.success.id" that fetches the new id.
    const JSONValue created = replacetest::finished(connection->client().v1("POST", QStringLiteral("/rules"),
        parsed(R"({"name":"Night","conditions":[{"address":"/config/localtime","operator":"in","value":"T22:00:00/T23:00:00"}],"actions":[{"address":"/lights/1/state","method":"PUT","body":{"on":true}}]})")));
    const std::string id = created.at("0.success.id").value_or(JSONValue()).stringValue().value_or("");
    // Without an id the target would be "/rules/", which names no single rule.
    QVERIFY(!id.empty());
    const ReplacementChange::Target rule = ReplacementChange::V1Target { "/rules/" + id };
    // Only the actions are written. The name and conditions that the bridge returns beside them do
    // not disturb holdsBody, which allows extra members in what was read.
    const JSONValue actions = parsed(R"({"actions":[{"address":"/lights/2/state","method":"PUT","body":{"on":true}}]})");
    // Forgets the requests made so far, so that the counts and indexes below cover only the rule's
    // write and read.
    bridge.sim->clearRequests();
    replacetest::finished(writer.write(rule, actions));
    QVERIFY(holdsBody(replacetest::finished(writer.read(rule)), actions));
    const auto requests = bridge.sim->requests();
    // One request for the write and one for the read, in that order, so index 0 is the PUT.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method, QStringLiteral("PUT"));
    QVERIFY(requests[0].path.endsWith(QStringLiteral("/rules/") + QString::fromStdString(id)));

    // A refused write throws the client's own error, whose sentence the outcome carries.
    bridge.sim->refuseNextWrites(429);
    std::vector<ReplacementExecutor::Outcome> outcomes;
    ReplacementChange rename;
    rename.id = "oldLight:device/x";
    rename.target = device;
    rename.body = parsed(R"({"metadata":{"name":"x"}})");
    // Named outside the coroutine, like the list in undoReadsEachTargetFirst(), to keep an
    // initializer list out of the coroutine frame.
    const std::vector<ReplacementChange> renames { rename };
    auto run = [&]() -> QCoro::Task<> {
        // The empty last argument means no callback, which apply has to accept. The refusal does
        // not escape from the coroutine but arrives as a failed outcome.
        outcomes = co_await ReplacementExecutor::apply(renames, writer, {});
    };
    replacetest::finished(run());
    QCOMPARE(int(outcomes.size()), 1);
    // error is looked into only once the outcome is known to have failed, because a success need
    // not hold one.
    QVERIFY(!outcomes[0].succeeded() && !outcomes[0].error->isEmpty());
    // The connection goes while the bridge is still alive. The writer was built on its client, so
    // nothing may be written or read through it after this.
    connection.reset();
}

void TestReplacementExecutor::applyThenUndoOnTheSimulator()
{
    vrktest::SimulatedBridge bridge(vrktest::seedOptions());
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(Clock::system());
    HueClientWriter writer(connection->client());
    const std::string room = "3a7f9c1e-5b2d-4e8a-a6c4-9d1f3b5e7a20";
    const ReplacementChange::Target target = ReplacementChange::V2Target { "room", room };
    // Read before anything is applied, as this is the state that undo is measured against at the
    // end.
    const JSONValue before = replacetest::finished(writer.read(target));
    // The first list is what undo restores and the second what apply writes: the room loses one of
    // its two children. The first list has to agree with the seeded room, or the last comparison
    // fails.
    const auto change = roomChange(room, { "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c51", "b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d62" },
        { "b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d62" });
    std::vector<ReplacementExecutor::Outcome> applied;
    std::vector<ReplacementExecutor::UndoOutcome> undone;
    const std::vector<ReplacementChange> changes { change };
    // Both steps use the same bridge, so undo finds what apply has really stored and not a body
    // set up by the test.
    auto run = [&]() -> QCoro::Task<> {
        applied = co_await ReplacementExecutor::apply(changes, writer, {});
        undone = co_await ReplacementExecutor::undo(changes, writer);
    };
    replacetest::finished(run());
    QVERIFY(applied.size() == 1 && applied[0].succeeded());
    QCOMPARE(int(undone.size()), 1);
    // written shows that undo recognised the applied body in the bridge's own reply. A reply that
    // differed too much from it would have given changedSince.
    QCOMPARE(int(undone[0].status), int(Status::written));
    // Compares the children alone, in any order, because they are what the change touched.
    QVERIFY(holdsBody(replacetest::finished(writer.read(target)), JSONValue::object({ { "children", *before.find("children") } })));
    connection.reset();
}

// The .moc include below is needed because a class with Q_OBJECT is defined in this source file
// itself, so its meta-object code has to be compiled along with it.
VRK_TEST_GUILESS_MAIN(TestReplacementExecutor)
#include "TestReplacementExecutor.moc"

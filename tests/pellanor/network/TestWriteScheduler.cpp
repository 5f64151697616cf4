/*
 * Drives WriteScheduler with a clock moved by hand and checks what is sent, in which order and at
 * which millisecond. enqueue() starts a send within the call if nothing is in flight and no
 * interval forbids it; otherwise the change waits, merged where possible, until the clock moves on
 * or the running send ends. FakeBridge receives the sends in most tests and can hold or fail them.
 * The last test uses a real HueClient and a simulator instead, so the event loop must run between
 * clock steps. Clock and bridge are declared before the scheduler because its callbacks use them.
 */
#include <stdexcept>

#include <QTest>

#include "pellanor/network/HueClient.h"
#include "pellanor/network/WriteScheduler.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace vrktest;

using namespace std::chrono_literals;
using pellanor::JSONObject;
using pellanor::JSONValue;
using pellanor::ManualClock;
using pellanor::ResourceType;
using pellanor::WriteScheduler;

namespace
{

// A stand-in for the bridge: records each send at the clock's time, and can hold sends in flight or fail them.
struct FakeBridge
{
    // One call of the send function. The time counts from the clock's epoch, and a new ManualClock
    // starts there, so the first send of a test is at 0 ms.
    struct Send
    {
        std::string id;
        JSONValue patch;
        std::chrono::milliseconds at;
    };
    // Awaited by send(). With holding off it is ready and the send runs on without suspending;
    // with holding on, the coroutine parks its handle in the bridge until release(). The flag is
    // read once per send, so changing it later does not affect a send already parked.
    struct Hold
    {
        FakeBridge *bridge;
        bool await_ready() const { return !bridge->holding; }
        void await_suspend(std::coroutine_handle<> handle) const { bridge->held.push_back(handle); }
        void await_resume() const { }
    };

    explicit FakeBridge(ManualClock &clock)
        : clock(clock)
    {
    }

    // A reference: the clock has to outlive the bridge.
    ManualClock &clock;
    std::vector<Send> sends;
    bool holding = false;
    std::vector<std::coroutine_handle<>> held;
    // Compared only after the hold, so a test can still decide that a send fails while it is in
    // flight.
    std::string failing;
    std::vector<std::pair<std::string, std::string>> errors;

    // A QCoro task starts running when it is called, so the send is recorded before the caller
    // goes on, and a held send already counts in sends. Key and patch are taken by value because
    // they must live in the coroutine frame while it is suspended.
    static QCoro::Task<> send(FakeBridge *bridge, WriteScheduler::Key key, JSONValue patch)
    {
        bridge->sends.push_back({ key.id, patch,
            std::chrono::duration_cast<std::chrono::milliseconds>(bridge->clock.now().time_since_epoch()) });
        co_await Hold { bridge };
        if (key.id == bridge->failing) {
            throw std::runtime_error("bridge said no");
        }
    }

    void release()
    {
        // Cleared before resuming, because the end of one send can start the next inside resume(),
        // and that one should pass straight through.
        holding = false;
        // The list is taken out first, so the loop does not walk a vector that resumed code could
        // change.
        for (auto handle : std::exchange(held, {})) {
            handle.resume();
        }
    }

    // The callbacks keep a pointer to this bridge, so it must stay in place as long as the
    // scheduler lives. A unique_ptr lets a test destroy the scheduler early. With the default
    // limits the tests see 80 ms between any two sends, and 100 ms for a light or 350 ms for a
    // grouped light between two sends to the same one.
    std::unique_ptr<WriteScheduler> makeScheduler(WriteScheduler::Limits limits = {})
    {
        return std::make_unique<WriteScheduler>(
            limits,
            [this](WriteScheduler::Key key, JSONValue patch) { return send(this, std::move(key), std::move(patch)); },
            [this](const WriteScheduler::Key &key, std::exception_ptr error) {
                // Throwing the error again is the way to reach its text. An exception not derived
                // from std::exception would leave this callback.
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception &e) {
                    errors.emplace_back(key.id, e.what());
                }
            },
            clock);
    }

    // Lines up with times() index by index, since both walk the sends in the order they started.
    std::vector<std::string> order() const
    {
        std::vector<std::string> ids;
        for (const auto &s : sends) {
            ids.push_back(s.id);
        }
        return ids;
    }
    std::vector<std::chrono::milliseconds> times() const
    {
        std::vector<std::chrono::milliseconds> result;
        for (const auto &s : sends) {
            result.push_back(s.at);
        }
        return result;
    }
};

// A partial patch with one nested member, so that merging two kinds of patch can be told from
// replacing one by the other.
JSONValue brightness(double value)
{
    return JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", value } }) } });
}

}

class TestWriteScheduler : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void changesWaitingTogetherAreMerged();
    void resourcesAreServedInOrderAtTheGlobalPace();
    void groupedLightsWaitLonger_data();
    void groupedLightsWaitLonger();
    void readyKeyIsNotHeldBackByAWaitingOne();
    void changeDuringItsSendGoesToTheBack();
    void onlyOneSendInFlight();
    void framesAreCancelledWhatWasAskedForIsNot();
    void aFollowerGoesOnItsOwnAfterItsGap();
    void aCommandGoesFirstAndTakesWhatItSetsFromWhatWaits();
    void cancelAllWhileSleepingEndsWithoutSending();
    void failedSendIsReportedAndTheWorkerGoesOn();
    void failedSendIsReadBackOnceAtThePace();
    void zeroLimitsSendBackToBack();
    void destroyedSchedulerStopsQuietly();
    void pacingAsTheBridgeRecordsIt();
};

void TestWriteScheduler::changesWaitingTogetherAreMerged()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler();
    scheduler->enqueue(ResourceType::light, "a", brightness(5));
    QCOMPARE(bridge.sends.size(), 1u); // sent at once: never sent before

    clock.advance(10ms);
    scheduler->enqueue(ResourceType::light, "a", brightness(10));
    clock.advance(20ms);
    scheduler->enqueue(ResourceType::light, "a", brightness(20));
    clock.advance(20ms);
    scheduler->enqueue(
        ResourceType::light, "a", JSONValue::object({ { "color", JSONValue::object({ { "xy", 1 } }) } }));
    // The clock stands at 50 ms before this and at 1050 ms after, yet the send is recorded at 100
    // ms: advance() stops at the wake-ups on its way instead of jumping over them.
    clock.advance(1s);

    QCOMPARE(bridge.times(), (std::vector { 0ms, 100ms }));
    // The later brightness wins over the earlier one, 20 over 10, while the colour, which no other
    // change set, is added beside it.
    QVERIFY(bridge.sends[1].patch
        == JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", 20 } }) },
            { "color", JSONValue::object({ { "xy", 1 } }) } }));
    QVERIFY(scheduler->isIdle());
}

void TestWriteScheduler::resourcesAreServedInOrderAtTheGlobalPace()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler();
    // None of the three was sent before, so only the interval between any two sends spaces them.
    for (const char *id : { "a", "b", "c" }) {
        scheduler->enqueue(ResourceType::light, id, brightness(1));
    }
    clock.advance(1s);
    QCOMPARE(bridge.order(), (std::vector<std::string> { "a", "b", "c" }));
    QCOMPARE(bridge.times(), (std::vector { 0ms, 80ms, 160ms }));
}

void TestWriteScheduler::groupedLightsWaitLonger_data()
{
    QTest::addColumn<ResourceType>("type");
    QTest::addColumn<qint64>("secondSendMs");
    QTest::newRow("grouped light") << ResourceType(ResourceType::groupedLight) << qint64(350);
    QTest::newRow("light") << ResourceType(ResourceType::light) << qint64(100);
    // A type unknown to the program is paced like a light, not like a group.
    QTest::newRow("a type of no case") << ResourceType::fromRawValue("future_thing") << qint64(100);
}

void TestWriteScheduler::groupedLightsWaitLonger()
{
    QFETCH(ResourceType, type);
    QFETCH(qint64, secondSendMs);
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler();
    scheduler->enqueue(type, "g", brightness(1));
    clock.advance(50ms);
    scheduler->enqueue(type, "g", brightness(2));
    clock.advance(1s);
    // The interval runs from the first send, not from the moment of the second change: 350 ms
    // rather than 50 + 350.
    QCOMPARE(bridge.times(), (std::vector { 0ms, std::chrono::milliseconds(secondSendMs) }));
}

void TestWriteScheduler::readyKeyIsNotHeldBackByAWaitingOne()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler();
    // Sent at once, which starts both waits: 80 ms for any send and 350 ms for this group. Were
    // the queue served strictly in order, the light would have to wait behind the group until 430
    // ms.
    scheduler->enqueue(ResourceType::groupedLight, "g", brightness(1));
    clock.advance(50ms);
    scheduler->enqueue(ResourceType::groupedLight, "g", brightness(2)); // ready only at 350 ms
    clock.advance(10ms);
    scheduler->enqueue(ResourceType::light, "l", brightness(3)); // ready when the gate opens at 80 ms
    clock.advance(1s);
    QCOMPARE(bridge.order(), (std::vector<std::string> { "g", "l", "g" }));
    QCOMPARE(bridge.times(), (std::vector { 0ms, 80ms, 350ms }));
}

void TestWriteScheduler::changeDuringItsSendGoesToTheBack()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    // Without intervals only the order in the queue decides, and release() alone sets everything
    // going.
    auto scheduler = bridge.makeScheduler({ .globalInterval = 0ms, .lightInterval = 0ms, .groupInterval = 0ms });
    // Must come before the first enqueue(), which already starts its send within the call.
    bridge.holding = true;
    scheduler->enqueue(ResourceType::light, "a", brightness(1)); // in flight
    scheduler->enqueue(ResourceType::light, "b", brightness(1));
    // The running send has taken its patch and can't be altered, so this change queues behind "b";
    // the next one merges into it.
    scheduler->enqueue(ResourceType::light, "a", brightness(2));
    scheduler->enqueue(
        ResourceType::light, "a", JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } }));
    QCOMPARE(bridge.sends.size(), 1u);
    // The first send ends here and the other two follow within this call, as nothing is held or
    // paced any more.
    bridge.release();
    QCOMPARE(bridge.order(), (std::vector<std::string> { "a", "b", "a" }));
    QVERIFY(bridge.sends[2].patch
        == JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", 2 } }) },
            { "on", JSONValue::object({ { "on", true } }) } }));
}

void TestWriteScheduler::onlyOneSendInFlight()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler();
    bridge.holding = true;
    scheduler->enqueue(ResourceType::light, "a", brightness(1));
    scheduler->enqueue(ResourceType::light, "b", brightness(1));
    // At 80 ms the interval would have let "b" go, but the send in flight still blocks it.
    clock.advance(500ms); // a slow bridge holds every later send back
    QCOMPARE(bridge.sends.size(), 1u);
    bridge.holding = false;
    bridge.release();
    // Intervals count from the start of a send, so the next one may start at once.
    QCOMPARE(bridge.times(), (std::vector { 0ms, 500ms }));
}

namespace
{

// A placement without a gap: the change waits for the usual intervals only.
const WriteScheduler::Placement frame { .kind = WriteScheduler::Kind::frame, .after = std::nullopt };

JSONValue colour(double x)
{
    return JSONValue::object({ { "color", JSONValue::object({ { "xy", JSONValue::object({ { "x", x } }) } }) } });
}

}

void TestWriteScheduler::framesAreCancelledWhatWasAskedForIsNot()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler();
    std::vector<std::pair<std::string, JSONValue>> answered;
    scheduler->setAnswered(
        [&](const WriteScheduler::Key &key, const JSONValue &local) { answered.emplace_back(key.id, local); });
    const WriteScheduler::Key a { .type = ResourceType::light, .id = "a" };
    // With a send held in flight, what waits for "a" stays in the queue and can be looked at.
    bridge.holding = true;
    scheduler->enqueue(ResourceType::light, "b", brightness(1)); // in flight: "a" waits
    // Frames merge with frames, put-backs with put-backs; a change of the other kind follows as a send of its own.
    const WriteScheduler::Placement putBack { .kind = WriteScheduler::Kind::putBack, .after = std::nullopt };
    // The five changes become three entries. 0.1 and 0.2 merge to 0.2, 40 and 50 merge to 50, and
    // 0.3 starts a new entry because a put-back now stands between it and the earlier frames, and
    // the order of unlike changes must be kept.
    scheduler->enqueue(ResourceType::light, "a", colour(0.1), frame, colour(0.1));
    scheduler->enqueue(ResourceType::light, "a", colour(0.2), frame, colour(0.2));
    scheduler->enqueue(ResourceType::light, "a", brightness(40), putBack, brightness(40));
    scheduler->enqueue(ResourceType::light, "a", brightness(50), putBack, brightness(50));
    scheduler->enqueue(ResourceType::light, "a", colour(0.3), frame, colour(0.3));
    QCOMPARE(scheduler->pendingPatches(a), (std::vector { colour(0.2), brightness(50), colour(0.3) }));

    // The result counts waiting entries, not calls of enqueue(): three frames were given, but two
    // had merged.
    QCOMPARE(scheduler->cancelFrames(a), std::size_t(2));
    QCOMPARE(scheduler->pendingPatches(a), (std::vector { brightness(50) }));
    QVERIFY(scheduler->waits(a) && scheduler->busy(a));
    bridge.release();
    clock.advance(1s);
    QCOMPARE(bridge.order(), (std::vector<std::string> { "b", "a" }));
    QCOMPARE(bridge.sends.back().patch, brightness(50));
    // What the owner shows for a send comes back with its answer, merged as the patches were.
    QCOMPARE(answered.size(), std::size_t(2));
    QCOMPARE(answered.back().first, "a");
    QCOMPARE(answered.back().second, brightness(50));
    QVERIFY(!scheduler->busy(a));

    // Frames alone: nothing is left waiting.
    scheduler->enqueue(ResourceType::light, "c", colour(0.4), frame);
    scheduler->enqueue(ResourceType::light, "d", colour(0.4), frame);
    QCOMPARE(scheduler->cancelFrames(WriteScheduler::Key { .type = ResourceType::light, .id = "d" }), std::size_t(1));
    QCOMPARE(
        scheduler->cancelFrames(WriteScheduler::Key { .type = ResourceType::light, .id = "none" }), std::size_t(0));
    clock.advance(1s);
    QCOMPARE(bridge.order(), (std::vector<std::string> { "b", "a", "c" }));
    QVERIFY(scheduler->isIdle());
}

void TestWriteScheduler::aFollowerGoesOnItsOwnAfterItsGap()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler();
    const WriteScheduler::Placement putBack { .kind = WriteScheduler::Kind::putBack, .after = std::nullopt };
    // The gap also keeps this change apart from the put-back before it, although both are of the
    // same kind and would otherwise merge.
    const WriteScheduler::Placement follower { .kind = WriteScheduler::Kind::putBack, .after = 600ms };
    // Few lights: their first sends are over long before the gap, so only the gap holds the followers back.
    const std::vector<std::string> ids { "a", "b", "c" };
    for (const std::string &id : ids) {
        scheduler->enqueue(ResourceType::light, id, brightness(0), putBack);
    }
    // A second loop, so that the first sends of all three lights are queued before any follower.
    for (const std::string &id : ids) {
        scheduler->enqueue(ResourceType::light, id, brightness(100), follower);
    }
    // A later put-back merges into the follower rather than into the change it follows.
    scheduler->enqueue(ResourceType::light, "a", colour(0.5), putBack);
    clock.advance(5s);
    QCOMPARE(bridge.sends.size(), 2 * ids.size());
    // The first sends go at 0, 80 and 160 ms. The followers fall due at 600, 680 and 760 ms, again
    // 80 ms apart, so the general interval adds nothing and the gap comes out exact.
    for (std::size_t index = 0; index < ids.size(); ++index) {
        const FakeBridge::Send &first = bridge.sends[index];
        const FakeBridge::Send &second = bridge.sends[ids.size() + index];
        QCOMPARE(first.id, ids[index]);
        QCOMPARE(first.patch, brightness(0));
        QCOMPARE(second.id, ids[index]);
        // Each after its own light's first send by the gap, not merely the light's pace.
        QCOMPARE(second.at - first.at, 600ms);
    }
    // The colour is found here, while the first patch of the same light was checked above to be
    // the plain brightness.
    QCOMPARE(bridge.sends[ids.size()].patch, brightness(100).merging(colour(0.5)));
    QVERIFY(scheduler->isIdle());
}

void TestWriteScheduler::aCommandGoesFirstAndTakesWhatItSetsFromWhatWaits()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler();
    const WriteScheduler::Placement putBack { .kind = WriteScheduler::Kind::putBack, .after = std::nullopt };
    const WriteScheduler::Placement follower { .kind = WriteScheduler::Kind::putBack, .after = 600ms };
    const JSONValue off = JSONValue::object({ { "on", JSONValue::object({ { "on", false } }) } });
    const JSONValue on = JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } });
    const auto key = [](const char *id) { return WriteScheduler::Key { .type = ResourceType::light, .id = id }; };
    // A Stop's backlog: an end and a put-back for each of 20 lights, the first already gone.
    std::vector<std::string> ids;
    for (int n = 0; n < 20; ++n) {
        ids.push_back("l" + std::to_string(n));
        scheduler->enqueue(ResourceType::light, ids.back(), brightness(0), putBack);
        // This follower would switch the light on again, which the command further down has to
        // prevent.
        scheduler->enqueue(ResourceType::light, ids.back(), on.merging(brightness(70)), follower);
    }
    // The clock has not moved, so 39 of the 40 changes are still waiting.
    QCOMPARE(bridge.sends.size(), std::size_t(1));

    // Commands, one for a light with nothing waiting and one for a light of the backlog, go at the next steps, in
    // the order given; what waits for the second loses what it sets and lands after it without undoing it.
    scheduler->enqueue(ResourceType::light, "z", off);
    scheduler->enqueue(ResourceType::light, "l7", off);
    // The command stands first. The follower has lost its "on" member and keeps the brightness,
    // which the command does not set.
    QCOMPARE(scheduler->pendingPatches(key("l7")), (std::vector { off, brightness(0), brightness(70) }));
    // One step per command: "z" goes at 80 ms and "l7" at 160 ms, both ahead of the whole backlog.
    clock.advance(80ms);
    clock.advance(80ms);
    QCOMPARE(bridge.order(), (std::vector<std::string> { "l0", "z", "l7" }));
    QCOMPARE(bridge.times(), (std::vector { 0ms, 80ms, 160ms }));
    QCOMPARE(bridge.sends.back().patch, off);

    // Colour modes replace each other whatever waits them: xy and mirek never go in one body.
    const JSONValue mirek = JSONValue::object({ { "color_temperature", JSONValue::object({ { "mirek", 500 } }) } });
    // As a later put-back this joins the follower of "l9", which then sets on, brightness and
    // mirek. The colour command below takes the mirek out again, so the follower ends as it began.
    scheduler->enqueue(ResourceType::light, "l9", mirek, putBack);
    // Both changes to "m" are commands and merge into one, where the colour must push out the
    // mirek instead of standing beside it.
    scheduler->enqueue(ResourceType::light, "m", mirek);
    scheduler->enqueue(ResourceType::light, "m", colour(0.2));
    scheduler->enqueue(ResourceType::light, "l9", colour(0.2));
    QCOMPARE(scheduler->pendingPatches(key("m")), (std::vector { colour(0.2) }));
    QCOMPARE(
        scheduler->pendingPatches(key("l9")), (std::vector { colour(0.2), brightness(0), on.merging(brightness(70)) }));
    // A put-back left with nothing to set is dropped, transition and all.
    const JSONValue slowly = JSONValue::object({ { "dynamics", JSONValue::object({ { "duration", 400 } }) } });
    scheduler->enqueue(ResourceType::light, "p", brightness(9).merging(slowly), putBack);
    // Takes the brightness from the waiting put-back. Only the duration would remain there, and a
    // duration alone changes nothing on a light.
    scheduler->enqueue(ResourceType::light, "p", brightness(5));
    QCOMPARE(scheduler->pendingPatches(key("p")), (std::vector { brightness(5) }));

    // Forty backlog sends and five commands at 80 ms apiece take 3.6 s, so a minute leaves ample
    // room for the gaps too.
    clock.advance(60s);
    QVERIFY(scheduler->isIdle());
    for (const FakeBridge::Send &send : bridge.sends) {
        // Dereferenced without a check because the patches queued in this test are all objects.
        const JSONObject &members = *send.patch.asObject();
        QVERIFY2(!(members.contains("color") && members.contains("color_temperature")), send.id.c_str());
    }
    // Collected in sending order, so the comparison also proves that the command came first.
    std::vector<JSONValue> l7;
    for (const FakeBridge::Send &send : bridge.sends) {
        if (send.id == "l7") {
            l7.push_back(send.patch);
        }
    }
    // The light switched off stays off: its put-back came after the command, without the field.
    QCOMPARE(l7, (std::vector { off, brightness(0), brightness(70) }));
}

void TestWriteScheduler::cancelAllWhileSleepingEndsWithoutSending()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler();
    scheduler->enqueue(ResourceType::light, "a", brightness(1));
    scheduler->enqueue(ResourceType::light, "b", brightness(1)); // waits for the gate at 80 ms
    QVERIFY(!scheduler->isIdle());
    // Removes "b" while the worker sleeps. The worker then finds nothing to send when it wakes.
    scheduler->cancelAll();
    clock.advance(1s);
    QCOMPARE(bridge.order(), (std::vector<std::string> { "a" }));
    QVERIFY(scheduler->isIdle());

    // Pacing still counts from the earlier send.
    ManualClock early;
    FakeBridge paced { early };
    auto second = paced.makeScheduler();
    second->enqueue(ResourceType::light, "a", brightness(1));
    second->enqueue(ResourceType::light, "b", brightness(1));
    second->cancelAll();
    early.advance(30ms);
    second->enqueue(ResourceType::light, "a", brightness(2));
    early.advance(1s);
    // The second change came at 30 ms, but the light was last sent to at 0 ms and has to wait
    // until 100 ms. Had cancelAll() forgotten that send, the change would have gone out at 30 ms.
    QCOMPARE(paced.times(), (std::vector { 0ms, 100ms }));
}

void TestWriteScheduler::failedSendIsReportedAndTheWorkerGoesOn()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    // Set before enqueue(), because the send runs and fails inside that call.
    bridge.failing = "a";
    auto scheduler = bridge.makeScheduler();
    scheduler->enqueue(ResourceType::light, "a", brightness(1));
    scheduler->enqueue(ResourceType::light, "b", brightness(1));
    clock.advance(1s);
    QCOMPARE(bridge.order(), (std::vector<std::string> { "a", "b" }));
    QCOMPARE(bridge.errors, (std::vector<std::pair<std::string, std::string>> { { "a", "bridge said no" } }));
    QCOMPARE(scheduler->pendingCount(), 0u); // not retried
}

void TestWriteScheduler::failedSendIsReadBackOnceAtThePace()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler();
    std::vector<std::pair<std::string, std::chrono::milliseconds>> reads;
    // Asks for the state of a resource whose send failed. This one only notes when it was called.
    scheduler->setReadBack([&](WriteScheduler::Key key) -> QCoro::Task<> {
        reads.emplace_back(
            key.id, std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()));
        throw std::runtime_error("no answer either"); // a failed read-back asks for nothing more
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of arriving through the task.
        co_return;
    });
    const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch());
    bridge.failing = "a";
    scheduler->enqueue(ResourceType::light, "a", brightness(5));
    // Nothing holds the send, so its failure is reported before enqueue() returns.
    QCOMPARE(bridge.errors.size(), std::size_t(1));
    QVERIFY(reads.empty()); // not before the resource's interval
    clock.advance(1s);
    // The read-back keeps the light's interval as a send would, 100 ms after the failed one. It
    // failed as well, and a single entry after a whole second shows that it is not tried again.
    QCOMPARE(reads, (std::vector<std::pair<std::string, std::chrono::milliseconds>> { { "a", start + 100ms } }));

    // A change that waits when a send fails goes first; one read-back follows it, paced on its own, however many
    // of its sends failed.
    bridge.holding = true;
    scheduler->enqueue(ResourceType::light, "a", brightness(6));
    scheduler->enqueue(ResourceType::light, "a", brightness(7));
    bridge.release();
    clock.advance(1s);
    QCOMPARE(bridge.order(), (std::vector<std::string> { "a", "a", "a" }));
    QCOMPARE(bridge.sends.back().patch, brightness(7));
    QCOMPARE(bridge.errors.size(), std::size_t(3));
    QCOMPARE(reads.size(), std::size_t(2));
    QCOMPARE(reads[1].second, bridge.sends.back().at + 100ms);
    QVERIFY(scheduler->isIdle());
}

void TestWriteScheduler::zeroLimitsSendBackToBack()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler({ .globalInterval = 0ms, .lightInterval = 0ms, .groupInterval = 0ms });
    for (int i = 0; i < 1000; ++i) {
        // Different ids, so nothing can merge, and each send is over before the next change is
        // queued.
        scheduler->enqueue(ResourceType::light, std::to_string(i), brightness(i));
    }
    QCOMPARE(bridge.sends.size(), 1000u); // all at time 0, one after the other
    QCOMPARE(bridge.times().back(), 0ms);
    QVERIFY(scheduler->isIdle());
}

void TestWriteScheduler::destroyedSchedulerStopsQuietly()
{
    ManualClock clock;
    FakeBridge bridge { clock };
    auto scheduler = bridge.makeScheduler();
    bridge.holding = true;
    scheduler->enqueue(ResourceType::light, "a", brightness(1));
    scheduler->enqueue(ResourceType::light, "b", brightness(1));
    // One change is in flight and one is waiting at this point. The waiting one must be dropped,
    // and the running one must find no scheduler to report to.
    scheduler.reset();
    // Makes the outstanding send fail on release, the case in which a callback into the destroyed
    // scheduler would be most likely.
    bridge.failing = "a";
    bridge.release(); // the send in flight ends after its scheduler
    clock.advance(1s);
    QCOMPARE(bridge.order(), (std::vector<std::string> { "a" }));
    QVERIFY(bridge.errors.empty());
}

namespace
{
// The counter rises only after put() has come back without an exception, so it tells an answered
// write from one that merely reached the bridge. Key and patch are values because the coroutine
// outlives the call that started it.
QCoro::Task<> putThrough(pellanor::HueClient *client, int *finished, WriteScheduler::Key key, JSONValue patch)
{
    co_await client->put(key.type, key.id, std::move(patch));
    ++*finished;
}
}

void TestWriteScheduler::pacingAsTheBridgeRecordsIt()
{
    using namespace Qt::StringLiterals;
    vantrelisk::sim::SimulatorFixture bridge(seedOptions());
    QVERIFY2(bridge.start(), qPrintable(bridge.errorString()));
    ManualClock clock;
    // The simulator stamps arrivals with the manual clock, so the times below are exact however
    // long the real traffic takes.
    bridge->setClock([&clock] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count());
    });
    pellanor::HueClient client(hostOf(bridge), bridgeIDOf(bridge), bridge.pair().username);
    int finished = 0;
    std::vector<std::string> failures;
    WriteScheduler scheduler(
        {}, [&](WriteScheduler::Key key, JSONValue patch) { return putThrough(&client, &finished, key, patch); },
        [&](const WriteScheduler::Key &key, std::exception_ptr) { failures.push_back(key.id); }, clock);

    const std::string otherLight = "2f1a0b9c-8d7e-4f6a-9b5c-4d3e2f1a0b35";
    // Starts its request during this call; the changes that follow find it in flight and wait.
    scheduler.enqueue(ResourceType::light, seed::light, brightness(10));
    scheduler.enqueue(
        ResourceType::light, otherLight, JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } }));
    scheduler.enqueue(ResourceType::groupedLight, seed::groupedLight, brightness(40));
    // While the first write is on its way, two more changes to that light are merged behind the others.
    scheduler.enqueue(ResourceType::light, seed::light, brightness(20));
    scheduler.enqueue(ResourceType::light, seed::light,
        JSONValue::object(
            { { "color", JSONValue::object({ { "xy", JSONValue::object({ { "x", 0.3 }, { "y", 0.3 } }) } }) } }));

    int sent = 0;
    while (!scheduler.isIdle()) {
        // Real traffic needs the event loop, which QTRY_COMPARE runs while it waits. The request
        // must have arrived before the clock moves, or it would be stamped with a later time.
        QTRY_COMPARE(bridge->requests().size(), sent + 1);
        ++sent;
        // The answer is awaited too: until the send has ended, the scheduler does not start its
        // wait for the next one, and there may be no wake-up to advance to.
        QTRY_COMPARE(finished, sent);
        // Empty after the last send, when nothing sleeps any more and the loop ends through
        // isIdle().
        if (const auto next = clock.nextWakeUp()) {
            clock.advanceTo(*next);
        }
    }
    QVERIFY(failures.empty());

    const auto requests = bridge->requests();
    // Five changes, four requests: the last two concern the same light and were merged.
    QCOMPARE(requests.size(), 4);
    const auto path = [](const char *type, const std::string &id) -> QString {
        return u"/clip/v2/resource/"_s + QString::fromLatin1(type) + u'/' + QString::fromStdString(id);
    };
    QCOMPARE(requests[0].path, path("light", seed::light));
    QCOMPARE(requests[0].body, QByteArray(R"({"dimming":{"brightness":10}})"));
    QCOMPARE(requests[1].path, path("light", otherLight));
    QCOMPARE(requests[2].path, path("grouped_light", seed::groupedLight));
    QCOMPARE(requests[3].path, path("light", seed::light));
    // The bodies are compared byte by byte, so the order of members matters: color precedes
    // dimming although the brightness was queued first.
    QCOMPARE(requests[3].body, QByteArray(R"({"color":{"xy":{"x":0.3,"y":0.3}},"dimming":{"brightness":20}})"));
    QCOMPARE(requests[0].arrivalMs, 0);
    QCOMPARE(requests[1].arrivalMs, 80);
    QCOMPARE(requests[2].arrivalMs, 160);
    // Three steps of 80 ms. The light's own interval had run out at 100 ms, so it adds no delay
    // here.
    QCOMPARE(requests[3].arrivalMs, 240);
}

VRK_TEST_GUILESS_MAIN(TestWriteScheduler)
#include "TestWriteScheduler.moc"

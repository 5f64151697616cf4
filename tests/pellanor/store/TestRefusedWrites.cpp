/*
 * Runs a BridgeConnection against a simulated bridge and checks what its mirror shows when writes
 * are refused, only partly carried out, dropped or overtaken. Paced changes such as setOn,
 * setBrightness and update show at once through an overlay and go out as the scheduler allows; an
 * error lands in recentErrors and leads to a GET that reads the resource back. Direct put, create
 * and remove are awaited with finish and carry the errors in their answer. Two kinds of time are
 * at work: the QTRY macros wait in real time for network traffic, while pacing and overlay holds
 * move only when a test advances m_clock.
 */
#include <QTest>

#include "pellanor/model/Light.h"
#include "pellanor/network/HueError.h"
#include "pellanor/store/LightCommands.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Simulator.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vrktest::finish;
using vrktest::SimulatedBridge;

namespace
{

const std::string refusedLivingCeiling = "4d665e8f-1dfa-460b-a05c-b9983a432e71"; // on at 78.66 %
const std::string refusedLivingRoom = "e0ee17b5-3df3-4ef7-a1d9-121b5b5b7850";
const std::string kitchenPendant = "bd36d9e5-addd-474a-aebc-953b7f2a2094"; // on, colour and colour temperature
// Serves both as the error the simulator is told to answer with and as the text expected back, so
// the comparisons prove the sentence comes through unchanged.
const QString softOff = u"device (Living ceiling) is \"soft off\", command (.dimming.brightness) may not have effect"_s;

std::optional<bool> storedOn(BridgeConnection &connection, const std::string &id)
{
    const JSONValue *stored = connection.bucket(ResourceType::light).find(id);
    const JSONValue *on = stored ? stored->findPath("on.on") : nullptr;
    return on ? on->boolValue() : std::nullopt;
}

}

// Writes the bridge refuses, in whole or in part, against the simulator; pacing runs on a clock the test moves.
class TestRefusedWrites final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test while that test's connection still exists; the connection goes only in
    // the next init() or with the fixture.
    void cleanup() { testsupport::drainPostedEvents(); }
    void init();
    void refusedPacedWriteIsReadBack_data();
    void refusedPacedWriteIsReadBack();
    void readBackFollowsAChangeStillWaiting();
    void readBackOfAResourceTheBridgeLacks();
    void partlyCarriedOutDirectWrites();
    void partlyCarriedOutDirectWriteAsAFailedStep();
    void partlyCarriedOutPacedWriteIsReadBack();
    void framesNeverSentAreNotShownOnceTheHoldEnds();
    void aReportDuringTheWriteShowsOnceTheHoldEnds();
    void aLaterColourModeReplacesTheWaitingOne();

private:
    int requests(const QString &method, const std::string &path) const;

    // Members are destroyed in reverse order of declaration, so the connection goes first, then
    // the clock and the bridge it was made from. Keep m_connection last.
    std::unique_ptr<SimulatedBridge> m_bridge;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<BridgeConnection> m_connection;
};

void TestRefusedWrites::init()
{
    // The connection of the previous test must go before the bridge and clock it was built on are
    // replaced below.
    m_connection.reset();
    m_bridge = std::make_unique<SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_clock = std::make_unique<ManualClock>();
    m_connection = m_bridge->connect(*m_clock);
    // Fills the mirror, which lets the tests dereference find() and light() results for the known
    // ids without a null check.
    finish(m_connection->fullSync());
    // Forgets the requests of the sync, so the counts in each test start at zero.
    m_bridge->sim->clearRequests();
}

void TestRefusedWrites::framesNeverSentAreNotShownOnceTheHoldEnds()
{
    BridgeConnection &connection = *m_connection;
    const std::string path = "light/" + refusedLivingCeiling;
    const WriteScheduler::Placement frame { .kind = WriteScheduler::Kind::frame, .after = std::nullopt };
    // Returns a copy of the tree, not a reference, so the value kept in before cannot change along
    // with the bucket.
    const auto shownXY
        = [&] { return *connection.bucket(ResourceType::light).find(refusedLivingCeiling)->findPath("color.xy"); };
    const JSONValue before = shownXY();
    const auto frameOf = [](double x) {
        return JSONValue::object(
            { { "color", JSONValue::object({ { "xy", JSONValue::object({ { "x", x }, { "y", 0.3 } }) } }) } });
    };

    // Takes the light's turn, which is what makes the frame below wait in the scheduler and leaves
    // something for dropFrames to drop.
    setBrightness(connection, refusedLivingCeiling, 20); // sent at once
    connection.update(ResourceType::light, refusedLivingCeiling, frameOf(0.6), std::nullopt, frame); // waits
    QCOMPARE(*shownXY().find("x"), JSONValue(0.6));
    connection.dropFrames(ResourceType::light, refusedLivingCeiling);
    QTRY_VERIFY(connection.scheduler().isIdle());
    // Two seconds outlast the 1.5 s hold of an overlay. Until then the dropped 0.6 may still show,
    // since dropping a frame does not end its hold.
    m_clock->advance(2s); // the hold ends
    QTRY_VERIFY(connection.overlays().empty());
    QCOMPARE(shownXY(), before); // never sent
    QCOMPARE(connection.light(refusedLivingCeiling)->dimming->brightness, std::optional(20.0)); // taken
    QCOMPARE(requests(u"PUT"_s, path), 1);

    // A frame the bridge took stays; the one dropped after it does not show once the hold ends.
    connection.update(ResourceType::light, refusedLivingCeiling, frameOf(0.5), std::nullopt, frame); // sent at once
    // Waits behind the 0.5 just sent. The expected total of 2 PUTs is the brightness from the
    // first half plus the 0.5 frame; a third would mean that 0.2 went out after all.
    connection.update(ResourceType::light, refusedLivingCeiling, frameOf(0.2), std::nullopt, frame);
    QTRY_COMPARE(requests(u"PUT"_s, path), 2);
    connection.dropFrames(ResourceType::light, refusedLivingCeiling);
    QCOMPARE(*shownXY().find("x"), JSONValue(0.2)); // still held
    // The answer to the 0.5 frame has to be in before the clock moves. When the hold ends, the
    // overlaid 0.2 falls away and shows the 0.5 beneath it.
    QTRY_VERIFY(
        !connection.scheduler().busy(WriteScheduler::Key { .type = ResourceType::light, .id = refusedLivingCeiling }));
    m_clock->advance(2s);
    QTRY_VERIFY(connection.overlays().empty());
    QCOMPARE(*shownXY().find("x"), JSONValue(0.5));
    QCOMPARE(requests(u"PUT"_s, path), 2);
}

void TestRefusedWrites::aReportDuringTheWriteShowsOnceTheHoldEnds()
{
    BridgeConnection &connection = *m_connection;
    const auto shown = [&] { return connection.light(kitchenPendant)->dimming->brightness; };
    setBrightness(connection, kitchenPendant, 20); // on its way
    QCOMPARE(shown(), std::optional(20.0));
    // The bridge (or another app) makes it 35 before the answer is in: its report is what it holds.
    m_bridge->sim->changeResource(
        u"light"_s, toQString(kitchenPendant), QJsonObject { { u"dimming"_s, QJsonObject { { u"brightness"_s, 35 } } } });
    // Hands the report to the connection directly, while the write is still unanswered. It changes
    // what lies under the overlay and not what is shown: 20 is seen until the hold ends, then 35.
    connection.apply(HueEvent { .id = "e",
        .kind = HueEvent::Kind::update,
        .creationTime = {},
        .data = { JSONValue::object({ { "id", kitchenPendant }, { "type", "light" },
            { "dimming", JSONValue::object({ { "brightness", 35 } }) } }) } });
    QCOMPARE(shown(), std::optional(20.0)); // held
    const WriteScheduler::Key key { .type = ResourceType::light, .id = kitchenPendant };
    QTRY_VERIFY(!connection.scheduler().busy(key));
    m_clock->advance(2s);
    QTRY_VERIFY(connection.overlays().empty());
    QCOMPARE(shown(), std::optional(35.0));
}

// Colour temperature and colour exclude each other on a lamp, so of two such changes waiting
// together only the later may be sent. Three changes therefore make 2 PUTs: the brightness, then
// the colour.
void TestRefusedWrites::aLaterColourModeReplacesTheWaitingOne()
{
    BridgeConnection &connection = *m_connection;
    const std::string path = "light/" + kitchenPendant;
    const XY blue { .x = 0.1532, .y = 0.0475 };
    setBrightness(connection, kitchenPendant, 60); // sent at once: what follows waits for the light's turn
    setColorTemperature(connection, kitchenPendant, 500); // 2000 K
    setColor(connection, kitchenPendant, blue);
    // The check has a side effect on purpose: QTRY_VERIFY calls it repeatedly, and each call moves
    // the clock 50 ms, so waiting writes come due however many steps that takes.
    const auto sentAtThePace = [&] {
        m_clock->advance(50ms);
        return connection.scheduler().isIdle();
    };
    QTRY_VERIFY(sentAtThePace());
    m_clock->advance(2s);
    QTRY_VERIFY(connection.overlays().empty());

    QCOMPARE(requests(u"PUT"_s, path), 2);
    const QJsonObject held = *m_bridge->sim->resource(u"light"_s, toQString(kitchenPendant));
    // An invalid mirek on the bridge shows that the colour was the mode that won; had the 500
    // mirek gone out last, it would be valid.
    QCOMPARE(held.value(u"color_temperature"_s).toObject().value(u"mirek_valid"_s), QJsonValue(false));
    const double heldX = held.value(u"color"_s).toObject().value(u"xy"_s).toObject().value(u"x"_s).toDouble();
    QVERIFY2(heldX < 0.2, qPrintable(QString::number(heldX))); // blue, within the lamp's gamut
    const std::shared_ptr<const Light> shown = connection.light(kitchenPendant);
    // Compared with what the simulator holds and not with the requested 0.1532, because a point
    // outside the gamut is moved to one the lamp can show.
    QCOMPARE(shown->color->xy->x, heldX);
    QCOMPARE(shown->colorTemperature->mirekValid, std::optional(false));
}

// Counts requests since the last clearRequests() whose method and whole path match, so a request
// for the resource type as a whole does not count for a single light.
int TestRefusedWrites::requests(const QString &method, const std::string &path) const
{
    int n = 0;
    for (const auto &request : m_bridge->sim->requests()) {
        n += request.method == method && request.path == u"/clip/v2/resource/"_s + toQString(path) ? 1 : 0;
    }
    return n;
}

void TestRefusedWrites::refusedPacedWriteIsReadBack_data()
{
    QTest::addColumn<int>("status"); // 0: the connection drops without an answer
    QTest::addColumn<int>("refusals");
    QTest::newRow("too many requests") << 429 << 1;
    QTest::newRow("bad request") << 400 << 1;
    // Ten refusals exceed the four sends Qt may make of one request, so no resend can slip through
    // and turn the failure into a success.
    QTest::newRow("transport error") << 0 << 10; // Qt sends a dropped request up to four times
}

void TestRefusedWrites::refusedPacedWriteIsReadBack()
{
    QFETCH(int, status);
    QFETCH(int, refusals);
    BridgeConnection &connection = *m_connection;
    const std::string path = "light/" + refusedLivingCeiling;
    m_bridge->sim->refuseNextWrites(status, refusals);

    setOn(connection, refusedLivingCeiling, false);
    QCOMPARE(storedOn(connection, refusedLivingCeiling), std::optional(false)); // shown at once
    // Waits for the refusal to arrive while the clock stands still, so the check below can show
    // that no read-back goes out before its time.
    QTRY_COMPARE(connection.recentErrors().size(), std::size_t(1));
    QCOMPARE(connection.recentErrors().front().context, u"Living ceiling"_s); // named, not "Light 4d665e8f"
    QCOMPARE(requests(u"GET"_s, path), 0); // paced: not before the resource's interval

    // Only 100 ms pass, so an overlay running out at 1.5 s cannot explain the light showing on
    // again; the value has to come from the read-back.
    m_clock->advance(100ms); // well inside the overlay's 1.5 s
    QTRY_COMPARE(storedOn(connection, refusedLivingCeiling), std::optional(true));
    QCOMPARE(requests(u"GET"_s, path), 1);
    QVERIFY(connection.overlays().empty());
    QCOMPARE(
        connection.light(refusedLivingCeiling)->metadata->name, std::string("Living ceiling")); // the whole resource

    // A later report of the light is not overlaid with the refused value either.
    connection.apply(HueEvent { .id = "e",
        .kind = HueEvent::Kind::update,
        .creationTime = {},
        .data = { JSONValue::object({ { "id", refusedLivingCeiling }, { "type", "light" },
            { "dimming", JSONValue::object({ { "brightness", 50 } }) } }) } });
    QCOMPARE(storedOn(connection, refusedLivingCeiling), std::optional(true));
}

void TestRefusedWrites::readBackFollowsAChangeStillWaiting()
{
    BridgeConnection &connection = *m_connection;
    const std::string path = "light/" + refusedLivingCeiling;
    m_bridge->sim->setResponseDelay(50); // the refusal arrives while the next change waits its turn
    m_bridge->sim->refuseNextWrites(429);

    setOn(connection, refusedLivingCeiling, false);
    // The off command must have reached the simulator before the brightness is set, so that the
    // refusal falls on it and the brightness is a separate change that waits.
    QTRY_COMPARE(requests(u"PUT"_s, path), 1);
    setBrightness(connection, refusedLivingCeiling, 20);
    QTRY_COMPARE(connection.recentErrors().size(), std::size_t(1));

    // The clock moves in two steps because the PUT and the GET each need a turn of their own.
    // Reading back first would fetch a state that the waiting change is about to alter.
    m_clock->advance(100ms); // the waiting change goes first, then the read-back
    QTRY_COMPARE(requests(u"PUT"_s, path), 2);
    m_clock->advance(100ms);
    QTRY_COMPARE(requests(u"GET"_s, path), 1);
    // The last request being the GET proves the order, which the two counts alone would not.
    QTRY_VERIFY(!m_bridge->sim->requests().isEmpty() && m_bridge->sim->requests().back().method == u"GET"_s);
    // The bridge turned the light on again with the brightness it accepted.
    QTRY_COMPARE(storedOn(connection, refusedLivingCeiling), std::optional(true));
    QCOMPARE(connection.light(refusedLivingCeiling)->dimming->brightness, std::optional(20.0));
}

void TestRefusedWrites::readBackOfAResourceTheBridgeLacks()
{
    BridgeConnection &connection = *m_connection;
    const std::string gone = "0a1b2c3d-0000-4000-8000-000000000000";
    // Nothing in the sync holds this id, so the entry exists only because the write is shown
    // before it is answered. Once the bridge is found to lack it, no earlier value remains to go
    // back to and the entry itself must leave.
    connection.update(
        ResourceType::groupedLight, gone, JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } }));
    QVERIFY(connection.bucket(ResourceType::groupedLight).find(gone)); // shown optimistically
    QTRY_COMPARE(connection.recentErrors().size(), std::size_t(1)); // 404
    m_clock->advance(350ms);
    QTRY_VERIFY(!connection.bucket(ResourceType::groupedLight).find(gone));
}

void TestRefusedWrites::partlyCarriedOutDirectWrites()
{
    BridgeConnection &connection = *m_connection;
    // Three answers are prepared, one each for the put, the create and the remove below. Each
    // reports the error and still names the resource it acted on.
    m_bridge->sim->answerNextWritesWithErrors({ softOff }, 207, 3);
    const std::vector<std::string> sentences { softOff.toStdString() };

    const HueResponse put = finish(connection.put(ResourceType::light, refusedLivingCeiling,
        JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", 10 } }) } })));
    QCOMPARE(put.errors, sentences);
    // By default a partly carried out write does not throw: the caller gets the errors and the
    // refs together and decides what they mean.
    QCOMPARE(put.refs().size(), std::size_t(1));

    const HueResponse created = finish(connection.create(ResourceType::zone,
        JSONValue::object({ { "metadata", JSONValue::object({ { "name", "Upstairs" }, { "archetype", "home" } }) },
            { "children", JSONValue::array({}) } })));
    QCOMPARE(created.errors, sentences);
    QCOMPARE(created.refs().size(), std::size_t(1));
    QCOMPARE(created.refs().front().rtype, ResourceType(ResourceType::zone));

    // The bridge reports the room deleted: it leaves the mirror at once, errors or not.
    const HueResponse removed = finish(connection.remove(ResourceType::room, refusedLivingRoom));
    QCOMPARE(removed.errors, sentences);
    QVERIFY(!connection.bucket(ResourceType::room).find(refusedLivingRoom));

    QCOMPARE(connection.recentErrors().size(), std::size_t(3));
    QStringList contexts;
    // Entries come oldest first. The context is the resource's name if the mirror has it, the bare
    // type for a create, which has no id yet, and otherwise the type with the first eight
    // characters of the id.
    for (const BridgeConnection::ErrorEntry &entry : connection.recentErrors()) {
        QCOMPARE(entry.message, softOff);
        contexts.append(entry.context);
    }
    // A write names its resource while the mirror holds it: the room is gone by then.
    QCOMPARE(contexts, (QStringList { u"Living ceiling"_s, u"Zone"_s, u"Room e0ee17b5"_s }));
}

void TestRefusedWrites::partlyCarriedOutDirectWriteAsAFailedStep()
{
    BridgeConnection &connection = *m_connection;
    // Status 200 with errors in the body: under Partial::fails it is the errors that make the step
    // fail, not the status.
    m_bridge->sim->answerNextWritesWithErrors({ softOff, u"second"_s }, 200);
    // Declared outside the try so that a put which does not throw leaves it empty and fails the
    // comparison below.
    std::optional<HueError> thrown;
    try {
        finish(connection.put(ResourceType::light, refusedLivingCeiling,
            JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", 10 } }) } }),
            BridgeConnection::Partial::fails));
    } catch (const HueError &error) {
        thrown = error;
    }
    QCOMPARE(thrown, std::optional(HueError(HueError::Bridge { .messages = { softOff, u"second"_s } })));
    QCOMPARE(connection.recentErrors().size(), std::size_t(1));
    // The exception keeps the two messages apart, while the error list joins them with a semicolon
    // into one entry.
    QCOMPARE(connection.recentErrors().front().message, softOff + u"; second"_s);

    // A plain success is no failed step, and records nothing.
    const HueResponse plain = finish(connection.put(ResourceType::light, refusedLivingCeiling,
        JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", 12 } }) } }),
        BridgeConnection::Partial::fails));
    QVERIFY(plain.errors.empty());
    QCOMPARE(connection.recentErrors().size(), std::size_t(1));
}

void TestRefusedWrites::partlyCarriedOutPacedWriteIsReadBack()
{
    BridgeConnection &connection = *m_connection;
    const std::string path = "light/" + refusedLivingCeiling;
    // The write is answered with an error instead of being refused outright, and must be read back
    // all the same, since the mirror cannot tell which part of it took effect.
    m_bridge->sim->answerNextWritesWithErrors({ softOff });
    setBrightness(connection, refusedLivingCeiling, 5);
    QTRY_COMPARE(connection.recentErrors().size(), std::size_t(1));
    QCOMPARE(connection.recentErrors().front().message, softOff);
    m_clock->advance(100ms);
    QTRY_COMPARE(requests(u"GET"_s, path), 1);
    // The clock has moved only 100 ms in all, so the overlay is gone because of the read-back and
    // not because its hold ran out.
    QTRY_VERIFY(connection.overlays().empty());
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
VRK_TEST_GUILESS_MAIN(TestRefusedWrites)
#include "TestRefusedWrites.moc"

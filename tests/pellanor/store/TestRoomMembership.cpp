/*
 * Moves devices between rooms on a simulated bridge loaded from a fixture, then checks the PUT
 * requests sent, their order and the children the rooms end up with. A move first takes the device
 * out of the rooms that list it and then adds it to the target, so a failure midway leaves it
 * missing from rooms. The failure tests therefore make chosen PUTs fail and check both the rooms
 * put back and the sentence the caller would show. The last test covers the list helpers on their
 * own.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

#include "pellanor/model/HueGroup.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/RoomMembership.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using vrktest::finish;
using vrktest::SimulatedBridge;
using vantrelisk::sim::BridgeSimulator;

namespace
{

// Parsing and writing again removes differences in spacing, so bodies can be compared as text.
// Text that does not parse comes back unchanged and shows up as it is in a failed comparison.
QString normalized(const QByteArray &json)
{
    const auto value = JSONValue::parse(json.toStdString());
    return value ? QString::fromStdString(value->compactString()) : QString::fromUtf8(json);
}

// The tables use an empty string for "no room", which moveDevice takes as an empty optional.
std::optional<std::string> opt(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
}

// What a caller shows for a failed move.
QString errorText(const std::exception_ptr &error)
{
    // Rethrowing is how the type behind the pointer is found: a DeviceMoveError gives its own
    // sentence, and any other exception falls out of the empty handler to describeError. The
    // pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const DeviceMoveError &e) {
        return e.description();
    } catch (...) {
    }
    return describeError(error);
}

}

class TestRoomMembership final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void childrenLists();
    void move_data();
    void move();
    void moveToAVanishedRoomChangesNothing();
    void failedMoveRestoresRooms_data();
    void failedMoveRestoresRooms();

private:
    // Every PUT since the last clear, as "path body".
    QStringList puts();
    QString childrenOf(const QString &room);
    // Fails `count` requests from the `nth` PUT on.
    void failPutsFrom(int nth, int count);

    std::unique_ptr<SimulatedBridge> m_bridge;
    ManualClock m_clock;
    std::unique_ptr<BridgeConnection> m_connection;
};

void TestRoomMembership::init()
{
    BridgeSimulator::Options options;
    // Rooms by name: Attic, Bedroom, Kitchen, Study. The desk lamp is listed twice in the attic (once as a light)
    // and once in the kitchen; the study lists only one of the strip's light services.
    options.stateFile = QStringLiteral(VRK_FIXTURES_DIR "/room-membership.json");
    m_bridge = std::make_unique<SimulatedBridge>(options);
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(m_clock);
    finish(m_connection->fullSync());
    // Drops the requests made by the sync, so puts() starts from the test's own move.
    m_bridge->sim->clearRequests();
}

QStringList TestRoomMembership::puts()
{
    QStringList list;
    for (const auto &request : m_bridge->sim->requests()) {
        if (request.method == u"PUT"_s) {
            // Cuts the common prefix by length, without looking at it: "/clip/v2/resource/room/ra"
            // becomes "room/ra". This relies on each PUT going to a path below that prefix.
            list.append(
                request.path.mid(QStringLiteral("/clip/v2/resource/").size()) + u' ' + normalized(request.body));
        }
    }
    return list;
}

// Asks the simulator and not the connection's mirror, so it shows what the bridge really holds. An
// unknown room gives an empty string, a room without children an empty list.
QString TestRoomMembership::childrenOf(const QString &room)
{
    const auto resource = m_bridge->sim->resource(u"room"_s, room);
    return resource ? normalized(QJsonDocument(resource->value(u"children"_s).toArray()).toJson()) : QString();
}

void TestRoomMembership::failPutsFrom(int nth, int count)
{
    if (nth <= 1) {
        m_bridge->sim->failNextRequests(BridgeSimulator::Failure::unavailable, count);
        return;
    }
    // The record is made before the failure check, so arm it after the (n-1)th PUT has been answered; the
    // delayed answers keep the next PUT from arriving first.
    m_bridge->sim->setResponseDelay(20);
    // Shared because the count has to outlive this call, and because a lambda that is not mutable
    // can still change what the pointer refers to.
    auto seen = std::make_shared<int>(0);
    BridgeSimulator *sim = &m_bridge->sim.simulator();
    // With sim as the context object, the handler goes away together with the simulator whose
    // plain pointer it captures.
    connect(sim, &BridgeSimulator::requestRecorded, sim, [sim, seen, nth, count] {
        // Only PUTs raise the count, since the increment is not reached for other methods. For nth
        // 3 the second PUT arms the failure, and as the count keeps rising this happens once.
        if (sim->requests().constLast().method == u"PUT"_s && ++*seen == nth - 1) {
            QTimer::singleShot(
                0, sim, [sim, count] { sim->failNextRequests(BridgeSimulator::Failure::unavailable, count); });
        }
    });
}

void TestRoomMembership::move_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("target"); // empty: no room
    QTest::addColumn<QStringList>("expected");
    // The device is where it should be, so no request at all is expected.
    QTest::newRow("already in the target") << u"d4"_s << u"rb"_s << QStringList();
    // The attic lists d1 twice, yet one PUT drops both entries and leaves only o1. The attic is
    // written before the kitchen.
    QTest::newRow("out of every room, by room name, duplicates dropped")
        << u"d1"_s << QString()
        << QStringList { uR"(room/ra {"children":[{"rid":"o1","rtype":"device"}]})"_s,
               uR"(room/rk {"children":[{"rid":"o2","rtype":"device"}]})"_s };
    // Both removals come before the addition, so for a while the device is in no room. That window
    // is what the restoring in the failure tests is for.
    QTest::newRow("into another room, appended last")
        << u"d1"_s << u"rb"_s
        << QStringList { uR"(room/ra {"children":[{"rid":"o1","rtype":"device"}]})"_s,
               uR"(room/rk {"children":[{"rid":"o2","rtype":"device"}]})"_s,
               uR"(room/rb {"children":[{"rid":"o3","rtype":"device"},{"rid":"d4","rtype":"device"},)"
               uR"({"rid":"d1","rtype":"device"}]})"_s };
    // The room listing a light service of d2 does not list d2 itself, so the move consists of the
    // addition alone.
    QTest::newRow("a room listing only a light service is not rewritten")
        << u"d2"_s << u"rb"_s
        << QStringList { uR"(room/rb {"children":[{"rid":"o3","rtype":"device"},{"rid":"d4","rtype":"device"},)"
                         uR"({"rid":"d2","rtype":"device"}]})"_s };
}

void TestRoomMembership::move()
{
    QFETCH(QString, device);
    QFETCH(QString, target);
    QFETCH(QStringList, expected);
    finish(moveDevice(m_connection.get(), device.toStdString(), opt(target)));
    QCOMPARE(puts(), expected);
}

void TestRoomMembership::moveToAVanishedRoomChangesNothing()
{
    try {
        // d1 is in two rooms that would be emptied first, so the empty list of PUTs below shows
        // that the target is checked before any removal.
        finish(moveDevice(m_connection.get(), "d1", std::string("gone")));
        QFAIL("the move went on");
    } catch (const DeviceMoveError &error) {
        QCOMPARE(error.description(), u"The chosen room is no longer on the bridge. Nothing was changed."_s);
    }
    QCOMPARE(puts(), QStringList());
}

// The full move takes three PUTs: attic, kitchen, target. Restoring adds one for each room already
// emptied, attic first. A failure at 3 gives 3 + 2 = 5 PUTs, at 2 it gives 2 + 1 = 3, and at 1
// nothing was emptied, so it stays at 1.
void TestRoomMembership::failedMoveRestoresRooms_data()
{
    QTest::addColumn<int>("failFrom"); // the first PUT that fails
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("putCount");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("attic"); // its children afterwards
    // A restored attic has its original list again, in the same order and with d1 still listed
    // twice, rather than the device appended to what was left.
    const QString atticBefore = uR"([{"rid":"d1","rtype":"device"},{"rid":"o1","rtype":"device"},)"
                                uR"({"rid":"d1","rtype":"light"}])"_s;
    const QString atticEmptied = uR"([{"rid":"o1","rtype":"device"}])"_s;
    QTest::newRow("final write fails: back in both rooms")
        << 3 << 1 << 5 << u"HTTP 503. The device was put back in \u201CAttic\u201D and \u201CKitchen\u201D."_s
        << atticBefore;
    QTest::newRow("second removal fails: back in the first")
        << 2 << 1 << 3 << u"HTTP 503. The device was put back in \u201CAttic\u201D."_s << atticBefore;
    // PUTs 3 and 4 fail: the final write and the attic's restoring. PUT 5 still goes out and puts
    // the device back in the kitchen, so one failed restore does not stop the next.
    QTest::newRow("one room cannot be restored")
        << 3 << 2 << 5
        << u"HTTP 503. The device could not be put back in \u201CAttic\u201D and is now only in \u201CKitchen\u201D."_s
        << atticEmptied;
    QTest::newRow("no room can be restored")
        << 3 << 3 << 5
        << u"HTTP 503. The device could not be put back in \u201CAttic\u201D and \u201CKitchen\u201D and is now in "
           u"no room."_s
        << atticEmptied;
    QTest::newRow("first removal fails: the bridge's sentence alone") << 1 << 1 << 1 << u"HTTP 503"_s << atticBefore;
}

void TestRoomMembership::failedMoveRestoresRooms()
{
    QFETCH(int, failFrom);
    QFETCH(int, failures);
    QFETCH(int, putCount);
    QFETCH(QString, message);
    QFETCH(QString, attic);
    // Has to be armed before the move starts, as the first PUT may already be the one to fail.
    failPutsFrom(failFrom, failures);
    // Stays empty if the move succeeds, which then fails the comparison, since each row expects a
    // message.
    QString thrown;
    try {
        finish(moveDevice(m_connection.get(), "d1", std::string("rb")));
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    QCOMPARE(thrown, message);
    const QStringList sent = puts();
    // Refused PUTs count as well, because a request is recorded before the failure check.
    QCOMPARE(sent.size(), putCount);
    QCOMPARE(childrenOf(u"ra"_s), attic);
    // Holds for each row: the write to the target is either the one that fails or is never
    // reached.
    QCOMPARE(childrenOf(u"rb"_s), uR"([{"rid":"o3","rtype":"device"},{"rid":"d4","rtype":"device"}])"_s);
    // With a single failure the kitchen ends as it began: restored when PUT 3 failed, never
    // changed when PUT 2 or PUT 1 did. With more failures its content depends on the row, and the
    // message covers that.
    if (failures == 1) {
        QCOMPARE(childrenOf(u"rk"_s), uR"([{"rid":"o2","rtype":"device"},{"rid":"d1","rtype":"device"}])"_s);
    }
}

void TestRoomMembership::cleanup()
{
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestRoomMembership::childrenLists()
{
    const auto attic = m_connection->room("ra");
    QVERIFY(listsDevice(*attic, "d1"));
    QVERIFY(!listsDevice(*attic, "d4"));
    // Only the id is compared, so a service's id is found just as a device's is.
    QVERIFY(listsDevice(*m_connection->room("rs"), "l2a")); // whatever type the reference names

    // Both d1 entries go, the device and the light one, leaving only o1.
    const std::vector<ResourceRef> kept = childrenWithoutDevice(attic->children, "d1");
    QCOMPARE(kept, (std::vector { ResourceRef { .rid = "o1", .rtype = ResourceType::device } }));
    // The new entry is placed last and given the type device, which matches the order and form of
    // the bodies expected in move_data().
    QCOMPARE(childrenBody(childrenWithDevice(kept, "d4")).compactString(),
        R"({"children":[{"rid":"o1","rtype":"device"},{"rid":"d4","rtype":"device"}]})");
}

VRK_TEST_GUILESS_MAIN(TestRoomMembership)
#include "TestRoomMembership.moc"

/*
 * Checks how an edited room or zone is saved: first the planned list of requests, then its
 * execution against a simulated bridge. The plan tests need no bridge; they pass fixed rooms to
 * planHomeGroupSave() and compare the steps as text. The other tests call startBridge(), run the
 * plan through runHomeGroupSave() and read back the recorded writes and stored resources. The rule
 * behind most cases is that devices leave their old rooms before the edited group is written, and
 * that those rooms are restored if a later step fails.
 */
#include <QSignalSpy>
#include <QTest>

#include "features/rooms/HomeGroupSave.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/RoomMembership.h"
#include "RoomsHome.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::HueGroup;
using pellanor::ResourceType;
using vantrelisk::sim::BridgeSimulator;

namespace
{

// Decodes a group literal. The text must be valid for HueGroup, since the result is dereferenced
// without a test.
HueGroup group(std::string_view text)
{
    return *vrktest::decode<HueGroup>(text);
}

// Rooms by name: Attic lists d1 and d2, Bedroom d3 and the light l4 (a child stored with the light type), Kitchen d5.
std::vector<HueGroup> rooms()
{
    return { group(R"({"id": "ra", "type": "room", "metadata": {"name": "Attic", "archetype": "attic"},
                       "children": [{"rid": "d1", "rtype": "device"}, {"rid": "d2", "rtype": "device"}]})"),
        group(R"({"id": "rb", "type": "room", "metadata": {"name": "Bedroom"},
                  "children": [{"rid": "d3", "rtype": "device"}, {"rid": "l4", "rtype": "light"}]})"),
        group(R"({"id": "rk", "type": "room", "metadata": {"name": "Kitchen", "archetype": "kitchen"},
                  "children": [{"rid": "d5", "rtype": "device"}]})") };
}

// Writes each step as method, target and compact body, for example "PUT room/rk {...}". A create
// step has no id yet and gives "POST zone {...}". Bodies are compared as text, so the expected
// strings must match in key order and spacing as well.
QStringList lines(const HomeGroupSavePlan &plan)
{
    QStringList list;
    for (const HomeGroupSaveStep &step : plan.steps) {
        const QString method = step.kind == HomeGroupSaveStep::Kind::create ? u"POST"_s : u"PUT"_s;
        QString target = QString::fromStdString(std::string(step.type.rawValue()));
        if (!step.id.empty()) {
            target += u'/' + QString::fromStdString(step.id);
        }
        list.append(method + u' ' + target + u' ' + QString::fromStdString(step.body.compactString()));
    }
    return list;
}

}

class TestHomeGroupSave : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void plan_data();
    void plan();

    void savesInOrderOnTheBridge();
    void failedStepPutsRoomsBack_data();
    void failedStepPutsRoomsBack();
    void errorsBesideDataFailTheStep();

private:
    // Members are destroyed in reverse order, so the directory and the clock outlive the
    // connection, and the directory outlives the bridge started with it.
    QTemporaryDir m_dir;
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    pellanor::ManualClock m_clock;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;

    void startBridge();
};

void TestHomeGroupSave::cleanup()
{
    // The connection is dropped while its bridge still exists, then the bridge, and the events
    // both leave behind are handled before the next test.
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// Brings up the simulated bridge and a fully synced connection. Tests that write must call it
// first, because they plan from the connection's rooms.
void TestHomeGroupSave::startBridge()
{
    m_bridge = roomstest::startBridge(m_dir);
    QVERIFY(m_bridge);
    m_connection = m_bridge->connect(m_clock);
    vrktest::finish(m_connection->fullSync());
    // Clearing after the sync leaves the request log to what the test itself causes.
    m_bridge->sim->clearRequests();
}

void TestHomeGroupSave::plan_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("edited"); // id among rooms(), a zone literal, or empty for a new group
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("archetype");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("savedID");

    // Three rules in one row: the name is trimmed, a zone's children are sent with the light type
    // whatever their id, and new ids are sorted, so l1, d1 becomes d1, l1. savedID is empty
    // because the bridge assigns the id of a new group.
    QTest::newRow("new zone: metadata and lights, no room touched")
        << u"zone"_s << QString() << u"  Downstairs\t"_s << u"home"_s << QStringList { u"l1"_s, u"d1"_s }
        << QStringList { uR"(POST zone {"children":[{"rid":"d1","rtype":"light"},{"rid":"l1","rtype":"light"}],"metadata":{"archetype":"home","name":"Downstairs"}})"_s }
        << QString();
    // Changed metadata is sent key by key: the archetype and children are equal to the stored ones
    // and stay out of the body.
    QTest::newRow("rename only")
        << u"room"_s << u"rk"_s << u"Den"_s << u"kitchen"_s << QStringList { u"d5"_s }
        << QStringList { uR"(PUT room/rk {"metadata":{"name":"Den"}})"_s } << u"rk"_s;
    QTest::newRow("archetype only")
        << u"room"_s << u"rk"_s << u"Kitchen"_s << u"dining"_s << QStringList { u"d5"_s }
        << QStringList { uR"(PUT room/rk {"metadata":{"archetype":"dining"}})"_s } << u"rk"_s;
    // Bedroom has no archetype in rooms(), and "other" in the editor counts as equal to that.
    // Listing l4 before d3 isn't a change either, as members are compared as a set.
    QTest::newRow("nothing changed sends nothing")
        << u"room"_s << u"rb"_s << u"Bedroom"_s << u"other"_s << QStringList { u"l4"_s, u"d3"_s } << QStringList()
        << u"rb"_s;
    // l4 must go back with its stored type "light"; rebuilding the list from ids alone would lose
    // it.
    QTest::newRow("unticking keeps the rest in stored order and type")
        << u"room"_s << u"rb"_s << u"Bedroom"_s << u"other"_s << QStringList { u"l4"_s }
        << QStringList { uR"(PUT room/rb {"children":[{"rid":"l4","rtype":"light"}]})"_s } << u"rb"_s;
    // d5 is already in the kitchen and keeps its place; d7 and d9 are new and follow in id order,
    // although d9 was listed first.
    QTest::newRow("new members follow the kept ones, by id")
        << u"room"_s << u"rk"_s << u"Kitchen"_s << u"kitchen"_s << QStringList { u"d9"_s, u"d5"_s, u"d7"_s }
        << QStringList { uR"(PUT room/rk {"children":[{"rid":"d5","rtype":"device"},{"rid":"d7","rtype":"device"},{"rid":"d9","rtype":"device"}]})"_s }
        << u"rk"_s;
    // d2 leaves Attic and d3 leaves Bedroom before the kitchen gains them, each old room being
    // sent its remaining children. The kitchen's own list is the kept d5, then d2 and d3.
    QTest::newRow("devices taken from two rooms first, in name order")
        << u"room"_s << u"rk"_s << u"Kitchen"_s << u"kitchen"_s << QStringList { u"d5"_s, u"d3"_s, u"d2"_s }
        << QStringList { uR"(PUT room/ra {"children":[{"rid":"d1","rtype":"device"}]})"_s,
               uR"(PUT room/rb {"children":[{"rid":"l4","rtype":"light"}]})"_s,
               uR"(PUT room/rk {"children":[{"rid":"d5","rtype":"device"},{"rid":"d2","rtype":"device"},{"rid":"d3","rtype":"device"}]})"_s }
        << u"rk"_s;
    // The same order holds for a new room: d1 leaves Attic first, and the POST comes last.
    QTest::newRow("new room takes a device from its room")
        << u"room"_s << QString() << u"Study"_s << u"office"_s << QStringList { u"d1"_s }
        << QStringList { uR"(PUT room/ra {"children":[{"rid":"d2","rtype":"device"}]})"_s,
               uR"(POST room {"children":[{"rid":"d1","rtype":"device"}],"metadata":{"archetype":"office","name":"Study"}})"_s }
        << QString();
    // "zone" in the second column selects the literal in plan(), whose id is zu. d1 is listed by
    // Attic, yet no room is written. The kept l1 stays ahead of the new d1.
    QTest::newRow("zone edit never touches rooms")
        << u"zone"_s << u"zone"_s << u"Upstairs"_s << u"upstairs"_s << QStringList { u"l1"_s, u"d1"_s }
        << QStringList { uR"(PUT zone/zu {"children":[{"rid":"l1","rtype":"light"},{"rid":"d1","rtype":"light"}]})"_s }
        << u"zu"_s;
}

void TestHomeGroupSave::plan()
{
    QFETCH(QString, kind);
    QFETCH(QString, edited);
    QFETCH(QString, name);
    QFETCH(QString, archetype);
    QFETCH(QStringList, members);
    QFETCH(QStringList, requests);
    QFETCH(QString, savedID);

    HomeGroupEditorRequest request;
    request.kind = kind == u"zone"_s ? ResourceType::zone : ResourceType::room;
    const std::vector<HueGroup> all = rooms();
    // The group stays unset for an empty "edited", which makes the request a create.
    if (edited == u"zone"_s) {
        request.group = group(R"({"id": "zu", "type": "zone", "metadata": {"name": "Upstairs", "archetype": "upstairs"},
                                  "children": [{"rid": "l1", "rtype": "light"}]})");
    } else if (!edited.isEmpty()) {
        // The id must be one of those in rooms(), because the search result is dereferenced
        // directly.
        request.group = *std::ranges::find_if(all, [&](const HueGroup &g) { return g.id == edited.toStdString(); });
    }
    HomeGroupEditorState state;
    state.name = name;
    state.archetype = archetype.toStdString();
    for (const QString &id : members) {
        state.members.insert(id.toStdString());
    }
    const HomeGroupSavePlan plan = planHomeGroupSave(request, state, all);
    QCOMPARE(lines(plan), requests);
    // A plan without an id is compared as an empty string, matching the rows for new groups.
    QCOMPARE(QString::fromStdString(plan.savedID.value_or("")), savedID);
}

void TestHomeGroupSave::savesInOrderOnTheBridge()
{
    startBridge();
    HomeGroupEditorRequest request;
    request.kind = ResourceType::room;
    // d2 is in Attic and d5 in no room of this fixture, so the plan needs two writes: one to take
    // d2 out and one to create the room.
    HomeGroupEditorState state { .name = u"Study"_s, .archetype = "office", .members = { "d2", "d5" }, .search = {}, .lightsOnly = true };
    const auto outcome = vrktest::awaitTask(
        runHomeGroupSave(m_connection.get(), planHomeGroupSave(request, state, *m_connection->rooms())));
    // There are two levels: the outer value says that the save succeeded, the inner one holds the
    // id of the saved group.
    QVERIFY(outcome.value.has_value());
    const std::string id = outcome.value->value_or("");
    QVERIFY(!id.empty());
    const QStringList sent = roomstest::writes(*m_bridge);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0], uR"(PUT room/ra {"children":[{"rid":"d1","rtype":"device"}]})"_s);
    QVERIFY2(sent[1].startsWith(u"POST room {"_s), qPrintable(sent[1]));
    // The bridge made the room with its grouped light, which follows the strip (off) and the porch lamp (off).
    const auto room = m_bridge->sim->resource(u"room"_s, QString::fromStdString(id));
    QVERIFY(room);
    // The new room's grouped light is reached through the first entry of its services list.
    const QString grouped = room->value(u"services"_s).toArray().at(0).toObject().value(u"rid"_s).toString();
    const auto groupedLight = m_bridge->sim->resource(u"grouped_light"_s, grouped);
    QVERIFY(groupedLight);
    QCOMPARE(groupedLight->value(u"on"_s).toObject().value(u"on"_s).toBool(), false);
}

void TestHomeGroupSave::failedStepPutsRoomsBack_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    // Compared in full, so an extra or missing write after the failure fails the test; an empty
    // list means that nothing may follow.
    QTest::addColumn<QStringList>("afterFailure"); // the writes that follow the failed one
    QTest::addColumn<QString>("error");

    // Putting a room back means sending its whole earlier child list, here d1 and d2, not just the
    // device that was taken.
    const QString atticBack = uR"(PUT room/ra {"children":[{"rid":"d1","rtype":"device"},{"rid":"d2","rtype":"device"}]})"_s;
    // The very first write fails, so no room has changed yet and the plain HTTP error is expected
    // instead of a message about devices put back.
    QTest::newRow("first room refused: nothing to put back")
        << u"PUT"_s << u"/clip/v2/resource/room/ra"_s << 503 << QStringList() << u"HTTP 503"_s;
    // Attic had already given up d2 when Bedroom refused. Bedroom itself kept its children, so it
    // is neither written again nor named in the message.
    QTest::newRow("second room refused: the attic is put back")
        << u"PUT"_s << u"/clip/v2/resource/room/rb"_s << 429 << QStringList { atticBack }
        << u"The devices taken from \u201CAttic\u201D were put back."_s;
    // Both rooms were changed before the last step failed. They are restored in the order they
    // were taken from, and Bedroom's list comes back with its stored order and types.
    QTest::newRow("the room's own update refused: both put back")
        << u"PUT"_s << u"/clip/v2/resource/room/rk"_s << 503
        << QStringList { atticBack,
               uR"(PUT room/rb {"children":[{"rid":"d4","rtype":"device"},{"rid":"d3","rtype":"device"},{"rid":"l4","rtype":"light"}]})"_s }
        << u"The devices taken from \u201CAttic\u201D and \u201CBedroom\u201D were put back."_s;
}

// Saves a kitchen that takes d2 from Attic and d3 from Bedroom, which gives three writes: ra, rb,
// rk. The data row chooses which one is refused, and so how many rooms have to be restored.
void TestHomeGroupSave::failedStepPutsRoomsBack()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QStringList, afterFailure);
    QFETCH(QString, error);
    startBridge();
    // A third room to save into, made on the bridge first.
    const QString kitchen = m_bridge->sim->addResource(QJsonObject { { u"id"_s, u"rk"_s }, { u"type"_s, u"room"_s },
        { u"metadata"_s, QJsonObject { { u"name"_s, u"Kitchen"_s }, { u"archetype"_s, u"kitchen"_s } } },
        { u"children"_s, QJsonArray { QJsonObject { { u"rid"_s, u"d5"_s }, { u"rtype"_s, u"device"_s } } } } });
    QCOMPARE(kitchen, u"rk"_s);
    // The kitchen was added directly to the simulator, so a second sync brings it into the
    // connection before room("rk") is dereferenced. The log is cleared again for the same reason
    // as in startBridge().
    vrktest::finish(m_connection->fullSync());
    m_bridge->sim->clearRequests();

    HomeGroupEditorRequest request;
    request.kind = ResourceType::room;
    request.group = *m_connection->room("rk");
    // Name and archetype equal the stored ones, so the kitchen's own step carries just its
    // children.
    HomeGroupEditorState state { .name = u"Kitchen"_s, .archetype = "kitchen", .members = { "d5", "d2", "d3" }, .search = {}, .lightsOnly = true };
    m_bridge->sim->failRequest(method.toLatin1(), path, 1, status);
    const auto outcome = vrktest::awaitTask(
        runHomeGroupSave(m_connection.get(), planHomeGroupSave(request, state, *m_connection->rooms())));
    // The two checks together separate a save that ended with an error from one that is still
    // running.
    QVERIFY(outcome.done);
    QVERIFY(!outcome.value);
    QString text;
    // A move error has its own description, which names the restored rooms; other errors go
    // through describeError(). The expected text is looked for in whichever applies.
    if (const auto moveError = outcome.errorAs<pellanor::DeviceMoveError>()) {
        text = moveError->description();
    } else {
        text = pellanor::describeError(outcome.error);
    }
    QVERIFY2(text.contains(error), qPrintable(text));

    const QStringList sent = roomstest::writes(*m_bridge);
    // Reduces the path to the form used in the write log, so ".../room/rb" is searched as "PUT
    // room/rb .*". The trailing part is needed because a string list matches a pattern against
    // whole entries. The first hit is the refused write, since a later restore of the same room
    // would come after it.
    const qsizetype failed = sent.indexOf(
        QRegularExpression(u"PUT "_s + QRegularExpression::escape(path.mid(QStringLiteral("/clip/v2/resource/").size())) + u" .*"_s));
    QVERIFY2(failed >= 0, qPrintable(sent.join(u'\n')));
    // If the failed write was the last one, mid() starts at the end of the list and returns an
    // empty list.
    QCOMPARE(sent.mid(failed + 1), afterFailure);
    // The bridge holds the rooms as they were.
    QCOMPARE(m_bridge->sim->resource(u"room"_s, u"ra"_s)->value(u"children"_s).toArray().size(), 2);
    // Three children again, d4, d3 and l4, shows that the restoring write took effect on the
    // bridge and wasn't merely sent.
    QCOMPARE(m_bridge->sim->resource(u"room"_s, u"rb"_s)->value(u"children"_s).toArray().size(), 3);
}

// An answer that lists errors has to end the save like a refused request: no id is returned, and
// the bridge's own wording reaches the error text.
void TestHomeGroupSave::errorsBesideDataFailTheStep()
{
    startBridge();
    HomeGroupEditorRequest request;
    request.kind = ResourceType::zone;
    // A new zone takes nothing out of rooms, so the plan is the single POST that is answered with
    // the error.
    HomeGroupEditorState state { .name = u"Hall"_s, .archetype = "hallway", .members = { "l5" }, .search = {}, .lightsOnly = true };
    m_bridge->sim->answerRequestWithErrors("POST", u"/clip/v2/resource/zone"_s, 1, { u"device (l5) is busy"_s });
    const auto outcome = vrktest::awaitTask(
        runHomeGroupSave(m_connection.get(), planHomeGroupSave(request, state, *m_connection->rooms())));
    QVERIFY(outcome.done);
    QVERIFY(!outcome.value);
    QVERIFY2(pellanor::describeError(outcome.error).contains(u"device (l5) is busy"_s),
        qPrintable(pellanor::describeError(outcome.error)));
}

VRK_TEST_MAIN(TestHomeGroupSave)
#include "TestHomeGroupSave.moc"

/*
 * Runs a second full sync against a simulated bridge and checks that it touches only what differs
 * from the first. Each test starts from a synced connection, takes a BucketWatch and often a map
 * of the decoded lights, changes something on the bridge or in the local mirror, and syncs again.
 * The watch then tells which buckets moved and by how much, while pointer comparison of the light
 * records tells which were decoded anew.
 */
#include <map>
#include <memory>

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using vrktest::finish;
using vrktest::SimulatedBridge;

namespace
{

using Lights = std::map<std::string, std::shared_ptr<const Light>>;

// Comparing two of these maps compares pointers, so equality means the same record objects and not
// merely equal content. The map also keeps the old records alive, so a newly decoded one cannot
// land on a freed address and pass for the old.
Lights decodedLights(BridgeConnection &connection)
{
    Lights lights;
    for (const std::string &id : connection.bucket(ResourceType::light).ids()) {
        lights[id] = connection.light(id);
    }
    return lights;
}

// A light that is absent, or has no metadata or name, gives an empty string, so a caller that
// needs a real name has to check for that.
std::string nameOf(BridgeConnection &connection, const std::string &id)
{
    const std::shared_ptr<const Light> light = connection.light(id);
    return light && light->metadata && light->metadata->name ? *light->metadata->name : std::string();
}

// Every bucket's revision and a count of its rawChanged signals.
class BucketWatch
{
public:
    // The state at construction is the baseline, so build the watch after the first sync and right
    // before the step under test. It keeps a plain pointer to the connection, which must outlive
    // it.
    explicit BucketWatch(BridgeConnection &connection)
    {
        for (const ResourceType &type : connection.knownTypes()) {
            ResourceBucket &bucket = connection.bucket(type);
            m_revisions[std::string(type.rawValue())] = bucket.revision();
            // A spy can be neither copied nor moved, so the map holds it through a pointer.
            m_spies[std::string(type.rawValue())] = std::make_unique<QSignalSpy>(&bucket, &ResourceBucket::rawChanged);
        }
        m_connection = &connection;
    }

    // The types whose bucket moved on, each with its count of rawChanged.
    std::map<std::string, int> changed() const
    {
        // Goes through the types recorded at construction; a type that became known later would
        // not be reported.
        std::map<std::string, int> moved;
        for (const auto &[type, revision] : m_revisions) {
            const ResourceBucket &bucket = m_connection->bucket(ResourceType::fromRawValue(type));
            if (bucket.revision() != revision || m_spies.at(type)->count() != 0) {
                // Packs both numbers into one: one signal and one revision give 101, two signals
                // for one revision 201, and a revision without a signal 1. The parts stay readable
                // as long as the revision moves by less than 100.
                moved[type] = m_spies.at(type)->count() * 100 + int(bucket.revision() - revision);
            }
        }
        return moved;
    }

private:
    BridgeConnection *m_connection = nullptr;
    std::map<std::string, std::int64_t> m_revisions;
    std::map<std::string, std::unique_ptr<QSignalSpy>> m_spies;
};

// One rawChanged and one revision more.
constexpr int onceChanged = 101;

}

class TestResync final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and each data row, so a change
    // made on the bridge in one test is not seen by the next.
    void init();
    void cleanup();
    void identicalAnswerChangesNothing();
    void changedResourceAloneIsReadAgain_data();
    void changedResourceAloneIsReadAgain();
    void removedResourceGoes();
    void idMovedToAnotherType();
    void localChangeIsUndoneByTheNextSync();

private:
    std::unique_ptr<SimulatedBridge> m_bridge;
    // Declared before the connection that is given it, so it is destroyed after the connection.
    ManualClock m_clock;
    std::unique_ptr<BridgeConnection> m_connection;
    std::string m_first; // two lights of the home
    std::string m_second;
};

void TestResync::init()
{
    m_bridge = std::make_unique<SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(m_clock);
    finish(m_connection->fullSync());
    const std::vector<std::string> lights = m_connection->bucket(ResourceType::light).ids();
    // Also keeps the two indexes below in range, with at least one light left over that is neither
    // m_first nor m_second.
    QVERIFY(lights.size() >= 3);
    m_first = lights[0];
    m_second = lights[1];
}

void TestResync::cleanup()
{
    // The connection goes before the bridge it was made from, so it never outlives its other end.
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestResync::identicalAnswerChangesNothing()
{
    const Lights before = decodedLights(*m_connection);
    const BucketWatch watch(*m_connection);
    finish(m_connection->fullSync());
    // The extra parentheses keep the macro from splitting its arguments at the comma between the
    // template arguments.
    QCOMPARE(watch.changed(), (std::map<std::string, int> {}));
    QVERIFY(decodedLights(*m_connection) == before); // the very same records
}

void TestResync::changedResourceAloneIsReadAgain_data()
{
    QTest::addColumn<bool>("sameLength");
    // A difference in length alone would give this row away; the next one can only be noticed by
    // content.
    QTest::newRow("longer name") << false;
    QTest::newRow("name of the same length") << true;
}

void TestResync::changedResourceAloneIsReadAgain()
{
    QFETCH(bool, sameLength);
    const std::string oldName = nameOf(*m_connection, m_first);
    QVERIFY(!oldName.empty());
    std::string newName = oldName;
    if (sameLength) {
        // Picks a letter that differs from the last one: "Lamp" becomes "Lamx" and "Box" becomes
        // "Boy". The check above makes back() valid, as it needs a non-empty string.
        newName.back() = newName.back() == 'x' ? 'y' : 'x';
    } else {
        newName += " two";
    }
    const Lights before = decodedLights(*m_connection);
    const BucketWatch watch(*m_connection);
    QVERIFY(m_bridge->sim->changeResource(u"light"_s, toQString(m_first),
        QJsonObject { { u"metadata"_s, QJsonObject { { u"name"_s, toQString(newName) } } } }));
    finish(m_connection->fullSync());

    QCOMPARE(watch.changed(), (std::map<std::string, int> { { "light", onceChanged } }));
    QCOMPARE(nameOf(*m_connection, m_first), newName);
    const Lights after = decodedLights(*m_connection);
    for (const auto &[id, record] : before) {
        // Works both ways: the changed light must have a new record, and every other light must
        // still have its old one. A light lost in the sync would make at() throw.
        QVERIFY2((after.at(id) == record) == (id != m_first), id.c_str());
    }
}

void TestResync::removedResourceGoes()
{
    const Lights before = decodedLights(*m_connection);
    const BucketWatch watch(*m_connection);
    QVERIFY(m_bridge->sim->deleteResource(u"light"_s, toQString(m_second)));
    finish(m_connection->fullSync());

    QCOMPARE(watch.changed(), (std::map<std::string, int> { { "light", onceChanged } }));
    QCOMPARE(m_connection->bucket(ResourceType::light).find(m_second), nullptr);
    // Together with the null result of find(), this shows that exactly one light went.
    QCOMPARE(m_connection->bucket(ResourceType::light).count(), before.size() - 1);
    QVERIFY(m_connection->light(m_first) == before.at(m_first));
}

void TestResync::idMovedToAnotherType()
{
    // Held by reference across the sync and read again at the end, so it shows the bucket's new
    // content without another lookup.
    const ResourceBucket &contacts = m_connection->bucket(ResourceType::contact);
    QCOMPARE(contacts.count(), std::size_t(1));
    const std::string id = contacts.ids().front();
    const BucketWatch watch(*m_connection);
    // Deletion and re-adding both happen before the sync, so a single answer shows the id gone
    // from one type and present in another. Each of the two buckets must report that as one
    // change.
    QVERIFY(m_bridge->sim->deleteResource(u"contact"_s, toQString(id)));
    const QJsonObject moved { { u"id"_s, toQString(id) }, { u"type"_s, u"light"_s },
        { u"metadata"_s, QJsonObject { { u"name"_s, u"Moved"_s } } } };
    QCOMPARE(m_bridge->sim->addResource(moved), toQString(id));
    finish(m_connection->fullSync());

    QCOMPARE(watch.changed(), (std::map<std::string, int> { { "contact", onceChanged }, { "light", onceChanged } }));
    QCOMPARE(contacts.count(), std::size_t(0));
    const JSONValue *light = m_connection->bucket(ResourceType::light).find(id);
    QVERIFY(light);
    QCOMPARE(light->findPath("metadata.name")->stringValue(), std::optional<std::string>("Moved"));
}

void TestResync::localChangeIsUndoneByTheNextSync()
{
    // An event the bridge never sent (or one it sent and then went back on) changed the mirror: the bridge's
    // answer is unchanged since the last sync, yet the stored light no longer matches it.
    const std::string name = nameOf(*m_connection, m_first);
    m_connection->apply(HueEvent { .id = "e",
        .kind = HueEvent::Kind::update,
        .creationTime = {},
        .data = { JSONValue::object({ { "id", m_first }, { "type", "light" },
            { "metadata", JSONValue::object({ { "name", "Local" } }) } }) } });
    // Makes sure the local change took hold; otherwise the last comparison would pass without the
    // sync having undone anything.
    QCOMPARE(nameOf(*m_connection, m_first), std::string("Local"));
    finish(m_connection->fullSync());
    QCOMPARE(nameOf(*m_connection, m_first), name);
}

VRK_TEST_GUILESS_MAIN(TestResync)
#include "TestResync.moc"

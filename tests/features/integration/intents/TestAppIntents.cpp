/*
 * Checks the intents at two depths. Some tests call AppIntents or its free helper functions
 * directly; others hand words to runCommand, which sends them from a client thread over a private
 * D-Bus daemon to an IntentService on the test's own thread and collects the exit code and both
 * output texts. Qt Test calls init and cleanup around each test function and each data row, so
 * each starts with a fresh profile, simulated bridge and synced connection, while the bus and
 * service wait for the first runCommand. Results are judged by the returned entities, the printed
 * text and the write requests the simulator recorded.
 */
#include <atomic>
#include <thread>

#include <QDBusConnection>
#include <QJsonDocument>
#include <QTest>
#include <QTextStream>

#include "features/integration/IntegrationSettings.h"
#include "features/integration/IntegrationWorld.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/intents/AppIntents.h"
#include "features/integration/intents/IntentCommand.h"
#include "features/integration/intents/IntentService.h"
#include "features/integration/intents/IntentValues.h"
#include "pellanor/store/AppProfile.h"
#include "support/AppWorld.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/PrivateBus.h"
#include "support/Profile.h"
#include "support/Simulator.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
namespace home = vrktest::homeIDs;

namespace
{

// Resource id of a temperature sensor in the simulated home. It forms the last part of an entity
// id such as BRIDGE|temperature|0fe83da7-..., both on the command line and in the invalid-reading
// test.
const QString sensorID = u"0fe83da7-4c73-43b6-95b7-d3f8a3d36a9a"_s;

}

// The scripted actions: their parameters' lookups, and `vantrelisk intent` against the service on a private bus
// with a simulated bridge behind it.
class TestAppIntents final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void splitEntityID_data();
    void splitEntityID();
    void valueLists();
    void entitiesOfOneBridge();
    void busNamePerProfile();
    void commandLine_data();
    void commandLine();
    void recallSceneFadesByTheDefault();
    void temperatureMarkedInvalidIsNoReading();
    void temperatureSensorsInNameOrder();
    void shortcutsOfferRoomsNotLights();

private:
    // Answers with the exit code of the command, or with a negative number when the harness
    // failed: -1 if the client took longer than 60 seconds, -2 if the private bus has no address,
    // -3 if the service could not be published. The client thread fills out and err, so they may
    // be read once this has returned.
    int runCommand(const QStringList &words, QString &out, QString &err);
    QStringList writes() const;

    // Shared by the connection, the runner and the intents. Being declared first it is destroyed
    // last, after all that was handed a reference to it.
    pellanor::ManualClock m_clock;
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    // Holds plain pointers to connections owned elsewhere. Whoever puts a connection in must take
    // it out before that connection is destroyed.
    vrktest::FixedConnections m_bridges;
    std::unique_ptr<IntegrationSettings> m_settings;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<MacActionRunner> m_runner;
    std::unique_ptr<AppIntents> m_intents;
    std::unique_ptr<vrktest::PrivateBus> m_bus;
    // Service and client each get a named connection of their own, so a call travels through the
    // bus daemon between two peers as it would between two processes.
    std::unique_ptr<QDBusConnection> m_serviceBus;
    std::unique_ptr<QDBusConnection> m_clientBus;
    std::unique_ptr<IntentService> m_service;
    // Set together with m_service and reused by later runCommand calls in the same test.
    QString m_busName;
};

// Builds from the bottom up, because each object takes references to earlier ones: settings need
// the profile and the bridge list, the runner reads the settings, and the intents use all of them.
void TestAppIntents::init()
{
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(m_clock);
    vrktest::finish(m_connection->fullSync());
    // The full sync has already sent requests to the simulator. They are dropped here so that
    // writes() reports what the test itself caused.
    m_bridge->sim->clearRequests();
    m_bridges.list = { m_connection.get() };
    m_settings = std::make_unique<IntegrationSettings>(m_profile->settings, m_bridges);
    m_context = std::make_unique<QObject>();
    // The default fade is read through the lambda when the runner asks for it, not copied now. A
    // test can therefore change the setting after init and see it in the next action.
    m_runner = std::make_unique<MacActionRunner>(
        m_bridges, m_clock, [this] { return m_settings->defaultTransitionMs(); }, m_context.get());
    m_intents = std::make_unique<AppIntents>(m_bridges, m_clock, *m_runner, *m_settings, m_context.get());
}

// Takes things down in the reverse order of their construction, so nothing outlives an object it
// refers to. Pointers that were never filled, such as the bus in tests without runCommand, are
// simply null here.
void TestAppIntents::cleanup()
{
    m_service.reset();
    for (auto *bus : { &m_serviceBus, &m_clientBus }) {
        if (*bus) {
            // The name has to be copied before the handle goes, since it is needed afterwards to
            // remove the connection from Qt's own list of named connections. Resetting the handle
            // alone would leave the connection registered there.
            const QString name = (*bus)->name();
            bus->reset();
            QDBusConnection::disconnectFromBus(name);
        }
    }
    m_bus.reset();
    m_intents.reset();
    m_runner.reset();
    m_context.reset();
    m_settings.reset();
    // The list goes before the connection it points to.
    m_bridges.list.clear();
    m_connection.reset();
    m_bridge.reset();
    m_profile.reset();
    // Comes last, when all the objects are gone, so that events posted during the teardown are not
    // left for the next test.
    testsupport::drainPostedEvents();
}

QStringList TestAppIntents::writes() const
{
    return vrktest::recordedWrites(m_bridge->sim);
}

// Starts the bus and the service on first use, then runs the command in a second thread while this
// one keeps serving events.
int TestAppIntents::runCommand(const QStringList &words, QString &out, QString &err)
{
    // One service lasts for the whole test, and cleanup clears it, so each data row of commandLine
    // talks to a newly started bus.
    if (!m_service) {
        m_bus = std::make_unique<vrktest::PrivateBus>();
        // Reported apart from other failures because callers skip the test for it: a machine
        // without a usable dbus-daemon says nothing about the intents.
        if (m_bus->address().isEmpty()) {
            return -2;
        }
        // Qt hands back the existing connection when a name is already in use. The counter lives
        // across tests, giving service-1 and client-1 to the first round, service-2 and client-2
        // to the next.
        static int round = 0;
        ++round;
        m_serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus->address(), u"service-%1"_s.arg(round)));
        m_clientBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus->address(), u"client-%1"_s.arg(round)));
        m_service = std::make_unique<IntentService>(*m_intents);
        m_busName = intentsBusName(*pellanor::AppProfile::named(u"test"_s));
        QString error;
        if (!m_service->publish(*m_serviceBus, m_busName, &error)) {
            qWarning() << error;
            return -3;
        }
    }
    // The command line blocks on its call as the real client does, so it runs beside the service's event loop.
    std::atomic<bool> done = false;
    // Needs no atomic of its own: the client thread writes it, and this thread reads it after
    // join.
    int code = -1;
    std::thread client([&] {
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        code = runIntentCommand(*m_clientBus, m_busName, words, outStream, errStream);
        // Both streams are flushed before done is set, so the texts are complete by the time the
        // waiting side moves on.
        outStream.flush();
        errStream.flush();
        done = true;
    });
    // qWaitFor runs the event loop while it waits, and that is what lets the service on this
    // thread answer. A plain join here would leave the client waiting for a reply that nobody
    // could send.
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 60'000);
    // The lambda refers to locals of this function and to the caller's strings, so the thread must
    // have ended before the function returns, also after a timeout.
    client.join();
    return finished ? code : -1;
}

// An entity id has exactly three parts between bars, and an empty part still counts. The rows
// write an id that does not split as an empty list.
void TestAppIntents::splitEntityID_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("three parts") << u"A|room|B"_s << QStringList { u"A"_s, u"room"_s, u"B"_s };
    QTest::newRow("empty middle kept") << u"A||B"_s << QStringList { u"A"_s, QString(), u"B"_s };
    QTest::newRow("two parts") << u"A|room"_s << QStringList();
    QTest::newRow("four parts") << u"A|room|B|C"_s << QStringList();
    QTest::newRow("empty") << QString() << QStringList();
}

void TestAppIntents::splitEntityID()
{
    QFETCH(QString, id);
    QFETCH(QStringList, parts);
    // The namespace is spelled out because the test method of the same name would otherwise hide
    // the function.
    const auto split = vantrelisk::splitEntityID(id.toStdString());
    QStringList got;
    if (split) {
        for (const std::string &part : *split) {
            got << QString::fromStdString(part);
        }
    }
    QCOMPARE(got, parts);
}

// Pins the size of the lists and the entries at their ends, as scripts and the help text depend on
// the words and their order.
void TestAppIntents::valueLists()
{
    const auto &effects = allLightEffectChoices();
    QCOMPARE(effects.size(), std::size_t(11));
    QCOMPARE(effects.front().raw, std::string_view("no_effect"));
    QCOMPARE(effects.back().value, LightEffectChoice::enchant);
    QCOMPARE(intentValueFromRaw(effects, "fire"), std::optional(LightEffectChoice::fire));
    // Raw values must match exactly. "fireplace" is the title of fire in another case, "Fire"
    // differs in case from the raw word, and "On" and "none" are no effect values at all.
    for (const char *wrong : { "fireplace", "Fire", "On", "none" }) {
        QVERIFY2(!intentValueFromRaw(effects, wrong), wrong);
    }
    QCOMPARE(intentValueFromRaw(allLightPowerStates(), "toggle"), std::optional(LightPowerState::toggle));
    const std::vector<std::string> colours = colorNameOptions();
    QCOMPARE(colours.size(), std::size_t(24));
    QCOMPARE(colours.front(), "Candle");
    QCOMPARE(colours.at(1), "Warm White");
    QCOMPARE(colours.back(), "White");
}

// Follows one listing through all, suggested, matching and lookup by id, then repeats it with two
// bridges.
void TestAppIntents::entitiesOfOneBridge()
{
    const auto all = vrktest::finish(m_intents->all(IntentEntityKind::lightTarget));
    QStringList shown;
    for (const IntentEntity &entity : all) {
        shown << QString::fromStdString(entity.name + " / " + entity.subtitle);
    }
    // The home comes first, then the rooms by name, then the zones by name. Lights follow, so the
    // comparison stops after seven entries and a single light is looked up separately below.
    QCOMPARE(shown.mid(0, 7),
        QStringList({ u"All lights / Home"_s, u"Bedroom / Room"_s, u"Hallway / Room"_s, u"Kitchen / Room"_s,
            u"Living room / Room"_s, u"Downstairs / Zone"_s, u"Reading corner / Zone"_s }));
    QVERIFY(shown.contains(u"Pantry / Light"_s));
    const std::string bridge = m_connection->id();
    // Index 3 is Kitchen in the order just checked, after All lights, Bedroom and Hallway. Its id
    // joins bridge id, kind and resource id with bars.
    QCOMPARE(all.at(3).id, bridge + "|room|" + home::kitchen);

    const auto suggested = vrktest::finish(m_intents->suggested(IntentEntityKind::lightTarget));
    // Seven is the home, four rooms and two zones from the list above, with no single light
    // counted in.
    QCOMPARE(suggested.size(), std::size_t(7));
    // The search text is in lower case and still has to find "Pantry" as its first hit.
    const auto found = vrktest::finish(m_intents->matching(IntentEntityKind::lightTarget, "pantry"));
    QVERIFY(!found.empty());
    QCOMPARE(found.front().name, "Pantry");

    // Asked twice for one id and once for an unknown one: twice, in the order asked.
    const auto picked = vrktest::finish(m_intents->entities(
        IntentEntityKind::lightTarget, { "A|room|B", all.at(3).id, all.at(3).id }));
    // Of three ids asked for, the unknown one is dropped without an error and the repeated one is
    // kept, which leaves two.
    QCOMPARE(picked.size(), std::size_t(2));
    QCOMPARE(picked.front().name, "Kitchen");

    // With a second bridge every kind names its bridge.
    auto second = vrktest::syncedConnection(m_clock, "OTHER", "Upstairs");
    m_bridges.list.push_back(second.get());
    const auto two = vrktest::finish(m_intents->all(IntentEntityKind::lightTarget));
    // The first entry belongs to the first bridge and the last to the second. With one bridge the
    // same home entry had the plain subtitle "Home".
    QCOMPARE(two.front().subtitle, "Home · " + m_connection->info().name);
    QCOMPARE(two.back().subtitle, "Light · Upstairs");
    // The second connection is a local that ends with this function, so its pointer must leave the
    // list first.
    m_bridges.list.pop_back();
}

// The default profile has the bare name and a named one adds an element of its own. Characters
// that do not fit are written as an underscore and two hex digits: the dot is 2e and the hyphen
// 2d, so a.b-1 becomes a_2eb_2d1. An unescaped dot would begin a further element of the bus name.
void TestAppIntents::busNamePerProfile()
{
    QCOMPARE(intentsBusName(pellanor::AppProfile()), u"io.zerkavo.Vantrelisk"_s);
    QCOMPARE(intentsBusName(*pellanor::AppProfile::named(u"simulator"_s)),
        u"io.zerkavo.Vantrelisk.Profile_simulator"_s);
    QCOMPARE(intentsBusName(*pellanor::AppProfile::named(u"a.b-1"_s)), u"io.zerkavo.Vantrelisk.Profile_a_2eb_2d1"_s);
}

// The out and err columns are fragments the output must contain, so an empty one accepts anything;
// code and writes are compared exactly. Qt Test calls this before init, when there is no
// connection yet, so ids are written with the placeholders BRIDGE and KITCHEN that commandLine
// fills in.
void TestAppIntents::commandLine_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<int>("writes");
    // A well-formed id on the connected bridge for a room that does not exist. It fails
    // differently from A|room|B, whose bridge is not in the list.
    const QString noWhere = u"BRIDGE|room|0000"_s;
    QTest::newRow("a lit room") << QStringList { u"state"_s, u"Kitchen"_s } << 0 << u"Kitchen is on at 78%."_s
                                << QString() << 0;
    QTest::newRow("a dark room") << QStringList { u"state"_s, u"Hallway"_s } << 0 << u"Hallway is off."_s
                                 << QString() << 0;
    QTest::newRow("switch off") << QStringList { u"power"_s, u"Kitchen"_s, u"off"_s } << 0 << u"Kitchen is off.\n"_s
                                << QString() << 1;
    QTest::newRow("toggle a dark room") << QStringList { u"power"_s, u"Hallway"_s, u"toggle"_s } << 0
                                        << u"Hallway is on.\n"_s << QString() << 1;
    QTest::newRow("toggle a lit room by id") << QStringList { u"power"_s, u"BRIDGE|room|KITCHEN"_s, u"toggle"_s } << 0
                                             << u"Kitchen is off.\n"_s << QString() << 1;
    QTest::newRow("colour by name") << QStringList { u"color"_s, u"Kitchen"_s, u"teal"_s } << 0 << QString()
                                    << QString() << 1;
    QTest::newRow("a target gone from the bridge")
        << QStringList { u"state"_s, noWhere } << 1 << QString() << u"Couldn't find that light or room."_s << 0;
    QTest::newRow("a bridge not paired") << QStringList { u"power"_s, u"A|room|B"_s, u"on"_s } << 1 << QString()
                                         << u"No Hue bridge is connected."_s << 0;
    QTest::newRow("brightness over 100") << QStringList { u"brightness"_s, u"Kitchen"_s, u"101"_s } << 1 << QString()
                                         << u"The brightness must be a whole number from 0 to 100."_s << 0;
    // A word that is no number ends with 2, like an unknown intent or surplus words. A number out
    // of range, such as 101 above, ends with 1.
    QTest::newRow("brightness in words") << QStringList { u"brightness"_s, u"Kitchen"_s, u"ten"_s } << 2 << QString()
                                         << u"must be a whole number"_s << 0;
    QTest::newRow("step of 0") << QStringList { u"adjust"_s, u"Kitchen"_s, u"brighter"_s, u"0"_s } << 1 << QString()
                               << u"The step must be a whole number from 1 to 100."_s << 0;
    QTest::newRow("kelvin below range") << QStringList { u"temperature"_s, u"Kitchen"_s, u"1999"_s } << 1
                                        << QString() << u"from 2000 to 6500"_s << 0;
    QTest::newRow("unknown power state") << QStringList { u"power"_s, u"Kitchen"_s, u"maybe"_s } << 1 << QString()
                                         << u"The power state must be one of: on, off, toggle."_s << 0;
    // "Fireplace" is the title shown to people; the command takes the raw word, fire.
    QTest::newRow("unknown effect") << QStringList { u"effect"_s, u"Kitchen"_s, u"Fireplace"_s } << 1 << QString()
                                    << u"The effect must be one of: no_effect (No effect), candle, fire (Fireplace), "_s
                                    << 0;
    // The help names every intent by its title and offers the values the commands take, titled.
    for (const QString &shown : { u"Turn All Lights Off"_s, u"Turn Lights On or Off"_s, u"Set Brightness"_s,
             u"Make Lights Brighter or Dimmer"_s, u"Set Light Colour"_s, u"Set Colour Temperature"_s,
             u"Start or Stop an Effect"_s, u"Recall Scene"_s, u"Are Lights On?"_s, u"Get Temperature"_s,
             // whole lines: each title starts past the widest command, two spaces on
             u"\n  all-off                               Turn All Lights Off\n"_s,
             u"\n  adjust TARGET brighter|dimmer [STEP]  Make Lights Brighter or Dimmer (STEP 1-100, default 15)\n"_s,
             u"\n  power TARGET on|off|toggle            Turn Lights On or Off\n"_s,
             u"(Candle, Warm White, Soft White, "_s, u", Lavender, White)"_s,
             u"EFFECT is one of: no_effect (No effect), candle, fire (Fireplace), prism, "_s }) {
        // Each text gets a row of its own, so a failure names the piece missing from the help.
        QTest::addRow("help: %s", qPrintable(shown)) << QStringList { u"help"_s } << 0 << shown << QString() << 0;
    }
    QTest::newRow("unknown colour")
        << QStringList { u"color"_s, u"Kitchen"_s, u"tealish"_s } << 1 << QString()
        << u"\u201ctealish\u201d isn't a colour I know. Try a name, #RRGGBB or 2700K."_s << 0;
    QTest::newRow("unknown name") << QStringList { u"state"_s, u"qqqqzzzz"_s } << 1 << QString()
                                  << u"Couldn't find a light or room named \u201cqqqqzzzz\u201d."_s << 0;
    // The id has its three parts and would otherwise just be an unknown room. The expected message
    // shows that its length is refused instead.
    QTest::newRow("oversized id") << QStringList { u"state"_s, u"A|room|"_s + QString(5000, u'x') } << 1 << QString()
                                  << u"That text is too long."_s << 0;
    QTest::newRow("no such intent") << QStringList { u"explode"_s } << 2 << QString() << u"There is no intent"_s
                                    << 0;
    QTest::newRow("too many words") << QStringList { u"all-off"_s, u"now"_s } << 2 << QString()
                                    << u"takes no arguments"_s << 0;
    QTest::newRow("a reading") << QStringList { u"read-temperature"_s, u"BRIDGE|temperature|"_s + sensorID } << 0
                               << u": 21.4 °C"_s << QString() << 0;
}

void TestAppIntents::commandLine()
{
    QFETCH(QStringList, words);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(int, writes);
    // The replacement minds case, so the room name "Kitchen" is left alone and KITCHEN alone turns
    // into an id.
    for (QString &word : words) {
        word.replace(u"BRIDGE"_s, QString::fromStdString(m_connection->id()));
        word.replace(u"KITCHEN"_s, QString::fromStdString(home::kitchen));
    }
    QString printed;
    QString complained;
    const int status = runCommand(words, printed, complained);
    if (status == -2) {
        QSKIP("dbus-daemon could not be started");
    }
    QCOMPARE(status, code);
    QVERIFY2(printed.contains(out), qPrintable(printed));
    QVERIFY2(complained.contains(err), qPrintable(complained));
    // The fetched column hides the method of the same name, hence this->.
    QCOMPARE(this->writes().size(), writes);
}

// A fresh profile sends no duration at all. After the default is set to 400 the next recall
// carries it, and the flag changes the action from active to dynamic_palette. The two writes are
// compared in the order they were sent.
void TestAppIntents::recallSceneFadesByTheDefault()
{
    const std::string scene = m_connection->id() + "|scene|" + home::relax;
    vrktest::finish(m_intents->recallScene(scene, false));
    m_settings->setDefaultTransitionMs(400);
    vrktest::finish(m_intents->recallScene(scene, true));
    const QString path = u"/clip/v2/resource/scene/"_s + QString::fromStdString(home::relax);
    QCOMPARE(writes(),
        QStringList({ path + uR"( {"recall":{"action":"active"}})"_s,
            path + uR"( {"recall":{"action":"dynamic_palette","duration":400}})"_s }));
}

void TestAppIntents::temperatureMarkedInvalidIsNoReading()
{
    // Works on a list of its own in which each temperature resource is marked invalid; the number
    // itself stays in place, so the flag alone must make the reading unavailable.
    pellanor::JSONArray resources = vrktest::homeResources();
    for (pellanor::JSONValue &resource : resources) {
        if (resource.find("type") && resource.find("type")->stringValue() == "temperature") {
            resource.set({ "temperature", "temperature_valid" }, pellanor::JSONValue(false));
        }
    }
    auto offline = vrktest::syncedConnection(m_clock, "OFF", "Offline");
    offline->loadOffline(resources);
    m_bridges.list = { offline.get() };
    // A failure is expected, so the outcome is kept and its error examined.
    const auto outcome
        = vrktest::awaitTask(m_intents->temperature("OFF|temperature|" + sensorID.toStdString()));
    const auto error = outcome.errorAs<MacActionError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), MacActionError::Case::notFound);
    QVERIFY2(QString::fromStdString(error->description()).startsWith(u"Couldn't find a reading for "_s),
        error->description().c_str());
    // The offline connection is a local of this function, so the list goes back to the fixture's
    // own.
    m_bridges.list = { m_connection.get() };
}

// A session without a language set still gets the name order, not code-unit order.
void TestAppIntents::temperatureSensorsInNameOrder()
{
    // A default-constructed QLocale is the current default, kept here to be put back.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    pellanor::JSONArray resources;
    // By code units "room 2" would come last, since capitals sort before small letters, and "Room
    // 10" and "Room 100" would follow "Room 1" directly. Name order ignores case and reads the
    // digits as numbers: 1, 2, 10, 100.
    const QStringList names { u"room 2"_s, u"Room 100"_s, u"Room 10"_s, u"Room 1"_s };
    // The name sits on the device, not on the sensor, so each sensor needs a device that refers to
    // it and an owner reference back.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::string device = "dev-" + std::to_string(i);
        const std::string sensor = "temp-" + std::to_string(i);
        resources.push_back(vrktest::json(R"({"id": ")" + device + R"(", "type": "device", "metadata": {"name": ")"
            + names[i].toStdString() + R"(", "archetype": "unknown_archetype"}, "services": [{"rid": ")" + sensor
            + R"(", "rtype": "temperature"}]})"));
        resources.push_back(vrktest::json(R"({"id": ")" + sensor + R"(", "type": "temperature", "owner": {"rid": ")"
            + device + R"(", "rtype": "device"}, "enabled": true, "temperature": {"temperature": 20.0,)"
            + R"( "temperature_valid": true}})"));
    }
    auto offline = vrktest::syncedConnection(m_clock, "OFF", "Offline");
    offline->loadOffline(resources);
    m_bridges.list = { offline.get() };
    const auto all = vrktest::finish(m_intents->all(IntentEntityKind::temperatureSensor));
    // Locale and bridge list are restored before the comparison, because a failing QCOMPARE
    // returns at once and would carry them into later tests.
    QLocale::setDefault(before);
    m_bridges.list = { m_connection.get() };
    QStringList shown;
    for (const IntentEntity &entity : all) {
        shown << QString::fromStdString(entity.name);
    }
    QCOMPARE(shown, QStringList({ u"Room 1"_s, u"room 2"_s, u"Room 10"_s, u"Room 100"_s }));
}

void TestAppIntents::shortcutsOfferRoomsNotLights()
{
    QString printed;
    QString complained;
    const int status = runCommand({ u"shortcuts"_s }, printed, complained);
    if (status == -2) {
        QSKIP("dbus-daemon could not be started");
    }
    QCOMPARE(status, 0);
    const QStringList lines = printed.split(u'\n');
    QCOMPARE(lines.first(), u"All Lights Off (vantrelisk intent all-off)"_s);
    // The phrases are filled in with names from the bridge. Kitchen is a room and is offered;
    // Pantry is a light and must appear in no toggle phrase.
    QVERIFY(lines.contains(u"  Toggle Kitchen with Vantrelisk"_s));
    QVERIFY(lines.contains(u"  Set Vantrelisk scene"_s));
    QVERIFY(lines.contains(u"  Turn lights Toggle with Vantrelisk"_s));
    QVERIFY(!printed.contains(u"Toggle Pantry"_s));
    QVERIFY(lines.contains(u"Get Temperature (vantrelisk intent read-temperature)"_s));
}

VRK_TEST_GUILESS_MAIN(TestAppIntents)
#include "TestAppIntents.moc"

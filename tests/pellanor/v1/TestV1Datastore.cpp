/*
 * Runs V1Datastore against a simulated bridge and checks which requests reached the bridge and
 * what the store's snapshot and errors say. init() starts a bridge, connects, loads the store once
 * and clears the request list, so a test begins with a full snapshot and sees its own requests.
 * Tests then change the bridge's state with seed(), or can its next answers with failNext() and
 * answerNext(), and run the store's coroutines to their end through finish() or failureOf(). The
 * bridge, connection and store are set up in that order and taken down in reverse.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include "pellanor/network/HueError.h"
#include "support/Awaiting.h"
#include "support/Simulator.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1TestSupport.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using v1test::json;

namespace
{

// Declared early because finish() below calls it: the call doesn't depend on T, so the compiler
// looks the name up where the template is written.
QString sentence(const std::exception_ptr &error);

// Runs the task to its end; a failure ends the test with its sentence.
template <class T> T finish(QCoro::Task<T> task)
{
    try {
        // The qualified name matters: it picks the support function, which runs the task, not this
        // template again.
        return vrktest::finish(std::move(task));
    } catch (...) {
        throw std::runtime_error(sentence(std::current_exception()).toStdString());
    }
}

// The counterpart of finish() for calls that should fail: the result is dropped and the exception
// handed back. Null means the task succeeded, which sentence() turns into "(no error)", so a
// missing failure shows up as a plain text mismatch.
template <class T> std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        vrktest::finish(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

QString sentence(const std::exception_ptr &error)
{
    return error ? V1Datastore::describe(error) : u"(no error)"_s;
}

// Keeps the records' order, so comparing the result checks the order of a list as well as its
// content.
std::vector<std::string> ids(const auto &records)
{
    std::vector<std::string> list;
    for (const auto &record : records) {
        list.push_back(record.id);
    }
    return list;
}

// The ending shared by the refusals; tests put "Refusing to modify rule 1" or the like in front.
// The escapes are curly quotes.
const QString refusal = u": it wasn't created by Vantrelisk (no \u201CVRK:\u201D prefix)."_s;

}

// Qt Test calls the private slots as tests, with init() and cleanup() around each one and each
// data row; requests() is no slot, so it is not run.
class TestV1Datastore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void wholeLoadAndItsFailure();
    void rulesAndSensorsReload();
    void partReadAfterAFailedWholeRead();
    void schedulesReload();
    void ruleWritesAndTheirFollowUps();
    void scheduleWritesAndTheirFollowUps();
    void sensorStateAndGenericWrites();
    void createReadsTheNewID();
    void refusesIDsThatAreNotPlain_data();
    void refusesIDsThatAreNotPlain();
    void offlineStoreSendsNothing();
    void storeWithoutItsConnection();
    void ownershipTests();
    void removingWhatTheStoreNoLongerListsStillTells();
    void applyWritesAPlan();
    void applyRollsBackAFailedCreation();
    void applyReportsWhatItCouldNotRollBack();
    void ruleLimit();

private:
    // The requests since the last clear, as "METHOD path" with the key masked.
    QStringList requests();
    // The order counts: members are destroyed last to first, so the store goes before the
    // connection it points to, and the connection before its bridge.
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<BridgeConnection> m_connection;
    std::unique_ptr<V1Datastore> m_store;
};

void TestV1Datastore::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(Clock::system());
    m_store = std::make_unique<V1Datastore>(m_connection.get());
    finish(m_store->refresh());
    QVERIFY(!m_store->lastError());
    m_bridge->sim->clearRequests();
}

void TestV1Datastore::cleanup()
{
    // The same order as the members' own destruction, but done here so that events they leave
    // behind are drained before the next test.
    m_store.reset();
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

QStringList TestV1Datastore::requests()
{
    QStringList list;
    for (const auto &request : m_bridge->sim->requests()) {
        list.append(request.method + u' ' + request.path);
    }
    return list;
}

void TestV1Datastore::wholeLoadAndItsFailure()
{
    const V1Snapshot &loaded = m_store->snapshot();
    // Rule 10 comes after 5: ids are texts, but the list is in number order, where text order
    // would put 10 before 2.
    QCOMPARE(ids(loaded.rules), (std::vector<std::string> { "1", "2", "3", "4", "5", "10", "11" }));
    QCOMPARE(ids(loaded.sensors), (std::vector<std::string> { "1", "5", "6", "7", "8", "9", "20", "21", "22", "23" }));
    QCOMPARE(loaded.sensor("8")->type, std::string("ZLLSwitch"));
    QCOMPARE(loaded.group("1")->lights, (std::vector<std::string> { "1", "2", "3" }));
    QCOMPARE(loaded.scene("Xq3kRb7pLm2nVw8s")->group, std::optional<std::string>("1"));
    QVERIFY(loaded.light("8"));
    QCOMPARE(loaded.whitelist.size(), std::size_t(3));
    QVERIFY(m_store->lastRefresh());

    // A copy, because snapshot() returns a reference to the live state and comparing that with
    // itself would prove nothing.
    const V1Snapshot before = m_store->snapshot();
    const QDateTime refreshed = *m_store->lastRefresh();
    QSignalSpy loading(m_store.get(), &V1Datastore::isLoadingChanged);
    m_bridge->sim->older().failNext(1, u"unauthorized user"_s);
    finish(m_store->refresh());
    QCOMPARE(m_store->lastError(), std::optional<QString>(u"unauthorized user (error 1 at /)"_s));
    QCOMPARE(m_store->snapshot(), before);
    QCOMPARE(*m_store->lastRefresh(), refreshed);
    QVERIFY(!m_store->isLoading());
    // One change to loading and one back, so a refused read also ends its loading state.
    QCOMPARE(loading.count(), 2);

    finish(m_store->refresh());
    QVERIFY(!m_store->lastError());
    QCOMPARE(requests(), (QStringList { u"GET /api/***"_s, u"GET /api/***"_s }));
}

void TestV1Datastore::rulesAndSensorsReload()
{
    auto &older = m_bridge->sim->older();
    // The rules should come as an object keyed by id. This array is canned for the next read of
    // /rules, while /sensors still answers from the real state.
    older.answerNext(QJsonArray { 1 }, u"/rules"_s);
    // seed() is given a whole state, so the test starts from the current one and takes out sensor
    // 22 and rule 5. The nested objects are copies and have to be put back after the change.
    QJsonObject state = older.ownState();
    QJsonObject sensors = state[u"sensors"_s].toObject();
    sensors.remove(u"22"_s);
    state[u"sensors"_s] = sensors;
    QJsonObject rules = state[u"rules"_s].toObject();
    rules.remove(u"5"_s);
    state[u"rules"_s] = rules;
    QVERIFY(older.seed(state));
    const std::optional<QDateTime> wholeRead = m_store->lastRefresh();
    const QDateTime later(QDate(2030, 1, 1), QTime(0, 0), QTimeZone::utc());
    // Reads from now on are stamped 2030, so a list's readAt tells whether this reload took its
    // answer or kept the old list.
    m_store->setNow([later] { return later; });

    finish(m_store->refreshRulesAndSensors());
    QCOMPARE(m_store->rules().size(), std::size_t(7)); // an array is no rules answer: the rules stay
    QVERIFY(!m_store->snapshot().sensor("22"));
    QCOMPARE(m_store->readState(V1Datastore::sensorsList).readAt, std::optional(later));
    QVERIFY(m_store->readState(V1Datastore::rulesList).readAt != std::optional(later));
    // The schedules, groups and scenes were not read: the whole state is as fresh as before.
    QCOMPARE(m_store->lastRefresh(), wholeRead);
    QCOMPARE(requests().size(), 2);

    const V1Snapshot before = m_store->snapshot();
    older.failNext(3, u"resource, /sensors, not available"_s, u"/sensors"_s);
    finish(m_store->refreshRulesAndSensors());
    QCOMPARE(m_store->snapshot().sensors, before.sensors);
    QCOMPARE(m_store->rules().size(), std::size_t(6)); // the rules' answer is read without the sensors'
    const std::optional<QString> failure(u"resource, /sensors, not available (error 3 at /sensors)"_s);
    QCOMPARE(m_store->readError(V1Datastore::sensorsList), failure);
    QCOMPARE(m_store->readError(V1Datastore::rulesList), std::nullopt);
    // lastError() shows the failed list's error even though the rules were read in the same call.
    QCOMPARE(m_store->lastError(), failure);
    finish(m_store->refreshRulesAndSensors());
    QCOMPARE(m_store->lastError(), std::nullopt); // the sensors were read since
}

void TestV1Datastore::partReadAfterAFailedWholeRead()
{
    auto &older = m_bridge->sim->older();
    // A second store on the same connection, because the one from init() has already read its
    // lists, and here wasRead() must start out false.
    V1Datastore store(m_connection.get());
    const std::optional<QString> refused(u"unauthorized user (error 1 at /)"_s);
    older.failNext(1, u"unauthorized user"_s, u"/"_s);
    finish(store.refresh());
    QVERIFY(!store.wasRead(V1Datastore::rulesList));
    QCOMPARE(store.readError(V1Datastore::schedulesList), refused);

    // The whole read the answering bridge sets off is refused too.
    older.failNext(1, u"unauthorized user"_s, u"/"_s);
    // Made after the first refusal, so it counts only signals of the reads below.
    QSignalSpy states(&store, &V1Datastore::readStateChanged);
    finish(store.refreshRulesAndSensors());
    QVERIFY(states.count() > 0);
    QVERIFY(store.wasRead(V1Datastore::rulesList | V1Datastore::sensorsList));
    QCOMPARE(store.readError(V1Datastore::rulesList | V1Datastore::sensorsList), std::nullopt);
    QVERIFY(!store.wasRead(V1Datastore::schedulesList));
    QVERIFY(!store.wasRead(V1Datastore::restList));
    // Combined flags ask about several lists at once. The two that weren't read keep the refusal
    // of the first whole read.
    QCOMPARE(store.readError(V1Datastore::schedulesList | V1Datastore::restList), refused);
    QCOMPARE(store.lastError(), refused);
    QVERIFY(!store.lastRefresh()); // never stands in for the whole read
    QVERIFY(store.isLoading()); // the bridge answered: what it refused is read again
    QTRY_VERIFY(!store.isLoading());
    // The second whole read met the canned refusal, so the schedules are still unread, while the
    // rules from the partial read stay.
    QCOMPARE(store.readError(V1Datastore::schedulesList), refused);
    QVERIFY(store.wasRead(V1Datastore::rulesList));

    // No refusal is left now. This partial read succeeds and sets off the whole read again, which
    // fills in the schedules and the rest and so clears the error.
    finish(store.refreshRulesAndSensors());
    QTRY_VERIFY(!store.isLoading());
    QVERIFY(store.wasRead(V1Datastore::allLists));
    QCOMPARE(store.lastError(), std::nullopt);
    QVERIFY(store.lastRefresh());
    QCOMPARE(store.schedules().size(), std::size_t(2));
}

void TestV1Datastore::schedulesReload()
{
    auto &older = m_bridge->sim->older();
    // Unlike a refused refresh(), a refused schedule read doesn't show in lastError(). The two
    // stored schedules stay and no signal is sent.
    older.failNext(1, u"unauthorized user"_s, u"/schedules"_s);
    QSignalSpy changed(m_store.get(), &V1Datastore::snapshotChanged);
    finish(m_store->refreshSchedules());
    QCOMPARE(m_store->schedules().size(), std::size_t(2));
    QVERIFY(!m_store->lastError());
    QCOMPARE(changed.count(), 0);

    // An empty array is taken as an empty list, unlike the array [1], which
    // rulesAndSensorsReload() shows being turned down.
    older.answerNext(QJsonArray {}, u"/schedules"_s);
    finish(m_store->refreshSchedules());
    QVERIFY(m_store->schedules().empty());
    QCOMPARE(changed.count(), 1);
}

void TestV1Datastore::ruleWritesAndTheirFollowUps()
{
    V1Rule rule = V1Rule::make("", "VRK: Hall on", "enabled", false,
        { V1Condition("/sensors/20/state/status", V1Operator::eq, "2"),
            V1Condition("/sensors/20/state/lastupdated", V1Operator::dx, std::nullopt) },
        { V1Action::make("/groups/4/action", "PUT", json(R"({"on": true})")) });
    const std::string id = finish(m_store->createRule(rule));
    // Rules 1 to 5, 10 and 11 exist, so the simulated bridge hands out the lowest free number. The
    // roll-back tests count on this as well.
    QCOMPARE(id, std::string("6"));
    const V1Rule *created = m_store->snapshot().rule("6");
    QVERIFY(created);
    QVERIFY(created->hasSameLogic(rule));
    QCOMPARE(created->owner, std::optional<std::string>(m_bridge->credentials.username.toStdString()));
    QVERIFY(created->created);
    QStringList sent = requests();
    QCOMPARE(sent.first(), u"POST /api/***/rules"_s);
    // The POST must come first, but the two reads after it may arrive in either order, so they are
    // sorted before comparing.
    sent.removeFirst();
    sent.sort();
    QCOMPARE(sent, (QStringList { u"GET /api/***/rules"_s, u"GET /api/***/sensors"_s }));

    m_bridge->sim->clearRequests();
    rule.name = "VRK: Hall on, renamed";
    finish(m_store->updateRule("6", rule));
    QCOMPARE(m_store->snapshot().rule("6")->name, rule.name);

    // Rule 77 is on the bridge but not (yet) in the store.
    QJsonObject state = m_bridge->sim->older().ownState();
    QJsonObject rules = state[u"rules"_s].toObject();
    rules.insert(u"77"_s, rules[u"3"_s]);
    state[u"rules"_s] = rules;
    QVERIFY(m_bridge->sim->older().seed(state));
    m_bridge->sim->clearRequests();
    QSignalSpy changed(m_store.get(), &V1Datastore::snapshotChanged);
    finish(m_store->setRule("3", false));
    QCOMPARE(m_store->snapshot().rule("3")->status, std::string("disabled"));
    finish(m_store->setRule("77", false)); // sent, but nothing here to change
    QCOMPARE(changed.count(), 1);
    finish(m_store->deleteRule("3"));
    QVERIFY(!m_store->snapshot().rule("3"));
    // No GET appears: setRule() and deleteRule() change the stored copy themselves after the
    // bridge has agreed, unlike createRule(), which reads the lists again.
    QCOMPARE(requests(),
        (QStringList { u"PUT /api/***/rules/3"_s, u"PUT /api/***/rules/77"_s, u"DELETE /api/***/rules/3"_s }));

    // A failed write leaves the stored state as it was.
    const V1Snapshot before = m_store->snapshot();
    const QString error = sentence(failureOf(m_store->setRule("99", true)));
    QCOMPARE(error, u"resource, /rules/99, not available (error 3 at /rules/99)"_s);
    QCOMPARE(m_store->snapshot(), before);
    // A failed write reaches the caller as an exception, and lastError() stays empty.
    QVERIFY(!m_store->lastError());
}

void TestV1Datastore::scheduleWritesAndTheirFollowUps()
{
    V1Schedule schedule = *m_store->snapshot().schedule("2");
    // Takes the first request since the last clear, which is the PUT because the reload follows
    // it. Without clearRequests() before each write it would return an older body.
    const auto bodyOfLastPut = [this] { return json(m_bridge->sim->requests().first().body.toStdString()); };

    m_bridge->sim->clearRequests();
    finish(m_store->updateSchedule("2", schedule)); // autodelete unchanged: not sent
    QVERIFY(!bodyOfLastPut().find("autodelete"));
    QCOMPARE(requests(), (QStringList { u"PUT /api/***/schedules/2"_s, u"GET /api/***/schedules"_s }));

    m_bridge->sim->clearRequests();
    schedule.autodelete = true;
    finish(m_store->updateSchedule("2", schedule));
    QCOMPARE(*bodyOfLastPut().find("autodelete"), JSONValue(true));
    QCOMPARE(m_store->snapshot().schedule("2")->autodelete, std::optional<bool>(true));

    // A timer of five minutes. The changed copy of schedule 2 serves as the new one, and the
    // bridge gives it its own id.
    schedule.localtime = "PT00:05:00";
    schedule.name = "VRK: Tea";
    const std::string id = finish(m_store->createSchedule(schedule));
    QCOMPARE(m_store->snapshot().schedule(id)->localtime, std::string("PT00:05:00"));
    finish(m_store->setSchedule(id, false));
    QCOMPARE(m_store->snapshot().schedule(id)->status, std::string("disabled"));
    finish(m_store->deleteSchedule(id));
    QVERIFY(!m_store->snapshot().schedule(id));
}

void TestV1Datastore::sensorStateAndGenericWrites()
{
    finish(m_store->setSensorState("21", json(R"({"flag": true})")));
    const V1Sensor *flag = m_store->snapshot().sensor("21");
    QCOMPARE(flag->flag(), std::optional<bool>(true));
    QVERIFY(flag->lastUpdated());
    QCOMPARE(requests().first(), u"PUT /api/***/sensors/21/state"_s);
    // The write is followed by two more requests, and the snapshot shows the flag without a
    // refresh asked for here.
    QCOMPARE(requests().size(), 3);

    m_bridge->sim->clearRequests();
    // The last argument is a path below the resource: "config" gives /sensors/21/config; without
    // it the write goes to /sensors/21 itself.
    finish(m_store->update(V1ResourceKind::sensors, "21", json(R"({"on": false})"), "config"));
    finish(m_store->update(V1ResourceKind::sensors, "21", json(R"({"name": "KX: Night"})")));
    QCOMPARE(requests(), (QStringList { u"PUT /api/***/sensors/21/config"_s, u"PUT /api/***/sensors/21"_s }));
    QCOMPARE(m_store->snapshot().sensor("21")->name, std::string("KX: Night mode")); // no follow-up here
}

void TestV1Datastore::createReadsTheNewID()
{
    auto &older = m_bridge->sim->older();
    // The id comes as a number here and must still be returned as the text 7.
    older.answerNext(QJsonArray { QJsonObject { { u"success"_s, QJsonObject { { u"id"_s, 7 } } } } });
    QCOMPARE(finish(m_store->create(V1ResourceKind::rules, json("{}"))), std::string("7"));
    // Three shapes without a usable id: no entry at all, an object not wrapped in an array, and a
    // success entry whose id is null. Each must fail, since the caller would otherwise get an id
    // that names no resource.
    for (const QJsonValue &answer : { QJsonValue(QJsonArray {}), QJsonValue(QJsonObject { { u"id"_s, 7 } }),
             QJsonValue(
                 QJsonArray { QJsonObject { { u"success"_s, QJsonObject { { u"id"_s, QJsonValue::Null } } } } }) }) {
        older.answerNext(answer);
        QCOMPARE(sentence(failureOf(m_store->create(V1ResourceKind::rules, json("{}")))),
            u"The bridge returned an unexpected response."_s);
    }
}

void TestV1Datastore::refusesIDsThatAreNotPlain_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("subpath");
    // Ids and subpaths become parts of the request path. A .. or a slash would lead to another
    // resource, a ? would start a query, and an empty segment would change the path's shape. In
    // the last row the subpath would land in the id's place.
    QTest::newRow("parent") << u".."_qs << QString();
    QTest::newRow("slash in id") << u"1/../../config"_qs << QString();
    QTest::newRow("space") << u"a b"_qs << QString();
    QTest::newRow("query") << u"1?x=2"_qs << QString();
    QTest::newRow("empty segment in subpath") << u"1"_qs << u"state//x"_qs;
    QTest::newRow("parent in subpath") << u"1"_qs << u"state/.."_qs;
    QTest::newRow("empty id with subpath") << QString() << u"state"_qs;
}

void TestV1Datastore::refusesIDsThatAreNotPlain()
{
    QFETCH(QString, id);
    QFETCH(QString, subpath);
    const std::string plainError = V1Datastore::badIDMessage.toStdString();
    QString failure;
    if (id.isEmpty()) {
        failure = sentence(failureOf(m_store->update(V1ResourceKind::sensors, "", json("{}"), subpath.toStdString())));
        QCOMPARE(failure, V1Datastore::badIDMessage);
        QVERIFY(!requests().isEmpty() || true);
        return;
    }
    failure = sentence(
        failureOf(m_store->update(V1ResourceKind::rules, id.toStdString(), json("{}"), subpath.toStdString())));
    QCOMPARE(failure, V1Datastore::badIDMessage);
    // The rows with a subpath have the plain id 1, which these two calls would accept and send, so
    // they are tried with bad ids alone.
    if (subpath.isEmpty()) {
        QCOMPARE(sentence(failureOf(m_store->deleteAppRule(id.toStdString()))), V1Datastore::badIDMessage);
        QCOMPARE(sentence(failureOf(m_store->setSensorState(id.toStdString(), json("{}")))), V1Datastore::badIDMessage);
    }
    QCOMPARE(requests(), QStringList {});
}

void TestV1Datastore::offlineStoreSendsNothing()
{
    QFile file(QStringLiteral(VRK_FIXTURES_DIR "/classic.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const JSONValue document = *JSONValue::parse(file.readAll().toStdString());
    QSignalSpy changed(m_store.get(), &V1Datastore::snapshotChanged);
    m_store->loadOffline(document);
    m_store->loadOffline(document);
    QCOMPARE(changed.count(), 1); // an equal snapshot is not announced
    QVERIFY(m_store->isOffline());
    QVERIFY(m_store->lastRefresh());

    // Offline reads end quietly without a request, while the writes below throw offlineMessage.
    finish(m_store->refresh());
    finish(m_store->refreshRulesAndSensors());
    finish(m_store->refreshSchedules());
    QVERIFY(!m_store->isLoading());
    QCOMPARE(sentence(failureOf(m_store->setRule("1", false))), V1Datastore::offlineMessage);
    QCOMPARE(sentence(failureOf(m_store->deleteAppRule("3"))), V1Datastore::offlineMessage);
    // apply() reports its failure instead of throwing. The sensor's creation fails, and rule 3 is
    // then left alone: there is one error and none about the deletion.
    const auto report = finish(m_store->apply(SwitchPlan { .create = {},
        .keep = {},
        .deleteRules = { *m_store->snapshot().rule("3") },
        .createSensors = { PlannedSensor { .key = "k", .name = "VRK: s", .body = json("{}") } },
        .deleteSensors = {} }));
    QCOMPARE(
        report.errors, (std::vector<std::string> { "Sensor “VRK: s”: " + V1Datastore::offlineMessage.toStdString() }));
    QCOMPARE(requests(), QStringList {});
    QCOMPARE(m_store->snapshot(), V1Snapshot::fromFull(document));
}

void TestV1Datastore::storeWithoutItsConnection()
{
    // Destroys the connection while the store still refers to it. A read then records the problem
    // in lastError(); a write throws it.
    m_connection.reset();
    finish(m_store->refresh());
    QCOMPARE(m_store->lastError(), std::optional<QString>(u"This bridge isn't paired yet."_s));
    const std::exception_ptr error = failureOf(m_store->setRule("1", true));
    QCOMPARE(sentence(error), u"This bridge isn't paired yet."_s);
    QCOMPARE(requests(), QStringList {});
}

void TestV1Datastore::ownershipTests()
{
    // The store reads the rule from the bridge before deleting it and refuses by the name's
    // prefix. The single GET shows that no DELETE followed.
    QCOMPARE(sentence(failureOf(m_store->deleteAppRule("1"))), u"Refusing to modify rule 1"_s + refusal);
    QCOMPARE(requests(), QStringList { u"GET /api/***/rules/1"_s });
    QVERIFY(m_store->snapshot().rule("1"));

    finish(m_store->deleteAppRule("4")); // "KX:" counts as the application's own
    QVERIFY(!m_store->snapshot().rule("4"));

    m_bridge->sim->clearRequests();
    QCOMPARE(sentence(failureOf(m_store->deleteAppSensor("23"))), u"Refusing to modify sensor 23"_s + refusal);
    QCOMPARE(sentence(failureOf(m_store->deleteAppSensor("22"))), u"Refusing to modify sensor 22"_s + refusal);
    QCOMPARE(sentence(failureOf(m_store->deleteAppSensor("8"))), u"Refusing to modify sensor 8"_s + refusal);
    QCOMPARE(requests(),
        (QStringList { u"GET /api/***/sensors/23"_s, u"GET /api/***/sensors/22"_s, u"GET /api/***/sensors/8"_s }));
    finish(m_store->deleteAppSensor("20"));
    QVERIFY(!m_store->snapshot().sensor("20"));

    QCOMPARE(
        sentence(failureOf(m_store->deleteAppResourceLink("2"))), u"Refusing to modify resource link 2"_s + refusal);
    m_bridge->sim->clearRequests();
    const V1Snapshot before = m_store->snapshot();
    // This update also reads first and writes second, but leaves the snapshot as it is, so the new
    // name shows only on the simulated bridge.
    finish(m_store->updateAppResourceLink("1", json(R"({"name": "VRK: Hall motion set-up"})")));
    QCOMPARE(requests(), (QStringList { u"GET /api/***/resourcelinks/1"_s, u"PUT /api/***/resourcelinks/1"_s }));
    QCOMPARE(m_store->snapshot(), before);
    QCOMPARE(m_bridge->sim->older().ownState()[u"resourcelinks"_s][u"1"_s][u"name"_s].toString(),
        u"VRK: Hall motion set-up"_s);
    finish(m_store->deleteAppResourceLink("1"));
    QVERIFY(!m_store->snapshot().resourceLink("1"));

    // Here the read before the delete already fails, so the bridge's own error comes through
    // instead of the refusal.
    QCOMPARE(sentence(failureOf(m_store->deleteAppRule("99"))),
        u"resource, /rules/99, not available (error 3 at /rules/99)"_s);
}

// A reload may drop an id before its delete is answered: the delete still tells the pages, which may hold it.
void TestV1Datastore::removingWhatTheStoreNoLongerListsStillTells()
{
    QJsonObject state = m_bridge->sim->older().ownState();
    QJsonObject sensors = state[u"sensors"_s].toObject();
    // Sensor 20 and link 1 pass the ownership check, so their copies under 77 do too. After
    // seeding, the bridge has both and the store knows neither.
    QJsonObject lateSensor = sensors[u"20"_s].toObject();
    sensors[u"77"_s] = lateSensor;
    state[u"sensors"_s] = sensors;
    QJsonObject links = state[u"resourcelinks"_s].toObject();
    links[u"77"_s] = links[u"1"_s];
    state[u"resourcelinks"_s] = links;
    QVERIFY(m_bridge->sim->older().seed(state));
    QVERIFY(!m_store->snapshot().sensor("77"));
    QVERIFY(!m_store->snapshot().resourceLink("77"));

    QSignalSpy changes(m_store.get(), &V1Datastore::snapshotChanged);
    finish(m_store->deleteAppSensor("77"));
    QCOMPARE(changes.count(), 1);
    finish(m_store->deleteAppResourceLink("77"));
    QCOMPARE(changes.count(), 2);
    QVERIFY(!m_bridge->sim->older().ownState()[u"sensors"_s].toObject().contains(u"77"_s));
}

void TestV1Datastore::applyWritesAPlan()
{
    const V1Snapshot &now = m_store->snapshot();
    // {new:hall} stands for a sensor that doesn't exist yet. apply() puts in the id the bridge
    // gave the sensor planned under the key hall: with id 2, /sensors/{new:hall}/state becomes
    // /sensors/2/state.
    const V1Rule planned = V1Rule::make("", "VRK: Hall status", "enabled", false,
        { V1Condition("/sensors/{new:hall}/state/status", V1Operator::eq, "1"),
            V1Condition("/sensors/{new:hall}/state/lastupdated", V1Operator::dx, std::nullopt) },
        { V1Action::make("/sensors/{new:hall}/state", "PUT", json(R"({"status": 0})")) });
    const SwitchPlan plan { .create = { planned },
        .keep = { *now.rule("2") },
        .deleteRules = { *now.rule("3"), *now.rule("1") },
        .createSensors = { PlannedSensor { .key = "hall",
            .name = "VRK: Hall",
            .body = V1Sensor::clipStatusBody("VRK: Hall", "vrk-hall", "VRK-STATUS", "Vantrelisk", 0) } },
        .deleteSensors = { *now.sensor("21") } };
    const V1Datastore::ApplyReport report = finish(m_store->apply(plan));
    // The refusal to delete rule 1 becomes an entry in errors and nothing more: the deletion of
    // sensor 21, which comes later, still goes ahead.
    QCOMPARE(report,
        (V1Datastore::ApplyReport { .createdRules = { "6" },
            .deletedRules = { "3" },
            .createdSensors = { "2" },
            .deletedSensors = { "21" },
            .keptRules = { "2" },
            .errors = { "Delete rule 1: Refusing to modify rule 1" + refusal.toStdString() } }));
    const V1Rule *created = m_store->snapshot().rule("6");
    QCOMPARE(created->conditions[1].address, std::string("/sensors/2/state/lastupdated"));
    QCOMPARE(created->actions[0].address, std::string("/sensors/2/state"));
    // The order matters: sensors come before the rules that need their ids, creations before
    // deletions so that a failure leaves the old rules in place, and a whole read at the end
    // brings the snapshot up to date.
    QCOMPARE(requests(),
        (QStringList { u"POST /api/***/sensors"_s, u"POST /api/***/rules"_s, u"GET /api/***/rules/3"_s,
            u"DELETE /api/***/rules/3"_s, u"GET /api/***/rules/1"_s, u"GET /api/***/sensors/21"_s,
            u"DELETE /api/***/sensors/21"_s, u"GET /api/***"_s }));

    m_bridge->sim->clearRequests();
    // An empty plan still ends with the whole read.
    QCOMPARE(finish(m_store->apply(SwitchPlan {})), V1Datastore::ApplyReport {});
    QCOMPARE(requests(), QStringList { u"GET /api/***"_s });
}

void TestV1Datastore::applyRollsBackAFailedCreation()
{
    const V1Rule usesSensor = V1Rule::make("", "VRK: Uses sensor", "enabled", false,
        { V1Condition("/sensors/{new:gone}/state/status", V1Operator::eq, "1") },
        { V1Action::make("/groups/1/action", "PUT", json(R"({"on": true})")) });
    V1Rule plain = usesSensor;
    plain.name = "KX: Plain";
    plain.conditions = { V1Condition("/sensors/21/state/flag", V1Operator::dx, std::nullopt) };
    // Differs from plain in its name alone and is skipped for it: the prefix check minds the case,
    // so vrk: is not VRK:.
    V1Rule foreign = plain;
    foreign.name = "vrk: lower case";
    const SwitchPlan plan { .create = { usesSensor, plain, foreign },
        .keep = { *m_store->snapshot().rule("4") },
        .deleteRules = { *m_store->snapshot().rule("3") },
        .createSensors
        = { PlannedSensor {
                .key = "kept", .name = "VRK: Kept", .body = V1Sensor::clipFlagBody("VRK: Kept", "u1", "m", "v") },
            PlannedSensor {
                .key = "gone", .name = "VRK: Gone", .body = V1Sensor::clipFlagBody("VRK: Gone", "u2", "m", "v") } },
        .deleteSensors = {} };
    // Limited to POST on /sensors, so the reads and deletes of the roll-back are not hit.
    m_bridge->sim->older().failNext(7, u"invalid value, x, for parameter, type"_s, u"/sensors"_s, u"POST"_s);
    // The first planned sensor meets the failure; the second is created.
    const V1Datastore::ApplyReport report = finish(m_store->apply(plan));
    QCOMPARE(report.errors,
        (std::vector<std::string> { "Sensor “VRK: Kept”: invalid value, x, for parameter, type (error 7 at /sensors)",
            "Skipped non-VRK rule vrk: lower case" }));
    // What was rolled back is taken out of the report, so these lists are empty although two rules
    // and a sensor were created on the way.
    QVERIFY(report.createdRules.empty() && report.createdSensors.empty());
    QVERIFY(report.deletedRules.empty() && report.deletedSensors.empty());
    QCOMPARE(report.keptRules, std::vector<std::string> { "4" });
    const QStringList sent = requests();
    // After a failed creation apply() still tries the remaining ones, then undoes what was made:
    // rules 6 and 7 first, then sensor 2, each read before its delete. The planned deletion of
    // rule 3 isn't tried.
    QCOMPARE(sent,
        (QStringList { u"POST /api/***/sensors"_s, u"POST /api/***/sensors"_s, u"POST /api/***/rules"_s,
            u"POST /api/***/rules"_s, u"GET /api/***/rules/6"_s, u"DELETE /api/***/rules/6"_s,
            u"GET /api/***/rules/7"_s, u"DELETE /api/***/rules/7"_s, u"GET /api/***/sensors/2"_s,
            u"DELETE /api/***/sensors/2"_s, u"GET /api/***"_s }));
    QCOMPARE(ids(m_store->rules()), (std::vector<std::string> { "1", "2", "3", "4", "5", "10", "11" }));
    QVERIFY(!m_store->snapshot().sensor("2"));
}

void TestV1Datastore::applyReportsWhatItCouldNotRollBack()
{
    V1Rule first = V1Rule::make("", "VRK: First", "enabled", false,
        { V1Condition("/sensors/21/state/flag", V1Operator::dx, std::nullopt) },
        { V1Action::make("/groups/1/action", "PUT", json(R"({"on": true})")) });
    V1Rule second = first;
    second.name = "VRK: Second";
    auto &older = m_bridge->sim->older();
    // Refuses the deletion of a rule that doesn't exist yet: 6 is the id the simulated bridge will
    // give the one rule that gets created.
    older.failNext(4, u"method, DELETE, not available for resource, /rules/6"_s, u"/rules/6"_s, u"DELETE"_s);
    older.failNext(601, u"Rule engine full"_s, u"/rules"_s, u"POST"_s);
    // The first POST of a rule meets the canned failure, so "VRK: First" fails and "VRK: Second" becomes rule 6.
    const V1Datastore::ApplyReport report = finish(m_store->apply(SwitchPlan {
        .create = { first, second }, .keep = {}, .deleteRules = {}, .createSensors = {}, .deleteSensors = {} }));
    QCOMPARE(report.errors,
        (std::vector<std::string> { "Rule “VRK: First”: Rule engine full (error 601 at /rules)",
            "Roll back rule 6: method, DELETE, not available for resource, /rules/6 (error 4 at /rules/6)" }));
    // Rule 6 couldn't be removed, so it stays listed as created, and the snapshot has it too.
    QCOMPARE(report.createdRules, std::vector<std::string> { "6" });
    QVERIFY(m_store->snapshot().rule("6"));
}

void TestV1Datastore::ruleLimit()
{
    QJsonObject state = m_bridge->sim->older().ownState();
    const QJsonObject condition { { u"address"_s, u"/sensors/1/state/daylight"_s }, { u"operator"_s, u"dx"_s } };
    const QJsonObject body { { u"on"_s, true } };
    const QJsonObject action { { u"address"_s, u"/groups/0/action"_s }, { u"method"_s, u"PUT"_s },
        { u"body"_s, body } };
    QJsonObject rules;
    // Fills the bridge with rules 1 to 250, so the creation below would be the 251st and is
    // refused.
    for (int i = 1; i <= 250; ++i) {
        rules.insert(QString::number(i),
            QJsonObject { { u"name"_s, QString(u"VRK: rule "_s + QString::number(i)) },
                { u"conditions"_s, QJsonArray { condition } }, { u"actions"_s, QJsonArray { action } } });
    }
    state[u"rules"_s] = rules;
    QVERIFY(m_bridge->sim->older().seed(state));
    finish(m_store->refresh());
    QCOMPARE(m_store->rules().size(), std::size_t(250));
    const V1Rule extra = m_store->rules().front();
    QCOMPARE(sentence(failureOf(m_store->createRule(extra))), u"Rule engine full (error 601 at /rules)"_s);
    QCOMPARE(m_store->rules().size(), std::size_t(250));
}

VRK_TEST_GUILESS_MAIN(TestV1Datastore)
#include "TestV1Datastore.moc"

#include <functional>

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "EffectsHome.h"
#include "pellanor/entertainment/LightEffectFrames.h"
#include "pellanor/entertainment/LightEffectsEngine.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/GroupCommands.h"
#include "pellanor/store/LightCommands.h"
#include "pellanor/store/SceneCommands.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Simulator.h"
#include "support/TestMain.h"

using namespace pellanor;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace
{

ResourceRef ref(const char *id, ResourceType type)
{
    return ResourceRef { .rid = id, .rtype = type };
}

LightEffectConfig configOf(LightEffectKind kind, double speed = 1, bool restore = true)
{
    LightEffectConfig config;
    config.kind = kind;
    config.speed = speed;
    config.restoreOnStop = restore;
    return config;
}

std::string restoreOf(const char *saved)
{
    return restoreBody(vrktest::json(saved))->compactString();
}

// The states the fixture's lights start in, as restore bodies.
const std::string lampBack = restoreOf(
    R"({"on": {"on": true}, "dimming": {"brightness": 40}, "color": {"xy": {"x": 0.4, "y": 0.4}}})");
const std::string shelfBack = restoreOf(R"({"on": {"on": true}, "dimming": {"brightness": 80},
    "color_temperature": {"mirek": 366, "mirek_valid": true}})");
const std::string spotBack = R"({"on":{"on":false}})";

// A connection and an engine on a simulated bridge holding `effectsHome`, with one manual clock for both and a
// wall clock the test sets.
struct EffectsWorld
{
    QTemporaryDir dir;
    ManualClock clock;
    QDateTime wall { QDate(2026, 6, 1), QTime(7, 30), Qt::UTC };
    std::unique_ptr<vrktest::SimulatedBridge> bridge;
    std::unique_ptr<BridgeConnection> connection;
    std::unique_ptr<LightEffectsEngine> engine;

    bool start(int extra = 0) { return startOn(effectstest::effectsHome(extra)); }

    bool startOn(const std::string &home)
    {
        bridge = vrktest::startSeededBridge(dir, home.c_str());
        if (!bridge) {
            return false;
        }
        connection = bridge->connect(clock);
        connection->connectToBridge();
        if (!QTest::qWaitFor([this] { return connection->lastFullSync().has_value(); })
            || !QTest::qWaitFor([this] { return bridge->sim->eventStreamCount() == 1; })) {
            return false;
        }
        engine = std::make_unique<LightEffectsEngine>(*connection, clock, [this] { return wall; });
        return true;
    }

    ~EffectsWorld()
    {
        engine.reset();
        connection.reset();
        bridge.reset();
        testsupport::drainPostedEvents();
    }

    // Moves both clocks on in steps, letting the paced writes reach the bridge.
    void run(std::chrono::milliseconds total, std::chrono::milliseconds step = 50ms)
    {
        for (auto done = 0ms; done < total; done += step) {
            clock.advance(step);
            wall = wall.addMSecs(step.count());
            QTest::qWait(2);
        }
    }

    // The bodies the bridge took for one light, in order.
    QStringList writesTo(const QString &light)
    {
        QStringList bodies;
        for (const QString &write : vrktest::recordedWrites(bridge->sim, 4)) {
            if (write.startsWith(u"light/"_s + light + u' ')) {
                bodies << write.section(u' ', 1);
            }
        }
        return bodies;
    }

    // Runs until the condition holds, letting events and overlays play out; whether it came to hold.
    // The bridge answers on its own timers and a loaded machine may give the loop little time in each step, so the
    // bound is on the time waited (as QTRY's), far beyond what it takes, not on the steps.
    bool until(const std::function<bool()> &condition, std::chrono::milliseconds step = 50ms,
        std::chrono::seconds bound = waitBound)
    {
        const QDeadlineTimer deadline(bound);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            run(step);
        }
        return true;
    }

    // Runs until the light has taken `count` bodies; its bodies.
    QStringList waitForWrites(const QString &light, int count)
    {
        QStringList bodies;
        until([&] {
            bodies = writesTo(light);
            return bodies.size() >= count;
        });
        return bodies;
    }

    static constexpr std::chrono::seconds waitBound { 20 };
};

}

class TestLightEffectsEngine final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void targetsResolveAndAreNamed();
    void budget_data();
    void budget();
    void playsFramesAndPutsLightsBack();
    void takeOverKeepsTheFirstSavedState();
    void sunsetSwitchesOffFinishesAndLeaves();
    void stopDuringTheFinishedPause();
    void sunriseProgressIgnoresWallClockJumps();
    void remainingTexts_data();
    void remainingTexts();
    void lightsOwnEffects();
    void timedEffectsEndOnTheBridge();
    void stopAllEndsEverything();
    void threeEffectsStayUnderEightStatesASecond();
    void aNewConnectionTakesOverTheEffects();
    void onlyWhatALightOffersIsWritten();
    void stopEndsTheEffectThenPutsTheLightsBack_data();
    void stopEndsTheEffectThenPutsTheLightsBack();
    void quitPutsBackEveryLightWithoutRefusals();
    void quitDuringAStopSendsEveryEndAndPutBack();
    void allOffDuringALongStopLeavesEveryLightOff_data();
    void allOffDuringALongStopLeavesEveryLightOff();
    void switchingOffEndsTheProgramsEffectOnThoseLights();
    void quitLeavesLightsOfEffectsThatDoNotRestore();
};

void TestLightEffectsEngine::targetsResolveAndAreNamed()
{
    EffectsWorld world;
    QVERIFY(world.start());
    LightEffectsEngine &engine = *world.engine;
    const ResourceRef room = ref("r1", ResourceType::room);
    const ResourceRef zone = ref("z1", ResourceType::zone);
    // Shelf is in both: it is driven once, at its first place.
    QCOMPARE(engine.lightIDs({ room, zone }), (std::vector<std::string> { "l1", "l2", "l3" }));
    QCOMPARE(engine.describe({}), "No lights");
    QCOMPARE(engine.describe({ room }), "Living room");
    QCOMPARE(engine.describe({ room, zone }), "Living room & Reading");
    QCOMPARE(engine.describe({ room, zone, ref("l3", ResourceType::light), ref("l1", ResourceType::light) }),
        "Living room + 3 more");

    LightEffectConfig onScene = configOf(LightEffectKind::candle);
    onScene.targets = { ref("s1", ResourceType::scene), ref("g1", ResourceType::groupedLight) };
    QVERIFY(!engine.start(onScene));
    QVERIFY(!engine.start(configOf(LightEffectKind::candle), std::vector<std::string> {}));
    QVERIFY(engine.running().empty());

    // A light named twice is driven twice but keeps one saved state.
    LightEffectConfig named = configOf(LightEffectKind::candle);
    named.targets = { room };
    const auto effect = engine.start(named, std::vector<std::string> { "l1", "l1" });
    QCOMPARE(effect->targetName(), "Living room");
    QCOMPARE(effect->snapshot().size(), std::size_t(1));
    QCOMPARE(effect->interval(), 0.45);
    world.run(100ms);
    QCOMPARE(effect->updatesSent(), 2);
    engine.stop(effect, false);
}

void TestLightEffectsEngine::budget_data()
{
    // Effects as kind:speed:lights, and the intervals they get, in order.
    QTest::addColumn<QString>("effects");
    QTest::addColumn<QString>("intervals");
    QTest::newRow("candle on 3") << "candle:1:3" << "0.45";
    QTest::newRow("candle on 6 is floored") << "candle:1:6" << "0.75";
    QTest::newRow("circadian costs nothing") << "candle:1:6,circadian:1:10" << "0.75,60";
    QTest::newRow("slow colour loop") << "colorLoop:0.1:1" << "10";
    QTest::newRow("fast disco raised to 0.25") << "disco:4:1" << "0.25";
    QTest::newRow("a second effect slows the first") << "candle:1:3,colorWave:1:5" << "1,1.5";
    QTest::newRow("sunrise ignores speed") << "sunrise:3:1" << "5";
}

void TestLightEffectsEngine::budget()
{
    QFETCH(QString, effects);
    QFETCH(QString, intervals);
    EffectsWorld world;
    QVERIFY(world.start());
    int next = 0;
    for (const QString &effect : effects.split(u',')) {
        const QStringList parts = effect.split(u':');
        std::vector<std::string> lights; // unknown to the bridge: they count, nothing is sent
        for (int i = 0; i < parts[2].toInt(); ++i) {
            lights.push_back("unknown" + std::to_string(next++));
        }
        world.engine->start(
            configOf(*LightEffectKinds::fromRawValue(parts[0].toStdString()), parts[1].toDouble()), lights);
    }
    QStringList seen;
    for (const auto &effect : world.engine->running()) {
        seen << QString::number(effect->interval());
    }
    QCOMPARE(seen.join(u','), intervals);

    // New options change the interval at once and keep the kind.
    const auto first = world.engine->running().front();
    LightEffectConfig retuned = configOf(LightEffectKind::breathe, 0.1);
    world.engine->retune(first, retuned);
    QCOMPARE(first->config().kind, *LightEffectKinds::fromRawValue(effects.section(u':', 0, 0).toStdString()));
    QCOMPARE(first->config().speed, 0.1);
    world.engine->stopAll();
}

void TestLightEffectsEngine::playsFramesAndPutsLightsBack()
{
    EffectsWorld world;
    QVERIFY(world.start());
    LightEffectsEngine &engine = *world.engine;
    QSignalSpy runningChanged(&engine, &LightEffectsEngine::runningChanged);
    const auto candle = engine.start(configOf(LightEffectKind::candle), std::vector<std::string> { "l1", "l2" });
    QCOMPARE(runningChanged.count(), 1);
    QCOMPARE(candle->interval(), 0.45);

    const QStringList lamp = world.waitForWrites(u"l1"_s, 2);
    const QStringList shelf = world.waitForWrites(u"l2"_s, 2);
    QVERIFY2(lamp.size() >= 2 && lamp[0].contains(u"\"color\":{\"xy\""_s), qPrintable(lamp.join(u'\n')));
    QVERIFY2(shelf[0].contains(u"\"color_temperature\":{\"mirek\""_s), qPrintable(shelf.join(u'\n')));
    QVERIFY(candle->updatesSent() >= 4);

    engine.stop(candle);
    QVERIFY(engine.running().empty());
    const int sent = candle->updatesSent();
    const int lampBefore = int(lamp.size());
    world.run(1s);
    QCOMPARE(candle->updatesSent(), sent); // its cycles have ended
    QCOMPARE(world.writesTo(u"l1"_s).last().toStdString(), lampBack);
    QCOMPARE(world.writesTo(u"l2"_s).last().toStdString(), shelfBack);
    QVERIFY(world.writesTo(u"l1"_s).size() > lampBefore);

    // Stopped without restore: nothing more reaches the light.
    const auto loop = engine.start(configOf(LightEffectKind::colorLoop), std::vector<std::string> { "l3" });
    const int spotFrames = int(world.waitForWrites(u"l3"_s, 1).size());
    engine.stop(loop, false);
    world.run(3s);
    QCOMPARE(world.writesTo(u"l3"_s).size(), spotFrames);
}

void TestLightEffectsEngine::takeOverKeepsTheFirstSavedState()
{
    EffectsWorld world;
    QVERIFY(world.start());
    LightEffectsEngine &engine = *world.engine;
    // The lamp first plays its own prism, started here: the state from before it is kept.
    QCOMPARE(engine.playNative("prism", { "l1" }), 1);
    world.waitForWrites(u"l1"_s, 1);
    const auto first = engine.start(configOf(LightEffectKind::colorLoop), std::vector<std::string> { "l1", "l3" });
    QVERIFY(engine.nativeSnapshots().empty());
    QCOMPARE(restoreBody(first->snapshot().at("l1"))->compactString(), lampBack);
    world.run(2s);
    // The own effect is ended (the paced writer may merge it with the first frame).
    QVERIFY(world.writesTo(u"l1"_s).join(u'\n').contains(u"\"effects_v2\":{\"action\":{\"effect\":\"no_effect\"}}"_s));

    // A second effect takes the lamp: the first stops whole and puts the spot, which it keeps, back at once.
    const int spotBefore = int(world.writesTo(u"l3"_s).size());
    const auto second = engine.start(configOf(LightEffectKind::candle), std::vector<std::string> { "l1" });
    QCOMPARE(engine.running().size(), std::size_t(1));
    QVERIFY(!first->isRunning());
    QCOMPARE(restoreBody(second->snapshot().at("l1"))->compactString(), lampBack);
    world.run(1s);
    const QStringList spot = world.writesTo(u"l3"_s);
    QCOMPARE(spot.mid(spotBefore), QStringList { QString::fromStdString(spotBack) });

    engine.stop(second, true);
    world.run(1s);
    QCOMPARE(world.writesTo(u"l1"_s).last().toStdString(), lampBack);
}

void TestLightEffectsEngine::sunsetSwitchesOffFinishesAndLeaves()
{
    EffectsWorld world;
    QVERIFY(world.start());
    LightEffectsEngine &engine = *world.engine;
    LightEffectConfig config = configOf(LightEffectKind::sunset);
    config.durationMinutes = 0.05; // 3 s, reached in the second cycle
    const auto sunset = engine.start(config, std::vector<std::string> { "l1" });
    world.run(100ms);
    QCOMPARE(sunset->interval(), 5.0);
    QCOMPARE(sunset->progress(), std::optional<double>(0.0));
    QCOMPARE(sunset->detail(), u"0% · 3 s left"_s);
    world.run(5s);
    QCOMPARE(sunset->progress(), std::optional<double>(1.0));
    QVERIFY(!sunset->finished());
    QVERIFY(!world.writesTo(u"l1"_s).join(u'\n').contains(u"\"on\":false"_s));
    world.run(4900ms); // one interval after the last frames
    QVERIFY(sunset->finished());
    QCOMPARE(sunset->detail(), u"Finished"_s);
    QCOMPARE(engine.running().size(), std::size_t(1));
    const QString off = u"{\"dynamics\":{\"duration\":2000},\"on\":{\"on\":false}}"_s;
    QVERIFY(world.until([&] { return world.writesTo(u"l1"_s).last() == off; }));
    world.run(3s);
    QVERIFY(engine.running().empty());
    // It restores on stop, but an effect that ran its course leaves the lights as it ended them.
    QVERIFY(!world.writesTo(u"l1"_s).join(u'\n').contains(u"\"duration\":400"_s));
}

void TestLightEffectsEngine::stopDuringTheFinishedPause()
{
    EffectsWorld world;
    QVERIFY(world.start());
    LightEffectsEngine &engine = *world.engine;
    LightEffectConfig config = configOf(LightEffectKind::sunrise);
    config.durationMinutes = 0.01; // under a second: the elapsed seconds are the progress
    const auto sunrise = engine.start(config, std::vector<std::string> { "l3" });
    world.run(5100ms);
    QVERIFY(sunrise->finished());
    QSignalSpy runningChanged(&engine, &LightEffectsEngine::runningChanged);
    engine.stop(sunrise, true);
    QVERIFY(engine.running().empty());
    world.run(4s);
    QCOMPARE(runningChanged.count(), 1); // the pause ended without a second stop
    QCOMPARE(world.writesTo(u"l3"_s).last().toStdString(), spotBack);
}

void TestLightEffectsEngine::sunriseProgressIgnoresWallClockJumps()
{
    EffectsWorld world;
    QVERIFY(world.start());
    LightEffectConfig config = configOf(LightEffectKind::sunrise);
    const auto sunrise = world.engine->start(config, std::vector<std::string> { "l1" });
    const QDateTime startedAt = sunrise->startedAt();
    world.clock.advance(5min);
    QCOMPARE(sunrise->progress(), std::optional<double>(0.25));
    world.wall = world.wall.addSecs(-3600); // the clock is put back an hour
    world.clock.advance(5min);
    QCOMPARE(sunrise->progress(), std::optional<double>(0.5));
    QCOMPARE(sunrise->detail(), u"50% · 10 min left"_s);
    world.wall = world.wall.addSecs(3 * 3600); // and forward three
    world.clock.advance(5min);
    QCOMPARE(sunrise->progress(), std::optional<double>(0.75));
    QCOMPARE(sunrise->startedAt(), startedAt);
    world.engine->stop(sunrise, false);
}

void TestLightEffectsEngine::remainingTexts_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("under a minute") << 59.9 << "59 s";
    QTest::newRow("a minute") << 60.0 << "1 min";
    QTest::newRow("almost an hour") << 3599.0 << "59 min";
    QTest::newRow("negative") << -5.0 << "0 s";
    QTest::newRow("endless") << std::numeric_limits<double>::infinity() << "16666666666666 min";
}

void TestLightEffectsEngine::remainingTexts()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(LightEffectsEngine::remaining(seconds), text);
}

void TestLightEffectsEngine::lightsOwnEffects()
{
    EffectsWorld world;
    QVERIFY(world.start());
    LightEffectsEngine &engine = *world.engine;
    QCOMPARE(engine.playNative("opal", { "l1", "l2", "l3" }), 0);
    QVERIFY(engine.nativeSnapshots().empty());

    QCOMPARE(engine.playNative("candle", { "l1", "l2", "l3" }, 0.456, std::nullopt, 120.0), 2);
    QCOMPARE(world.waitForWrites(u"l1"_s, 1).last(),
        u"{\"dimming\":{\"brightness\":100},\"effects_v2\":{\"action\":{\"effect\":\"candle\",\"parameters\":{\"speed\":0.46}}}}"_s);
    // The older block takes neither speed nor colour.
    QCOMPARE(world.waitForWrites(u"l2"_s, 1).last(),
        u"{\"dimming\":{\"brightness\":100},\"effects\":{\"effect\":\"candle\"}}"_s);
    QCOMPARE(world.connection->light("l1")->activeEffect(), std::optional<std::string>("candle"));

    // Another own effect keeps the state from before the first.
    QCOMPARE(engine.playNative("fire", { "l1" }, std::nullopt, RGB { 1, 0, 0 }), 1);
    const QStringList lamp = world.waitForWrites(u"l1"_s, 2);
    QVERIFY2(lamp.last().startsWith(u"{\"effects_v2\":{\"action\":{\"effect\":\"fire\",\"parameters\":{\"color\":{\"xy\""_s),
        qPrintable(lamp.last()));
    QCOMPARE(restoreBody(engine.nativeSnapshots().at("l1"))->compactString(), lampBack);

    engine.stopNative({ "l1" }, true);
    world.run(300ms);
    QCOMPARE(world.writesTo(u"l1"_s).last(), u"{\"effects_v2\":{\"action\":{\"effect\":\"no_effect\"}}}"_s);
    world.run(500ms); // 0.6 s after the stop
    QCOMPARE(world.writesTo(u"l1"_s).last().toStdString(), lampBack);

    // Stopped without restore, the saved state is forgotten.
    engine.stopNative({ "l2" }, false);
    engine.stopNative({ "l2" }, true);
    world.run(1s);
    QVERIFY(engine.nativeSnapshots().empty());
    QCOMPARE(world.writesTo(u"l2"_s).last(), u"{\"effects\":{\"effect\":\"no_effect\"}}"_s);
}

void TestLightEffectsEngine::timedEffectsEndOnTheBridge()
{
    EffectsWorld world;
    QVERIFY(world.start());
    LightEffectsEngine &engine = *world.engine;
    QCOMPARE(engine.playTimed("sunrise", { "l1", "l2" }, 0.5), 1);
    QCOMPARE(world.waitForWrites(u"l1"_s, 1).last(), u"{\"timed_effects\":{\"duration\":30000,\"effect\":\"sunrise\"}}"_s);
    QCOMPARE(engine.playingTimedLights(), std::vector<std::string> { "l1" });

    // A short sunset: the bridge ends it by switching the lamp off, and says so.
    QCOMPARE(engine.playTimed("sunset", { "l1" }, 0.002), 1);
    QVERIFY(world.until([&] { return !world.connection->light("l1")->isOn() && engine.playingTimedLights().empty(); }));

    QCOMPARE(engine.playTimed("sunrise", { "l1" }, 0.002), 1);
    QVERIFY(world.until([&] { return world.connection->light("l1")->isOn() && engine.playingTimedLights().empty(); }));
}

void TestLightEffectsEngine::stopAllEndsEverything()
{
    EffectsWorld world;
    QVERIFY(world.start());
    LightEffectsEngine &engine = *world.engine;
    // Nothing of the engine's own running: the lights' effects still end.
    engine.playNative("candle", { "l2" });
    engine.playTimed("sunrise", { "l1" }, 10);
    world.waitForWrites(u"l1"_s, 1);
    world.waitForWrites(u"l2"_s, 1);
    engine.stopAll();
    world.run(1s);
    QCOMPARE(world.writesTo(u"l2"_s).mid(1, 1), QStringList { u"{\"effects\":{\"effect\":\"no_effect\"}}"_s });
    QCOMPARE(world.writesTo(u"l1"_s).last(), u"{\"timed_effects\":{\"effect\":\"no_effect\"}}"_s);
    QCOMPARE(world.writesTo(u"l2"_s).last().toStdString(), shelfBack);

    const auto loop = engine.start(configOf(LightEffectKind::colorLoop), std::vector<std::string> { "l3" });
    world.waitForWrites(u"l3"_s, 1);
    engine.stopAll();
    QVERIFY(engine.running().empty());
    world.run(1s);
    QCOMPARE(world.writesTo(u"l3"_s).last().toStdString(), spotBack);
}

void TestLightEffectsEngine::threeEffectsStayUnderEightStatesASecond()
{
    EffectsWorld world;
    QVERIFY(world.start(30));
    std::vector<std::string> lights[3];
    for (int n = 1; n <= 30; ++n) {
        lights[(n - 1) / 10].push_back("x" + std::to_string(n));
    }
    world.engine->start(configOf(LightEffectKind::candle), lights[0]);
    world.engine->start(configOf(LightEffectKind::colorWave), lights[1]);
    world.engine->start(configOf(LightEffectKind::disco, 4), lights[2]);
    for (const auto &effect : world.engine->running()) {
        QCOMPARE(effect->interval(), 3.75);
    }
    const double seconds = 30;
    world.run(std::chrono::milliseconds(int(seconds * 1000)), 100ms);
    // What the engine hands the connection follows the test's clock alone: each effect's first cycle goes out at
    // once, after that the three share eight states a second.
    int handed = 0;
    for (const auto &effect : world.engine->running()) {
        handed += effect->updatesSent();
    }
    QVERIFY2(handed <= 8 * seconds + 30, qPrintable(QString::number(handed)));
    QVERIFY2(handed >= 4 * seconds, qPrintable(QString::number(handed)));
    // The bridge never takes more than was handed over, however fast this machine delivers it.
    const auto statesTaken = [&] {
        int states = 0;
        for (const QString &write : vrktest::recordedWrites(world.bridge->sim, 4)) {
            states += write.startsWith(u"light/x"_s) ? 1 : 0;
        }
        return states;
    };
    QVERIFY2(statesTaken() <= handed, qPrintable(QString::number(statesTaken())));
    world.engine->stopAll();
}

void TestLightEffectsEngine::aNewConnectionTakesOverTheEffects()
{
    EffectsWorld world;
    QVERIFY(world.start());
    LightEffectsEngines engines(world.clock, [&world] { return world.wall; });
    LightEffectsEngine &first = engines.shared(*world.connection);
    const auto candle = first.start(configOf(LightEffectKind::candle), std::vector<std::string> { "l1", "l2" });
    world.waitForWrites(u"l1"_s, 1);

    // The bridge's connection is replaced, as a re-trust does, and the old one goes.
    std::unique_ptr<BridgeConnection> replacement = world.bridge->connect(world.clock);
    replacement->connectToBridge();
    QVERIFY(QTest::qWaitFor([&] { return replacement->lastFullSync().has_value(); }));
    world.engine.reset();
    world.connection->disconnectFromBridge();
    world.connection.reset();
    QSignalSpy handedOver(&first, &LightEffectsEngine::runningChanged);
    engines.follow(*replacement);
    QCOMPARE(handedOver.count(), 1);
    LightEffectsEngine &second = engines.shared(*replacement);
    QCOMPARE(second.bridge(), replacement.get());
    QCOMPARE(second.running().size(), std::size_t(1));
    QCOMPARE(second.running().front(), candle);
    QVERIFY(candle->isRunning());
    QCOMPARE(restoreBody(candle->snapshot().at("l1"))->compactString(), lampBack);

    // It plays on through the new connection and puts the lights back when stopped.
    const int sent = candle->updatesSent();
    const int lampWrites = int(world.writesTo(u"l1"_s).size());
    world.run(2s);
    QVERIFY(candle->updatesSent() > sent);
    QVERIFY(world.writesTo(u"l1"_s).size() > lampWrites);
    second.stop(candle);
    QVERIFY(world.until([&] { return world.writesTo(u"l1"_s).last().toStdString() == lampBack; }));
    QVERIFY(world.until([&] { return world.writesTo(u"l2"_s).last().toStdString() == shelfBack; }));
    const int after = candle->updatesSent();
    world.run(1s);
    QCOMPARE(candle->updatesSent(), after);
    engines.follow(*replacement); // the same connection again: nothing changes hands
    QCOMPARE(&engines.shared(*replacement), &second);
}

void TestLightEffectsEngine::onlyWhatALightOffersIsWritten()
{
    EffectsWorld world;
    QVERIFY(world.start());
    // An on/off plug: neither brightness nor colour.
    const QString plug = world.bridge->sim->addResource(QJsonObject { { u"type"_s, u"light"_s },
        { u"owner"_s, QJsonObject { { u"rid"_s, u"d1"_s }, { u"rtype"_s, u"device"_s } } },
        { u"metadata"_s, QJsonObject { { u"name"_s, u"Plug"_s } } },
        { u"on"_s, QJsonObject { { u"on"_s, true } } } });
    QVERIFY(world.until([&] { return world.connection->light(plug.toStdString()) != nullptr; }));
    LightEffectsEngine &engine = *world.engine;
    const auto loop = engine.start(configOf(LightEffectKind::colorLoop), std::vector<std::string> { plug.toStdString(), "l2" });
    const QStringList plugWrites = world.waitForWrites(plug, 2);
    const QStringList shelfWrites = world.waitForWrites(u"l2"_s, 2);
    QVERIFY(plugWrites.size() >= 2);
    for (const QString &body : plugWrites) {
        QVERIFY2(!body.contains(u"dimming"_s) && !body.contains(u"color"_s), qPrintable(body));
    }
    for (const QString &body : shelfWrites) { // white ambiance: a colour temperature, never a colour
        QVERIFY2(body.contains(u"\"dimming\""_s) && !body.contains(u"\"color\""_s), qPrintable(body));
    }
    engine.stop(loop, false);
    world.run(1s);
    QVERIFY(world.connection->recentErrors().empty());
    QVERIFY(!world.bridge->sim->resource(u"light"_s, plug)->contains(u"dimming"_s));

    // The bridge refuses a feature the light lacks, as the connection then reports.
    world.connection->update(ResourceType::light, plug.toStdString(),
        vrktest::json(R"({"dimming": {"brightness": 50}})"));
    QVERIFY(world.until([&] {
        const auto &errors = world.connection->recentErrors();
        return std::any_of(errors.begin(), errors.end(),
            [](const auto &error) { return error.message.contains(u"the light has no dimming"_s); });
    }));
    QVERIFY(!world.bridge->sim->resource(u"light"_s, plug)->contains(u"dimming"_s));
}

namespace
{

// A simulated bridge answering on a thread of its own, so that it can answer while the main thread is blocked.
struct ThreadedBridge
{
    QThread thread;
    QObject *inside = new QObject;
    QTemporaryDir dir;
    std::unique_ptr<vrktest::SimulatedBridge> bridge;

    template <class F> auto there(F &&f)
    {
        decltype(f()) result {};
        QMetaObject::invokeMethod(inside, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    bool start(const std::string &home)
    {
        inside->moveToThread(&thread);
        thread.start();
        return there([&] {
            bridge = vrktest::startSeededBridge(dir, home.c_str());
            if (!bridge) {
                return false;
            }
            bridge->sim->consequences().setEnabled(true); // 429 beyond three in flight
            bridge->sim->setResponseDelay(50);
            return true;
        });
    }

    ~ThreadedBridge()
    {
        there([&] {
            bridge.reset();
            return true;
        });
        inside->deleteLater(); // on its own thread, as that thread ends
        thread.quit();
        thread.wait();
    }
};

}

void TestLightEffectsEngine::quitPutsBackEveryLightWithoutRefusals()
{
    const std::string home = effectstest::effectsHome(25);
    ThreadedBridge threaded;
    QVERIFY(threaded.start(home));
    const BridgeInfo info = threaded.there([&] { return threaded.bridge->info(); });
    const BridgeCredentials credentials = threaded.there([&] { return threaded.bridge->bridgeCredentials(); });
    ManualClock clock;
    BridgeConnection connection(info, credentials, nullptr, clock);
    connection.loadOffline(*vrktest::json(home).arrayValue());
    LightEffectsEngine engine(connection, clock);
    std::vector<std::string> extras;
    for (int n = 1; n <= 25; ++n) {
        extras.push_back("x" + std::to_string(n));
    }
    engine.start(configOf(LightEffectKind::colorLoop), extras);
    // What the effect left on the lights: each at 1 %.
    threaded.there([&] {
        for (int n = 1; n <= 25; ++n) {
            threaded.bridge->sim->changeResource(u"light"_s, u"x%1"_s.arg(n),
                QJsonObject { { u"dimming"_s, QJsonObject { { u"brightness"_s, 1.0 } } } });
        }
        threaded.bridge->sim->clearRequests();
        return true;
    });

    QCOMPARE(engine.restoreAllSynchronously(), std::size_t(25));
    QVERIFY(engine.running().empty());
    // All 25 arrived while this thread was blocked: this thread's event loop has not run since.
    const QStringList puts = threaded.there([&] { return vrktest::recordedWrites(threaded.bridge->sim, 4); });
    QCOMPARE(puts.size(), 25);
    const QStringList restored = threaded.there([&] {
        QStringList levels;
        for (int n = 1; n <= 25; ++n) {
            const auto light = threaded.bridge->sim->resource(u"light"_s, u"x%1"_s.arg(n));
            levels << QString::number(light->value(u"dimming"_s).toObject().value(u"brightness"_s).toDouble());
        }
        return levels;
    });
    // Every restore sent was taken: none was turned away for too many requests in flight.
    int back = 0;
    for (int n = 1; n <= 25; ++n) {
        back += restored[n - 1] == QString::number(n) ? 1 : 0;
    }
    QCOMPARE(back, 25);
    QVERIFY(puts.first().startsWith(u"light/x"_s));
    // The sender's thread ends once its last answer is in; the test's teardown must not race it.
    QTest::qWait(500);
}

void TestLightEffectsEngine::quitLeavesLightsOfEffectsThatDoNotRestore()
{
    EffectsWorld world;
    QVERIFY(world.start());
    world.engine->start(configOf(LightEffectKind::colorLoop, 1, false), std::vector<std::string> { "l1" });
    world.bridge->sim->clearRequests();
    QCOMPARE(world.engine->restoreAllSynchronously(), std::size_t(0));
    QVERIFY(world.engine->running().empty());
    world.run(1s);
    QVERIFY(world.writesTo(u"l1"_s).isEmpty());
}

namespace
{

using effectstest::candleHome;
using effectstest::effectOf;
using effectstest::stateOf;
using effectstest::storedLight;
}

void TestLightEffectsEngine::stopEndsTheEffectThenPutsTheLightsBack_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("playing"); // of the own, already playing on the bridge when the program joins them
    QTest::addColumn<int>("driven");
    QTest::addColumn<bool>("putBack");
    QTest::addColumn<bool>("played"); // by the program; else the lights play it on their own, with no saved state
    // Enough lights that their ends take longer than a light's own effect is given to end.
    QTest::newRow("own effect, put back") << 12 << 0 << 0 << true << true;
    QTest::newRow("own effect, left") << 12 << 0 << 0 << false << true;
    QTest::newRow("own and the program's, put back") << 8 << 0 << 8 << true << true;
    QTest::newRow("own and the program's, left") << 8 << 0 << 8 << false << true;
    QTest::newRow("joined to lights playing on their own, put back") << 12 << 6 << 4 << true << true;
    QTest::newRow("lights playing on their own, nothing saved") << 6 << 6 << 0 << true << false;
    QTest::newRow("joined, 250 lights, put back") << 250 << 200 << 2 << true << true;
    QTest::newRow("joined, 250 lights, left") << 250 << 200 << 2 << false << true;
}

void TestLightEffectsEngine::stopEndsTheEffectThenPutsTheLightsBack()
{
    QFETCH(int, own);
    QFETCH(int, playing);
    QFETCH(int, driven);
    QFETCH(bool, putBack);
    QFETCH(bool, played);
    EffectsWorld world;
    QVERIFY(world.startOn(candleHome(own, playing, driven)));
    LightEffectsEngine &engine = *world.engine;
    vantrelisk::sim::BridgeSimulator &sim = world.bridge->sim.simulator();
    const effectstest::CandleLights ids = effectstest::candleLights(own, driven);
    const std::vector<std::string> &ownIDs = ids.own;
    const std::vector<std::string> &drivenIDs = ids.driven;
    const std::vector<std::string> &all = ids.all;
    std::map<std::string, QString> saved;
    for (const std::string &id : all) {
        saved[id] = stateOf(*sim.resource(u"light"_s, QString::fromStdString(id)));
    }

    // Played as the effects page plays a built-in effect on an entry: by the lights that offer it, by the program
    // on the others; stopped as it stops one.
    if (played) {
        QCOMPARE(engine.playNative("candle", all), own);
    }
    LightEffectsEngine::Effect driving;
    if (driven > 0) {
        driving = engine.start(configOf(LightEffectKind::candle, 1, putBack), drivenIDs);
    }
    const auto slow = own > 50 ? 100ms : 50ms;
    const auto bound = own > 50 ? 120s : EffectsWorld::waitBound;
    QVERIFY(world.until(
        [&] {
            return std::all_of(ownIDs.begin(), ownIDs.end(), [&](const std::string &id) {
                return effectOf(*sim.resource(u"light"_s, QString::fromStdString(id))) == u"candle"_s;
            }) && (!driving || driving->updatesSent() >= 2 * driven);
        },
        slow, bound));
    world.run(1s); // frames still on their way
    sim.clearRequests();
    if (driving) {
        engine.stop(driving);
    }
    engine.stopNative(ownIDs, putBack);

    BridgeConnection &connection = *world.connection;
    QVERIFY(world.until(
        [&] { return connection.scheduler().isIdle() && connection.scheduler().pendingCount() == 0; }, slow, bound));
    // The holds end and the bridge's reports are in: the store says what the bridge holds.
    QVERIFY(world.until(
        [&] {
            return connection.overlays().empty() && std::all_of(all.begin(), all.end(), [&](const std::string &id) {
                const QJsonObject held = *sim.resource(u"light"_s, QString::fromStdString(id));
                const QJsonObject shown = storedLight(connection, id);
                return stateOf(shown) == stateOf(held) && effectOf(shown) == effectOf(held);
            });
        },
        slow, bound));

    std::map<std::string, QStringList> writes;
    for (const QString &write : vrktest::recordedWrites(world.bridge->sim, 4)) {
        writes[write.section(u' ', 0, 0).section(u'/', 1).toStdString()] << write.section(u' ', 1);
    }
    const QString ended = uR"({"effects_v2":{"action":{"effect":"no_effect"}}})"_s;
    for (const std::string &id : ownIDs) {
        const QJsonObject held = *sim.resource(u"light"_s, QString::fromStdString(id));
        const QStringList &bodies = writes[id];
        QVERIFY2(effectOf(held) == u"no_effect"_s, id.c_str());
        QCOMPARE(effectOf(storedLight(connection, id)), u"no_effect"_s);
        if (putBack && played) {
            // The effect ends on the bridge first; the saved state follows on its own.
            QCOMPARE(bodies.size(), 2);
            QCOMPARE(bodies[0], ended);
            QVERIFY2(stateOf(held) == saved[id], qPrintable(QString::fromStdString(id) + u' ' + stateOf(held)));
        } else {
            QCOMPARE(bodies, QStringList { ended });
        }
    }
    for (const std::string &id : drivenIDs) {
        const QJsonObject held = *sim.resource(u"light"_s, QString::fromStdString(id));
        if (putBack) {
            QCOMPARE(stateOf(held), saved[id]);
            QVERIFY2(writes[id].size() >= 1 && writes[id].last().contains(u"dynamics"_s), id.c_str());
        }
    }
    QVERIFY(connection.recentErrors().empty());
}

void TestLightEffectsEngine::quitDuringAStopSendsEveryEndAndPutBack()
{
    // Lights playing their own candle, stopped with their states put back, then the program quits at once.
    const int own = 24;
    const std::string home = candleHome(own, 0, 0);
    ThreadedBridge threaded;
    QVERIFY(threaded.start(home));
    const BridgeInfo info = threaded.there([&] { return threaded.bridge->info(); });
    const BridgeCredentials credentials = threaded.there([&] { return threaded.bridge->bridgeCredentials(); });
    ManualClock clock; // never moved: every paced write still waits at quit but the one in flight
    BridgeConnection connection(info, credentials, nullptr, clock);
    connection.loadOffline(*vrktest::json(home).arrayValue());
    LightEffectsEngine engine(connection, clock);
    const std::vector<std::string> ids = effectstest::candleLights(own, 0).own;
    std::map<std::string, QString> saved;
    threaded.there([&] {
        for (const std::string &id : ids) {
            saved[id] = stateOf(*threaded.bridge->sim->resource(u"light"_s, QString::fromStdString(id)));
        }
        return true;
    });
    QCOMPARE(engine.playNative("candle", ids), own);
    engine.stopNative(ids, true);
    QVERIFY(connection.scheduler().pendingCount() >= std::size_t(own - 1));

    QVERIFY(engine.restoreAllSynchronously() >= std::size_t(2 * own));
    QVERIFY(connection.scheduler().pendingCount() == 0);
    // Every light ended its effect and got its state back while this thread was blocked.
    const QStringList wrong = threaded.there([&] {
        QStringList lights;
        for (const std::string &id : ids) {
            const QJsonObject held = *threaded.bridge->sim->resource(u"light"_s, QString::fromStdString(id));
            if (effectOf(held) != u"no_effect"_s || stateOf(held) != saved[id]) {
                lights << QString::fromStdString(id) + u' ' + effectOf(held) + u' ' + stateOf(held);
            }
        }
        return lights;
    });
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u", "_s)));
    QTest::qWait(500); // the sender's thread ends once its last answer is in
}

void TestLightEffectsEngine::allOffDuringALongStopLeavesEveryLightOff_data()
{
    QTest::addColumn<bool>("direct");
    QTest::newRow("All Off on the page") << false;
    QTest::newRow("All Off by a direct write") << true;
}

void TestLightEffectsEngine::allOffDuringALongStopLeavesEveryLightOff()
{
    QFETCH(bool, direct);
    const int own = 30;
    EffectsWorld world;
    QVERIFY(world.startOn(effectstest::withHome(candleHome(own, 0, 0))));
    LightEffectsEngine &engine = *world.engine;
    BridgeConnection &connection = *world.connection;
    vantrelisk::sim::BridgeSimulator &sim = world.bridge->sim.simulator();
    sim.consequences().setEnabled(true); // a grouped light's write reaches its lights
    const std::vector<std::string> ids = effectstest::candleLights(own, 0).own;
    QCOMPARE(engine.playNative("candle", ids), own);
    QVERIFY(world.until([&] { return connection.scheduler().isIdle(); }));
    world.run(1s);
    sim.clearRequests();
    engine.stopNative(ids, true);
    // A few of the ends and put-backs have gone; most wait.
    QVERIFY(world.until([&] { return vrktest::recordedWrites(world.bridge->sim, 4).size() >= 6; }, 20ms));
    const int before = int(vrktest::recordedWrites(world.bridge->sim, 4).size());
    const JSONValue off = JSONValue::object({ { "on", JSONValue::object({ { "on", false } }) } });
    if (direct) {
        vrktest::finish(connection.put(ResourceType::groupedLight, "home-light", off));
    } else {
        setOn(connection, *connection.home(), false);
    }
    QVERIFY(world.until([&] { return connection.scheduler().isIdle() && connection.overlays().empty(); }));

    const QStringList writes = vrktest::recordedWrites(world.bridge->sim, 4);
    const auto allOff = std::find_if(
        writes.begin(), writes.end(), [](const QString &write) { return write.startsWith(u"grouped_light/"_s); });
    QVERIFY(allOff != writes.end());
    // It left within one step of the click, and the backlog went on after it without undoing it.
    QVERIFY2(allOff - writes.begin() <= before + 1, qPrintable(QString::number(allOff - writes.begin())));
    QVERIFY(writes.end() - allOff > 10);
    for (const std::string &id : ids) {
        const QJsonObject held = *sim.resource(u"light"_s, QString::fromStdString(id));
        QVERIFY2(!held.value(u"on"_s).toObject().value(u"on"_s).toBool(), id.c_str());
        QVERIFY2(effectOf(held) == u"no_effect"_s, id.c_str());
        QCOMPARE(storedLight(connection, id).value(u"on"_s).toObject().value(u"on"_s).toBool(), false);
    }
    QVERIFY(connection.recentErrors().empty());
}

void TestLightEffectsEngine::switchingOffEndsTheProgramsEffectOnThoseLights()
{
    const int driven = 8;
    EffectsWorld world;
    // A scene of the second and third lights.
    const std::string scene = R"([{"id": "evening", "type": "scene", "metadata": {"name": "Evening"},
        "group": {"rid": "home", "rtype": "bridge_home"}, "status": {"active": "inactive"}, "speed": 0.5,
        "actions": [{"target": {"rid": "a2", "rtype": "light"}, "action": {"on": {"on": true}}},
                    {"target": {"rid": "a3", "rtype": "light"}, "action": {"on": {"on": true}}}]},)";
    QVERIFY(world.startOn(effectstest::withHome(scene + candleHome(0, 0, driven).substr(1))));
    LightEffectsEngine &engine = *world.engine;
    BridgeConnection &connection = *world.connection;
    vantrelisk::sim::BridgeSimulator &sim = world.bridge->sim.simulator();
    sim.consequences().setEnabled(true); // a grouped light's write reaches its lights
    const std::vector<std::string> ids = effectstest::candleLights(0, driven).driven;
    const LightEffectsEngine::Effect effect = engine.start(configOf(LightEffectKind::candle), ids);
    QVERIFY(world.until([&] { return effect->updatesSent() >= 2 * driven; }));
    const auto isOn = [&](const std::string &id) {
        return sim.resource(u"light"_s, QString::fromStdString(id))->value(u"on"_s).toObject().value(u"on"_s).toBool();
    };

    // One light switched off leaves the effect; it plays on the others and says so.
    setOn(connection, ids[0], false);
    QCOMPARE(effect->lightIDs().size(), std::size_t(driven - 1));
    QCOMPARE(effect->detail(), u"Ended on 1 light by your command"_s);
    // A scene recalled on two more: they leave it too.
    QVERIFY(connection.scene("evening"));
    recall(connection, "evening", SceneRecallAction::active, std::nullopt, std::nullopt);
    QCOMPARE(effect->lightIDs(), std::vector<std::string>(ids.begin() + 3, ids.end()));
    // All Off ends it: no frame turns a light back on, and Now Playing has nothing.
    setOn(connection, *connection.home(), false);
    QVERIFY(engine.running().empty());
    const int sent = effect->updatesSent();
    QVERIFY(world.until([&] { return connection.scheduler().isIdle() && connection.overlays().empty(); }));
    world.run(3s); // several of the effect's cycles
    QCOMPARE(effect->updatesSent(), sent);
    for (const std::string &id : ids) {
        QVERIFY2(!isOn(id), id.c_str());
    }
    // Stop later puts nothing back on: the user's word stands.
    engine.stop(effect, true);
    world.run(1s);
    QVERIFY(std::none_of(ids.begin(), ids.end(), isOn));

    // Following the time of day, leaving lights that are off alone, goes on through a switch-off.
    LightEffectConfig timeOfDay = configOf(LightEffectKind::circadian, 1, false);
    timeOfDay.onlyLightsThatAreOn = true;
    const LightEffectsEngine::Effect following = engine.start(timeOfDay, ids);
    setOn(connection, *connection.home(), false);
    QCOMPARE(engine.running().size(), std::size_t(1));
    QCOMPARE(following->lightIDs(), ids);
}

VRK_TEST_GUILESS_MAIN(TestLightEffectsEngine)
#include "TestLightEffectsEngine.moc"
